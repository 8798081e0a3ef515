// The measurement set-up collection on the real framework, the screen and
// the command handlers: what a front-panel edit of the feed function and
// the recorder output starts, what the other members leave alone, and the
// reading texts of the four windows.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "include/meas_types.h"
#include "platform/kernel.h"
#include "sorrel/display/panel_focus.h"
#include "src/display/display.h"
#include "src/display/sorrelScreens/meas_config_params.h"
#include "src/display/sorrelScreens/meas_setup_screen.h"
#include "src/display/sorrelScreens/offset_params.h"
#include "src/fpanel/screen_focus.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/window.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"

namespace {

// What the calculation window of the upper measurement was asked.
std::vector<std::string> asked;
void recordRecorderChange(windowInst_t*, recorderOutput_t output, Qzl_Boolean fromPanel) {
    asked.push_back("recorder " + std::to_string(output) + " " + std::to_string(fromPanel));
}
void recordGateChange(windowInst_t*, windowFeed_t feed) { asked.push_back("gate " + std::to_string(feed)); }

class MeasSetupCollection : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        ensurePopUpManager();
        takePopUpRequests();
        calculate = calc_create();
        ASSERT_NE(calculate, nullptr);
        keptObjects().push_back(calculate);
        calculate->initialise(calculate);
        display_setMeasurement(&calculate, channels);
        window.emplace(measSetupWindow, createWindow(fpWindows.rootWindow, 1, 16, 236, 208));
        setAnchor(measSetupWindow, LEFT_TOP);
        writeEnum(IST_active_window, 0);
        params.reset(measSetupParams_create());
        screen = std::make_unique<MeasSetupScreen>(params.get());
        ASSERT_NE(calculate->windows[0], nullptr);
        upper = calculate->windows[0];
        recorderChange.emplace(upper->recorderOutputChange, recordRecorderChange);
        gateChange.emplace(upper->gateNumberChange, recordGateChange);
        asked.clear();
    }
    void TearDown() override {
        recorderChange.reset();
        gateChange.reset();
        if (screen) screen->hideScreen();
        screen.reset();
        params.reset();
        display_setMeasurement(nullptr, nullptr);
        calculate = nullptr;
        window.reset();
        WidgetsOnFramework::TearDown();
    }
    // A front-panel edit of a field begun: its select, as the key gives it.
    void edit(CFormKeyHandler& field) {
        field.setFocus();
        screen->onEvent(FORM_EVENT_SELECT);
        takePopUpRequests();
    }
    int mode(int feed) { return readEnum(IST_calc_measMode, feed); }

    windowInst_t* upper = nullptr;
    std::optional<ScopedGlobal<void (*)(windowInst_t*, recorderOutput_t, Qzl_Boolean)>> recorderChange;
    std::optional<ScopedGlobal<void (*)(windowInst_t*, windowFeed_t)>> gateChange;
    std::optional<ScopedGlobal<DsWindow>> window;
    std::unique_ptr<MeasSetupParameters> params;
    std::unique_ptr<MeasSetupScreen> screen;
};

