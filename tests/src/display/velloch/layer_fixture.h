// The windowing layer on the recording driver: the kernel on the virtual
// clock, the display-list lock and a fresh 320 x 240 tree.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel.h"
#include "src/display/display_lock.h"
#include "src/display/velloch/display.h"
#include "tests/src/display/velloch/recording_driver.h"

class Layer : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        displayLockCreate();
        display_driver = recording::install();
        powerOnDisplay();
        root_ = resetDisplay(320, 240);
        ASSERT_EQ(root_, 1);
        recording::calls.clear();
    }
    void TearDown() override {
        resetDisplay(320, 240);
        display_driver = &lcdc_driver;
        kernelShutdown();
    }
    static std::vector<int16_t> words(DsObject tag) {
        const DsNode* n = tagToPtr(tag);
        return std::vector<int16_t>(n->adr, n->adr + n->size);
    }
    // The drawing operations of one flush.
    static std::vector<std::string> flushed() {
        recording::calls.clear();
        flushSync();
        return recording::drawing();
    }
    static std::vector<DsError> drainErrors() {
        std::vector<DsError> e;
        for (DsError x = dsError(); x != DS_ERR_NONE; x = dsError()) e.push_back(x);
        return e;
    }
    DsWindow root_ = 0;
};
