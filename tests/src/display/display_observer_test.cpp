// The display's observer with the real channels and calculation: gate and
// trace results of A and B become DISP's bits, those of C and D none; a lost
// sensor closes one matching screen and clears stale conditions; a
// connected one brings back the window functions and leaves a CCDF table a
// wexel head cannot fill; only the configured channels are observed.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/call_trace.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/display.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/meas/calc_fixture.h"
#include "tests/support/window_screen.h"

#include "tests/support/screen_slot_spy.h"

namespace {

struct BitRecorder {
    static inline std::vector<uint32_t> bits;
    static int run(long, long, long, long, long, long, long, long, long, long) {
        for (;;) {
            uint32_t got = 0;
            if (eventReceive(0xffffffffu, EVENTS_WAIT_ANY, WAIT_FOREVER, &got) == OK) bits.push_back(got);
        }
    }
};

class Observer : public CalcFixture {
protected:
    void SetUp() override {
        fonts_.emplace();
        CalcFixture::SetUp();
        if (HasFatalFailure()) return;
        for (int half : {0, 1}) display_setWindowFormat(half, SINGLE_NUMERIC);
        display->initialiseObserver(display);
        callTrace_take();
    }
    void TearDown() override {
        if (recorder != 0) taskDelete(recorder);
        display_process_pid = 0;
        for (ScreenWndInst_t* s : screens()) s->isVisible = false;
        CalcFixture::TearDown();
        fonts_.reset();
    }
    std::vector<ScreenWndInst_t*> screens() const {
        return {display->tagsWnd, display->gtcsWnd, display->fullTraceWnd, display->ccdfTableExpWnd,
                display->ccdfTableFullWnd, display->ccdfMarkerScreen, display->ccdfFullScreen};
    }
    void startRecorder() {
        BitRecorder::bits.clear();
        recorder = taskSpawn("DISP", 120, 0, 8000, BitRecorder::run);
        ASSERT_NE(recorder, ERROR);
        display_process_pid = recorder;
        kernelRunUntilIdle();
    }
    static uint32_t bitsSent() {
        kernelRunUntilIdle();
        uint32_t all = 0;
        for (uint32_t b : BitRecorder::bits) all |= b;
        BitRecorder::bits.clear();
        return all;
    }
    // Channel `c`'s subject tells of `topic` as the channel record `as` (a
    // record renamed for channels C and D, which the fixture has not).
    void notify(int c, Qzl_UInt16 topic, channel_t as) {
        const channel_t kept = ab[c]->channel;
        ab[c]->channel = as;
        SubjectInst_t* s = ab[c]->subject;
        s->notify(s, Topic_t{topic, ab[c]});
        ab[c]->channel = kept;
    }
    static void showing(ScreenWndInst_t* s, int channel) {
        s->isVisible = true;
        s->channel = channel;
    }
    static std::vector<std::string> traced(const std::string& part) {
        std::vector<std::string> found;
        for (const std::string& line : callTrace_take())
            if (line.find(part) != std::string::npos) found.push_back(line);
        return found;
    }

