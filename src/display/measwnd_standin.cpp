// The measurement window objects as far as the display core asks of them,
// until the measurement windows arrive.  The single, dual, expanded and
// full-screen numeric kinds draw: a window in their channel area with the
// function-string item, the reading in the window's units and resolution as
// plain text, and the condition screen.  The dummy window only takes its
// slot; the analogue, trace and CCDF kinds and the screens stay hidden and
// record what they are asked (standin_trace), as do the numeric kinds'
// labels, indicators and condition texts, and their connections.
#include "src/display/measwnd.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/common/standin_trace.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/popupmgr.h"
#include "src/display/velloch.h"
#include "src/meas/meas_state.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr PenId BLACK = 1, WHITE = 8, LIGHT_GREY = 16;
constexpr FontId FUNCTION_FONT = 2, UNITS_FONT = 2, CONDITION_FONT = 1;
constexpr double NO_RESULT = -9.91e37;
constexpr DcUnits AREA_WIDTH = 236, AREA_HEIGHT = 103;
constexpr DcUnits AREA_Y[2] = {120, 16};   // the upper and the lower channel area

// A numeric kind: where it draws and its two texts.
struct NumericWnd : MeasWnd_Tag {
    FontId font = 0;
    Item reading = 0, units = 0;
};

// The shared dummy is in several slots at once: its records name no slot.
std::string slot(const MeasWndInst_t* m) {
    if (m->windowType == WND_DUMMY) return "dummy ";
    return "meas_window " + std::to_string(m->whichWindow) + " ";
}
void record(const MeasWndInst_t* m, const std::string& what) { standin_trace(slot(m) + what); }

int areaOf(window_t w) { return w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 0 : 1; }

// The framed channel window of an area, made on first use and shared by the kinds.
DsWindow channelWindows[2] = {};
DsWindow channelWindow(int area) {
    DsWindow* made = channelWindows;
    if (made[area] != 0) return made[area];
    const DsWindow w = velloch_createWindow(fpWindows.rootWindow, 1, AREA_Y[area], AREA_WIDTH, AREA_HEIGHT);
    velloch_background(w, LIGHT_GREY);
    const DcUnits light[] = {0, 0, 0, -AREA_HEIGHT, AREA_WIDTH, -AREA_HEIGHT};
    const DcUnits dark[] = {AREA_WIDTH, -AREA_HEIGHT, AREA_WIDTH, 0, 0, 0};
    velloch_pen(velloch_drawLines(w, light, 3), WHITE);
    velloch_pen(velloch_drawLines(w, dark, 3), BLACK);
    velloch_hide(w);   // until an object is connected and shown
    made[area] = w;
    return w;
}

// ---- the operations ----------------------------------------------------------------------------

bool updatesHeld() { return fpWindows.dontUpdateMeasurement || (popUpMgr != nullptr && popUpMgr->popUpActive); }

void showScreen(MeasWndInst_t* m, DsWindow on, DsWindow off) {
    velloch_hide(off);
    velloch_show(on);
    m->activeScreen = on;
}

void sharedShow(MeasWndInst_t* m, measWndScrType_t part) {
    switch (part) {
    case WND_SCR_MEASUREMENT: showScreen(m, m->measWindow, m->condWindow); return;
    case WND_SCR_CONDITION: showScreen(m, m->condWindow, m->measWindow); return;
    case WND_SCR_LAST:
        velloch_show(m->activeScreen);
        velloch_show(m->parentWindow);
        return;
    default: handle_assert_error("0", "src/display/measwnd", __LINE__);
    }
}

void sharedHide(MeasWndInst_t* m, measWndScrType_t part) {
    switch (part) {
    case WND_SCR_MEASUREMENT: showScreen(m, m->condWindow, m->measWindow); return;
    case WND_SCR_CONDITION: showScreen(m, m->measWindow, m->condWindow); return;
    case WND_SCR_ALL:
        velloch_hide(m->activeScreen);
        velloch_hide(m->parentWindow);
        return;
    default: handle_assert_error("0", "src/display/measwnd", __LINE__);
    }
}

