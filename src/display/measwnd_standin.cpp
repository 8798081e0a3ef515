// The measurement window objects not built yet, as far as the display core
// asks of them: the trace and CCDF-table kinds are copies of the shared
// base, whose slots do nothing; and the data-entry and trace screens shown
// over the measurement windows, which record what they are asked
// (standin_trace).
#include "src/display/measwnd.h"

#include <string>

#include "src/common/standin_trace.h"
#include "src/display/display.h"
#include "src/display/measwnd_kind.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

template <class K>
MeasWndInst_t* baseCopy(measWndType_t type) {
    return measWnd_newKind<K>(type, __LINE__);
}

// ---- the screens -------------------------------------------------------------------------------

void screenInitialise(ScreenWndInst_t*) {}
void screenShow(ScreenWndInst_t* s, int channel) {
    standin_trace(std::string(s->name) + " show " + std::to_string(channel));
    s->isVisible = true;
    s->channel = channel;
}
void screenHide(ScreenWndInst_t* s, bool flag) {
    standin_trace(std::string(s->name) + " hide " + std::to_string(flag));
    s->isVisible = false;
}
void screenSensorUpdate(ScreenWndInst_t* s, int channel, bool connected) {
    standin_trace(std::string(s->name) + " onSensorUpdate " + std::to_string(channel) + " " + std::to_string(connected));
}
void screenTrigMode(ScreenWndInst_t* s, const Is_IdStruct* istate) {
    standin_trace(std::string(s->name) + " trigModeUpdate " + (istate != nullptr ? std::to_string(istate->idNumber) : "none"));
}
void screenSaveState(ScreenWndInst_t* s) { standin_trace(std::string(s->name) + " SaveWindowState"); }
void screenMoveCursor(ScreenWndInst_t* s, int keyCode, bool autoRepeat) {
    standin_trace(std::string(s->name) + " moveCursor " + std::to_string(keyCode) + " " + std::to_string(autoRepeat));
}
void screenChangeCursor(ScreenWndInst_t* s, int cursor) {
    standin_trace(std::string(s->name) + " changeCursor " + std::to_string(cursor));
    s->activeCursor = cursor;
}
void screenTraceStatus(ScreenWndInst_t* s, int running) {
    standin_trace(std::string(s->name) + " SetTraceStatus " + std::to_string(running));
}
void screenToggleMeasurements(ScreenWndInst_t* s) {
    standin_trace(std::string(s->name) + " toggleDisplayedMeasurements");
}
ScreenWndInst_t* screen(const char* name) {
    auto* s = new ScreenWnd_Tag{};
    s->name = name;
    s->initialise = screenInitialise;
    s->show = screenShow;
    s->hide = screenHide;
    s->onSensorUpdate = screenSensorUpdate;
    s->trigModeUpdate = screenTrigMode;
    s->saveWindowState = screenSaveState;
    s->moveCursor = screenMoveCursor;
    s->changeCursor = screenChangeCursor;
    s->setTraceStatus = screenTraceStatus;
    s->toggleDisplayedMeasurements = screenToggleMeasurements;
    return s;
}

}  // namespace

MeasWndInst_t* traceWnd_create() { return baseCopy<TraceWnd_Tag>(WND_TRACE); }
MeasWndInst_t* ccdfTabWnd_create() { return baseCopy<CcdfTabWnd_Tag>(WND_CCDF_TABLE); }

ScreenWndInst_t* measSelectWnd_create() { return screen("measSelectWnd"); }
ScreenWndInst_t* inputSettingsWnd_create() { return screen("inputSettingsWnd"); }
ScreenWndInst_t* gateWnd_create() { return screen("gateWnd"); }
ScreenWndInst_t* presetWnd_create() { return screen("presetWnd"); }
ScreenWndInst_t* traceSetupWnd_create() { return screen("traceSetupWnd"); }
ScreenWndInst_t* fullTraceWnd_create() { return screen("fullTraceWnd"); }
ScreenWndInst_t* tagsWnd_create() { return screen("tagsWnd"); }
ScreenWndInst_t* gtcsWnd_create() { return screen("gtcsWnd"); }

