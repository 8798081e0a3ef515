// Task DISP on the virtual clock: its start, the order in which one
// cycle's bits are handled, the reset's request, the annunciators with the
// keyboard, a trigger icon change held by a pop-up and the window items.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "src/display/panel_services.h"
#include "tests/support/call_trace.h"
#include "src/display/display_task.h"
#include "src/display/fixed_screen.h"
#include "src/display/identify_indicator.h"
#include "src/display/measwnd.h"
#include "tests/support/screen_slot_spy.h"
#include "tests/support/window_slot_spy.h"
#include "src/fpanel/fp2proc.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/popup_fixture.h"
#include "tests/support/output_capture.h"

namespace {

constexpr int CYCLE = 10;   // ticks

class DisplayTask : public PopUps {
protected:
    void SetUp() override {
        PopUps::SetUp();
        panel.keyboard = &keys;
        panel.animationDone = true;
        display = &panel;
        remote = false;
        display_panelServices.interfaceRemote = [] { return remote.load(); };
        callTrace_take();
    }
    void TearDown() override {
        display_panelServices.interfaceRemote = nullptr;
        screenWnd_delete(panel.tagsWnd);
        panel.tagsWnd = nullptr;
        display = nullptr;
        PopUps::TearDown();
    }
    // The tags screen on the display, as its show leaves it, for `channel`.
    void showTagsScreen(channel_t channel) {
        if (panel.tagsWnd == nullptr) panel.tagsWnd = tagsWnd_create();
        ScreenSlotSpy::watch(panel.tagsWnd);
        display->tagsWnd->isVisible = true;
        display->tagsWnd->channel = channel;
    }
    static std::vector<std::string> traced(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& m : callTrace_take())
            if (m.rfind(prefix, 0) == 0) found.push_back(m);
        return found;
    }

    static inline std::atomic<bool> remote{false};
    fp_Keyboard keys{[](fp_Keyboard*) {}, [](fp_Keyboard* k) { k->disabled = false; }, nullptr,
                     [](fp_Keyboard* k) { k->disabled = true; }, nullptr, nullptr};
    DisplayInst_t panel{};
};

// Bits sent before the start event wait for the first cycle; a second start
// event and the bit 0x8000, which DISP never collects, change nothing.
TEST_F(DisplayTask, BitsBeforeTheStartAreKeptAndStrayOnesIgnored) {
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    processReadySemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    const TASK_ID t = taskSpawn("DISP", 160, 0, 22000, [](long, long, long, long, long, long, long, long, long, long) {
        display_process();
        return 0;
    });
    display_process_pid = t;
    ASSERT_EQ(semTake(processReadySemaphore, 100), OK);
    showTagsScreen(CHANNEL_A);
    display_sendSignal(TRACE_CHA_EVENT | 0x8000);
    kernelAdvance(3 * CYCLE);
    EXPECT_TRUE(traced("tagsWnd updateTrace").empty());   // not before the start
    display_sendSignal(DISPLAY_START_EVENT);
    kernelAdvance(CYCLE);
    EXPECT_EQ(traced("tagsWnd updateTrace"), std::vector<std::string>{"tagsWnd updateTrace"});
    display_sendSignal(DISPLAY_START_EVENT | TRACE_CHB_EVENT);
    kernelAdvance(CYCLE);
    EXPECT_EQ(traced("tagsWnd updateTrace"), std::vector<std::string>{"tagsWnd updateTrace"});
    EXPECT_FALSE(taskIsSuspended(t));
    const std::string log = out.log();
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_EQ(log.find("QZL_FALSE"), std::string::npos) << log;
    EXPECT_NE(log.find("display_process running\n"), std::string::npos) << log;
}

// A remote/local change closes the tags screen (the first of the tags and
// trace-control screens shown), not under the trace screens' test.
TEST_F(DisplayTask, AMenuRefreshClosesTheTagsScreen) {
    startDisplayTask();
    for (const bool underTest : {true, false}) {
        SCOPED_TRACE(underTest);
        panel.enableTraceCtrlScreenTest = underTest;
        showTagsScreen(CHANNEL_A);
        callTrace_take();
        display_sendSignal(MENU_REFRESH_EVENT);
        kernelAdvance(CYCLE);
        EXPECT_EQ(display->tagsWnd->isVisible, underTest);
        EXPECT_EQ(traced("tagsWnd hide"), underTest ? std::vector<std::string>{} : std::vector<std::string>{"tagsWnd hide 1"});
    }
}

