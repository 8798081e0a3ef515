// The measurement windows' information items with the real channels,
// calculation and display: function strings, the frequency text and
// information, the indicators, the trigger icons, the units key's units, the
// state changes that make items stale, and the reading's redraw request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "src/common/language_state.h"
#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/velloch.h"
#include "src/display/window_items.h"
#include "src/init/shell_functions.h"
#include "src/meas/meas_state.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/meas/calc_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/window_screen.h"

#include "tests/support/screen_slot_spy.h"

namespace {

// A task under the display task's name that records the bits it is sent.
struct ItemBitRecorder {
    static inline std::vector<uint32_t> bits;
    static int run(long, long, long, long, long, long, long, long, long, long) {
        for (;;) {
            uint32_t got = 0;
            if (eventReceive(0xffffffffu, EVENTS_WAIT_ANY, WAIT_FOREVER, &got) == OK) bits.push_back(got);
        }
    }
};

class WindowItems : public CalcFixture {
protected:
    void SetUp() override {
        fonts_.emplace();
        CalcFixture::SetUp();
        if (HasFatalFailure()) return;
        for (int half : {0, 1}) display_setWindowFormat(half, SINGLE_NUMERIC);   // numeric in slots 0 and 1
        for (auto& bits : display->windowItemUpdates) bits = 0;
        callTrace_take();
    }
    void TearDown() override {
        if (recorder != 0) taskDelete(recorder);
        display_process_pid = 0;
        languageState().currentLang = 0;
        CalcFixture::TearDown();
        fonts_.reset();
    }
    void startRecorder() {
        ItemBitRecorder::bits.clear();
        recorder = taskSpawn("DISP", 120, 0, 8000, ItemBitRecorder::run);
        ASSERT_NE(recorder, ERROR);
        display_process_pid = recorder;
        kernelRunUntilIdle();
    }
    // What the object in slot `w` was asked since the last look, "updateIndicator 7 (" say.
    // The bits the recorder was sent (those of one cycle merge).
    static uint32_t bitsSent() {
        kernelRunUntilIdle();
        uint32_t all = 0;
        for (uint32_t b : ItemBitRecorder::bits) all |= b;
        ItemBitRecorder::bits.clear();
        return all;
    }
    static std::vector<std::string> asked(window_t w) {
        const std::string prefix = "meas_window " + std::to_string(w) + " ";
        std::vector<std::string> found;
        for (const std::string& line : callTrace_take())
            if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
        return found;
    }
    void feeds(window_t w, int c1, int c2) {
        setEnum(IST_calc_feedChannel, 2 * w, c1);
        setEnum(IST_calc_feedChannel, 2 * w + 1, c2);
    }
    void peakGated(int c, trigger_source_t source, int window, int feed, int gate) {
        ab[c]->mode = PEAK_MODE;
        setEnum(IST_trig_source, c, source);
        calculate->windows[window]->feed[feed].gateNumber = uint8_t(gate);
    }

