// A host board on the virtual clock with its PCI bus, its two flashes (the
// file-system flash's socket set up) and its FPGA, for building the hardware
// model with the boards a test puts on the bus.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bsp/board_support.h"
#include "bsp/tffs_socket.h"
#include "platform/board_host.h"
#include "platform/flash_amd.h"
#include "platform/fpga_host.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/panel_sim.h"
#include "platform/motherboard.h"
#include "platform/sys_lib.h"
#include "tests/support/call_trace.h"
#include "src/hardware/hostProcessorAssembly/tffs.h"
#include "src/utils/logging.h"
#include "tests/support/condition_requests.h"
#include "tests/support/front_panel_board.h"
#include "tests/support/keep_hardware.h"

class HardwareFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Benchmarks start the fixture outside any test.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_hwmodel_" + std::to_string(::getpid()) + "_" + (test != nullptr ? test->name() : "bench"));
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        sysClkRateSet(100);
        motherboardInstall();
        SetV1PrintfLogThresholdLevel(logLevelFault);
        boardHostReset();
        sysHwInitReset();
        sysHwInit();
        sysHwInit2();
        hostFlashInstall();
        hostFpgaInstall();
        flReset();
        sysTffsInit();
        panelSimStart();
        display = conditionRecordingDisplay();   // until a test makes the display
        callTrace_take();
    }
    void TearDown() override {
        if (display == conditionRecordingDisplay()) display = nullptr;
        keepHardware();
        // The file system object is the one of this kernel's semaphores.
        delete TFFS::Create("/tffs");
        flReset();
        hostFpgaRemove();
        hostFlashRemove();
        motherboardRemove();
        kernelShutdown();
        os_nvRamWindowClose();
        std::filesystem::remove_all(dir_);
    }
    FrontPanelOnBoard frontPanel_;
    std::filesystem::path dir_;
};
