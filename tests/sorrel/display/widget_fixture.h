// The widgets on the display core: the kernel on the virtual clock, the LCD
// controller's stand-in, a fresh 320 x 240 tree with the fonts, and the
// current pointers cleared before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/lcd.h"
#include "sorrel/display/display_globals.h"
#include "tests/src/display/display_fixture.h"

class Widgets : public DisplayCore {
protected:
    void SetUp() override {
        DisplayCore::SetUp();
        fonts_.emplace();
        background(root_, 16);
        setAnchor(root_, LEFT_TOP);  // windows placed from the upper left
        clearCurrent();
    }
    void TearDown() override {
        clearCurrent();
        fonts_.reset();
        DisplayCore::TearDown();
    }
    static void clearCurrent() {
        pCurrentWindow = nullptr;
        pCurrentFormDisplay = nullptr;
        pCurrentEnumPopup = nullptr;
        pCurrentStringObj = nullptr;
        pCurrentEventHandler = nullptr;
    }
    // The pen of a screen pixel once the pending drawing is flushed.
    static int pixel(int x, int y) { return lcdVisiblePixel(x, y); }

    std::optional<InstalledFonts> fonts_;
};