// One cycle's bits in their priority order, whatever the order they came in.
TEST_F(DisplayTask, OneCyclesBitsAreHandledInPriorityOrder) {
    startDisplayTask();
    taskSuspend(display_process_pid);
    // The tags screen shows channel A: its gate measurement and every trace
    // reach it; under the trace screens' test the menu refresh leaves it.
    showTagsScreen(CHANNEL_A);
    panel.enableTraceCtrlScreenTest = true;
    for (uint32_t bit : {TRACE_CHB_EVENT, TRACE_CHA_EVENT, GATE_MEAS_CHB_EVENT, GATE_MEAS_CHA_EVENT, MENU_REFRESH_EVENT})
        display_sendSignal(bit);
    requestPopUp(ERROR_TITLE, "first");
    taskResume(display_process_pid);
    kernelAdvance(CYCLE);
    const std::vector<std::string> want = {"tagsWnd updateMeasurement", "tagsWnd updateTrace", "tagsWnd updateTrace"};
    std::vector<std::string> got;
    for (const std::string& m : callTrace_take())
        if (std::find(want.begin(), want.end(), m) != want.end()) got.push_back(m);
    EXPECT_EQ(got, want);
    EXPECT_EQ(stacked(), 1);   // the pop-up shown in the same cycle
}

// With the reset's flag set and its bit not yet come, every set is dropped,
// pop-up requests included (they stay in the fifo); the bit answers the
// reset once and the next pop-up bit takes them.
TEST_F(DisplayTask, AResetRequestDropsEverySetUntilItsBit) {
    startDisplayTask();
    resetSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    panel.resetRequest = true;
    requestPopUp(ERROR_TITLE, "held");
    display_sendSignal(TRACE_CHA_EVENT);
    kernelAdvance(3 * CYCLE);
    EXPECT_EQ(popUpFifo_count(popUpMgr->fifo), 1);
    EXPECT_TRUE(traced("traceUpdate").empty());
    display_sendSignal(DISPLAY_RESET_HANDSHAKE_EVENT | TRACE_CHB_EVENT);
    EXPECT_EQ(semTake(resetSemaphore, 2 * CYCLE), OK);
    EXPECT_FALSE(panel.resetRequest);
    EXPECT_NE(semTake(resetSemaphore, 3 * CYCLE), OK);   // answered once
    EXPECT_TRUE(traced("traceUpdate").empty());            // what was pending went with it
    display_sendSignal(POPUP_EVENT);
    kernelAdvance(CYCLE);
    EXPECT_EQ(popUpFifo_count(popUpMgr->fifo), 0);
    EXPECT_EQ(stacked(), 1);
}

// The annunciators follow the remote state: remote disables the keys and
// shows RMT instead of LCL, local gives them back and shows LCL again.
TEST_F(DisplayTask, RemoteAndLocalSwitchTheIndicatorsAndTheKeys) {
    display_createStatusWindow();
    startDisplayTask();
    kernelAdvance(CYCLE);
    EXPECT_TRUE(isShow(fpWindows.LCL_LED));
    EXPECT_FALSE(isShow(fpWindows.RMT_LED));
    remote = true;
    kernelAdvance(3 * CYCLE);
    EXPECT_EQ(panel.instDisp_state, InstState_Remote);
    EXPECT_TRUE(keys.disabled);
    EXPECT_FALSE(isShow(fpWindows.LCL_LED));
    EXPECT_TRUE(isShow(fpWindows.RMT_LED));
    remote = false;
    kernelAdvance(3 * CYCLE);
    EXPECT_EQ(panel.instDisp_state, InstState_Local);
    EXPECT_FALSE(keys.disabled);
    EXPECT_TRUE(isShow(fpWindows.LCL_LED));
    EXPECT_FALSE(isShow(fpWindows.RMT_LED));
}