    std::optional<InstalledFonts> fonts_;
    TASK_ID recorder = 0;
};

// The string is drawn into the window's item by the display's item
// operation: gate digits only for a gated peak channel with a real trigger
// source; '/' for ratios, '-' for differences.
TEST_F(WindowItems, FunctionStrings) {
    struct Case {
        const char* what;
        function_t function;
        int c1, c2;
        trigger_source_t sourceA;
        m_mode_t modeA;
        const char* shown;
    };
    const Case cases[] = {
        {"CW, no digit", FUNCTION_A, CHANNEL_A, CHANNEL_B, INTernal1, CW_MODE, "A"},
        {"gated peak", FUNCTION_A, CHANNEL_A, CHANNEL_B, INTernal1, PEAK_MODE, "A1"},
        {"bus source, no digit", FUNCTION_A, CHANNEL_A, CHANNEL_B, T_SOURCE_BUS, PEAK_MODE, "A"},
        {"ratio of two gated peaks", FUNCTION_A_OVER_B, CHANNEL_A, CHANNEL_B, EXTernal, PEAK_MODE, "A1/B2"},
        {"difference of USB channels", FUNCTION_C_MINUS_D, CHANNEL_C, CHANNEL_D, EXTernal, PEAK_MODE, "C-D"},
    };
    for (const Case& c : cases) {
        peakGated(CHANNEL_A, c.sourceA, UPPER_WINDOW, 0, 1);
        ab[CHANNEL_A]->mode = c.modeA;
        peakGated(CHANNEL_B, INTernal2, UPPER_WINDOW, 1, 2);
        feeds(UPPER_WINDOW, c.c1, c.c2);
        display_functionStringUpdate(UPPER_WINDOW, c.function);
        EXPECT_EQ(velloch_textOf(display->meas_window[UPPER_WINDOW]->windowFunction), c.shown) << c.what;
    }
}

// A function outside the table is an assertion failure: the asking task
// stops and the window keeps its string.
TEST_F(WindowItems, AFunctionOutsideTheTableStopsTheTaskAndDrawsNothing) {
    display_functionStringUpdate(UPPER_WINDOW, FUNCTION_A);
    static int asked = 0;
    static bool returned = false;
    OutputCapture err;   // the assertion's report
    for (int f : {int(END_SINGLE_FUNCTIONS), int(END_SINGLE_CHANNEL_FUNCTIONS), NUMBER_OF_FUNCTIONS}) {
        asked = f;
        returned = false;
        const TASK_ID t = taskSpawn("tItem", 160, 0, 16000, [](long, long, long, long, long, long, long, long, long, long) {
            display_functionStringUpdate(UPPER_WINDOW, function_t(asked));
            returned = true;
            return 0;
        });
        kernelRunUntilIdle();
        EXPECT_TRUE(taskIsSuspended(t)) << f;
        EXPECT_FALSE(returned) << f;
        taskDelete(t);
        EXPECT_EQ(velloch_textOf(display->meas_window[UPPER_WINDOW]->windowFunction), "A") << f;
    }
}

// The first matching row wins at each unit's bound; a text longer than the
// buffer is cut and nothing past the buffer is written.
TEST_F(WindowItems, FrequencyTexts) {
    const struct {
        double hz;
        const char* text;
    } cases[] = {
        {999.99, "1000.0Hz"},  {999.995, "1.0kHz"},           {999994.0, "1000.0kHz"},
        {999995.0, "1.0MHz"},  {50e6, "50.0MHz"},             {999995000.0, "1.0GHz"},
        {999995000000.0, "1.0THz"}, {1e30, "1000000000000000000"},   // 1e18 THz, cut to 19
    };
    for (const auto& c : cases) {
        setF64(IST_conf_frequency, CHANNEL_A, c.hz);
        char text[20 + 4];
        std::memset(text, '#', sizeof text);
        formatFreq(CHANNEL_A, text, 20);
        EXPECT_STREQ(text, c.text) << c.hz;
        EXPECT_EQ(std::string(text + 20, 4), "####") << c.hz;
    }
}

// The frequency indicator of a window by the channel's sensor series and
// its tables.
TEST_F(WindowItems, FrequencyInformationBySensorAndTables) {
    struct Case {
        const char* what;
        sensor_series_t series;
        sensor_type_t type;
        sensor_subtype_t subtype;
        bool calTable, fdoTable;
        const char* shown;   // null: nothing
    };
    const Case cases[] = {
        {"622x, table", QV622X, A_TYPE, STD, true, false, "1.0GHz\n(20)"},
        {"622x, table and offsets", QV622X, A_TYPE, STD, true, true, "1.0GHz\n(20,M)"},
        {"622x, no table", QV622X, A_TYPE, STD, false, false, "CF: 199.9%"},
        {"622x, offsets only", QV622X, A_TYPE, STD, false, true, "CF: 199.9%\n1.0GHz(M)"},
        {"cft solban as 622x", Y_SERIES, SOLBAN, CFT, true, false, "1.0GHz\n(20)"},
        {"T-Series", T_SERIES, KESTO, STD, true, false, "CF:95.00%\n1.0GHz"},
        {"T-Series, offsets", T_SERIES, KESTO, STD, false, true, "CF:95.00%\n1.0GHz(M)"},
        {"other series", Y_SERIES, SOLBAN, STD, true, false, "1.0GHz"},
        {"other series, offsets", Y_SERIES, SOLBAN, STD, false, true, "1.0GHz\n(M)"},
        {"no sensor", NO_SENSOR, NOT_KNOWN, STD, true, true, nullptr},
    };
    setF64(IST_conf_frequency, CHANNEL_A, 1e9);
    setF64(IST_sense_corr_gain1_mag, CHANNEL_A, 1.999);
    setF64(IST_sense_corr_gain5_mag, CHANNEL_A, 0.95);
    IstSafeWriteUint16(IST_sense_corr_cset_sel, 20, CHANNEL_A);
    IstSafeWriteUint16(IST_sense_corr_cset2_sel, 12, CHANNEL_A);
    for (const Case& c : cases) {
        ab[CHANNEL_A]->sensor->setType(ab[CHANNEL_A]->sensor, c.series, c.type, c.subtype);
        IstSafeWriteBool(IST_sense_corr_cset_state, c.calTable, CHANNEL_A);
        IstSafeWriteBool(IST_sense_corr_cset2_state, c.fdoTable, CHANNEL_A);
        callTrace_take();
        display_processFreqInfo(CHANNEL_A, UPPER_WINDOW);
        const std::vector<std::string> want =
            c.shown == nullptr ? std::vector<std::string>{}
                               : std::vector<std::string>{"showIndicator 0", std::string("updateIndicator 0 ") + c.shown};
        EXPECT_EQ(asked(UPPER_WINDOW), want) << c.what;
    }
}

// A calibration factor far too large for the text is cut to the
// information's 40 characters.
TEST_F(WindowItems, AHugeCalibrationFactorIsCut) {
    ab[CHANNEL_A]->sensor->setType(ab[CHANNEL_A]->sensor, T_SERIES, KESTO, STD);
    setF64(IST_sense_corr_gain5_mag, CHANNEL_A, 1e60);
    display_processFreqInfo(CHANNEL_A, UPPER_WINDOW);
    const std::vector<std::string> got = asked(UPPER_WINDOW);
    ASSERT_EQ(got.size(), 2u);
    const std::string text = got[1].substr(std::strlen("updateIndicator 0 "));
    EXPECT_EQ(text.size(), 39u);
    EXPECT_EQ(text.rfind("CF:", 0), 0u);
}

// Channel limits light the indicators only under an older model's language;
// the window's own limits always.
TEST_F(WindowItems, LimitIndicators) {
    struct Case {
        int lang;
        bool windowLimits, channelLimits;
        limits_t result;
        std::vector<std::string> asked;
    };
    const std::vector<std::string> none = {"hideIndicator 5", "hideIndicator 6"};
    const Case cases[] = {
        {0, false, true, LIMITS_OVER, none},
        {4, false, true, LIMITS_OVER, {"showIndicator 5", "hideIndicator 6"}},
        {0, true, false, LIMITS_UNDER, {"hideIndicator 5", "showIndicator 6"}},
        {0, true, false, LIMITS_NONE, none},
    };
    for (const Case& c : cases) {
        languageState().currentLang = c.lang;
        IstSafeWriteBool(IST_calc_lim_state, c.windowLimits, UPPER_WINDOW);
        IstSafeWriteBool(IST_sense_lim_state, c.channelLimits, CHANNEL_B);
        setEnum(IST_limits, UPPER_WINDOW, c.result);
        callTrace_take();
        display_limitsUpdate(UPPER_WINDOW);
        EXPECT_EQ(asked(UPPER_WINDOW), c.asked) << c.lang << " " << c.result;
    }
}

// Duty cycle, range hold and offset follow either feeding channel; none of
// the indicators are drawn on an analogue window.
TEST_F(WindowItems, ChannelIndicatorsFollowAnyFeedingChannel) {
    feeds(UPPER_WINDOW, CHANNEL_A, CHANNEL_B);
    IstSafeWriteBool(IST_sense_corr_dcycle_state, 1, CHANNEL_B);
    setEnum(IST_range_setting, CHANNEL_B, 1);
    IstSafeWriteBool(IST_sense_corr_gain2_state, 1, CHANNEL_B);
    for (function_t f : {FUNCTION_A, FUNCTION_A_MINUS_B}) {
        callTrace_take();
        display_dutyCycleUpdate(UPPER_WINDOW, f);
        display_rangeHoldUpdate(UPPER_WINDOW, f);
        display_offsetUpdate(UPPER_WINDOW, f);
        const char* verb = f == FUNCTION_A ? "hideIndicator " : "showIndicator ";
        EXPECT_EQ(asked(UPPER_WINDOW), (std::vector<std::string>{std::string(verb) + "1", std::string(verb) + "2",
                                                                  std::string(verb) + "3"}))
            << f;
    }
    display_setWindowFormat(0, ANALOG);
    callTrace_take();
    display_offsetUpdate(UPPER_WINDOW, FUNCTION_A_MINUS_B);
    display_relUpdate(UPPER_WINDOW);
    EXPECT_TRUE(asked(UPPER_WINDOW).empty());
}

// On the peak path with a real source a slope change shows the new slope
// and the source; under BUS, HOLD or IMMediate it changes nothing.
TEST_F(WindowItems, TriggerSlopeChanges) {
    setEnum(IST_sense_sensorMode, CHANNEL_A, SENS_PEAK);
    setEnum(IST_acquisitionMode, CHANNEL_A, ACQ_CONT_TRIG);
    setEnum(IST_trig_slope, 0, 1);
    for (trigger_source_t s : {T_SOURCE_BUS, HOLD, IMMEDIATE}) {
        setEnum(IST_trig_source, CHANNEL_A, s);
        callTrace_take();
        display_trigModeUpdate(IST_trig_slope, UPPER_WINDOW, FUNCTION_A);
        EXPECT_TRUE(asked(UPPER_WINDOW).empty()) << s;
    }
    setEnum(IST_trig_source, CHANNEL_A, INTernal2);
    display_trigModeUpdate(IST_trig_slope, UPPER_WINDOW, FUNCTION_A);
    EXPECT_EQ(asked(UPPER_WINDOW), (std::vector<std::string>{"showIndicator 7", "updateIndicator 7 &",
                                                             "showIndicator 8", "updateIndicator 8 B"}));
}

// The icons for a change of acquisition: free run, idle, triggering with a
// real source or not; a CW channel running free shows none.
TEST_F(WindowItems, TriggerIconsByAcquisition) {
    struct Case {
        const char* what;
        sensorMode_t mode;
        acquisitionMode_t acquisition;
        trigger_state_t state;
        trigger_source_t source;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"CW free run", SENS_CW, ACQ_FREE_RUN, TRIGGER_CONTINUOUS, INTernal1, {"hideIndicator 7", "hideIndicator 8"}},
        {"peak free run", SENS_PEAK, ACQ_FREE_RUN, TRIGGER_CONTINUOUS, INTernal1,
         {"hideIndicator 8", "showIndicator 7", "updateIndicator 7 !"}},
        {"free run stopped", SENS_PEAK, ACQ_FREE_RUN, TRIGGER_CONTINUOUS_STOPPED, INTernal1,
         {"hideIndicator 8", "showIndicator 7", "updateIndicator 7 ("}},
        {"single idle", SENS_PEAK, ACQ_SINGLE_TRIG, TRIGGER_IDLE, INTernal1,
         {"hideIndicator 8", "showIndicator 7", "updateIndicator 7 ("}},
        {"continuous, external", SENS_PEAK, ACQ_CONT_TRIG, TRIGGER_CONTINUOUS, EXTernal,
         {"showIndicator 7", "updateIndicator 7 '", "showIndicator 8", "updateIndicator 8 E"}},
        {"continuous, bus", SENS_PEAK, ACQ_CONT_TRIG, TRIGGER_CONTINUOUS, T_SOURCE_BUS,
         {"hideIndicator 7", "hideIndicator 8"}},
    };
    for (const Case& c : cases) {
        setEnum(IST_sense_sensorMode, CHANNEL_A, c.mode);
        setEnum(IST_acquisitionMode, CHANNEL_A, c.acquisition);
        setEnum(IST_trig_source, CHANNEL_A, c.source);
        ab[CHANNEL_A]->trigger->trigger_state = c.state;
        callTrace_take();
        display_trigModeUpdate(IST_acquisitionMode, UPPER_WINDOW, FUNCTION_A);
        EXPECT_EQ(asked(UPPER_WINDOW), c.asked) << c.what;
    }
}

