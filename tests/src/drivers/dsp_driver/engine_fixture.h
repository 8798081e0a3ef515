// Two simulated acquisition boards on the virtual clock, built up by the
// firmware's hardware start-up, and the DSP interface of channel A: the
// fixture of the measurement engine's end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/dap_board.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hardware_manager.h"
#include "tests/src/hardware/hardware_fixture.h"

class DspEngineTest : public HardwareFixture {
protected:
    void SetUp() override {
        HardwareFixture::SetUp();
        dapBoardsInstall(2);
        ASSERT_TRUE(HardwareInit());
        ctrl_ = hwManager->GetDAPAssemblyCtrlHandle(0);
        ASSERT_NE(ctrl_, nullptr);
        dsp_ = std::make_unique<dspInterface>(ctrl_, CHANNEL_A);
    }
    void TearDown() override {
        dsp_.reset();
        dapSetExternalTrigger(nullptr);
        dapBoardsRemove();
        HardwareFixture::TearDown();
    }
    static void counted(void* n) { ++*static_cast<int*>(n); }

    DAPAssemblyBase* ctrl_ = nullptr;
    std::unique_ptr<dspInterface> dsp_;
};
