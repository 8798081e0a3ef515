// The simulated motherboard on a fresh state folder, on the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/bus.h"
#include "platform/ext_irq.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/sys_lib.h"

// Gives each test a simulated motherboard of its own. SetUp empties a state folder named after the
// process and the test, points the host layer at it, starts the kernel on virtual time and only
// then installs the board; TearDown removes the board before it stops the kernel. A derived class
// sets confFile_ in its constructor, since SetUp hands it to the install.
class MotherboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_mb_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an aborted run with the same process number would bring its old state
        // into the test.
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        motherboardInstall(confFile_);
    }
    void TearDown() override {
        motherboardRemove();
        extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
        kernelShutdown();
        os_nvRamWindowClose();
        std::filesystem::remove_all(dir_);
    }
    static uint16_t rd(uint32_t off) { return busRead16(MB_WINDOW + off); }
    static void wr(uint32_t off, uint16_t v) { busWrite16(MB_WINDOW + off, v); }
    // Passes the FPGA's interrupt to the processor (host FPGA enable and polarity).
    static void enableHostInterrupt() {
        busWrite16(MB_HOST_FPGA + 0x0A, 0x0004);
        busWrite16(MB_HOST_FPGA + 0x06, 0x0004);
    }

    bool confFile_ = false;
    std::filesystem::path dir_;
};