// Back to local while identification is on: the keys stay disabled until
// its Off.
TEST_F(DisplayTask, LocalDuringIdentificationKeepsTheKeysDisabled) {
    startDisplayTask();
    display_initIdentificationIndicator();
    remote = true;
    kernelAdvance(2 * CYCLE);
    display_identificationIndicatorOn();
    remote = false;
    kernelAdvance(2 * CYCLE);
    EXPECT_EQ(panel.instDisp_state, InstState_Local);
    EXPECT_TRUE(keys.disabled);
    display_identificationIndicatorOff();
    EXPECT_FALSE(keys.disabled);
    kernelAdvance(100);
}

// Going remote while a blank screen is asked for leaves the keys enabled.
TEST_F(DisplayTask, RemoteUnderABlankScreenKeepsTheKeys) {
    startDisplayTask();
    panel.sec_blank_scr_activated = true;
    remote = true;
    kernelAdvance(2 * CYCLE);
    EXPECT_EQ(panel.instDisp_state, InstState_Remote);
    EXPECT_FALSE(keys.disabled);
}

// A pending icon change waits while a pop-up is shown.
TEST_F(DisplayTask, AnIconChangeWaitsForThePopUpToGo) {
    startDisplayTask();
    requestPopUp(ERROR_TITLE, "busy");
    kernelAdvance(CYCLE);
    callTrace_take();
    display_changeTriggerIcon(&panel, IST_acquisitionMode);
    kernelAdvance(3 * CYCLE);
    EXPECT_TRUE(panel.changeIcon);
    restorePopUpArea();
    kernelAdvance(2 * CYCLE);
    EXPECT_FALSE(panel.changeIcon);
}

// Stale items of a window are redrawn in one cycle in their fixed order
// (offset before relative, whatever order they were asked in); a second ask
// of a pending item changes nothing.  The object in the slot records what
// each item's operation asks of it.
TEST_F(DisplayTask, WindowItemsAreServedInTheirOrder) {
    MeasWndInst_t* lower = numWnd_create();
    lower->initialise(lower, LOWER_WINDOW);
    WindowSlotSpy::watchOne(lower);
    panel.meas_window[LOWER_WINDOW] = lower;
    startDisplayTask();
    taskSuspend(display_process_pid);
    const WindowItemUpdates_t asked[] = {RELATIVE_UPDATE, OFFSET_UPDATE, MEAS_HOLD_UPDATE, MEAS_MODE_UPDATE,
                                         OFFSET_UPDATE};
    for (WindowItemUpdates_t item : asked) display_updateWindowItem(&panel, LOWER_WINDOW, item);
    EXPECT_EQ(panel.windowItemUpdates[LOWER_WINDOW], (1u << 1) | (1u << 9) | (1u << 10) | (1u << 11));
    callTrace_take();
    taskResume(display_process_pid);
    kernelAdvance(CYCLE);
    EXPECT_EQ(traced("meas_window 1 "),
              (std::vector<std::string>{"meas_window 1 hideMeasMode",                       // mode
                                        "meas_window 1 hideMeasMode", "meas_window 1 hideMeasHoldStatus",   // hold
                                        "meas_window 1 hideIndicator 3", "meas_window 1 hideIndicator 4"}));
    EXPECT_EQ(panel.windowItemUpdates[LOWER_WINDOW], 0);
    panel.meas_window[LOWER_WINDOW] = nullptr;
    measWnd_delete(lower);
}

// An item asked for while a pop-up is shown waits for it to go.
TEST_F(DisplayTask, WindowItemsWaitForThePopUpToGo) {
    startDisplayTask();
    requestPopUp(ERROR_TITLE, "busy");
    kernelAdvance(CYCLE);
    display_updateWindowItem(&panel, UPPER_WINDOW, OFFSET_UPDATE);
    kernelAdvance(2 * CYCLE);
    EXPECT_EQ(panel.windowItemUpdates[UPPER_WINDOW], 1u << OFFSET_UPDATE);
    restorePopUpArea();
    kernelAdvance(2 * CYCLE);
    EXPECT_EQ(panel.windowItemUpdates[UPPER_WINDOW], 0);
}

}  // namespace
