// The pop-up manager: requests through the fifo to task DISP, the window
// kinds and the stack, the wait for an empty screen and the deferred
// updates.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "platform/lcd.h"
#include "tests/support/call_trace.h"
#include "src/utils/logging.h"
#include "tests/src/display/popup_fixture.h"
#include "tests/support/output_capture.h"

namespace {

// Exercises the pop-up manager in two ways. Some tests call doPopUp(), clearPopUp() or the
// manager's push and pop directly, so the windows change on the spot; others queue work with
// requestPopUp() and restorePopUpArea(), which waits in the fifo until task DISP, started by
// startDisplayTask(), gets time from the kernel calls. Both ways meet in popUpMgr, whose fifo,
// stack and window instances are made afresh for each test. Tests that look for log lines set the
// threshold to warnings and then to fault level again.
TEST_F(PopUps, ARequestHoldsAtMost95Characters) {
    const struct {
        size_t length, kept;
    } cases[] = {{0, 0}, {94, 94}, {95, 95}, {96, 95}, {200, 95}};
    for (const auto& c : cases) {
        const std::string text(c.length, 'x');
        // DISP is not started, so the request stays in the fifo and can be read as it was queued.
        requestPopUp(ERROR_TITLE, text.c_str());
        PopUpMsg_t msg{};
        popUpMgr->fifo->pop(popUpMgr->fifo, &msg);
        EXPECT_EQ(msg.header, HDR_SHOW_POPUP);
        EXPECT_EQ(msg.data.popUpTitle, ERROR_TITLE);
        EXPECT_EQ(msg.data.popUpFont, 99);
        EXPECT_EQ(std::string(msg.data.popUpMessage), std::string(c.kept, 'x')) << c.length;
    }
}

// Eleven requests before DISP runs: the eleventh is dropped with its log
// line; DISP handles the ten in the order they came.
TEST_F(PopUps, ElevenRequestsBeforeDispRuns) {
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    const TASK_ID disp = startDisplayTask();
    taskSuspend(disp);   // it does not run while the requests come
    // Each round queues a show and a clear, so five rounds fill the ten places and the show after
    // the loop is the eleventh.
    for (int i = 1; i <= 5; ++i) {
        requestPopUp(ERROR_TITLE, ("request " + std::to_string(i)).c_str());
        restorePopUpArea();
    }
    requestPopUp(ERROR_TITLE, "request 6");
    EXPECT_NE(out.log().find("popUpFifo_push(): FIFO FULL !!!\n"), std::string::npos);
    EXPECT_EQ(popUpFifo_count(popUpMgr->fifo), 10);
    taskResume(disp);
    kernelAdvance(10);
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_EQ(popUpFifo_count(popUpMgr->fifo), 0);
    EXPECT_EQ(stacked(), 0);                                         // each one cleared again
    // Each show is cleared before the next, so popUp[0] serves all five. A hidden window keeps its
    // last text, which is why it can still be read here.
    EXPECT_EQ(itemText(popUpMgr->popUp[0]->message), "request 5");   // the last shown: the fifth
    EXPECT_EQ(out.log().find("request 6"), std::string::npos);
}

// Shows the texts "0" to "4" with no clear between. The first four take the four message windows,
// so "3" stays on top; the fifth finds none free and leaves the stack as it was.
TEST_F(PopUps, AFifthMessagePopUpIsIgnored) {
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    for (int i = 0; i < 5; ++i) {
        const PopUpData_t d = data(ERROR_TITLE, std::to_string(i).c_str());
        doPopUp(&d);
    }
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_EQ(stacked(), 4);
    const std::string log = out.log();
    EXPECT_NE(log.find("popUpMgr_getPopUp(): Request ignored - NO MORE POPUP_WNDs!!!\n"), std::string::npos);
    EXPECT_NE(log.find("doPopUp(): ignoring popUp request - no more free popUps\n"), std::string::npos);
    EXPECT_EQ(shownPopUpMessage(), "3");
    // The edit window still has its place on the stack: the fifth one.
    const PopUpData_t name = data(EDIT_NAME, "Name");
    doPopUp(&name);
    EXPECT_EQ(stacked(), 5);
    EXPECT_EQ(popUpMgr->getActivePopUp(popUpMgr), popUpMgr->editPopUp[0]);
}

TEST_F(PopUps, ASixthPushIsRefusedAndAPopOfNoneIsHarmless) {
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    // Four message windows and the edit window fill the stack's five places, so the small edit
    // window is the sixth push. Its index must stay 0, as a refused window is not in use.
    for (PopUpWndInst_t* w : popUpMgr->popUp) popUpMgr->push(popUpMgr, w);
    popUpMgr->push(popUpMgr, popUpMgr->editPopUp[0]);
    popUpMgr->push(popUpMgr, popUpMgr->smallEditPopUp[0]);
    EXPECT_NE(out.log().find("popUpMgr_push(): FULL !!!\n"), std::string::npos);
    EXPECT_EQ(stacked(), 5);
    EXPECT_EQ(popUpMgr->smallEditPopUpIdx, 0);
    EXPECT_EQ(popUpMgr->getActivePopUp(popUpMgr), popUpMgr->editPopUp[0]);
    for (int i = 0; i < 5; ++i) popUpMgr->pop(popUpMgr);
    EXPECT_FALSE(popUpMgr->popUpActive);
    EXPECT_EQ(popUpMgr->getActivePopUp(popUpMgr), nullptr);
    // One pop more than there were pushes: it logs and leaves the stack depth and the window
    // counters at zero.
    popUpMgr->pop(popUpMgr);
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_NE(out.log().find("popUpMgr_pop(): EMPTY !!!\n"), std::string::npos);
    EXPECT_EQ(stacked(), 0);
    EXPECT_EQ(popUpMgr->popUpIdx + popUpMgr->editPopUpIdx + popUpMgr->smallEditPopUpIdx, 0);
}

// A waiter task and what releases it, on the virtual clock.
struct Waiter {
    static inline std::atomic<bool> done{false};
    static inline std::atomic<uint64_t> endTick{0};
    // The wait blocks its caller while the test has to go on moving the clock and clearing
    // pop-ups, so it runs in a task of its own. The tick is stored before done, so once done is
    // seen the tick is there to read.
    static TASK_ID start() {
        done = false;
        return taskSpawn("tWait", 100, 0, 16000, [](long, long, long, long, long, long, long, long, long, long) {
            popUpMgr->waitAllPopUpsClear(popUpMgr);
            endTick = tickGet64();
            done = true;
            return 0;
        });
    }
};

TEST_F(PopUps, WaitingForAnEmptyScreen) {
    // Nothing shown: back at once, nobody signalled.
    popUpMgr->waitAllPopUpsClear(popUpMgr);
    EXPECT_FALSE(popUpMgr->signalAllPopUpsClear);

    // Released by the last pop, not by an earlier one.
    const PopUpData_t a = data(WAIT_TITLE, " Zeroing ChA "), b = data(ERROR_TITLE, "b");
    doPopUp(&a);
    doPopUp(&b);
    const uint64_t start = tickGet64();
    Waiter::start();
    kernelAdvance(100);
    EXPECT_FALSE(Waiter::done);
    EXPECT_TRUE(popUpMgr->signalAllPopUpsClear);
    clearPopUp();
    kernelRunUntilIdle();
    EXPECT_FALSE(Waiter::done);
    clearPopUp();
    kernelRunUntilIdle();
    EXPECT_TRUE(Waiter::done);
    // kernelRunUntilIdle() runs the ready tasks without moving the clock, so the 100 ticks are
    // those advanced before the clears. That is short of the first wait of 500 ticks, so the last
    // pop ended the wait and not a timeout.
    EXPECT_EQ(Waiter::endTick - start, 100u);
    EXPECT_FALSE(popUpMgr->signalAllPopUpsClear);
}

TEST_F(PopUps, AWaiterWhosePopUpStaysGivesUpAfter500And5Times800Ticks) {
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    const PopUpData_t a = data(ATTENTION_TITLE, "stays");
    doPopUp(&a);
    const uint64_t start = tickGet64();
    Waiter::start();
    // This makes 4499 ticks, one short of 500 + 5 * 800 = 4500, so the waiter must still be
    // blocked. DISP is not started, so the clears it asks for stay in the fifo and the pop-up
    // stays up.
    kernelAdvance(500 + 4 * 800 + 799);
    EXPECT_FALSE(Waiter::done);
    EXPECT_EQ(popUpFifo_count(popUpMgr->fifo), 5);   // a clear asked for before each of the five waits
    kernelAdvance(1);
    EXPECT_TRUE(Waiter::done);
    EXPECT_EQ(Waiter::endTick - start, 4500u);
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_NE(out.log().find("popUpMgr_waitAllPopUpsClear() failed !!!\n"), std::string::npos);
}

// The battery page's refresh shows on its run-time line (no battery here:
// "Battery not fitted." in place of "Battery not yet polled.").
TEST_F(PopUps, DeferredUpdatesWaitForTheLastPopUp) {
    display_createBatteryStatus(nullptr);
    display_showBatteryStatus();
    // Reads back rows 140 to 157 over 240 columns, 4320 pixels, once flushSync() has brought the
    // drawing out. A difference between two readings shows that the line was redrawn.
    const auto runTimeLine = [] {
        flushSync();
        std::vector<uint8_t> a;
        for (int y = 140; y < 158; ++y)
            for (int x = 0; x < 240; ++x) a.push_back(lcdVisiblePixel(x, y));
        return a;
    };
    const std::vector<uint8_t> notPolled = runTimeLine();
    const PopUpData_t a = data(ERROR_TITLE, "a"), b = data(ERROR_TITLE, "b");
    doPopUp(&a);
    doPopUp(&b);
    popUpDeferredUpdates().freqUpdateRequired_ChB = true;
    popUpDeferredUpdates().batteryUpdateRequired = true;
    // Empties the trace, so that what is taken later comes from the clears alone.
    callTrace_take();
    clearPopUp();   // one pop-up still shows
    EXPECT_TRUE(callTrace_take().empty());
    EXPECT_TRUE(popUpDeferredUpdates().batteryUpdateRequired);
    EXPECT_TRUE(popUpDeferredUpdates().freqUpdateRequired_ChB);
    EXPECT_EQ(shownPopUpMessage(), "a");
    clearPopUp();
    EXPECT_NE(runTimeLine(), notPolled);
    EXPECT_FALSE(popUpDeferredUpdates().batteryUpdateRequired);
    EXPECT_FALSE(popUpDeferredUpdates().freqUpdateRequired_ChB);
    clearPopUp();   // none left: nothing
    // The trace was last taken after the first clear, so this covers the last pop-up's clear as
    // well as the extra one.
    EXPECT_TRUE(callTrace_take().empty());
}

TEST_F(PopUps, WhatEachKindShows) {
    // The request's text lands in one of two places. The error, result, attention and warning
    // kinds have a fixed title and show it as the message; the confirm, wait and entry kinds take
    // it as the title, with a fixed or empty message. The entry kinds show the edit window in
    // place of the message window.
    const struct Case {
        PopUpTitle_t title;
        const char* title_, * symbol, * message;
        PenId pen;
        FontId font;
        bool messageShown;
    } cases[] = {
        {ERROR_TITLE, " ERROR ", "!", "req", 25, 2, true},
        {CONFIRM_TITLE, "req", "\"", "Please Confirm", 21, 2, true},
        {WAIT_TITLE, "req", "#", "Please Wait", 24, 2, true},
        {RESULT_TITLE, " RESULT ", "$", "req", 24, 2, true},
        {ENTRY_TITLE, "req", "$", "", 21, 1, false},
        {ENTRY2_TITLE, "req", "%", "", 21, 1, false},
        {ATTENTION_TITLE, " ATTENTION PLEASE ", "!", "req", 24, 2, true},
        {BATTERY_WARNING_ATTENTION_TITLE, " ATTENTION PLEASE ", "!", "req", 24, 2, true},
        {BATTERY_CAPACITY_INACCURATE_TITLE, " CAPACITY INACCURATE ", "!", "req", 24, 2, true},
        {SENSOR_NOTE, " ACCURACY WARNING ", "!", "req", 24, 2, true},
        {SET_BRIGHTNESS, " WARNING ", "!", "req", 24, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const PopUpData_t d = data(c.title, "req");
        doPopUp(&d);
        const PopUpWndInst_t* w = popUpMgr->getActivePopUp(popUpMgr);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->id, c.title);
        EXPECT_EQ(itemText(w->title), c.title_);
        EXPECT_EQ(itemText(w->symbol), c.symbol);
        EXPECT_EQ(itemText(w->message), c.message);
        EXPECT_EQ(queryFont(w->message), c.font);
        EXPECT_EQ(queryBackground(w->titleWnd), c.pen);
        EXPECT_EQ(queryBackground(w->title), c.pen);
        EXPECT_EQ(queryPen(w->frame1), c.pen);
        EXPECT_EQ(queryPen(w->frame2), c.pen);
        EXPECT_EQ(isShow(w->messageWnd) != 0, c.messageShown);
        EXPECT_EQ(isShow(w->editWnd) != 0, !c.messageShown);
        EXPECT_NE(isShow(w->window), 0);
        clearPopUp();
        EXPECT_EQ(isShow(w->window), 0);
        velloch_reDrawText(w->message, "");
        EXPECT_EQ(queryFont(w->message), 1);   // back to font 1 once hidden
    }
    // A font of the request's own; after the hide the message font is 1 again.
    const PopUpData_t own = data(CONFIRM_TITLE, "req", 3);
    doPopUp(&own);
    EXPECT_EQ(queryFont(popUpMgr->popUp[0]->message), 3);
    clearPopUp();
    velloch_reDrawText(popUpMgr->popUp[0]->message, "");
    EXPECT_EQ(queryFont(popUpMgr->popUp[0]->message), 1);
}

TEST_F(PopUps, AnUnknownHeaderIsLoggedAndSkipped) {
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    PopUpMsg_t odd{};
    odd.header = PopUpHeader_t(7);
    // Pushed before DISP starts, so the odd message is handled first. The good request behind it
    // is shown only if the loop goes on after the odd one.
    popUpMgr->fifo->push(popUpMgr->fifo, &odd);
    startDisplayTask();
    requestPopUp(RESULT_TITLE, "after it");
    kernelAdvance(10);
    SetV1PrintfLogThresholdLevel(logLevelFault);
    EXPECT_NE(out.log().find("POPUP_EVENT: unknown msg header 0x7\n"), std::string::npos);
    EXPECT_EQ(shownPopUpMessage(), "after it");
}

}  // namespace

