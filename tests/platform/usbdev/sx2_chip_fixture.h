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

class Sx2ChipFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("duo_sx2_" + std::to_string(::getpid()));
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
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
    static void command(uint8_t b) { busWrite16(SX2_PORT_CMD, uint16_t(b) << 8); }
    static void writeReg(uint8_t reg, uint8_t value) {
        command(uint8_t(0x80 | reg));
        command(value >> 4);
        command(value & 0x0F);
    }
    static uint8_t readReg(uint8_t reg) {
        command(uint8_t(0xC0 | reg));
        return uint8_t(busRead16(SX2_PORT_CMD) >> 8);
    }
    static void loadDescriptors(const std::vector<uint8_t>& t) {
        command(0xB0);
        for (uint8_t b : {uint8_t(t.size()), uint8_t(t.size() >> 8)}) {
            command(b >> 4);
            command(b & 0x0F);
        }
        for (uint8_t b : t) {
            command(b >> 4);
            command(b & 0x0F);
        }
    }
    std::filesystem::path dir_;
};
