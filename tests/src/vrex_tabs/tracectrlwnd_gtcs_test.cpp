// The gates/trace control settings window on the display start-up makes,
// with board channels A and B whose tasks count the trigger-parameter
// events they get: the four scale items stepped (the Y items never
// crossing, the break point tables by the trace's units, the start's snap
// near zero, a refused step writing and sending nothing), the events while
// a key repeats, the grid's pens, and the trace windows told at a hide.
#include <memory>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/tracectrlwnd.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/made_display.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"

namespace {

constexpr int GTCS_UP = 93, GTCS_DOWN = 97;

class Gtcs : public MenuChannels {
protected:
    void SetUp() override {
        MenuChannels::SetUp();
        made = std::make_unique<MadeDisplay>();
        gtcs = display->gtcsWnd;
        base = gtcs->dataEntry;
        scale(TraceUnit::watts, 1e-9, 1e-3, 0, 100e-6);
        IstSafeWriteEnum(IST_trig_source, INTernal1, CHANNEL_B);   // a real source: never told here
    }
    void TearDown() override {
        made.reset();
        MenuChannels::TearDown();
    }
    // Channel A's trace settings, and the window shown on them.
    void scale(TraceUnit units, double min, double max, double start, double length) {
        traceData_t& t = channels[CHANNEL_A]->traceData;
        t.units = units;
        t.min = min;
        t.max = max;
        t.start = start;
        t.period = length;
        gtcs->show(gtcs, CHANNEL_A);
    }
    void on(int item) {
        while (base->cursorPosition > item) base->moveCursor(base, DE_UP);
        while (base->cursorPosition < item) base->moveCursor(base, DE_DOWN);
        ASSERT_EQ(base->cursorPosition, item);
    }
    int events(channel_t c) {
        kernelRunUntilIdle();
        return logs[c].triggerParams;
    }
    // Steps of the item under the cursor until one is refused: the values
    // the state took.
    std::vector<double> walk(const Is_IdStruct* state, int direction) {
        std::vector<double> taken;
        for (double last = istReadF64(state, CHANNEL_A);;) {
            gtcsWnd_changeActiveItem(gtcs, direction, false);
            const double now = istReadF64(state, CHANNEL_A);
            if (now == last) return taken;
            taken.push_back(last = now);
        }
    }
    GtcsWnd_Tag* window() { return static_cast<GtcsWnd_Tag*>(gtcs); }