// A front-panel change of the feed function of the upper window (feed 1 on
// A, feed 2 on B): single to combined makes the two feeds' modes
// compatible; combined to single and the same function again make no
// request.
TEST_F(MeasSetupCollection, TheFeedFunctionMakesTheFeedsCompatible) {
    struct Case {
        const char* what;
        int from, to;
        bool bPeak;
        int mode1, mode2;        // before
        int after1, after2;
    };
    const Case cases[] = {
        {"single to combined, B on the peak path", 0, 1, true, PEAK_TO_AVERAGE, AVERAGE, PEAK_TO_AVERAGE,
         PEAK_TO_AVERAGE},
        {"single to combined, B on the CW path", 0, 1, false, PEAK_TO_AVERAGE, AVERAGE, AVERAGE, AVERAGE},
        {"single to combined, feed 2 peak-to-average", 0, 1, true, PEAK, PEAK_TO_AVERAGE, PEAK, PEAK},
        {"combined to single", 1, 0, true, PEAK_TO_AVERAGE, AVERAGE, PEAK_TO_AVERAGE, AVERAGE},
        {"single again", 0, 0, true, PEAK_TO_AVERAGE, AVERAGE, PEAK_TO_AVERAGE, AVERAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        channels[CHANNEL_A]->mode = PEAK_MODE;
        channels[CHANNEL_B]->mode = c.bPeak ? PEAK_MODE : CW_MODE;
        writeEnum(IST_feedFunction, c.from, 0);
        writeEnum(IST_calc_measMode, c.mode1, 0);
        writeEnum(IST_calc_measMode, c.mode2, 1);
        edit(screen->m_feedFunc);
        writeEnum(IST_feedFunction, c.to, 0);
        if (c.from == c.to) params->update(&params->m_feedFunc);  // the list's choice of the same entry
        EXPECT_EQ(mode(0), c.after1);
        EXPECT_EQ(mode(1), c.after2);
        screen->ClearFrontPanelUpdate();
    }
}

// Changes of the feeds' modes, the hold and the active measurement start
// nothing, even inside a front-panel edit: no mode made compatible, no
// recorder or gate change, the edit's flag left for its own member.
TEST_F(MeasSetupCollection, ModesHoldAndTheActiveMeasurementDoNothing) {
    channels[CHANNEL_A]->mode = channels[CHANNEL_B]->mode = PEAK_MODE;
    writeEnum(IST_feedFunction, 1, 0);
    writeEnum(IST_calc_measMode, AVERAGE, 1);
    edit(screen->m_feed1Chan);
    for (const auto& [v, element, value] : std::vector<std::tuple<const Is_IdStruct*, int, int>>{
             {IST_calc_measMode, 0, PEAK_TO_AVERAGE}, {IST_calc_measMode, 1, PEAK}, {IST_meas_hold, 0, 2},
             {IST_active_window, 0, 1}, {IST_active_window, 0, 0}}) {
        writeEnum(v, value, element);
        Qzl_Int32 index = readEnum(IST_active_window, 0);
        is->safeWrite(is, IST_active_window_index, &index, 0, QZL_TYPE_I32);
    }
    EXPECT_EQ(mode(0), PEAK_TO_AVERAGE);
    EXPECT_EQ(mode(1), PEAK);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(screen->IsFrontPanelUpdate());
}

// A front-panel change of the upper window's recorder output: auto-scaling
// switched on one recorder writes that recorder's auto-scale flag alone;
// another recorder is a recorder change from the panel.
TEST_F(MeasSetupCollection, TheRecorderOutputWritesAutoScalingOrChangesTheRecorder) {
    struct Case {
        int from, to;
        int autoScale1, autoScale2;   // after
        const char* asked;
    };
    const Case cases[] = {
        {REC_OUT_2, REC_OUT_AUTO_2, 0, 1, nullptr},
        {REC_OUT_AUTO_1, REC_OUT_1, 0, 0, nullptr},
        {REC_OUT_1, REC_OUT_2, 0, 0, "recorder 1 1"},
        {REC_OUT_AUTO_1, REC_OUT_AUTO_2, 1, 0, "recorder 3 1"},  // the flags left to the change
        {REC_OUT_2, REC_OUT_NONE, 0, 0, "recorder 4 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        writeEnum(IST_calc_recorderOutput, c.from, 0);
        for (int r : {0, 1}) {
            Qzl_Boolean on = c.from == REC_OUT_AUTO_1 && r == 0;
            is->safeWrite(is, IST_recorderAutoScale, &on, r, QZL_TYPE_BOOLEAN);
        }
        asked.clear();
        edit(screen->m_recorderOutput);
        ASSERT_TRUE(screen->IsFpRecorderUpdate());
        writeEnum(IST_calc_recorderOutput, c.to, 0);
        EXPECT_EQ(readBool(IST_recorderAutoScale, 0), c.autoScale1);
        EXPECT_EQ(readBool(IST_recorderAutoScale, 1), c.autoScale2);
        EXPECT_EQ(asked, c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
        EXPECT_FALSE(screen->IsFpRecorderUpdate());
    }
    writeEnum(IST_calc_recorderOutput, REC_OUT_1, 0);  // a remote change: no follow-up
    EXPECT_EQ(asked.size(), 1u);
}

// The recorder range fields follow the active window's recorder, and keep
// it while the output is off.
TEST_F(MeasSetupCollection, TheRecorderIndexFollowsTheActiveWindowsOutput) {
    struct Case {
        int output;
        long index;
    };
    for (const Case& c : {Case{REC_OUT_AUTO_2, 1}, Case{REC_OUT_NONE, 1}, Case{REC_OUT_1, 0}, Case{REC_OUT_NONE, 0},
                          Case{REC_OUT_2, 1}, Case{REC_OUT_AUTO_1, 0}}) {
        writeEnum(IST_calc_recorderOutput, c.output, 0);
        EXPECT_EQ(params->m_recorderIndex.get(), c.index) << c.output;
        EXPECT_EQ(params->m_recorderMin.getState(), STATE_ok);
    }
}

// UpdateMeas (2, ...) changes the third text alone and notifies once; the
// texts start empty and unavailable.
TEST_F(MeasSetupCollection, UpdateMeasSetsOneWindowsTextAndNotifiesOnce) {
    struct Counter : CSimpleObserver {
        int updates = 0;
        void update(ISubject*) override { ++updates; }
    } counter;
    MeasSetupParameters::MeasString& texts = params->m_relativeMeas;
    counter.watch(&texts);
    auto at = [&](int w) {
        Qzl_Int32 v = w;
        is->safeWrite(is, IST_active_window_index, &v, 0, QZL_TYPE_I32);
        return std::make_pair(std::string(texts.getString()), texts.getState());
    };
    EXPECT_EQ(at(2), std::make_pair(std::string(), STATE_na));
    params->UpdateMeas(2, "-3.21 dBm");
    EXPECT_EQ(counter.updates, 1);
    for (int w : {0, 1, 3}) EXPECT_EQ(at(w), std::make_pair(std::string(), STATE_na)) << w;
    EXPECT_EQ(at(2), std::make_pair(std::string("-3.21 dBm"), STATE_ok));
    params->UpdateMeas(4, "beyond");
    params->UpdateMeas(-1, "before");
    EXPECT_EQ(counter.updates, 1);
    counter.dontWatch(&texts);
}

}  // namespace

namespace {

// A check switched over SCPI while the screen is shown reaches the screen's
// couplings: the fields it governs become usable and unusable again.
TEST_F(MeasSetupCollection, ChecksSwitchedOverScpiReachTheScreen) {
    screen->showScreen();
    struct Case {
        const char* command;
        CQzlBaseObj* field;
        bool usable;
    };
    const Case cases[] = {
        {"CALC1:LIM:STAT ON", &params->m_limitsMin, true}, {"CALC1:LIM:STAT OFF", &params->m_limitsMax, false},
        {"CALC1:GAIN:STAT ON", &params->m_offsetValue, true}, {"CALC1:GAIN:STAT OFF", &params->m_offsetValue, false},
    };
    for (const Case& c : cases) {
        ask(c.command);
        EXPECT_EQ(c.field->getEnabled(), c.usable) << c.command;
    }
}

}  // namespace

namespace {

// Two parser tasks change what the three collections follow (the feeds,
// limits, recorder and averaging of the upper window, the configured
// channel's levels and the offsets) while the front-panel task walks the
// shown set-up screen and the display task refreshes it and hands it
// readings: every change is followed in its writer's task, and the screen
// ends in step with the state.
TEST_F(MeasSetupCollection, TwoParsersChangeTheCollectionsWhileThePanelWalksAndTheDisplayDraws) {
    std::unique_ptr<MeasConfigParameters> config(measConfigParams_create());
    std::unique_ptr<OffsetParamCollection> offsets(offsetParams_create());
    channels[CHANNEL_A]->mode = channels[CHANNEL_B]->mode = PEAK_MODE;
    screen->showScreen();
    struct Run {
        std::atomic<int> done{0};
        MeasSetupParameters* params;
    } run;
    run.params = params.get();
    constexpr int kRounds = 40;
    auto parserA = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        for (int i = 0; i < kRounds; ++i) {
            IstSafeWriteBool(IST_calc_lim_state, i % 2, 0);
            IstSafeWriteFloat64(IST_calc_lim_low, -20.0 - i, 0);
            IstSafeWriteEnum(IST_feedFunction, i % 2, 0);
            IstSafeWriteFloat64(IST_meas_config_ref1_val, 0.01 * (i % 50), i % 2);
            IstSafeWriteInt32(IST_sense_average_count, 1 << (i % 8), 0);
            taskDelay(1);
        }
        ++r->done;
        return 0;
    };
    auto parserB = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        for (int i = 0; i < kRounds; ++i) {
            IstSafeWriteEnum(IST_calc_recorderOutput, i % 5, 0);
            IstSafeWriteBool(IST_sense_corr_gain2_state, i % 2, i % 4);
            IstSafeWriteInt32(IST_ist_meas_channel, i % 4, 0);
            IstSafeWriteInt32(IST_ist_channel, i % 4, 0);
            IstSafeWriteInt32(IST_sense_average_count, 1 << (i % 5), 1);
            taskDelay(1);
        }
        ++r->done;
        return 0;
    };
    auto panel = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        const FormKey walk[] = {FormKey::Down, FormKey::Right, FormKey::Down, FormKey::Up, FormKey::Left};
        for (int i = 0; i < kRounds; ++i) {
            widgetScreenFocus().navigate(walk[i % 5]);
            taskDelay(1);
        }
        ++r->done;
        return 0;
    };
    auto disp = [](long a, long, long, long, long, long, long, long, long, long) -> int {
        auto* r = reinterpret_cast<Run*>(a);
        for (int i = 0; i < kRounds; ++i) {
            measSetupScreen->updateScreen();
            r->params->UpdateMeas(i % 4, i % 2 ? "-3.00 dBm" : "1.25 mW");
            taskDelay(1);
        }
        ++r->done;
        return 0;
    };
    ScopedGlobal<MeasSetupScreen*> instance(measSetupScreen, screen.get());
    ScopedGlobal<ScreenFocus*> focus(screenFocus, &widgetScreenFocus());
    taskSpawn("tParseA", 150, 0, 20000, parserA, reinterpret_cast<long>(&run));
    taskSpawn("tParseB", 150, 0, 20000, parserB, reinterpret_cast<long>(&run));
    taskSpawn("tFpanWalk", 140, 0, 20000, panel, reinterpret_cast<long>(&run));
    taskSpawn("tDispDraw", 145, 0, 20000, disp, reinterpret_cast<long>(&run));
    while (run.done < 4) taskDelay(5);
    screen->updateScreen();
    EXPECT_EQ(params->m_feed2Chan.getEnabled(), readEnum(IST_feedFunction, 0) == 1);
    EXPECT_EQ(params->m_limitsMin.getEnabled(), readBool(IST_calc_lim_state, 0) != 0);
    const int ch = istReadI32(IST_ist_meas_channel, 0);
    EXPECT_EQ(config->meas_configref1Param.getState(), ch < 2 ? STATE_ok : STATE_na);
    EXPECT_NE(pCurrentFormDisplay, nullptr);
}

}  // namespace