TEST_F(WindowItems, UnitsKeyUnits) {
    struct Case {
        units_t units;
        bool relative;
        measMode_t mode;
        fpUnits_t key;
    };
    const Case cases[] = {
        {WATTS, false, AVERAGE, FP_WATTS}, {DBM, false, AVERAGE, FP_DBM},         {DBUW, false, PEAK, FP_DBM},
        {WATTS, true, AVERAGE, FP_PERCENT}, {DBM, true, AVERAGE, FP_DB},          {DBW, false, PEAK_TO_AVERAGE, FP_DB},
        {WATTS, false, PEAK_TO_AVERAGE, FP_PERCENT},
    };
    for (const Case& c : cases) {
        IstSafeWriteBool(IST_calc_rel_state, c.relative, LOWER_WINDOW);
        setEnum(IST_calc_measMode, 2 * LOWER_WINDOW, c.mode);
        EXPECT_EQ(MeasUnitsToFpUnits(c.units, LOWER_WINDOW), c.key) << c.units << " " << c.relative << " " << c.mode;
    }
}

// A state change marks its item in every window holding a real object
// (slots 2 and 3 hold the dummy here), the trigger variables with their
// identifier.
TEST_F(WindowItems, StateChangesMarkTheirItems) {
    struct Case {
        const Is_IdStruct* changed;
        WindowItemUpdates_t item;
    };
    const Case cases[] = {
        {IST_sense_corr_dcycle_state, DUTY_CYCLE_UPDATE}, {IST_range_setting, RANGE_HOLD_UPDATE},
        {IST_sense_corr_gain2_state, OFFSET_UPDATE},      {IST_calc_gain_state, OFFSET_UPDATE},
        {IST_calc_rel_state, RELATIVE_UPDATE},            {IST_calc_measMode, MEAS_MODE_UPDATE},
        {IST_sense_sensorMode, TRIGGER_MODE_UPDATE},      {IST_acquisitionMode, TRIGGER_MODE_UPDATE},
        {IST_trig_source, TRIGGER_MODE_UPDATE},           {IST_trig_slope, TRIGGER_MODE_UPDATE},
        {IST_final_measurement, TRIGGER_MODE_UPDATE},
    };
    for (const Case& c : cases) {
        for (auto& bits : display->windowItemUpdates) bits = 0;
        for (auto& id : display->trigModeItemIST) id = nullptr;
        infoWindowUpdate(c.changed);
        const uint16_t want[NUMBER_OF_WINDOWS] = {uint16_t(1u << c.item), uint16_t(1u << c.item), 0, 0};
        for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) {
            EXPECT_EQ(display->windowItemUpdates[w].load(), want[w]) << c.changed->idNumber << " window " << w;
            const Is_IdStruct* id = c.item == TRIGGER_MODE_UPDATE && w < 2 ? c.changed : nullptr;
            EXPECT_EQ(display->trigModeItemIST[w].load(), id) << c.changed->idNumber << " window " << w;
        }
    }
}