    std::optional<InstalledFonts> fonts_;
    TASK_ID recorder = 0;
};

TEST_F(Observer, GateAndTraceResultsOfAAndBOnly) {
    startRecorder();
    const struct {
        channel_t channel;
        Qzl_UInt16 topic;
        uint32_t bit;
    } cases[] = {
        {CHANNEL_A, CHAN_NEW_GATE_MEASUREMENT_TOPIC, GATE_MEAS_CHA_EVENT},
        {CHANNEL_B, CHAN_NEW_GATE_MEASUREMENT_TOPIC, GATE_MEAS_CHB_EVENT},
        {CHANNEL_A, CHAN_NEW_TRACE_TOPIC, TRACE_CHA_EVENT},
        {CHANNEL_B, CHAN_NEW_TRACE_TOPIC, TRACE_CHB_EVENT},
        {CHANNEL_C, CHAN_NEW_GATE_MEASUREMENT_TOPIC, 0},
        {CHANNEL_D, CHAN_NEW_TRACE_TOPIC, 0},
    };
    for (const auto& c : cases) {
        notify(c.channel == CHANNEL_B ? 1 : 0, c.topic, c.channel);
        EXPECT_EQ(bitsSent(), c.bit) << c.channel << " topic " << c.topic;
    }
}

// A lost sensor closes at most one screen, the first matching in order.
TEST_F(Observer, ALostSensorClosesTheFirstMatchingScreenOnly) {
    ScreenSlotSpy::watch(display->tagsWnd);
    ScreenSlotSpy::watch(display->gtcsWnd);
    showing(display->tagsWnd, CHANNEL_A);          // another channel: left
    showing(display->gtcsWnd, CHANNEL_B);          // the first match
    showing(display->fullTraceWnd, CHANNEL_B);     // a second match: left
    notify(1, CHAN_SENSOR_DISCONNECT_TOPIC, CHANNEL_B);
    EXPECT_EQ(traced(" hide "), std::vector<std::string>{"gtcsWnd hide 1"});
    EXPECT_TRUE(display->tagsWnd->isVisible);
    EXPECT_TRUE(display->fullTraceWnd->isVisible);
    notify(1, CHAN_SENSOR_DISCONNECT_TOPIC, CHANNEL_B);
    EXPECT_TRUE(traced(" hide ").empty());
    EXPECT_FALSE(display->fullTraceWnd->isVisible);
}

// The marker graph hears of any lost channel: it stays while a channel can
// still show a CCDF trace, and closes when none can.
TEST_F(Observer, ACcdfGraphScreenHearsOfAnyLostChannel) {
    const struct {
        const char* name;
        sensor_type_t onA;
        bool stays;
    } cases[] = {{"a dorrit head on A", DORRIT, true}, {"no CCDF head left", WEXEL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakeSensor(CHANNEL_A, c.onA);
        display->ccdfMarkerScreen->show(display->ccdfMarkerScreen, CHANNEL_A);
        ASSERT_TRUE(display->ccdfMarkerScreen->isVisible);
        notify(1, CHAN_SENSOR_DISCONNECT_TOPIC, CHANNEL_B);
        EXPECT_EQ(display->ccdfMarkerScreen->isVisible, c.stays);
        EXPECT_FALSE(ccdfMarkerWindow()->trace->graph_chB_Visible);
        EXPECT_EQ(ccdfMarkerWindow()->trace->graph_chA_Visible.load(), c.stays);
    }
}

// The conditions a lost sensor clears: its channel's stale ones, and the
// log error of every window of a same-pair difference, whichever channel.
TEST_F(Observer, ALostSensorClearsStaleConditions) {
    setFunction(LOWER_WINDOW, FUNCTION_C_MINUS_D);
    setFunction(UPPER_WINDOW, FUNCTION_A_MINUS_B);
    callTrace_take();
    notify(0, CHAN_SENSOR_DISCONNECT_TOPIC, CHANNEL_A);
    const auto line = [](const char* verb, condition_t c, int p) {
        return std::string(verb) + " " + std::to_string(c) + " " + std::to_string(p);
    };
    std::vector<std::string> want = {line("setCondition", SENSOR_NOT_CONNECTED, CHANNEL_A)};
    for (condition_t c : {OVERLOAD, ZERO_ERROR, CAL_ERROR, DUFF_KESTO, SENSOR_FRONT_REAR, ZERO_REQUIRED, CAP_BUFF_ERROR})
        want.push_back(line("clearCondition", c, CHANNEL_A));
    want.push_back(line("clearCondition", LOG_ERROR, UPPER_WINDOW));
    want.push_back(line("clearCondition", LOG_ERROR, LOWER_WINDOW));
    EXPECT_EQ(traced("Condition "), want);
}

// A wexel head on A turns slot 0's CCDF table fed from A into single
// numeric; the same head on B leaves it.
TEST_F(Observer, AWexelHeadLeavesACcdfTableItCannotFill) {
    for (channel_t c : {CHANNEL_B, CHANNEL_A}) {
        fpWindows.traceFeed[0] = TRACE_FEED_CHA;
        display_setWindowFormat(0, CCDF_TABLE);
        ab[c]->sensor->setType(ab[c]->sensor, T_SERIES, WEXEL, STD);
        notify(c, CHAN_SENSOR_CONNECT_TOPIC, c);
        EXPECT_EQ(fpWindows.windowFormat[0], c == CHANNEL_A ? SINGLE_NUMERIC : CCDF_TABLE) << c;
        EXPECT_EQ(slotObject(UPPER_WINDOW)->windowType, c == CHANNEL_A ? WND_SINGLE_NUMERIC : WND_CCDF_TABLE) << c;
    }
}

// A connected sensor clears its condition and marks every window's items
// for its function again.
TEST_F(Observer, AConnectedSensorBringsTheWindowFunctionsBack) {
    for (auto& bits : display->windowItemUpdates) bits = 0;
    notify(1, CHAN_SENSOR_CONNECT_TOPIC, CHANNEL_B);
    EXPECT_EQ(traced("Condition "), std::vector<std::string>{"clearCondition " + std::to_string(SENSOR_NOT_CONNECTED) + " 1"});
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) {
        EXPECT_NE(display->windowItemUpdates[w] & (1u << FUNCTION_STRING_UPDATE), 0) << w;
        EXPECT_EQ(display->trigModeItemIST[w].load(), IST_sense_sensorMode) << w;
    }
}

// With one channel configured, channel B's news reach nobody.
TEST_F(Observer, OnlyTheConfiguredChannelsAreObserved) {
    for (Channel* c : ab)
        for (Qzl_UInt16 topic : {CHAN_SENSOR_CONNECT_TOPIC, CHAN_SENSOR_DISCONNECT_TOPIC, CHAN_NEW_GATE_MEASUREMENT_TOPIC,
                                 CHAN_NEW_TRACE_TOPIC})
            c->subject->detach(c->subject, Topic_t{topic, nullptr}, &display->observer);
    const Qzl_UInt8 configured = istRead<Qzl_UInt8>(IST_number_of_channels, 0, QZL_TYPE_U8, 2);
    IstSafeWriteUint8(IST_number_of_channels, 1, 0);
    display->initialiseObserver(display);
    notify(1, CHAN_SENSOR_DISCONNECT_TOPIC, CHANNEL_B);
    EXPECT_TRUE(traced("Condition ").empty());
    notify(0, CHAN_SENSOR_DISCONNECT_TOPIC, CHANNEL_A);
    EXPECT_FALSE(traced("Condition ").empty());
    IstSafeWriteUint8(IST_number_of_channels, configured, 0);
}

}  // namespace
