// The tags window: the gate's cursors or the trigger delay edited on the
// 230-pixel trace, with the power at each cursor and the gate's readings.
#include <new>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/popupmgr.h"
#include "src/display/tracectrlwnd.h"
#include "src/display/tracectrlwnd_parts.h"
#include "src/display/velloch.h"
#include "src/meas/meas_state.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/istate_table.h"

using namespace tracectrl;

namespace {

// Edits either the gate's two cursors or the trigger delay on a trace, and shows the power at each
// cursor and the readings between them. The trace's editing mode decides where a key step goes: a
// cursor step moves one end of the gate and writes the gate, while a delay step changes the delay
// for both channels of a pair and batches the trigger event. Showing the window restores gate,
// mode and cursor from the state, in that order, before the trace is drawn. The active cursor is
// kept both in the trace and in the window record, and the two must agree.
constexpr int TAGS_WIDTH = 236, TAGS_HEIGHT = 208, TRACE_WIDTH = 230, TRACE_HEIGHT = 130;
constexpr float DELAY_LIMIT = 1.0f, DELAY_SNAP = 4e-9f;

TagsWnd_Tag* tags(ScreenWndInst_t* s) { return static_cast<TagsWnd_Tag*>(s); }

void updateMeasurementData(TagsWnd_Tag* w) {
    CursoredTraceWndInst_t* t = w->trace;
    const peak_measurements_t* m = gateMeasurementsOf(t);
    // Without a channel there are no measurements, and the readings on screen stay as they were.
    if (m == nullptr) return;
    updatePowerAtCursors(*m, powerReadingUnit(traceUnitsOf(t)), w->cursors);
    setGateReadings(t, *m, w->btwnCursors);
}

void drawInnerFrames(TagsWnd_Tag* w) {
    // The frames are made anew because the pen is given at creation. The record starts zeroed, so
    // the first call, from initialise, finds nothing to destroy.
    for (Item* f : {&w->cursorOneInnerLines, &w->cursorTwoInnerLines})
        if (*f != 0) velloch_destroyObject(*f);
    // The colours follow the trace's active cursor, which is why activateCursor sets that before
    // it calls this.
    const bool one = w->trace->activeCursor == CURSOR_1;
    w->cursorOneInnerLines = frame(w->window, TAGS_WIDTH, 3, -32, 116, -59, one ? CURSOR_PEN : FRAME_PEN);
    w->cursorTwoInnerLines = frame(w->window, TAGS_WIDTH, 3, -1, 116, -29, one ? FRAME_PEN : CURSOR_PEN);
}

void changeCursor(ScreenWndInst_t* s, int cursor) { activateCursor(tags(s), cursor, drawInnerFrames); }

// A step of the trigger delay by the delayed trigger point's pixels: the
// delay of both channels of the pair, kept within +-1 s and snapped to 0
// within 4 ns of it.
void stepTriggerDelay(TagsWnd_Tag* w, int direction, bool autoRepeat) {
    CursoredTraceWndInst_t* t = w->trace;
    Channel* c = channelOf(t);
    if (c == nullptr) return;
    const float L = float(c->traceData.period);
    float d = float(c->trigData.trig_delay);
    // Converts pixels to time: with a period of 1 ms one pixel of 230 is about 4.35 us, so a move
    // of 5 pixels changes the delay by about 21.7 us.
    d += float(cursoredTraceWnd_delayedTrigPointMove(direction, autoRepeat)) * L / float(TRACE_WIDTH);
    // A step past the limit is clamped to it rather than refused. The snap is strict, so a delay
    // of exactly 4 ns is kept.
    if (d < -DELAY_LIMIT) d = -DELAY_LIMIT;
    else if (d > DELAY_LIMIT) d = DELAY_LIMIT;
    else if (d > -DELAY_SNAP && d < DELAY_SNAP) d = 0;
    c->trigData.trig_delay = d;
    // The pair shares the trigger settings, so both channels' copies must hold the same delay
    // before the event goes out, here with the paired channel included.
    if (Channel* other = display_channel(pairedChannel(t->channel))) other->trigData.trig_delay = d;
    IstSafeWriteFloat64(IST_trig_delay, d, 0);
    batchTriggerParams(w->eventCache, t->channel, autoRepeat, true);
}

void moveCursor(ScreenWndInst_t* s, int direction, bool autoRepeat) {
    TagsWnd_Tag* w = tags(s);
    // In delay mode the gate cursors are left alone and the step goes wholly to the trigger delay.
    if (w->trace->editingMode == TRIG_DELAY_MODE) return stepTriggerDelay(w, direction, autoRepeat);
    GateTimes gate{};
    // At a cursor's limit moveGateCursor returns false and no gate is written, so the channel is
    // not asked to measure again.
    if (moveGateCursor(w->trace, direction, autoRepeat, w->cursors, &w->btwnCursors, &gate)) writeGate(w->trace, gate);
}

void updateTrace(ScreenWndInst_t* s) {
    TagsWnd_Tag* w = tags(s);
    // While a popup is active the whole update is skipped, not just the trace, so the readings and
    // times also wait for a later update.
    if (popUpMgr != nullptr && popUpMgr->popUpActive) return;
    cursoredTraceWnd_traceUpdate(w->trace);
    updateMeasurementData(w);
    cursoredTraceWnd_updateCursorsTrigPoints(w->trace, false);
    initialiseTimeData(w->trace, w->cursors, &w->btwnCursors);
}
void updateMeasurement(ScreenWndInst_t* s) { updateMeasurementData(tags(s)); }

void show(ScreenWndInst_t* s, int channel) {
    TagsWnd_Tag* w = tags(s);
    CursoredTraceWndInst_t* t = w->trace;
    showOnChannel(w, w->window, t, channel, TRACE_WIDTH, TRACE_HEIGHT);
    w->trigStopped = t->trigStopped;
    t->gate = uint8_t(shownGate());
    tagsWnd_changeGate(s, t->gate);
    EditingMode_t mode = istReadEnum(IST_traceCtrl_editingMode, 0, CURSOR_MODE) == TRIG_DELAY_MODE ? TRIG_DELAY_MODE
                                                                                                   : CURSOR_MODE;
    if (mode == TRIG_DELAY_MODE && !t->trigStopped) {
        // The delay is edited only while the trigger stands still.
        mode = CURSOR_MODE;
        // Writing the mode back keeps the state in step with what the window shows; otherwise the
        // state would still say delay mode while keys move the cursors.
        IstSafeWriteEnum(IST_traceCtrl_editingMode, CURSOR_MODE, 0);
    }
    tagsWnd_changeMode(s, mode);
    const Cursor_t cursor = istReadEnum(IST_traceCtrl_cursorNo, 0, CURSOR_1) == CURSOR_2 ? CURSOR_2 : CURSOR_1;
    t->activeCursor = cursor;
    w->activeCursor = cursor;
    // changeCursor sets both titles and frames for the cursor just read, overriding the title pen
    // that changeMode gave the previously active one. In delay mode it is skipped, so no title is
    // made inverse again.
    if (mode == CURSOR_MODE) changeCursor(s, cursor);
    cursoredTraceWnd_trigModeUpdate(t, IST_acquisitionMode);
    // Called here as well as in updateTrace, because updateTrace returns early while a popup is
    // active and the times would then be left unset.
    initialiseTimeData(t, w->cursors, &w->btwnCursors);
    updateTrace(s);
    endShow(w, w->window, t);
}

// Labels are anchored by their right edge at x 44 and values start at x 49, which leaves a
// constant gap whatever the label's width.
void cursorPanel(TagsWnd_Tag* w, DataAtCursor_t& c, int y, int powerY, const char* title) {
    c.title = skey(w->window, 5, y, title);
    c.timeLabel = skey(w->window, 44, y, "Time:", LEFT_TOP, RIGHT_TOP);
    c.powerLabel = skey(w->window, 44, powerY, "Pow:", LEFT_TOP, RIGHT_TOP);
    c.time = skey(w->window, 49, y, "0 s");
    c.power = skey(w->window, 49, powerY, "00.00dBm");
}

void initialise(ScreenWndInst_t* s) {
    TagsWnd_Tag* w = tags(s);
    w->window = velloch_createWindow(fpWindows.rootWindow, 0, 17, TAGS_WIDTH, TAGS_HEIGHT);
    velloch_background(w->window, PEN_LIGHT_GREY);
    velloch_hide(w->window);
    cursoredTraceWnd_initialise(w->trace, w->window, TAGS_WND);
    cursorPanel(w, w->cursors[0], 150, 164, "1");
    velloch_pen(w->cursors[0].title, PEN_LIGHT_GREY);
    cursorPanel(w, w->cursors[1], 180, 196, "2");
    DataBtwnCursors_t& b = w->btwnCursors;
    b.timeLabel = skey(w->window, 123, 152, "\\f7)\\f2T:");
    b.avgLabel = skey(w->window, 123, 166, "Avg:");
    b.pkLabel = skey(w->window, 123, 180, "Peak:");
    b.pkAvgLabel = skey(w->window, 123, 194, "Pk-Avg:");
    b.time = skey(w->window, 173, 152, "000.0us");
    b.avg = skey(w->window, 173, 166, "00.000dBm");
    b.pk = skey(w->window, 173, 180, "0.000dBm");
    b.pkAvg = skey(w->window, 173, 194, "0.000dB");
    // The between-cursors frame would reach x 236: it ends at the window's edge.
    w->measWndFrameOuter = frame(w->window, TAGS_WIDTH, 119, 0, 236, -60, DIMMED_PEN);
    w->measWndFrameInner = frame(w->window, TAGS_WIDTH, 120, -1, 235, -59, FRAME_PEN);
    w->cursorOneOuterLines = frame(w->window, TAGS_WIDTH, 2, -31, 117, -60, DIMMED_PEN);
    w->cursorTwoOuterLines = frame(w->window, TAGS_WIDTH, 2, 0, 117, -30, DIMMED_PEN);
    drawInnerFrames(w);
}

// Its X start and scale follow the time base.
void followScale(TagsWnd_Tag* w) { gtcsWnd_updateScaleInfo(channel_t(w->channel)); }

}  // namespace