// The request goes only when a feeding channel is triggered, as the
// window's own bit; a trace window asks nothing.
TEST_F(WindowItems, AReadingRedrawIsAskedOnlyOfATriggeredWindow) {
    startRecorder();
    feeds(LOWER_WINDOW, CHANNEL_B, CHANNEL_A);
    display_measurementUpdate(LOWER_WINDOW, FUNCTION_B);
    EXPECT_EQ(bitsSent(), 0u);
    setEnum(IST_acquisitionMode, CHANNEL_A, ACQ_SINGLE_TRIG);
    display_measurementUpdate(LOWER_WINDOW, FUNCTION_B);
    EXPECT_EQ(bitsSent(), 0u);
    display_measurementUpdate(LOWER_WINDOW, FUNCTION_B_MINUS_A);
    EXPECT_EQ(bitsSent(), LOWER_WINDOW_MEAS_EVENT);
    display_measurementUpdate(UPPER_BOTTOM_WINDOW, FUNCTION_A);
    EXPECT_EQ(bitsSent(), UPPER_BOTTOM_WINDOW_MEAS_EVENT);
    display_setWindowFormat(1, TRACE);
    display_measurementUpdate(LOWER_WINDOW, FUNCTION_B_MINUS_A);
    EXPECT_EQ(bitsSent(), 0u);
}

