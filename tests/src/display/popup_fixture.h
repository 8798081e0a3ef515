// The pop-up manager in a fresh display tree with the fonts, and task DISP
// (the display's loop) started on demand, on the virtual clock.
#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "src/common/process_signals.h"
#include "src/display/display.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/popupmgr.h"
#include "tests/src/display/display_fixture.h"
#include "tests/support/popup_requests.h"

class PopUps : public DisplayCore {
protected:
    void SetUp() override {
        DisplayCore::SetUp();
        fonts_.emplace();
        background(root_, 16);
        // The layout of this tree only: no tags of an earlier test's.
        kept_ = fpWindows;
        fpWindows = fp_windows{};
        std::copy(std::begin(kept_.windowFormat), std::end(kept_.windowFormat), std::begin(fpWindows.windowFormat));
        std::copy(std::begin(kept_.traceFeed), std::end(kept_.traceFeed), std::begin(fpWindows.traceFeed));
        fpWindows.rootWindow = root_;
        // In place of the manager an earlier test's display made: the global
        // is its only owner.
        popUpMgr_delete(popUpMgr);
        popUpMgr = popUpMgr_create();
        ASSERT_NE(popUpMgr, nullptr);
        flushSync();
    }
    void TearDown() override {
        display_process_pid = 0;
        popUpMgr_delete(popUpMgr);
        popUpMgr = nullptr;
        fonts_.reset();
        fpWindows = kept_;
        DisplayCore::TearDown();
    }
    // Task DISP running its loop, started.
    TASK_ID startDisplayTask() {
        processReadySemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        const TASK_ID t = taskSpawn("DISP", 160, 0, 22000, [](long, long, long, long, long, long, long, long, long, long) {
            display_process();
            return 0;
        });
        EXPECT_NE(t, TASK_ID(ERROR));
        display_process_pid = t;
        EXPECT_EQ(semTake(processReadySemaphore, 100), OK);
        eventSend(t, 0x4);
        kernelRunUntilIdle();
        return t;
    }
    static PopUpData_t data(PopUpTitle_t title, const char* text, FontId font = POPUP_DEFAULT_FONT) {
        PopUpData_t d{};
        d.popUpTitle = title;
        std::snprintf(d.popUpMessage, sizeof d.popUpMessage, "%s", text);
        d.popUpFont = font;
        return d;
    }
    static int stacked() { return popUpMgr->popUpStackIdx; }
    std::optional<InstalledFonts> fonts_;
    fp_windows kept_{};
};
