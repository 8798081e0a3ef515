// The display core on a fresh controller and the kernel on the virtual
// clock: the driver opened and a display tree reset to 320 x 240, as the
// display's creation leaves them.
#pragma once

#include <gtest/gtest.h>

#include "platform/display_hal.h"
#include "platform/kernel.h"
#include "src/display/display_lock.h"
#include "src/display/lcd_driver.h"
#include "src/display/velloch/display.h"
#include "src/display/fonts/dsfonts.h"

#include <algorithm>
#include <iterator>

// The fonts installed for one test: the driver's tests expect none, so the
// table is put back as it was afterwards; the one built is kept for the
// next test that installs them.
class InstalledFonts {
public:
    InstalledFonts() {
        std::copy(std::begin(fontTable), std::end(fontTable), std::begin(before_));
        if (built()[0] != nullptr) std::copy(std::begin(built()), std::end(built()), std::begin(fontTable));
        display_cacheFonts(0);
    }
    ~InstalledFonts() {
        std::copy(std::begin(fontTable), std::end(fontTable), std::begin(built()));
        std::copy(std::begin(before_), std::end(before_), std::begin(fontTable));
    }
    InstalledFonts(const InstalledFonts&) = delete;
    InstalledFonts& operator=(const InstalledFonts&) = delete;

private:
    static powerCompFont* (&built())[FONT_TABLE_SIZE] {
        static powerCompFont* table[FONT_TABLE_SIZE] = {};
        return table;
    }
    powerCompFont* before_[FONT_TABLE_SIZE] = {};
};

class DisplayCore : public ::testing::Test {
protected:
    void SetUp() override {
        dispHalReset();
        kernelInit(KernelClock::Virtual);
        displayLockCreate();
        display_driver = &lcdc_driver;
        ASSERT_EQ(InitGraphicsController(0), 0);
        powerOnDisplay();
        root_ = resetDisplay(320, 240);
        ASSERT_EQ(root_, 1);
    }
    void TearDown() override {
        kernelShutdown();
        dispHalReset();
    }
    DsWindow root_ = 0;
};