TEST_F(WindowItems, AFrequencyRedrawIsTheChannelsBit) {
    startRecorder();
    const std::pair<channel_t, uint32_t> cases[] = {{CHANNEL_A, FREQ_INFO_CHA_EVENT}, {CHANNEL_B, FREQ_INFO_CHB_EVENT},
                                                    {CHANNEL_C, FREQ_INFO_CHC_EVENT}, {CHANNEL_D, FREQ_INFO_CHD_EVENT}};
    for (const auto& [channel, bit] : cases) {
        processFreqInfo(channel, UPPER_WINDOW);
        EXPECT_EQ(bitsSent(), bit) << channel;
    }
}

// Task DISP: an animation shows the measured state for two cycles and then
// the acquisition mode; an icon change cancels a running one.
TEST_F(WindowItems, TriggerIconsAnimateOverCycles) {
    setEnum(IST_sense_sensorMode, CHANNEL_A, SENS_PEAK);
    setEnum(IST_acquisitionMode, CHANNEL_A, ACQ_CONT_TRIG);
    setEnum(IST_trig_source, CHANNEL_A, INTernal1);
    ab[CHANNEL_A]->trigger->trigger_state = TRIGGER_CONTINUOUS;
    startDisplayTask();
    kernelAdvance(DISPLAY_CYCLE_TICKS);
    const std::vector<std::string> animated = {"animateIndicator 7"};
    const std::vector<std::string> acquisition = {"showIndicator 7", "updateIndicator 7 '", "showIndicator 8",
                                                  "updateIndicator 8 A"};
    const auto iconsDrawn = [] {
        kernelAdvance(DISPLAY_CYCLE_TICKS);
        std::vector<std::string> icons;
        for (const std::string& a : asked(UPPER_WINDOW))
            if (a.find("Indicator 7") != std::string::npos || a.find("Indicator 8") != std::string::npos)
                icons.push_back(a);
        return icons;
    };
    callTrace_take();
    display_animateTriggerIcon(display);
    for (const auto& want : {animated, animated, acquisition, std::vector<std::string>{}}) EXPECT_EQ(iconsDrawn(), want);
    display_animateTriggerIcon(display);
    kernelAdvance(DISPLAY_CYCLE_TICKS);
    display_changeTriggerIcon(display, IST_acquisitionMode);
    EXPECT_FALSE(display->doAnimation);
    EXPECT_TRUE(display->animationDone);
    EXPECT_EQ(display->animationCtr, 0);
    callTrace_take();
    EXPECT_EQ(iconsDrawn(), acquisition);
    EXPECT_TRUE(iconsDrawn().empty());
}