    std::unique_ptr<MadeDisplay> made;
    ScreenWndInst_t* gtcs = nullptr;
    DataEntryWndInst_t* base = nullptr;
};

// A W trace's Y items step through the 40-entry watt table and a dB
// trace's through the 43 dBm entries; the top stops at the table's end
// (the limit read at start-up), the bottom just under the top, and
// neither crosses the other.
TEST_F(Gtcs, TheYItemsWalkTheirUnitsTableAndNeverCross) {
    const struct {
        TraceUnit units;
        const float* table;
        int size;
    } cases[] = {{TraceUnit::watts, traceMinMaxWattsBreakPoints, 40}, {TraceUnit::dBm, traceMinMaxDbmBreakPoints, 43}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        scale(c.units, c.table[0], c.table[1], 0, 100e-6);
        on(GTCS_MAX_ITEM);
        EXPECT_TRUE(walk(IST_sens_trac_lim_upp, GTCS_DOWN).empty());   // not down to the bottom
        std::vector<double> expected(c.table + 2, c.table + c.size);
        EXPECT_EQ(walk(IST_sens_trac_lim_upp, GTCS_UP), expected);
        const int before = events(CHANNEL_A);
        gtcsWnd_changeActiveItem(gtcs, GTCS_UP, false);   // the largest break point: no change, no event
        EXPECT_EQ(events(CHANNEL_A), before);
        on(GTCS_MIN_ITEM);
        expected.assign(c.table + 1, c.table + c.size - 1);
        EXPECT_EQ(walk(IST_sens_trac_lim_low, GTCS_UP), expected);   // up to under the top
        EXPECT_LT(istReadF64(IST_sens_trac_lim_low, CHANNEL_A), istReadF64(IST_sens_trac_lim_upp, CHANNEL_A));
        on(GTCS_MAX_ITEM);
        EXPECT_TRUE(walk(IST_sens_trac_lim_upp, GTCS_DOWN).empty());   // now held up by the bottom
    }
}

// The length steps through its 25 break points; the start by a twentieth
// of the length (a fifth while repeating), snapping near zero.
TEST_F(Gtcs, TheXItemsStepAndTheStartSnapsNearZero) {
    const struct {
        const char* what;
        double start, length;
        int direction;
        bool repeat;
        double after;
    } cases[] = {
        {"up a twentieth", 0, 100e-6, GTCS_UP, false, 5e-6},
        {"down a fifth while repeating", 0, 100e-6, GTCS_DOWN, true, -20e-6},
        {"from -2 ns up to 1 ns: 0", -2e-9, 60e-9, GTCS_UP, false, 0},
        {"from 0 up to 3 ns: 4 ns", 0, 60e-9, GTCS_UP, false, 4e-9},
        {"from 0 down to -3 ns: -4 ns", 0, 60e-9, GTCS_DOWN, false, -4e-9},
        {"from 2 ns down to -1 ns: 0", 2e-9, 60e-9, GTCS_DOWN, false, 0},
        {"at the start's upper limit", 1.0, 100e-6, GTCS_UP, false, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scale(TraceUnit::watts, 1e-9, 1e-3, c.start, c.length);
        IstSafeWriteFloat64(IST_sense_traceStart, c.start, CHANNEL_A);
        on(GTCS_START_ITEM);
        gtcsWnd_changeActiveItem(gtcs, c.direction, c.repeat);
        gtcsWnd_onAutoRepeatOff(gtcs);
        EXPECT_NEAR(istReadF64(IST_sense_traceStart, CHANNEL_A), c.after, 1e-12);
        if (c.after == 0) {
            EXPECT_EQ(istReadF64(IST_sense_traceStart, CHANNEL_A), 0.0);
        }
    }
    scale(TraceUnit::watts, 1e-9, 1e-3, 0, 1e-6);
    on(GTCS_LENGTH_ITEM);
    EXPECT_TRUE(walk(IST_sense_traceLength, GTCS_DOWN).empty());   // 1 us is the first break point
    const std::vector<double> lengths = walk(IST_sense_traceLength, GTCS_UP);
    EXPECT_EQ(lengths, std::vector<double>(traceLengthBreakPoints + 1, traceLengthBreakPoints + 25));
}

// A length step moves the cursors to the new scale at once.
TEST_F(Gtcs, ALengthStepMovesTheCursorsAtOnce) {
    IstSafeWriteFloat64(IST_sense_timeGatingStart, 10e-6, 0);
    IstSafeWriteFloat64(IST_sense_timeGatingLength, 30e-6, 0);
    IstSafeWriteUint8(IST_traceCtrl_gateNo, 1, 0);
    scale(TraceUnit::watts, 1e-9, 1e-3, 0, 80e-6);
    CursoredTraceWndInst_t* trace = screenWnd_cursoredTrace(gtcs);
    EXPECT_EQ(std::make_pair(trace->cursors[0].position, trace->cursors[1].position),
              std::make_pair(cursoredTraceWnd_pixelOf(10e-6, 0, 80e-6, 230), cursoredTraceWnd_pixelOf(40e-6, 0, 80e-6, 230)));
    on(GTCS_LENGTH_ITEM);
    gtcsWnd_changeActiveItem(gtcs, GTCS_UP, false);   // 80 us to 100 us
    EXPECT_EQ(std::make_pair(trace->cursors[0].position, trace->cursors[1].position), std::make_pair(23, 92));
}

// A press tells the channel at once; while a key repeats one event per five
// steps, the rest when the repeat ends; never the other channel.
TEST_F(Gtcs, RepeatedStepsSendOneEventPerFive) {
    scale(TraceUnit::watts, 1e-9, 1e-3, 0, 100e-6);
    on(GTCS_START_ITEM);
    gtcsWnd_changeActiveItem(gtcs, GTCS_UP, false);
    EXPECT_EQ(events(CHANNEL_A), 1);
    for (int i = 0; i < 4; ++i) gtcsWnd_changeActiveItem(gtcs, GTCS_UP, true);
    EXPECT_EQ(events(CHANNEL_A), 1);
    gtcsWnd_changeActiveItem(gtcs, GTCS_UP, true);
    EXPECT_EQ(events(CHANNEL_A), 2);
    gtcsWnd_changeActiveItem(gtcs, GTCS_UP, true);
    gtcsWnd_onAutoRepeatOff(gtcs);
    EXPECT_EQ(events(CHANNEL_A), 3);
    gtcsWnd_onAutoRepeatOff(gtcs);
    EXPECT_EQ(events(CHANNEL_A), 3);
    EXPECT_EQ(events(CHANNEL_B), 0);
    EXPECT_EQ(static_cast<EventChannel<ChannelAB>*>(channels[CHANNEL_A])->invalidations, 3);
}

// The item under the grid's cursor in the cursor's pen, the others in pen
// 1; a disabled item under the cursor moves the cursor off it.
TEST_F(Gtcs, TheGridsPens) {
    on(GTCS_MIN_ITEM);
    std::vector<int> pens;
    for (int item = 0; item < GTCS_ITEMS; ++item) pens.push_back(screenWnd_itemColor(gtcs, item));
    EXPECT_EQ(pens, (std::vector<int>{1, 255, 1, 1}));
    dataEntryWnd_disableItem(base, GTCS_MIN_ITEM);
    base->cursorPosition = GTCS_MIN_ITEM;
    (void)screenWnd_itemColor(gtcs, GTCS_MIN_ITEM);
    EXPECT_NE(base->cursorPosition, GTCS_MIN_ITEM);
    dataEntryWnd_enableItem(base, GTCS_MIN_ITEM);
    EXPECT_STREQ(gtcs->activeItems[GTCS_LENGTH_ITEM].labelString, " Length: ");
}

// Hidden, the window has the trace windows of its channel redraw their
// limits, and only those.
TEST_F(Gtcs, HideTellsTheTraceWindowsOfItsChannel) {
    DisplayInst_t* d = display;
    MeasWndInst_t* const kept[2] = {d->meas_window[0], d->meas_window[1]};
    const fp_windows layout = fpWindows;
    d->meas_window[0] = d->traceWnd[0];
    d->meas_window[1] = d->traceWnd[1];
    fpWindows.traceFeed[0] = traceFeed_t(CHANNEL_A);
    fpWindows.traceFeed[1] = traceFeed_t(CHANNEL_B);
    for (auto& bits : d->windowItemUpdates) bits = 0;
    gtcs->hide(gtcs, false);
    EXPECT_FALSE(gtcs->isVisible);
    constexpr uint16_t LIMITS = 1u << TRACE_LIMITS_UPDATE;
    EXPECT_EQ(d->windowItemUpdates[0] & LIMITS, LIMITS);
    EXPECT_EQ(d->windowItemUpdates[1] & LIMITS, 0);
    d->meas_window[0] = kept[0];
    d->meas_window[1] = kept[1];
    fpWindows = layout;
}

}  // namespace
