// The display's conditions on the status lines, the pop-ups they raise, the
// SCPI errors and status events they report, through display_setCondition
// and display_clearCondition with task DISP's poll drawing the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/lcd.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "src/display/display_lock.h"
#include "src/display/display_task.h"
#include "src/display/fixed_screen.h"
#include "src/display/panel_services.h"
#include "src/display/velloch.h"
#include "src/fpanel/fp2proc.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/popup_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/support/instrument_state.h"

namespace {

// A status event: who reported it ('c' channel, 'w' window), the index, the code.
struct Report {
    char reporter;
    int index;
    Qzl_Happening hap;
    bool operator==(const Report&) const = default;
};
// Written by the tasks that set and clear conditions, under recordsLock.
std::mutex recordsLock;
std::vector<Report> reports;
std::vector<std::pair<Qzl_Happening, std::string>> scpiErrors;

Qzl_Boolean recordError(HrHandle*, Qzl_Happening hap, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const std::lock_guard<std::mutex> hold(recordsLock);
    scpiErrors.emplace_back(hap, text);
    return 1;
}

class Conditions : public PopUps {
protected:
    void SetUp() override {
        PopUps::SetUp();
        ASSERT_NO_FATAL_FAILURE(openDefaultInstrumentState(mm_, is_));
        reporter_.writeString = recordError;
        hrScpiHandle = &reporter_;
        display_panelServices.statusReportChannel = [](Qzl_Happening h, channel_t c) {
            const std::lock_guard<std::mutex> hold(recordsLock);
            reports.push_back({'c', c, h});
        };
        display_panelServices.statusReportWindow = [](Qzl_Happening h, window_t w) {
            const std::lock_guard<std::mutex> hold(recordsLock);
            reports.push_back({'w', w, h});
        };
        reports.clear();
        scpiErrors.clear();
        display_resetStatusConditions();
        display_createStatusWindow();
        display_createSecondStatusWindow();
        panel_.keyboard = &keys_;
        display = &panel_;
    }
    void TearDown() override {
        display = nullptr;
        display_panelServices.statusReportChannel = nullptr;
        display_panelServices.statusReportWindow = nullptr;
        hrScpiHandle = nullptr;
        istateHandle = nullptr;
        is_->close(is_);
        mm_->close(mm_);
        display_resetStatusConditions();
        PopUps::TearDown();
    }
    static void set(condition_t c, int index) { display_setCondition(nullptr, c, index); }
    static void clear(condition_t c, int index) { display_clearCondition(nullptr, c, index); }
    // The status line's text, or "" while it is hidden.
    static std::string shown(Item text) { return isShow(text) ? velloch_textOf(text) : ""; }
    static std::string topLine() { return shown(fpWindows.statusCondText); }
    static std::string bottomLine() { return shown(fpWindows.bottomStatusCondText); }
    // The requests waiting in the pop-up fifo, "show <title> <text>" or "clear".
    static std::vector<std::string> popUpRequests() {
        std::vector<std::string> got;
        for (int n = popUpFifo_count(popUpMgr->fifo); n > 0; --n) {
            PopUpMsg_t m{};
            popUpMgr->fifo->pop(popUpMgr->fifo, &m);
            got.push_back(m.header == HDR_CLEAR_POPUP
                              ? "clear"
                              : "show " + std::to_string(m.data.popUpTitle) + " " + m.data.popUpMessage);
        }
        return got;
    }
    // The waiting requests shown as task DISP would.
    static void showRequests() {
        for (int n = popUpFifo_count(popUpMgr->fifo); n > 0; --n) {
            PopUpMsg_t m{};
            popUpMgr->fifo->pop(popUpMgr->fifo, &m);
            if (m.header == HDR_SHOW_POPUP) doPopUp(&m.data);
        }
    }
    void setLanguage(Qzl_GenericEnum lang) { is_->safeWrite(is_, IST_lang_mode, &lang, 0, QZL_TYPE_ENUM); }