namespace {

// Four requesters and DISP at once: every show and every clear arrives.
std::atomic<int> requestRound{0};

TEST_F(PopUps, FourRequestersAndDispLoseNoRequest) {
    startDisplayTask();
    // Four requests a round match the four message windows: a fifth show would be ignored for want
    // of a window and look like a lost one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The task's function cannot capture, so the round reaches it through this atomic and the
        // requester's number through the first argument.
        requestRound = round;
        for (long r = 0; r < 4; ++r)
            taskSpawn("tAsk", 120, 0, 16000, [](long who, long, long, long, long, long, long, long, long, long) {
                requestPopUp(ERROR_TITLE, ("r" + std::to_string(requestRound.load()) + " " + std::to_string(who)).c_str());
                return 0;
            }, r);
        kernelAdvance(20);
        ASSERT_EQ(stacked(), 4);
        std::set<std::string> shown;
        // Windows keep their text from the round before, so the round is part of it: a show missed
        // in round 1 would leave an "r0" text and fail the comparison. A set leaves the order of
        // arrival open.
        for (PopUpWndInst_t* w : popUpMgr->popUp) shown.insert(itemText(w->message));
        const std::string p = "r" + std::to_string(round) + " ";
        EXPECT_EQ(shown, (std::set<std::string>{p + "0", p + "1", p + "2", p + "3"}));
        for (long r = 0; r < 4; ++r)
            taskSpawn("tClr", 120, 0, 16000, [](long, long, long, long, long, long, long, long, long, long) {
                restorePopUpArea();
                return 0;
            });
        kernelAdvance(20);
        EXPECT_EQ(stacked(), 0);
        EXPECT_FALSE(popUpMgr->popUpActive);
    }
}

}  // namespace
