// The cursored trace and the full-trace window on the display start-up
// makes, with board channels A and B: the pixel rule, the cursors' steps
// and pushes, the trace drawn only for its own layout, the settings-changed
// notice, the pulse panel, the gate a cursor move writes, and a time base
// posted from another task while the display task serves it.
#include "src/display/tracectrlwnd.h"

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/display/trace_readings.h"
#include "src/display/velloch.h"
#include "src/display/velloch/display.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/made_display.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"

namespace {

constexpr int TRACE_LEFT = 94, TRACE_RIGHT = 96;

class TraceCtrl : public MenuChannels {
protected:
    void SetUp() override {
        MenuChannels::SetUp();
        made = std::make_unique<MadeDisplay>();
        cursorMoves.clear();
        display_panelServices.traceCursorMove = [](channel_t c, int16_t gate, int16_t cursor) {
            cursorMoves.push_back(std::to_string(c) + " " + std::to_string(gate) + " " + std::to_string(cursor));
        };
        full = display->fullTraceWnd;
        trace = screenWnd_cursoredTrace(full);
        timeBase(CHANNEL_A, 0, 100e-6);
    }
    void TearDown() override {
        display_panelServices.traceCursorMove = nullptr;
        made.reset();
        MenuChannels::TearDown();
    }
    ChannelAB* board(channel_t c) { return static_cast<ChannelAB*>(channels[c]); }
    void timeBase(channel_t c, double start, double length) {
        channels[c]->traceData.start = start;
        channels[c]->traceData.period = length;
    }
    void cursorsAt(int32_t one, int32_t two) {
        cursoredTraceWnd_positionCursor(trace, CURSOR_1, one, true);
        cursoredTraceWnd_positionCursor(trace, CURSOR_2, two, true);
    }
    std::pair<int32_t, int32_t> cursors() const { return {trace->cursors[0].position, trace->cursors[1].position}; }
    static std::string text(Item item) { return velloch_textOf(item); }
    static std::string timeText(float seconds) {
        char t[TRACE_TEXT_SIZE];
        formatTimeReading(seconds, t, sizeof t);
        return t;
    }
    FullTraceWnd_Tag* fullWindow() { return static_cast<FullTraceWnd_Tag*>(full); }

