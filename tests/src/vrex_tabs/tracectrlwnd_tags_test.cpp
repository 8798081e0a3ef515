// The tags window on the display start-up makes, with board channels A and
// B whose tasks count the trigger-parameter events they get: the trigger
// delay stepped in trigger-delay mode (its limits, the snap to zero, both
// channels of the pair, who is told and when while a key repeats), the
// editing mode a show allows, the gate written by a cursor step (the
// other end of the gate left at its time), the panels' pens, and a time
// base posted from another task.
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "include/ist_safe_write.h"
#include "src/display/display_task.h"
#include "src/fpanel/fp2proc.h"
#include "src/display/trace_readings.h"
#include "src/display/tracectrlwnd.h"
#include "src/display/velloch.h"
#include "src/display/velloch/display.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/made_display.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"
#include "tests/support/scoped_global.h"

namespace {

constexpr int TAGS_LEFT = 94, TAGS_RIGHT = 96;

class Tags : public MenuChannels {
protected:
    void SetUp() override {
        MenuChannels::SetUp();
        made = std::make_unique<MadeDisplay>();
        tags = display->tagsWnd;
        trace = screenWnd_cursoredTrace(tags);
        for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
            channels[c]->traceData.start = 0;
            channels[c]->traceData.period = 1e-6;
            channels[c]->trigData.trig_delay = 0;
            IstSafeWriteEnum(IST_trig_source, c == CHANNEL_A ? INTernal1 : IMMEDIATE, c);
        }
    }
    void TearDown() override {
        made.reset();
        MenuChannels::TearDown();
    }
    void stopTrigger(channel_t c, bool stopped) {
        channels[c]->trigger->trigger_state = stopped ? TRIGGER_IDLE_STOPPED : TRIGGER_CONTINUOUS;
    }
    // The window shown for A in trigger-delay mode, its trigger stopped.
    void showInDelayMode() {
        stopTrigger(CHANNEL_A, true);
        IstSafeWriteEnum(IST_traceCtrl_editingMode, TRIG_DELAY_MODE, 0);
        tags->show(tags, CHANNEL_A);
        ASSERT_EQ(trace->editingMode, TRIG_DELAY_MODE);
        settle();
    }
    void settle() {
        kernelRunUntilIdle();
        for (channel_t c : {CHANNEL_A, CHANNEL_B}) told[c] = {invalidations(c), logs[c].triggerParams};
    }
    int invalidations(channel_t c) { return static_cast<EventChannel<ChannelAB>*>(channels[c])->invalidations; }
    // The invalidations and events each channel got since the last settle.
    std::pair<int, int> since(channel_t c) {
        kernelRunUntilIdle();
        return {invalidations(c) - told[c].first, logs[c].triggerParams - told[c].second};
    }
    static int pen(Item item) { return peekPen(tagToPtr(item)); }
    TagsWnd_Tag* window() { return static_cast<TagsWnd_Tag*>(tags); }

    std::unique_ptr<MadeDisplay> made;
    ScreenWndInst_t* tags = nullptr;
    CursoredTraceWndInst_t* trace = nullptr;
    std::pair<int, int> told[2];
};

// A step of L / 230 per pixel (5 while repeating), within +-1 s, snapped to
// 0 within 4 ns; both channels of the pair and the state take it.
TEST_F(Tags, TriggerDelayStepsStayWithinTheirLimitsAndSnapToZero) {
    const struct {
        const char* what;
        double length, before;
        int direction;
        bool repeat;
        float after;
    } cases[] = {
        {"a pixel left from +3 ns lands on 0", 1e-6, 3e-9, TAGS_LEFT, false, 0.0f},
        {"a pixel right from -3 ns lands on 0", 1e-6, -3e-9, TAGS_RIGHT, false, 0.0f},
        {"a pixel right", 230e-6, 0, TAGS_RIGHT, false, 1e-6f},
        {"five pixels left while repeating", 230e-6, 0, TAGS_LEFT, true, -5e-6f},
        {"1 s stays", 230e-3, 1.0, TAGS_RIGHT, false, 1.0f},
        {"-1 s stays", 230e-3, -1.0, TAGS_LEFT, true, -1.0f},
        {"over 1 s is cut to 1 s", 230e-3, 0.999, TAGS_RIGHT, true, 1.0f},
    };
    showInDelayMode();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        channels[CHANNEL_A]->traceData.period = c.length;
        channels[CHANNEL_A]->trigData.trig_delay = c.before;
        tags->moveCursor(tags, c.direction, c.repeat);
        tagsWnd_onAutoRepeatOff(tags);
        const double a = channels[CHANNEL_A]->trigData.trig_delay;
        EXPECT_FLOAT_EQ(float(a), c.after);
        if (c.after == 0) {
            EXPECT_EQ(a, 0.0);   // exactly
        }
        EXPECT_EQ(channels[CHANNEL_B]->trigData.trig_delay, a);
        EXPECT_EQ(istReadF64(IST_trig_delay, 0), a);
    }
}