void recordCondition(MeasWndInst_t* m, const char* icon, const char* text);

// Drawn, and recorded too: the order in which the marks reach the windows
// is seen in the records.
void sharedUpdateCondition(MeasWndInst_t* m, const char* icon, const char* text) {
    recordCondition(m, icon, text);
    velloch_reDrawText(m->condSymbol, icon != nullptr ? icon : "");
    velloch_reDrawText(m->condText, text != nullptr ? text : "");
}

void numericUpdate(MeasWndInst_t* m, double value, bool settingsChange) {
    if (updatesHeld()) return;
    auto* n = static_cast<NumericWnd*>(m);
    char reading[32], units[32];
    fetchPowerReading(value, m->whichWindow, reading, sizeof reading, units, sizeof units);
    if (!settingsChange) velloch_reDrawText(n->reading, reading);
    velloch_reDrawText(n->units, units);
}

void numericReset(MeasWndInst_t* m) { numericUpdate(m, NO_RESULT, false); }

// The object in the slot, its reading, function, condition and parent brought up to date.
void sharedConnect(MeasWndInst_t* m, window_t w, bool showNow) {
    m->whichWindow = w;
    record(m, "connect");
    if (display != nullptr) display->meas_window[w] = m;
    m->updateMeasurement(m, istReadF64Atomic(IST_final_measurement, w, NO_RESULT), false);
    const CalculateInst_t* calc = display_calculation();
    windowInst_t* record = calc != nullptr ? calc->windows[w] : nullptr;
    if (record != nullptr && display != nullptr) display_setWindowFunction(w, record->measurementFunction);
    const char *icon = nullptr, *text = nullptr;
    if (record != nullptr && record->getLastCondString != nullptr &&
        record->getLastCondString(record, CALC_CONDITION_TYPE, &icon, &text)) {
        m->updateCondition(m, icon, text);
        m->show(m, WND_SCR_CONDITION);
    } else {
        m->show(m, WND_SCR_MEASUREMENT);
    }
    if (showNow) velloch_show(m->parentWindow);
}

void baseConnect(MeasWndInst_t* m, window_t w, bool) {
    m->whichWindow = w;
    if (display != nullptr) display->meas_window[w] = m;
}

void recordShow(MeasWndInst_t* m, measWndScrType_t part) { record(m, "show " + std::to_string(part)); }
void recordHide(MeasWndInst_t* m, measWndScrType_t part) { record(m, "hide " + std::to_string(part)); }
void recordUpdate(MeasWndInst_t*, double, bool) {}
void recordReset(MeasWndInst_t* m) { record(m, "resetMeasurement"); }
void recordCondition(MeasWndInst_t* m, const char* icon, const char* text) {
    record(m, std::string("updateCondition ") + (icon ? icon : "") + " " + (text ? text : ""));
}
void recordFocus(MeasWndInst_t*) {}
void recordMode(MeasWndInst_t* m, measMode_t mode) { record(m, "updateMeasMode " + std::to_string(mode)); }
void recordHideMode(MeasWndInst_t* m) { record(m, "hideMeasMode"); }
void recordHold(MeasWndInst_t* m, measHold_t hold) { record(m, "updateMeasHoldStatus " + std::to_string(hold)); }
void recordHideHold(MeasWndInst_t* m) { record(m, "hideMeasHoldStatus"); }
void recordShowInd(MeasWndInst_t* m, measWndInd_t i) { record(m, "showIndicator " + std::to_string(i)); }
void recordHideInd(MeasWndInst_t* m, measWndInd_t i) { record(m, "hideIndicator " + std::to_string(i)); }
void recordUpdateInd(MeasWndInst_t* m, measWndInd_t i, const char* text) {
    record(m, "updateIndicator " + std::to_string(i) + " " + (text ? text : ""));
}
void recordAnimate(MeasWndInst_t* m, measWndInd_t i) { record(m, "animateIndicator " + std::to_string(i)); }
void noInitialise(MeasWndInst_t*, window_t) {}
void recordTraceLimits(MeasWndInst_t* m) { record(m, "setTraceLimits"); }
void recordMeterLimits(MeasWndInst_t* m) { record(m, "setAnlgMtrLimits"); }

