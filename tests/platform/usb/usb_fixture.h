// A kernel with the USB host board's controller on PCI, the stack started on
// it, and a client of the stack that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/board_host.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/pci.h"
#include "platform/usb/usb_sim.h"
#include "platform/usb/usbd.h"

struct UsbNotice {
    USBD_NODE_ID node;
    uint16_t action, configuration, interface, cls, sub, proto;
    bool operator==(const UsbNotice&) const = default;
};

inline std::vector<UsbNotice> usbNotices;
inline std::string usbNoticeTask;

inline void usbRecordNotice(USBD_NODE_ID node, uint16_t action, uint16_t configuration, uint16_t interface,
                            uint16_t cls, uint16_t sub, uint16_t proto) {
    usbNotices.push_back({node, action, configuration, interface, cls, sub, proto});
    usbNoticeTask = taskName(0);
}

// What became of a request: its completions, the last result and length,
// the task that completed it.
struct Completion {
    int calls = 0;
    int result = 0;
    uint32_t actLen = 0;
    std::string task;
};

inline void recordCompletion(USB_IRP* irp) {
    auto* c = static_cast<Completion*>(irp->userPtr);
    ++c->calls;
    c->result = irp->result;
    c->actLen = irp->bfrList[0].actLen;
    c->task = taskName(0);
}

// A request of one buffer whose completion `c` records.
inline USB_IRP makeIrp(Completion* c, uint16_t pid, uint8_t* buffer, uint32_t length) {
    USB_IRP irp{};
    irp.userPtr = c;
    irp.userCallback = recordCompletion;
    irp.transferLen = length;
    irp.bfrCount = 1;
    irp.bfrList[0] = {pid, buffer, length, 0};
    return irp;
}

class UsbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("duo_usb_" + std::to_string(::getpid()));
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        boardHostReset();
        ASSERT_TRUE(pciDeviceAdd(0, 4, 0, &ohci_));
        ASSERT_EQ(usbHostAttachOhci(), OK);
        usbNotices.clear();
    }
    void TearDown() override {
        kernelShutdown();
        usbSimReset();
        pciDeviceRemove(&ohci_);
        std::filesystem::remove_all(dir_);
    }

    // A client registered for USBTMC-USB488 interfaces.
    USBD_CLIENT_HANDLE registerClient() {
        USBD_CLIENT_HANDLE client = 0;
        EXPECT_EQ(usbdClientRegister("test", &client), OK);
        EXPECT_EQ(usbdDynamicAttachRegister(client, 0xFE, 3, 1, false, usbRecordNotice), OK);
        kernelRunUntilIdle();
        return client;
    }

    UsbOhciFunction ohci_;
    std::filesystem::path dir_;
};