// A press tells its channel at once; the other channel of the pair has its
// data invalidated and is told only while it triggers on a real source.
TEST_F(Tags, TheOtherChannelIsToldOnlyWithARealTriggerSource) {
    const struct {
        channel_t shown;
        trigger_source_t otherSource;
        bool otherTold;
    } cases[] = {
        {CHANNEL_A, INTernal1, true}, {CHANNEL_A, EXTernal, true},   {CHANNEL_A, IMMEDIATE, false},
        {CHANNEL_A, T_SOURCE_BUS, false},      {CHANNEL_B, INTernal2, true}, {CHANNEL_B, HOLD, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.shown) + " other source " + std::to_string(c.otherSource));
        const channel_t other = c.shown == CHANNEL_A ? CHANNEL_B : CHANNEL_A;
        IstSafeWriteEnum(IST_trig_source, c.otherSource, other);
        stopTrigger(c.shown, true);
        IstSafeWriteEnum(IST_traceCtrl_editingMode, TRIG_DELAY_MODE, 0);
        tags->show(tags, c.shown);
        settle();
        tags->moveCursor(tags, TAGS_RIGHT, false);
        EXPECT_EQ(since(c.shown), std::make_pair(1, 1));
        EXPECT_EQ(since(other), c.otherTold ? std::make_pair(1, 1) : std::make_pair(0, 0));
        tags->hide(tags, false);
    }
}

// While a key repeats, the first step only records the event and every
// fifth sends it; the repeat's end sends what is left, once.
TEST_F(Tags, RepeatedDelayStepsSendOneEventPerFive) {
    showInDelayMode();
    const struct {
        int steps;
        int eventsAfter;   // to A, and to B (its source real)
    } cases[] = {{1, 0}, {4, 0}, {5, 1}, {9, 1}, {10, 2}};
    IstSafeWriteEnum(IST_trig_source, INTernal1, CHANNEL_B);
    int done = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        for (; done < c.steps; ++done) tags->moveCursor(tags, TAGS_RIGHT, true);
        EXPECT_EQ(since(CHANNEL_A).second, c.eventsAfter);
        EXPECT_EQ(since(CHANNEL_B).second, c.eventsAfter);
    }
    // Ten steps sent two; three more are held until the repeat ends.
    for (int i = 0; i < 3; ++i) tags->moveCursor(tags, TAGS_RIGHT, true);
    EXPECT_EQ(since(CHANNEL_A), std::make_pair(2, 2));
    tagsWnd_onAutoRepeatOff(tags);
    EXPECT_EQ(since(CHANNEL_A), std::make_pair(3, 3));
    EXPECT_EQ(since(CHANNEL_B), std::make_pair(3, 3));
    tagsWnd_onAutoRepeatOff(tags);   // nothing left
    EXPECT_EQ(since(CHANNEL_A).second, 3);
    EXPECT_FLOAT_EQ(float(channels[CHANNEL_A]->trigData.trig_delay), 13 * 5 * 1e-6f / 230);
}

// Through the gate-control menu's keys: repeating steps are held, and the
// next key that does not repeat ends the repeat, sending what was held
// before its own step.
TEST_F(Tags, AKeyThatDoesNotRepeatEndsTheRepeat) {
    showInDelayMode();
    fp_Keyboard keyboard{};
    ScopedGlobal<fp_Keyboard*> keys(display->keyboard, &keyboard);
    menuHandle->menu(menuHandle, MENU_TagsMenu);
    keyboard.autoRepeat = true;
    press({TAGS_RIGHT, TAGS_RIGHT, TAGS_RIGHT});
    EXPECT_EQ(since(CHANNEL_A), std::make_pair(0, 0));
    keyboard.autoRepeat = false;
    press({TAGS_RIGHT});
    // The three held, then its own: invalidated twice; the two events, sent
    // before the channel's task ran, reach it as one.
    EXPECT_EQ(since(CHANNEL_A), std::make_pair(2, 1));
    EXPECT_NEAR(channels[CHANNEL_A]->trigData.trig_delay, 16 * 1e-6 / 230, 1e-12);   // 3 x 5 pixels and 1
}