    std::unique_ptr<MadeDisplay> made;
    ScreenWndInst_t* full = nullptr;
    CursoredTraceWndInst_t* trace = nullptr;
    static inline std::vector<std::string> cursorMoves;
};

TEST(CursoredTracePixels, HalfAwayFromZero) {
    const struct {
        double t, start, length;
        int32_t width, x;
    } cases[] = {
        {0.125, 0, 1, 4, 1},    {-0.125, 0, 1, 4, -1}, {0.375, 0, 1, 4, 2},       {-0.375, 0, 1, 4, -2},
        {0.124, 0, 1, 4, 0},    {1, 0, 1, 4, 4},        {10e-6, 0, 100e-6, 320, 32}, {0, 20e-6, 100e-6, 320, -64},
        {3.125e-6, 0, 1e-3, 320, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cursoredTraceWnd_pixelOf(c.t, c.start, c.length, c.width), c.x) << c.t << " " << c.start;
}

// One step, five while repeating, inside 0 .. W - 1; cursor 1 pushes cursor
// 2 right and cursor 2 pushes cursor 1 left; an off-screen cursor comes to
// the edge first; at a limit nothing moves.
TEST_F(TraceCtrl, CursorStepsPushAndStopAtTheEdges) {
    const struct {
        int32_t one, two;
        Cursor_t cursor;
        int direction;
        bool repeat;
        int32_t oneAfter, twoAfter;
        bool moved;
    } cases[] = {
        {10, 20, CURSOR_1, TRACE_RIGHT, false, 11, 20, true},   {20, 20, CURSOR_1, TRACE_RIGHT, false, 21, 21, true},
        {20, 20, CURSOR_2, TRACE_LEFT, false, 19, 19, true},    {30, 40, CURSOR_2, TRACE_LEFT, true, 30, 35, true},
        {38, 40, CURSOR_1, TRACE_RIGHT, true, 43, 43, true},    {319, 319, CURSOR_2, TRACE_RIGHT, false, 319, 319, false},
        {0, 5, CURSOR_1, TRACE_LEFT, false, 0, 5, false},       {100, 315, CURSOR_2, TRACE_RIGHT, true, 100, 319, true},
        {4, 50, CURSOR_1, TRACE_LEFT, true, 0, 50, true},       {-7, 50, CURSOR_1, TRACE_RIGHT, false, 0, 50, true},
        {10, 400, CURSOR_2, TRACE_LEFT, false, 10, 319, true},  {318, 319, CURSOR_1, TRACE_RIGHT, false, 319, 319, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.one) + " " + std::to_string(c.two) + " cursor " + std::to_string(c.cursor));
        cursorsAt(c.one, c.two);
        EXPECT_EQ(cursoredTraceWnd_cursorMove(trace, c.cursor, c.direction, c.repeat), c.moved);
        EXPECT_EQ(cursors(), std::make_pair(c.oneAfter, c.twoAfter));
        EXPECT_LE(trace->cursors[0].position, trace->cursors[1].position);
    }
}

// Only a trace made for this layout is drawn; with the trigger stopped and
// no data the notice shows and the old graph stays.
TEST_F(TraceCtrl, TraceOfAnotherLayoutIsNotDrawnAndNoDataShowsTheNotice) {
    trace->channel = CHANNEL_A;
    ChannelAB* a = board(CHANNEL_A);
    a->displayTraceTag = 360;   // made for the tags layout
    a->displayTraceData[7] = 77;
    cursoredTraceWnd_restartTrace(trace);
    cursoredTraceWnd_traceUpdate(trace);
    EXPECT_FALSE(trace->traceDrawn);
    EXPECT_FALSE(isShow(trace->graph));
    a->displayTraceTag = 490;
    cursoredTraceWnd_traceUpdate(trace);
    EXPECT_TRUE(trace->traceDrawn);
    EXPECT_TRUE(isShow(trace->graph));
    EXPECT_EQ(trace->traceData[7], 77);
    EXPECT_TRUE(trace->dataValid);
    EXPECT_FALSE(isShow(trace->dataValidWnd));
    // A trace of another layout later leaves the graph's own.
    a->displayTraceTag = 360;
    a->displayTraceData[7] = 11;
    cursoredTraceWnd_traceUpdate(trace);
    cursoredTraceWnd_redrawTrace(trace, 5, 10);
    EXPECT_EQ(trace->traceData[7], 77);

    trace->trigStopped = true;
    a->dataValid = 0;
    a->measurement_in_progress = 0;
    a->displayTraceTag = 490;
    cursoredTraceWnd_restartTrace(trace);
    trace->traceDrawn = false;
    cursoredTraceWnd_traceUpdate(trace);
    EXPECT_FALSE(trace->dataValid);
    EXPECT_TRUE(isShow(trace->dataValidWnd));
    EXPECT_FALSE(trace->traceDrawn);
    EXPECT_EQ(text(trace->dataValidMsg), " Settings changed. \n Please re-capture. ");
    a->measurement_in_progress = 1;   // a capture under way: drawn again
    cursoredTraceWnd_traceUpdate(trace);
    EXPECT_TRUE(trace->dataValid);
    EXPECT_FALSE(isShow(trace->dataValidWnd));
}

// The pulse panel from the channel's transitions: the period from two
// rising edges, else two falling ones; no duty cycle when the width reaches
// the period; without edges every value "------" and no edge markers.
TEST_F(TraceCtrl, PulsePanel) {
    trace->channel = CHANNEL_A;
    board(CHANNEL_A)->displayTraceTag = 490;   // the edges' markers sit on a drawn trace
    cursoredTraceWnd_restartTrace(trace);
    TracePulseValues_t& p = fullWindow()->pulseValues;
    // Edge times exact in single precision: the periods come out exact.
    constexpr float kRisePeriod = 1.0f / 16384, kFallPeriod = 1.0f / 8192;
    traceTransitionTimes_t& tt = board(CHANNEL_A)->displayTraceTransitionTimes;
    struct Case {
        const char* what;
        int rising, falling;
        float width;
        std::string period, duty;
    };
    const Case cases[] = {
        {"one rising, two falling edges", 1, 2, 20e-6f, timeText(kFallPeriod), "some"},
        {"two rising edges", 2, 1, 20e-6f, timeText(kRisePeriod), "some"},
        {"width as long as the period", 1, 2, kFallPeriod, timeText(kFallPeriod), "------"},
        {"width longer than the period", 1, 2, 2 * kFallPeriod, timeText(kFallPeriod), "------"},
        {"no edges", 0, 0, 0, "------", "------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tt = {};
        tt.rising_found = c.rising;
        tt.falling_found = c.falling;
        tt.rise[0] = {1e-6f, 0, 0, 10, 0};
        tt.rise[1] = {1e-6f, 0, 0, 26, kRisePeriod};
        tt.fall[0] = {2e-6f, 0, 0, 16, kFallPeriod};
        tt.fall[1] = {2e-6f, 0, 0, 48, 2 * kFallPeriod};
        tt.pulseDuration[0] = c.width;
        updateMeasurementCursorData(trace, &p);
        EXPECT_EQ(text(p.period), c.period);
        if (c.duty == "------") EXPECT_EQ(text(p.dutyCycle), "------");
        else EXPECT_NE(text(p.dutyCycle), "------");
        EXPECT_EQ(trace->riseTimeDiamond != 0, c.rising != 0);
        EXPECT_EQ(trace->fallTimeDiamond != 0, c.falling != 0);
        if (c.rising == 0) {
            for (Item i : {p.riseTime, p.fallTime, p.riseEdge, p.fallEdge, p.width, p.freq})
                EXPECT_EQ(text(i), "------");
        }
    }
}

// A cursor move in the gate view writes the gate at element 4 channel +
// gate - 1, the stepped cursor's end at the time of its new pixel and the
// other end at the time it had, and has the gate measured again; at a limit
// nothing is written.
TEST_F(TraceCtrl, CursorMoveWritesTheGate) {
    full->show(full, CHANNEL_A);
    ASSERT_TRUE(trace->gateCtrl);
    fullTraceWnd_changeGate(full, 1);
    full->changeCursor(full, CURSOR_1);
    cursorsAt(31, 64);
    IstSafeWriteFloat64(IST_sense_timeGatingStart, 31 * 100e-6 / 320, 0);
    IstSafeWriteFloat64(IST_sense_timeGatingLength, 20e-6 - 31 * 100e-6 / 320, 0);
    cursorMoves.clear();
    full->moveCursor(full, TRACE_RIGHT, false);
    EXPECT_NEAR(istReadF64(IST_sense_timeGatingStart, 0), 10e-6, 1e-12);
    EXPECT_NEAR(istReadF64(IST_sense_timeGatingLength, 0), 10e-6, 1e-12);
    EXPECT_EQ(cursorMoves, std::vector<std::string>{"0 0 0"});
    EXPECT_TRUE(channels[CHANNEL_A]->gate1changed);

    // Cursor 2 of gate 3 of channel B at its right limit: nothing.  Its
    // step back leaves the start where it was, 7 us, between two pixels
    // (cursor 1 drawn at pixel 100 elsewhere changes nothing).
    timeBase(CHANNEL_B, 0, 100e-6);
    full->show(full, CHANNEL_B);
    fullTraceWnd_changeGate(full, 3);
    EXPECT_EQ(text(trace->trigFeedLabel), "B3");
    full->changeCursor(full, CURSOR_2);
    cursorsAt(100, 319);
    IstSafeWriteFloat64(IST_sense_timeGatingStart, 7e-6, 4 * CHANNEL_B + 2);
    cursorMoves.clear();
    full->moveCursor(full, TRACE_RIGHT, false);
    EXPECT_TRUE(cursorMoves.empty());
    EXPECT_EQ(istReadF64(IST_sense_timeGatingStart, 4 * CHANNEL_B + 2), 7e-6);
    full->moveCursor(full, TRACE_LEFT, false);
    EXPECT_EQ(cursorMoves, std::vector<std::string>{"1 2 1"});
    EXPECT_EQ(istReadF64(IST_sense_timeGatingStart, 4 * CHANNEL_B + 2), 7e-6);
    EXPECT_NEAR(istReadF64(IST_sense_timeGatingLength, 4 * CHANNEL_B + 2), 318 * 100e-6 / 320 - 7e-6, 1e-12);
    fullTraceWnd_changeGate(full, 2);
    EXPECT_EQ(text(trace->trigFeedLabel), "B2");
    full->hide(full, true);
}

// A time base posted from another task reaches the cursors only when the
// display task serves it, and the last one posted wins.
TEST_F(TraceCtrl, PostedTimeBasesLeaveTheCursorsAtTheLastOnesPixels) {
    trace->channel = CHANNEL_A;
    trace->editingMode = CURSOR_MODE;
    trace->gate = 1;
    IstSafeWriteFloat64(IST_sense_timeGatingStart, 10e-6, 0);
    IstSafeWriteFloat64(IST_sense_timeGatingLength, 20e-6, 0);
    constexpr int POSTS = 1000;
    std::thread parser([this] {
        for (int i = 1; i <= POSTS; ++i) cursoredTraceWnd_moveCursorsTrigPoints(trace, 0, float(i) * 1e-6f);
    });
    for (int i = 0; i < POSTS; ++i) cursoredTraceWnd_serve(trace);   // DISP redrawing meanwhile
    parser.join();
    cursoredTraceWnd_serve(trace);
    const float last = float(POSTS) * 1e-6f;
    EXPECT_EQ(cursors(), std::make_pair(cursoredTraceWnd_pixelOf(10e-6f, 0, last, 320),
                                        cursoredTraceWnd_pixelOf(30e-6f, 0, last, 320)));
    // Nothing posted: serving changes nothing.
    cursorsAt(5, 6);
    cursoredTraceWnd_serve(trace);
    EXPECT_EQ(cursors(), std::make_pair(5, 6));

    // The scale line too is drawn by the display task, from the state.
    IstSafeWriteFloat64(IST_sense_traceStart, 20e-6, CHANNEL_A);
    const std::string before = text(trace->xStart);
    fullTraceWnd_updateScaleInfo(CHANNEL_A);
    EXPECT_EQ(text(trace->xStart), before);
    cursoredTraceWnd_serve(trace);
    EXPECT_EQ(text(trace->xStart), timeText(20e-6f));
}


// A trace drawn after a cursor step but before the channel has measured the
// new gate (its own record still holds the old one) leaves the cursor where
// the step put it: the next step starts from there.
TEST_F(TraceCtrl, ATraceBeforeTheGateIsMeasuredAgainKeepsTheSteppedCursor) {
    full->show(full, CHANNEL_A);
    fullTraceWnd_changeGate(full, 1);
    full->changeCursor(full, CURSOR_1);
    const double pixel = 100e-6 / 320;
    channels[CHANNEL_A]->gateData[0].timeGatingStart = 32 * pixel;
    channels[CHANNEL_A]->gateData[0].timeGatingLength = 32 * pixel;
    IstSafeWriteFloat64(IST_sense_timeGatingStart, 32 * pixel, 0);
    IstSafeWriteFloat64(IST_sense_timeGatingLength, 32 * pixel, 0);
    cursorsAt(32, 64);
    full->moveCursor(full, TRACE_RIGHT, false);
    ASSERT_EQ(cursors().first, 33);
    fullTraceWnd_updateTrace(full);
    EXPECT_EQ(cursors(), std::make_pair(33, 64));
    full->moveCursor(full, TRACE_LEFT, false);
    EXPECT_EQ(cursors().first, 32);
    EXPECT_NEAR(istReadF64(IST_sense_timeGatingStart, 0), 32 * pixel, 1e-12);
    full->hide(full, true);
}

}  // namespace