    MemoryHandle mm_ = nullptr;
    Is_Handle is_ = nullptr;
    HrScpiHandle reporter_{};
    fp_Keyboard keys_{[](fp_Keyboard*) {}, [](fp_Keyboard* k) { k->disabled = false; },
                      [](fp_Keyboard* k) { k->presetDisabled = false; }, nullptr, nullptr, nullptr};
    DisplayInst_t panel_{};
};

// Each status condition: a second set reports and draws nothing, each clear
// sends its clear code, the line changes once.
TEST_F(Conditions, ASecondSetIsNotReportedAndEachClearIsSent) {
    struct Case {
        condition_t condition;
        int index;
        char reporter;
        Qzl_Happening set, clear;
        const char* text;
    };
    const Case cases[] = {
        {OVERLOAD, 0, 'c', 220, 221, "Overload ChA"},
        {ZERO_REQUIRED, 1, 'c', 226, 227, "Please Zero ChB"},
        {DUFF_KESTO, 3, 'c', 210, 211, "Sensor Error ChD"},
        {LOG_ERROR, 2, 'w', 224, 225, "Log Err Upp Low"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reports.clear();
        set(c.condition, c.index);
        set(c.condition, c.index);
        poll();
        EXPECT_EQ(topLine(), c.text);
        poll();
        clear(c.condition, c.index);
        clear(c.condition, c.index);
        poll();
        EXPECT_EQ(topLine(), "");
        EXPECT_EQ(reports, (std::vector<Report>{{c.reporter, c.index, c.set}, {c.reporter, c.index, c.clear},
                                                {c.reporter, c.index, c.clear}}));
    }
}

// Two changes between cycles are drawn one a cycle, the higher bit first;
// when one of two goes, the line shows the one left.
TEST_F(Conditions, TheLineShowsTheConditionsLeftOneChangeACycle) {
    set(OVERLOAD, 0);
    set(OVERLOAD, 1);
    poll();
    EXPECT_EQ(topLine(), "Overload ChB");
    poll();
    EXPECT_EQ(topLine(), "Overload ChA");
    clear(OVERLOAD, 1);
    poll();
    EXPECT_EQ(topLine(), "Overload ChA");
    clear(OVERLOAD, 0);
    poll();
    EXPECT_EQ(topLine(), "");
    EXPECT_EQ(bottomLine(), "");
}

// The battery's conditions are on the bottom line; their going hides only it.
TEST_F(Conditions, BatteryConditionsAreOnTheBottomLine) {
    const std::pair<condition_t, const char*> cases[] = {
        {BATTERY_LOW, "Battery Low"}, {BATTERY_CRITICAL, "Battery Critical"}, {BATTERY_EMPTY, "Battery Empty"}};
    for (const auto& [condition, text] : cases) {
        SCOPED_TRACE(text);
        set(condition, 0);
        poll();
        EXPECT_EQ(bottomLine(), text);
        EXPECT_EQ(topLine(), "");
        clear(condition, 0);
        poll();
        EXPECT_EQ(bottomLine(), "");
    }
    EXPECT_EQ(reports, (std::vector<Report>{{'w', 0, 228}, {'w', 0, 229}, {'w', 0, 230}, {'w', 0, 231},
                                            {'w', 0, 232}, {'w', 0, 233}}));
}

// The SCPI error of a condition is queued in the SCPI language only; the
// status event is reported in every language.
TEST_F(Conditions, TheScpiErrorIsQueuedInTheScpiLanguageOnly) {
    struct Case {
        Qzl_GenericEnum language;
        condition_t condition;
        int index;
        std::vector<std::pair<Qzl_Happening, std::string>> errors;
        Report status;
    };
    const Case cases[] = {
        {0, OVERLOAD, 0, {{207, "Input Overload ChA"}}, {'c', 0, 220}},
        {0, LOG_ERROR, 1, {{207, "Lower window log error"}}, {'w', 1, 224}},
        {0, ZERO_REQUIRED, 0, {}, {'c', 0, 226}},
        {1, LOG_ERROR, 1, {}, {'w', 1, 224}},
        {2, OVERLOAD, 1, {}, {'c', 1, 220}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.language << " condition " << c.condition);
        display_resetStatusConditions();
        reports.clear();
        scpiErrors.clear();
        setLanguage(c.language);
        set(c.condition, c.index);
        EXPECT_EQ(scpiErrors, c.errors);
        EXPECT_EQ(reports, std::vector<Report>{c.status});
    }
}

// A zero error turns the wait pop-up on the screen into the error pop-up;
// without one a new error pop-up is asked for and the late error logged.
TEST_F(Conditions, AZeroErrorTurnsTheWaitPopUpIntoTheError) {
    set(ZEROING, 0);
    EXPECT_EQ(popUpRequests(), std::vector<std::string>{"show 2  Zeroing ChA "});
    set(ZEROING, 0);
    showRequests();
    PopUpWndInst_t* shown = popUpMgr->getActivePopUp(popUpMgr);
    ASSERT_NE(shown, nullptr);
    set(ZERO_ERROR, 0);
    EXPECT_EQ(velloch_textOf(shown->title), " ERROR ");
    EXPECT_EQ(velloch_textOf(shown->symbol), "!");
    EXPECT_EQ(velloch_textOf(shown->message), " ZERO ERROR ChA ");
    EXPECT_EQ(scpiErrors, (std::vector<std::pair<Qzl_Happening, std::string>>{{207, "ZERO ERROR ChA"}}));
    EXPECT_EQ(reports, (std::vector<Report>{{'c', 0, 222}}));
    clear(ZEROING, 0);
    EXPECT_EQ(popUpRequests(), std::vector<std::string>{"clear"});
    clearPopUp();

    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    set(ZERO_ERROR, 1);
    set(CAL_ERROR, 0);
    const std::string log = out.log();
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_EQ(popUpRequests(), (std::vector<std::string>{"show 0  ZERO ERROR ChB ", "show 0  CAL ERROR ChA "}));
    EXPECT_NE(log.find("ZERO_ERROR: late popUp\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CAL_ERROR: late popUp\n"), std::string::npos) << log;
    clear(ZERO_ERROR, 1);   // no bit of its own, no clear code
    poll();
    EXPECT_EQ(topLine(), "");
}

// Sensors front and rear on A and on B: the pop-up goes and the keys come
// back only when both conditions are gone.
TEST_F(Conditions, FrontRearIsClearedOnlyWithBothChannelsGone) {
    keys_.disabled = keys_.presetDisabled = true;
    set(SENSOR_FRONT_REAR, 0);
    set(SENSOR_FRONT_REAR, 1);
    EXPECT_EQ(popUpRequests(), (std::vector<std::string>{"show 0 Channel A\nSensors Connected\nFront and Rear",
                                                         "show 0 Channel B\nSensors Connected\nFront and Rear"}));
    poll();
    poll();
    EXPECT_EQ(topLine(), "");   // never drawn
    clear(SENSOR_FRONT_REAR, 0);
    poll();
    EXPECT_TRUE(popUpRequests().empty());
    EXPECT_TRUE(keys_.disabled);
    clear(SENSOR_FRONT_REAR, 1);
    poll();
    EXPECT_EQ(popUpRequests(), std::vector<std::string>{"clear"});
    EXPECT_FALSE(keys_.disabled);
    EXPECT_FALSE(keys_.presetDisabled);
    EXPECT_EQ(reports, (std::vector<Report>{{'c', 0, 210}, {'c', 1, 210}, {'c', 0, 211}, {'c', 1, 211}}));
}

// Channels C and D have zeroing texts but none of the other pop-ups': such a
// request, set or clear, is logged and ignored, as is a channel outside A to D.
TEST_F(Conditions, AConditionWithoutATextForItsChannelIsIgnored) {
    const std::pair<condition_t, int> ignored[] = {
        {CALIBRATING, 2},  {SENSOR_INIT, 3},        {AUTO_SCALE_MESSAGE, 2},       {CW_BUFFERING_MESSAGE, 3},
        {CAL_ERROR, 2},    {SENSOR_FRONT_REAR, 3},  {AUTO_SCALE_ERROR_MESSAGE, 2}, {OVERLOAD, 4},
        {ZEROING, -1},     {BATTERY_LOW, 7},
    };
    for (const auto& [condition, index] : ignored) {
        SCOPED_TRACE(testing::Message() << "condition " << condition << " channel " << index);
        OutputCapture out;
        set(condition, index);
        clear(condition, index);
        poll();
        EXPECT_TRUE(popUpRequests().empty());
        EXPECT_NE(out.log().find("ignored"), std::string::npos);
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(scpiErrors.empty());
    EXPECT_EQ(topLine(), "");
    set(ZEROING, 3);
    clear(ZEROING, 3);
    EXPECT_EQ(popUpRequests(), (std::vector<std::string>{"show 2  Zeroing ChD ", "clear"}));
}

// Channel tasks setting and clearing their conditions while task DISP
// cycles and a parser takes screen images: no bit change is lost (the line
// ends showing the one condition left set) and each image, taken under the
// display-list lock, is a whole frame (the status line in its own pens).
struct Churn {
    std::atomic<int> tasksDone{0};
    std::atomic<int> images{0};
    std::atomic<int> torn{0};
};
constexpr int CHURN_ROUNDS = 50;

int churnChannel(long shared, long channel, long, long, long, long, long, long, long, long) {
    auto* s = reinterpret_cast<Churn*>(shared);
    for (int round = 0; round < CHURN_ROUNDS; ++round) {
        display_setCondition(nullptr, OVERLOAD, int(channel));
        display_setCondition(nullptr, ZERO_REQUIRED, int(channel));
        taskDelay(1);
        display_clearCondition(nullptr, ZERO_REQUIRED, int(channel));
        if (channel != 0 || round + 1 < CHURN_ROUNDS) display_clearCondition(nullptr, OVERLOAD, int(channel));
    }
    s->tasksDone.fetch_add(1);
    return 0;
}

int takeImages(long shared, long, long, long, long, long, long, long, long, long) {
    auto* s = reinterpret_cast<Churn*>(shared);
    const std::set<uint8_t> linePens = {1, 2, 5, 9, 17};   // text, condition, frame and background
    while (s->tasksDone.load() < 2) {
        lockDisplay();
        const std::vector<uint8_t> image = lcdVisibleImage();
        unlockDisplay();
        for (int y = 1; y < 14; ++y)
            for (int x = 2; x < 236; ++x)
                if (!linePens.count(image[size_t(y * 320 + x)])) {
                    s->torn.fetch_add(1);
                    y = 14;
                    break;
                }
        s->images.fetch_add(1);
        taskDelay(1);
    }
    return 0;
}

TEST_F(Conditions, ChannelTasksChangeConditionsWhileDispCyclesAndImagesAreTaken) {
    flushSync();
    startDisplayTask();
    Churn s;
    taskSpawn("tChA", 100, 0, 16000, churnChannel, reinterpret_cast<long>(&s), 0);
    taskSpawn("tChB", 100, 0, 16000, churnChannel, reinterpret_cast<long>(&s), 1);
    taskSpawn("tImages", 100, 0, 16000, takeImages, reinterpret_cast<long>(&s));
    for (int tick = 0; tick < 10 * CHURN_ROUNDS && s.tasksDone.load() < 2; ++tick) kernelAdvance(1);
    ASSERT_EQ(s.tasksDone.load(), 2);
    kernelAdvance(100);   // DISP draws what is left, one change a cycle
    EXPECT_EQ(topLine(), "Overload ChA");
    EXPECT_GT(s.images.load(), 0);
    EXPECT_EQ(s.torn.load(), 0);
    // Each set reported its event once, each clear its own.
    const auto count = [](char r, int index, Qzl_Happening hap) {
        return std::count(reports.begin(), reports.end(), Report{r, index, hap});
    };
    EXPECT_EQ(count('c', 0, 220), CHURN_ROUNDS);
    EXPECT_EQ(count('c', 0, 221), CHURN_ROUNDS - 1);
    EXPECT_EQ(count('c', 1, 226), CHURN_ROUNDS);
    EXPECT_EQ(count('c', 1, 227), CHURN_ROUNDS);
}

}  // namespace
