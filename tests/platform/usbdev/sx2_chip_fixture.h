// The USB device chip model installed on the host board, worked through its
// command port as the firmware would.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/dma.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/usbdev/sx2_chip.h"
#include "tests/platform/usbdev/sx2_command_port.h"

class Sx2ChipFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("duo_sx2_" + std::to_string(::getpid()));
        hostSetStateDir(dir_.string());
        kernelInit(clock_);
        boardHostReset();
        dmaControllerInstall();
        sx2ChipInstall();
    }
    void TearDown() override {
        sx2ChipRemove();
        dmaControllerRemove();
        kernelShutdown();
        std::filesystem::remove_all(dir_);
    }
    static void command(uint8_t b) { sx2Command(b); }
    static void writeReg(uint8_t reg, uint8_t value) { sx2WriteRegister(reg, value); }
    static uint8_t readReg(uint8_t reg) { return sx2ReadRegister(reg); }
    static void loadDescriptors(const std::vector<uint8_t>& t) { sx2LoadDescriptors(t); }
    std::filesystem::path dir_;
    KernelClock clock_ = KernelClock::Virtual;   // a fixture on the simulated clock sets it
};
