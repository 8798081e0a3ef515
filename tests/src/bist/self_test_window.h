// The display's self-test window, where the self tests write their rows, made
// on a fresh display tree for a test and its tags forgotten after it.
#pragma once

#include <algorithm>
#include <iterator>

#include "src/display/display.h"
#include "src/display/list_windows.h"
#include "src/display/velloch.h"

class SelfTestWindow {
public:
    SelfTestWindow() {
        fpWindows.rootWindow = velloch_resetDisplay();
        display_createSelfTestWindow();
    }
    ~SelfTestWindow() {
        listWindows = ListWindows{};
        std::fill(std::begin(SelfTestName), std::end(SelfTestName), Item(0));
        std::fill(std::begin(SelfTestResult), std::end(SelfTestResult), Item(0));
    }
    SelfTestWindow(const SelfTestWindow&) = delete;
    SelfTestWindow& operator=(const SelfTestWindow&) = delete;
};