// A trigger-mode change reaches the first shown trace screen (the gate
// screen before the full trace) as well as the windows; DISP serves the
// screen's item once, with the state variable that changed.
TEST_F(WindowItems, ATriggerModeChangeReachesTheShownTraceScreen) {
    ScreenSlotSpy::watch(display->gtcsWnd);
    display->fullTraceWnd->show(display->fullTraceWnd, CHANNEL_A);
    display->gtcsWnd->show(display->gtcsWnd, CHANNEL_A);
    infoWindowUpdate(IST_trig_source);
    EXPECT_EQ(display->gtcsWnd->windowItemUpdates.load(), 1u << TRIGGER_MODE_UPDATE);
    EXPECT_EQ(display->fullTraceWnd->windowItemUpdates.load(), 0);
    EXPECT_EQ(display->windowItemUpdates[UPPER_WINDOW].load(), 1u << TRIGGER_MODE_UPDATE);
    callTrace_take();
    processWindowItemUpdates();
    const std::vector<std::string> t = callTrace_take();
    EXPECT_EQ(std::count(t.begin(), t.end(), "gtcsWnd trigModeUpdate " + std::to_string(IST_trig_source->idNumber)), 1);
    EXPECT_EQ(display->gtcsWnd->windowItemUpdates.load(), 0);
    EXPECT_EQ(display->gtcsWnd->trigModeItemIST.load(), nullptr);
    for (ScreenWndInst_t* s : {display->gtcsWnd, display->fullTraceWnd}) s->hide(s, true);
}