const MeasWnd_Tag BASE = {WND_DUMMY,      UPPER_WINDOW,   0,             0,
                          0,              0,              0,             0,
                          0,              baseConnect,    recordShow,    recordHide,
                          recordUpdate,   recordReset,    recordCondition, recordFocus,
                          recordFocus,    recordMode,     recordHideMode, recordHold,
                          recordHideHold, recordShowInd,  recordHideInd, recordUpdateInd,
                          recordAnimate,  noInitialise,   recordTraceLimits,
                          recordMeterLimits, nullptr};

// The measurement and condition screens of a numeric kind at (y, height) of its parent.
void buildScreens(NumericWnd* n, DcUnits y, DcUnits height) {
    n->measWindow = velloch_createWindow(n->parentWindow, 2, y, AREA_WIDTH - 3, height);
    velloch_background(n->measWindow, LIGHT_GREY);
    n->windowFunction = velloch_drawTextFont(n->measWindow, 3, -2, "", LEFT_TOP, LEFT_TOP, FUNCTION_FONT);
    n->reading = velloch_drawTextFont(n->measWindow, -10, 0, "", CENTER_CENTER, CENTER_CENTER, n->font);
    n->units = velloch_drawTextFont(n->measWindow, -3, 2, "", RIGHT_BOTTOM, RIGHT_BOTTOM, UNITS_FONT);
    for (Item i : {n->windowFunction, n->reading, n->units}) velloch_pen(i, BLACK);
    n->condWindow = velloch_createWindow(n->parentWindow, 2, y, AREA_WIDTH - 3, height);
    velloch_background(n->condWindow, LIGHT_GREY);
    n->condSymbol = velloch_drawTextFont(n->condWindow, 3, 0, "", LEFT_CENTER, LEFT_CENTER, CONDITION_FONT);
    n->condText = velloch_drawTextFont(n->condWindow, 0, 0, "", CENTER_CENTER, CENTER_CENTER, CONDITION_FONT);
    for (Item i : {n->condSymbol, n->condText}) velloch_pen(i, BLACK);
    velloch_hide(n->condWindow);
    velloch_hide(n->measWindow);   // until the object is connected
    n->activeScreen = n->measWindow;
}

// A single or dual numeric window in its slot's channel area; a dual one's
// first slot has the upper half, the bottom slot the lower.
void areaInitialise(MeasWndInst_t* m, window_t w) {
    auto* n = static_cast<NumericWnd*>(m);
    n->whichWindow = w;
    n->parentWindow = channelWindow(areaOf(w));
    if (m->windowType != WND_DUAL_NUMERIC) {
        buildScreens(n, 1, AREA_HEIGHT - 2);
        return;
    }
    const DcUnits half = (AREA_HEIGHT - 2) / 2;
    const bool bottom = w == UPPER_BOTTOM_WINDOW || w == LOWER_BOTTOM_WINDOW;
    buildScreens(n, bottom ? 1 : DcUnits(1 + half), half);
}

// The expanded and full-screen windows over both channel areas.
void wideInitialise(MeasWndInst_t* m, window_t) {
    auto* n = static_cast<NumericWnd*>(m);
    n->parentWindow = velloch_createWindow(fpWindows.rootWindow, 1, AREA_Y[1], AREA_WIDTH,
                                           AREA_Y[0] + AREA_HEIGHT - AREA_Y[1]);
    velloch_background(n->parentWindow, LIGHT_GREY);
    velloch_hide(n->parentWindow);
    buildScreens(n, 1, AREA_Y[0] + AREA_HEIGHT - AREA_Y[1] - 2);
}

