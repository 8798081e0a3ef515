// The USBTMC class driver on the simulated USB host board: a kernel on the
// virtual clock, the controller on PCI with the stack started, the driver
// initialised and its client thread released, and what its attach
// callbacks are told.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bsp/usb/usbTmc488Lib.h"
#include "bsp/usb/usrUsbTmc488Init.h"
#include "platform/board_host.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/pci.h"
#include "platform/usb/usb_sim.h"
#include "platform/usb/usbtmc_sensor.h"
#include "tests/support/output_capture.h"

struct AttachSeen {
    SIO_CHAN* chan;
    uint16_t code;
    bool operator==(const AttachSeen&) const = default;
};

inline std::vector<AttachSeen> attachSeen;
inline void recordAttach(void*, SIO_CHAN* chan, uint16_t code) { attachSeen.push_back({chan, code}); }

// A message record with room for a whole Bulk-IN reply behind its header.
struct MsgRecord {
    MsgRecord() : words((USB_TMC488_MSG_HEAD + 2084 + 3) / 4, 0) {}
    USB_TMC488_MSG_OUT* get() { return reinterpret_cast<USB_TMC488_MSG_OUT*>(words.data()); }
    uint8_t* data() { return get()->Bfr; }
    std::vector<uint32_t> words;
};

class UsbTmcFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("duo_usbtmc_" + std::to_string(::getpid()));
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        boardHostReset();
        ASSERT_TRUE(pciDeviceAdd(0, 4, 0, &ohci_));
        ASSERT_EQ(usbHostAttachOhci(), OK);
        attachSeen.clear();
        capture_ = std::make_unique<OutputCapture>();
        ASSERT_EQ(usbTmc488DevInit(), OK);
        ASSERT_EQ(usbTmc488DynamicAttachRegister(recordAttach, nullptr), OK);
    }
    void TearDown() override {
        capture_.reset();
        kernelShutdown();
        usbSimReset();
        usbTmc488OsLayerReset();
        usrUsbTmc488OsLayerReset();
        pciDeviceRemove(&ohci_);
        std::filesystem::remove_all(dir_);
    }

    void release() {
        ossSemGive(usbTmc488ClientThreadStartSem());
        kernelRunUntilIdle();
    }
    // Plugs a sensor and waits for its channel; null when none came.  The
    // clock moves: a channel that fails is torn down after a pause.
    SIO_CHAN* plug(UsbSimDevice* sensor, int port, UsbSimHub* hub = nullptr) {
        const size_t before = attachSeen.size();
        EXPECT_TRUE(usbSimPlug(sensor, port, hub));
        taskDelay(20);
        return attachSeen.size() > before ? attachSeen.back().chan : nullptr;
    }
    static int ioctl(SIO_CHAN* chan, int request, void* arg) { return chan->pDrvFuncs->ioctl(chan, request, arg); }
    static int ioctlValue(SIO_CHAN* chan, int request, intptr_t value) {
        return chan->pDrvFuncs->ioctl(chan, request, reinterpret_cast<void*>(value));
    }

    UsbOhciFunction ohci_;
    std::filesystem::path dir_;
    std::unique_ptr<OutputCapture> capture_;
};
