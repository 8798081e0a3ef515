// A powered-up host board in a fresh state directory, on the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bsp/board_support.h"
#include "platform/board_host.h"
#include "platform/board_i2c.h"
#include "platform/host_config.h"
#include "platform/kernel.h"

class BspTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_bsp_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        powerUp();
    }
    void TearDown() override {
        kernelShutdown();
        std::filesystem::remove_all(dir_);
    }
    // Power cycle: the board comes up again from its settings and the files
    // of the state directory, and the start-up runs both initialisation steps.
    void powerUp(const HostBoardSettings& settings = HostBoardSettings()) {
        sysHwInitReset();
        boardHostReset(settings);
        sysHwInit();
        sysHwInit2();
    }

    std::filesystem::path dir_;
};