MeasWndInst_t* numeric(measWndType_t type, FontId font, void (*initialise)(MeasWndInst_t*, window_t)) {
    auto* n = new NumericWnd{};
    static_cast<MeasWnd_Tag&>(*n) = BASE;
    n->windowType = type;
    n->font = font;
    n->connect = sharedConnect;
    n->show = sharedShow;
    n->hide = sharedHide;
    n->updateCondition = sharedUpdateCondition;
    n->updateMeasurement = numericUpdate;
    n->resetMeasurement = numericReset;
    n->initialise = initialise;
    return n;
}

MeasWndInst_t* recorded(measWndType_t type) {
    auto* m = new MeasWnd_Tag(BASE);
    m->windowType = type;
    return m;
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

void measWnd_newDisplayTree() { channelWindows[0] = channelWindows[1] = 0; }

MeasWndInst_t* measWnd_create() {
    static MeasWndInst_t* singleton = new MeasWnd_Tag(BASE);
    return singleton;
}
void measWnd_delete(MeasWndInst_t* m) {
    if (m == nullptr || m == measWnd_create()) return;
    const measWndType_t t = m->windowType;
    if (t == WND_SINGLE_NUMERIC || t == WND_DUAL_NUMERIC || t == WND_EXPANDED || t == WND_FULL_SCR)
        delete static_cast<NumericWnd*>(m);
    else
        delete m;
}
void screenWnd_delete(ScreenWndInst_t* s) { delete s; }

MeasWndInst_t* numWnd_create() { return numeric(WND_SINGLE_NUMERIC, 0, areaInitialise); }
MeasWndInst_t* dnumWnd_create() { return numeric(WND_DUAL_NUMERIC, 3, areaInitialise); }
MeasWndInst_t* expWnd_create() { return numeric(WND_EXPANDED, 5, wideInitialise); }
MeasWndInst_t* fullScrWnd_create() { return numeric(WND_FULL_SCR, 6, wideInitialise); }
MeasWndInst_t* anlgWnd_create() { return recorded(WND_ANALOG); }
MeasWndInst_t* traceWnd_create() { return recorded(WND_TRACE); }
MeasWndInst_t* ccdfTabWnd_create() { return recorded(WND_CCDF_TABLE); }

ScreenWndInst_t* measSelectWnd_create() { return screen("measSelectWnd"); }
ScreenWndInst_t* inputSettingsWnd_create() { return screen("inputSettingsWnd"); }
ScreenWndInst_t* gateWnd_create() { return screen("gateWnd"); }
ScreenWndInst_t* presetWnd_create() { return screen("presetWnd"); }
ScreenWndInst_t* traceSetupWnd_create() { return screen("traceSetupWnd"); }
ScreenWndInst_t* fullTraceWnd_create() { return screen("fullTraceWnd"); }
ScreenWndInst_t* tagsWnd_create() { return screen("tagsWnd"); }
ScreenWndInst_t* gtcsWnd_create() { return screen("gtcsWnd"); }
ScreenWndInst_t* ccdfTableExpWnd_create() { return screen("ccdfTableExpWnd"); }
ScreenWndInst_t* ccdfTableFullWnd_create() { return screen("ccdfTableFullWnd"); }
ScreenWndInst_t* MarkerCCDFWnd_create() { return screen("ccdfMarkerWnd"); }
ScreenWndInst_t* FullGraphCCDFWnd_create() { return screen("ccdfFullWnd"); }

std::string measWnd_readingText(const MeasWndInst_t* m) {
    const measWndType_t t = m != nullptr ? m->windowType : WND_DUMMY;
    if (t != WND_SINGLE_NUMERIC && t != WND_DUAL_NUMERIC && t != WND_EXPANDED && t != WND_FULL_SCR) return "";
    return velloch_textOf(static_cast<const NumericWnd*>(m)->reading);
}