// The delay is edited only while the trigger stands still: a show with it
// running goes to cursor mode and stores that.
TEST_F(Tags, ShowWithTheTriggerRunningForcesCursorMode) {
    const struct {
        bool stopped;
        bool singleTriggered;
        EditingMode_t mode;
    } cases[] = {
        {false, false, CURSOR_MODE},
        {true, false, TRIG_DELAY_MODE},
        {false, true, TRIG_DELAY_MODE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stopped) + " " + std::to_string(c.singleTriggered));
        stopTrigger(CHANNEL_A, c.stopped);
        IstSafeWriteEnum(IST_acquisitionMode, c.singleTriggered ? ACQ_SINGLE_TRIG : ACQ_CONT_TRIG, CHANNEL_A);
        IstSafeWriteEnum(IST_traceCtrl_editingMode, TRIG_DELAY_MODE, 0);
        tags->show(tags, CHANNEL_A);
        EXPECT_EQ(trace->editingMode, c.mode);
        EXPECT_EQ(tags->editingMode, c.mode);   // what the menus read
        EXPECT_EQ(tags->trigStopped, c.mode == TRIG_DELAY_MODE);
        EXPECT_EQ(istReadEnum(IST_traceCtrl_editingMode, 0), c.mode);
        // Trigger-delay mode shows the trigger points in place of the cursors.
        EXPECT_EQ(isShow(trace->cursors[0].line) != 0, c.mode == CURSOR_MODE);
        EXPECT_EQ(isShow(trace->trigPoints[DEL_TRIG_POINT].item) != 0, c.mode == TRIG_DELAY_MODE);
        tags->hide(tags, false);
    }
}

// In cursor mode a step of cursor 1 moves the gate's start by L / 230 and
// keeps its end, at element 4 channel + gate - 1; the panels' frames and
// titles mark the active cursor; the feed label names channel and gate.
TEST_F(Tags, CursorStepsWriteTheGateAndThePanelsMarkTheActiveCursor) {
    stopTrigger(CHANNEL_B, false);
    channels[CHANNEL_B]->traceData.period = 230e-6;
    IstSafeWriteFloat64(IST_sense_timeGatingStart, 23e-6, 4 * CHANNEL_B + 1);
    IstSafeWriteFloat64(IST_sense_timeGatingLength, 46e-6, 4 * CHANNEL_B + 1);
    IstSafeWriteUint8(IST_traceCtrl_gateNo, 2, 0);
    IstSafeWriteEnum(IST_traceCtrl_cursorNo, CURSOR_1, 0);
    tags->show(tags, CHANNEL_B);
    EXPECT_EQ(velloch_textOf(trace->trigFeedLabel), "B2");
    ASSERT_EQ(std::make_pair(trace->cursors[0].position, trace->cursors[1].position), std::make_pair(23, 69));
    const int element = 4 * CHANNEL_B + 2 - 1;
    settle();
    tags->moveCursor(tags, TAGS_RIGHT, false);
    EXPECT_NEAR(istReadF64(IST_sense_timeGatingStart, element), 24e-6, 1e-12);
    EXPECT_NEAR(istReadF64(IST_sense_timeGatingStart, element) + istReadF64(IST_sense_timeGatingLength, element),
                69e-6, 1e-12);
    EXPECT_EQ(since(CHANNEL_B).first, 1);   // the trigger runs: its data invalidated
    tags->moveCursor(tags, TAGS_LEFT, false);
    EXPECT_NEAR(istReadF64(IST_sense_timeGatingStart, element), 23e-6, 1e-12);

    TagsWnd_Tag* w = window();
    const struct {
        Cursor_t cursor;
        int oneTitle, oneFrame, twoTitle, twoFrame;
    } cases[] = {{CURSOR_2, 1, 8, 255, 3}, {CURSOR_1, 255, 3, 1, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor);
        tags->changeCursor(tags, c.cursor);
        EXPECT_EQ(tags->activeCursor, c.cursor);
        EXPECT_EQ(std::make_tuple(pen(w->cursors[0].title), pen(w->cursorOneInnerLines), pen(w->cursors[1].title),
                                  pen(w->cursorTwoInnerLines)),
                  std::make_tuple(c.oneTitle, c.oneFrame, c.twoTitle, c.twoFrame));
    }
    tagsWnd_changeMode(tags, TRIG_DELAY_MODE);
    EXPECT_EQ(pen(w->cursors[0].title), 1);
    tagsWnd_changeMode(tags, CURSOR_MODE);
    EXPECT_EQ(pen(w->cursors[0].title), 255);
    tagsWnd_changeGate(tags, 3);
    EXPECT_EQ(velloch_textOf(trace->trigFeedLabel), "B3");
    tags->hide(tags, false);
}