// The limits items go to the half's trace or analogue object, and only
// while the slot shows that kind.
TEST_F(WindowItems, TraceAndMeterLimitsGoToTheirKind) {
    display_setWindowFormat(0, TRACE);
    display_setWindowFormat(1, ANALOG);
    for (auto& bits : display->windowItemUpdates) bits = 0;
    callTrace_take();
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w)
        for (WindowItemUpdates_t item : {TRACE_LIMITS_UPDATE, ANALOG_LIMITS_UPDATE}) UpdateWindowItem(window_t(w), item);
    processWindowItemUpdates();
    std::vector<std::string> limits;
    for (const std::string& line : callTrace_take())
        if (line.find("Limits") != std::string::npos) limits.push_back(line);
    EXPECT_EQ(limits, (std::vector<std::string>{"meas_window 0 setTraceLimits", "meas_window 1 setAnlgMtrLimits"}));
}

// The frequency indicator's layouts typed on the target shell land in the
// active window; a number outside 1 to 6 shows nothing.
TEST_F(WindowItems, TheFrequencyLayoutsFromTheTargetShell) {
    shellFunctionsRegister();
    fpWindows.active_window = LOWER_WINDOW;
    callTrace_take();
    EXPECT_EQ(shellExecute("freqInfoTest 4"), 0);
    EXPECT_EQ(shellExecute("freqInfoTest 7"), 0);
    std::vector<std::string> shown;
    for (const std::string& line : callTrace_take())
        if (line.find("updateIndicator") != std::string::npos) shown.push_back(line);
    EXPECT_EQ(shown, std::vector<std::string>{"meas_window 1 updateIndicator 0 999.9GHz\n(20,M)"});
    shellUnregisterAll();
    fpWindows.active_window = UPPER_WINDOW;
}

}  // namespace
