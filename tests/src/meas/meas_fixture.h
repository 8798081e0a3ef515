// The hardware model started as the firmware starts it, the CW processing
// and the measurement paths of channels A and B, on the virtual clock.  The
// channels are the start-up's plain channel records holding their paths.
#pragma once

#include "bsp/fpga_int.h"
#include "include/cwProcessing.h"
#include "src/display/display_lock.h"
#include "src/hardware/hardware_init.h"
#include "src/meas/channel.h"
#include "src/meas/mp.h"
#include "tests/src/hardware/hardware_fixture.h"

class MeasFixture : public HardwareFixture {
protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        // The motherboard's interrupt lines through the host FPGA, as on
        // the instrument (installed after the host FPGA's own model).
        motherboardInstall();
        fpgaIntLibReset();
        displayLockCreate();   // the display-list lock of this kernel
        ASSERT_TRUE(HardwareInit());
        cwStuff = new cwProcessing;
        keptObjects().push_back(cwStuff);
        for (int c = 0; c < 2; ++c) {
            path[c] = new MeasPath(nullptr, static_cast<channel_t>(c));
            keptObjects().push_back(path[c]);
            channel_[c].pid = 0;
            channel_[c].path = path[c];
        }
        channelA = &channel_[0];
        channelB = &channel_[1];
    }
    void TearDown() override {
        channelA = channelB = nullptr;
        cwStuff = nullptr;
        HardwareFixture::TearDown();
    }
    cwProcessingChannel* cw(int c) { return cwStuff->channel(static_cast<channel_t>(c)); }

    MeasPath* path[2] = {};
    Channel channel_[2] = {};
};