namespace {

// A feed's channel chosen on the screen: C or D with an auto recorder
// output makes the screen fix the output; other channels or a fixed output
// leave it.  The edit ends with it.
TEST_F(MeasSetupCollection, ChannelCOrDForAFeedFixesAnAutoRecorderOutput) {
    struct Case {
        int channel, output, after;
        bool autoScaleAfter;
    };
    const Case cases[] = {
        {CHANNEL_C, REC_OUT_AUTO_1, REC_OUT_1, false},
        {CHANNEL_D, REC_OUT_AUTO_2, REC_OUT_2, false},
        {CHANNEL_A, REC_OUT_AUTO_2, REC_OUT_AUTO_2, true},
        {CHANNEL_C, REC_OUT_2, REC_OUT_2, true},
    };
    writeEnum(IST_feedFunction, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channel << " " << c.output);
        writeEnum(IST_calc_feedChannel, CHANNEL_B, 1);
        writeEnum(IST_calc_recorderOutput, c.output, 0);
        for (int r : {0, 1}) {
            Qzl_Boolean on = 1;
            is->safeWrite(is, IST_recorderAutoScale, &on, r, QZL_TYPE_BOOLEAN);
        }
        edit(screen->m_feed2Chan);
        writeEnum(IST_calc_feedChannel, c.channel, 1);
        EXPECT_EQ(readEnum(IST_calc_recorderOutput, 0), c.after);
        EXPECT_EQ(readBool(IST_recorderAutoScale, c.output == REC_OUT_AUTO_2 ? 1 : 0) != 0, c.autoScaleAfter);
        EXPECT_FALSE(screen->IsFrontPanelUpdate());
    }
}

// A gate keyed for feed 1 asks the calculation window for a gate change
// once it differs; a remote change of it asks nothing.
TEST_F(MeasSetupCollection, AGateKeyedForAFeedChangesTheWindowsGate) {
    channels[CHANNEL_A]->mode = PEAK_MODE;
    istWriteU8(IST_calc_gateNumber, 0, 1);
    edit(screen->m_feed1Gate);
    istWriteU8(IST_calc_gateNumber, 0, 3);
    EXPECT_EQ(asked, std::vector<std::string>{"gate 0"});
    EXPECT_FALSE(screen->IsFrontPanelUpdate());
    istWriteU8(IST_calc_gateNumber, 0, 2);
    EXPECT_EQ(asked.size(), 1u);
    afHandle->clearAFStack(afHandle);
}

}  // namespace