ScreenWndInst_t* tagsWnd_create() {
    // The shared hide and destroy slots are kept: this window adds no separately allocated object
    // to its trace and record.
    auto* this_inst = makeCursoredWindow<TagsWnd_Tag, followScale>("tagsWnd", TRACE_WIDTH, TRACE_HEIGHT);
    if (this_inst == nullptr) return nullptr;
    this_inst->initialise = initialise;
    this_inst->show = show;
    this_inst->moveCursor = moveCursor;
    this_inst->changeCursor = changeCursor;
    this_inst->updateTrace = updateTrace;
    this_inst->updateMeasurement = updateMeasurement;
    return this_inst;
}

void tagsWnd_changeGate(ScreenWndInst_t* s, int gate) {
    if (s == nullptr) return;
    TagsWnd_Tag* w = tags(s);
    // The callback runs after changeGate has stored the new gate in the trace, so the measurements
    // it looks up are those of the new gate.
    changeGate(w->trace, gate, [w] {
        initialiseTimeData(w->trace, w->cursors, &w->btwnCursors);
        updateMeasurementData(w);
    });
}

void tagsWnd_changeMode(ScreenWndInst_t* s, EditingMode_t mode) {
    if (s == nullptr) return;
    TagsWnd_Tag* w = tags(s);
    CursoredTraceWndInst_t* t = w->trace;
    // The mode is set before any redraw, so the trace parts redrawn below are already drawn in the
    // new mode.
    cursoredTraceWnd_setEditingMode(t, mode);
    w->editingMode = mode;
    const Item title = w->cursors[t->activeCursor].title;
    if (mode == TRIG_DELAY_MODE) {
        velloch_pen(title, TITLE_PEN);
        // The trace drawn again where the cursor lines stood.
        for (const CursorItem_t& c : t->cursors)
            cursoredTraceWnd_redrawTrace(t, int16_t(c.position - 1), int16_t(c.position + 1));
    } else {
        velloch_pen(title, ACTIVE_TITLE_PEN);
    }
    setText(title, t->activeCursor == CURSOR_1 ? "1" : "2");
}

void tagsWnd_onAutoRepeatOff(ScreenWndInst_t* s) {
    // The paired flag has to match the one stepTriggerDelay batches with; with false, the other
    // channel would miss the last held change.
    if (s != nullptr) flushTriggerParams(tags(s)->eventCache, true);
}