// A step of one cursor leaves the other end of the gate at its own time,
// between two pixels of the 230 (1 us each here): 20.4 us stays, not its
// pixel's 20 us, whichever cursor steps and whichever way.
TEST_F(Tags, AStepLeavesTheOtherEndOfTheGateAtItsTime) {
    stopTrigger(CHANNEL_B, false);
    channels[CHANNEL_B]->traceData.period = 230e-6;
    const int element = 4 * CHANNEL_B;
    const struct {
        Cursor_t cursor;
        int direction;
        double start, end;          // the gate before the step
        double newStart, newEnd;    // and after it
    } cases[] = {
        {CURSOR_1, TAGS_RIGHT, 10.4e-6, 20.4e-6, 11e-6, 20.4e-6},
        {CURSOR_1, TAGS_LEFT, 10.4e-6, 20.4e-6, 9e-6, 20.4e-6},
        {CURSOR_2, TAGS_RIGHT, 10.4e-6, 20.4e-6, 10.4e-6, 21e-6},
        {CURSOR_2, TAGS_LEFT, 10.4e-6, 20.4e-6, 10.4e-6, 19e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << c.cursor << " key " << c.direction);
        IstSafeWriteFloat64(IST_sense_timeGatingStart, c.start, element);
        IstSafeWriteFloat64(IST_sense_timeGatingLength, c.end - c.start, element);
        IstSafeWriteUint8(IST_traceCtrl_gateNo, 1, 0);
        IstSafeWriteEnum(IST_traceCtrl_cursorNo, c.cursor, 0);
        tags->show(tags, CHANNEL_B);
        ASSERT_EQ(std::make_pair(trace->cursors[0].position, trace->cursors[1].position), std::make_pair(10, 20));
        tags->moveCursor(tags, c.direction, false);
        const double start = istReadF64(IST_sense_timeGatingStart, element);
        EXPECT_NEAR(start, c.newStart, 1e-12);
        EXPECT_NEAR(start + istReadF64(IST_sense_timeGatingLength, element), c.newEnd, 1e-12);
        tags->hide(tags, false);
    }
}

// A time base posted by a parser task while DISP serves the shown window
// leaves the cursors at the last one's pixels.
TEST_F(Tags, TimeBasesPostedWhileTheDisplayTaskServesEndAtTheLastOnesPixels) {
    IstSafeWriteFloat64(IST_sense_timeGatingStart, 10e-6, 0);
    IstSafeWriteFloat64(IST_sense_timeGatingLength, 20e-6, 0);
    IstSafeWriteUint8(IST_traceCtrl_gateNo, 1, 0);
    tags->show(tags, CHANNEL_A);
    constexpr int POSTS = 1000;
    std::thread parser([this] {
        for (int i = 1; i <= POSTS; ++i) tags->moveCursorsTrigPoints(tags, 0, float(i) * 1e-6f);
    });
    for (int i = 0; i < POSTS; ++i) processWindowItemUpdates();
    parser.join();
    processWindowItemUpdates();
    const float last = float(POSTS) * 1e-6f;
    EXPECT_EQ(std::make_pair(trace->cursors[0].position, trace->cursors[1].position),
              std::make_pair(cursoredTraceWnd_pixelOf(10e-6f, 0, last, 230), cursoredTraceWnd_pixelOf(30e-6f, 0, last, 230)));
    tags->hide(tags, false);
}

}  // namespace
