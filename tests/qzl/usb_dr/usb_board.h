// The host board with its USB device chip and DMA controller on the
// virtual clock, the host port as the PC, for tests that start the real
// driver layers; the driver's trace is printed when a test fails.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/board_host.h"
#include "platform/dma.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/usbdev/sx2_chip.h"
#include "platform/usbdev/usb_port.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/usb_dr/usb_hist.h"
#include "tests/qzl/usb_dr/host_transfer_bound.h"

inline Usb_ProductSpecific boardTestProduct() {
    return {0x0200, 0x1A2B, 0x3C4D, 0x0102, "Bench Meter Makers A", "Power Meter 1", "SN1",
            ConfigSelfPowered, ConfigNotRemoteWakeup, 1, 50, 0xFE, 0x03, 0x01, DMADirectionXmitHint, 0x0100, true, false, false, true, 0x0100, true, true, true, true, true, true, true};
}

struct UsbBoard {
    std::filesystem::path dir;

    void up(const char* name, KernelClock clock = KernelClock::Virtual) {
        dir = std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
        hostSetStateDir(dir.string());
        kernelInit(clock);
        boardHostReset();
        dmaControllerInstall();
        sx2ChipInstall();
        hist_init();
    }
    static void printTrace() {
        std::vector<HistItem> h = hist_entries();
        for (size_t i = h.size() > 60 ? h.size() - 60 : 0; i < h.size(); ++i)
            std::fputs(hist_format(int(i), h[i]).c_str(), stderr);
    }
    void down() {
        kernelShutdown();
        inet_osLayerReset();
        sx2ChipRemove();
        dmaControllerRemove();
        std::filesystem::remove_all(dir);
    }
    static bool enumerate(UsbSpeed speed) {
        if (!usbPortAttach(speed)) return false;
        settle();
        if (usbPortEnumerate(kHostMs) != 0) return false;
        settle();
        return true;
    }
    // Lets the ready tasks run until all wait (on the real clock they run
    // by themselves).
    static void settle() {
        if (kernelIsVirtual()) kernelRunUntilIdle();
    }
    // Interrupt-IN notifications the host polls for, up to n; while nothing
    // is there the clock moves on (at most 4 s).
    static std::vector<std::vector<uint8_t>> interruptIn(size_t n) {
        std::vector<std::vector<uint8_t>> got;
        for (int tries = 0; tries < 4000 && got.size() < n; ++tries) {
            uint8_t b[2] = {};
            UsbResult r = usbPortInterruptIn(8, b, 2, 5);
            if (r.error == 0 && r.bytes == 2) got.push_back({b[0], b[1]});
            else kernelAdvance(1);
        }
        return got;
    }
    static std::vector<HistItem> traced(const char* text) {
        std::vector<HistItem> v;
        for (const HistItem& i : hist_entries())
            if (std::string(i.str) == text) v.push_back(i);
        return v;
    }
};
