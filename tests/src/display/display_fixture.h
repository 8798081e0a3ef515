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
