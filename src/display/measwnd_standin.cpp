// The screens not built yet that the display shows over the measurement
// windows (the tags and gate/trigger control screens), which record what
// they are asked (standin_trace).
#include "src/display/measwnd.h"

#include <string>

#include "src/common/standin_trace.h"
#include "src/display/display.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// ---- the screens -------------------------------------------------------------------------------

void screenInitialise(ScreenWndInst_t*) {}
// The name must be set before any slot runs, as every trace line begins with it; screen() stores
// it on creation. On gtcsWnd, a call with channel 1 records "gtcsWnd show 1".
void screenShow(ScreenWndInst_t* s, int channel) {
    standin_trace(std::string(s->name) + " show " + std::to_string(channel));
    s->isVisible = true;
    s->channel = channel;
}
// The flag prints as 1 or 0 and changes nothing else. The channel stays in the record, so after a
// hide it still tells where the screen was last shown.
void screenHide(ScreenWndInst_t* s, bool flag) {
    standin_trace(std::string(s->name) + " hide " + std::to_string(flag));
    s->isVisible = false;
}
void screenSensorUpdate(ScreenWndInst_t* s, int channel, bool connected) {
    standin_trace(std::string(s->name) + " onSensorUpdate " + std::to_string(channel) + " " + std::to_string(connected));
}
// A null istate is a valid argument and is recorded as "none"; otherwise only its idNumber is
// read.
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
void screenUpdateTrace(ScreenWndInst_t* s) { standin_trace(std::string(s->name) + " updateTrace"); }
void screenUpdateMeasurement(ScreenWndInst_t* s) { standin_trace(std::string(s->name) + " updateMeasurement"); }
void screenMoveCursorsTrigPoints(ScreenWndInst_t* s, float start, float length) {
    standin_trace(std::string(s->name) + " moveCursorsTrigPoints " + std::to_string(start) + " " + std::to_string(length));
}
// The text must not be null, as it is appended to a std::string.
void screenDrawActiveItem(ScreenWndInst_t* s, int index, PenId pen, const char* text) {
    standin_trace(std::string(s->name) + " item " + std::to_string(index) + " pen " + std::to_string(pen) + ": " + text);
}
// A grid screen's data entry: one column of `items` items, each enabled
// until disabled, drawn in pen 1 (9 when disabled).
struct StandinGrid {
    // Both arrays hold 8 entries and giveGrid fills them without a check, so a grid may have at
    // most 8 items.
    int16_t cells[8];
    WINDOW_POINT info[8];
};
uint16_t gridColor(DataEntryWndInst_t* base, uint16_t item) {
    return base->isItemEnabled(base, item) ? DE_PEN_ENABLED : DE_PEN_DISABLED;
}
// The grid lives on the heap because the data entry is handed pointers into it. It is also passed
// as the aggregator, through which screenDestroy finds it again.
void giveGrid(ScreenWndInst_t* s, int items) {
    auto* g = new StandinGrid{};
    for (int i = 0; i < items; ++i) {
        g->cells[i] = int16_t(i);
        g->info[i] = {uint16_t(i), 0};
    }
    s->dataEntry = dataEntryWnd_create(g);
    // For 4 items the cells hold 0, 1, 2, 3 in one column and the info entries are {0, 0} to {3,
    // 0}, so a cell's value is the index of its item.
    s->dataEntry->initialise(s->dataEntry, CURSOR{0, 0, int16_t(items), 1, g->cells}, 0, g->info, uint16_t(items));
    // Stored after initialise, so the slot ends up with gridColor whatever initialise put there.
    s->dataEntry->getItemColor = gridColor;
}
// Declared ahead because screen() stores its address in the destroy slot.
void screenDestroy(ScreenWndInst_t* s);
// Without grid items the record keeps its default dataEntry, which screenDestroy tests for null.
// The caller owns the result and ends it through its destroy slot.
ScreenWndInst_t* screen(const char* name, int gridItems = 0) {
    auto* s = new ScreenWnd_Tag{};
    if (gridItems > 0) giveGrid(s, gridItems);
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
    s->drawActiveItem = screenDrawActiveItem;
    s->moveCursorsTrigPoints = screenMoveCursorsTrigPoints;
    s->updateTrace = screenUpdateTrace;
    s->updateMeasurement = screenUpdateMeasurement;
    s->destroy = screenDestroy;
    return s;
}

void screenDestroy(ScreenWndInst_t* s) {
    if (s->dataEntry != nullptr) {
        // The grid is reached only through the data entry, so it goes before the entry does. The
        // cast must name the type giveGrid allocated, or delete would run on the wrong type.
        delete static_cast<StandinGrid*>(s->dataEntry->aggregator);
        dataEntryWnd_delete(s->dataEntry);
    }
    delete s;
}

}  // namespace

ScreenWndInst_t* tagsWnd_create() { return screen("tagsWnd"); }
// The four items are what give this screen a data entry; the tags screen above has none.
ScreenWndInst_t* gtcsWnd_create() { return screen("gtcsWnd", 4); }

