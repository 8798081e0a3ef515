// The widgets on the real framework and display core: the framework opened
// by its manager with channels A and B (tests/src/qzl/objects/framework_fixture.h),
// the LCD controller's stand-in, a fresh 320 x 240 tree anchored at its upper
// left with the fonts, the display handed to the widgets, and the current
// pointers cleared before and after.
#pragma once

#include <optional>

#include "platform/display_hal.h"
#include "sorrel/display/display_globals.h"
#include "src/display/display_lock.h"
#include "src/display/lcd_driver.h"
#include "tests/src/qzl/objects/framework_fixture.h"
#include "tests/src/display/widgets/widget_fixture.h"

class WidgetsOnFramework : public SorrelFramework {
protected:
    void SetUp() override {
        SorrelFramework::SetUp();
        if (HasFatalFailure()) return;
        displayLockCreate();
        display_driver = &lcdc_driver;
        ASSERT_EQ(InitGraphicsController(0), 0);
        powerOnDisplay();
        root = resetDisplay(320, 240);
        setDisplayDriver(&widgetDisplayDriver());   // as start-up hands it over
        fonts.emplace();
        background(root, 16);
        setAnchor(root, LEFT_TOP);
        clearCurrent();
    }
    void TearDown() override {
        clearCurrent();
        fonts.reset();
        setDisplayDriver(nullptr);
        SorrelFramework::TearDown();
    }
    static void clearCurrent() {
        pCurrentFormDisplay = nullptr;
        pCurrentEnumPopup = nullptr;
        pCurrentWindow = nullptr;
        pCurrentEventHandler = nullptr;
    }

    DsWindow root = 0;
    std::optional<InstalledFonts> fonts;
};
