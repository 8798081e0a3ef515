// The USB link layer started on the host board's chip model, with this
// fixture in the place of the transport thread and the class layer's
// reader, and the host port as the PC.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/dma.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/pci.h"
#include "platform/usbdev/sx2_chip.h"
#include "platform/usbdev/usb_port.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/usb_dr/sx2_drv.h"
#include "qzl/usb_dr/usb_cbuf.h"
#include "qzl/usb_dr/usb_descriptors.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_mepe.h"
#include "qzl/usb_dr/usbll_sx2.h"
#include "tests/qzl/usb_dr/host_transfer_bound.h"

// Runs the USB link layer on the chip model under a virtual clock, between two kernel tasks.
// Interrupt jobs reach transportTask through jobq_; it runs usbll_interruptDPC on them, records in
// passedOn those not marked done, and answers setup packets. Message data lands in rx_: rxCallback
// wakes readerTask, which drains it into received and refills the buffer. The tasks and callbacks
// are static, so they find the fixture through self, and passedOn, setups and received change
// under intLock. A test calls attachAndEnumerate first, then sends bulk data and collects it with
// takeReceived.
inline Usb_ProductSpecific testProduct() {
    return {0x0200, 0x1A2B, 0x3C4D, 0x0102, "Bench Meter Makers A", "Power Meter 1", "SN00012345",
            ConfigSelfPowered, ConfigRemoteWakeup, 1, 50, 0xFE, 0x03, 0x01, DMADirectionXmitHint, 0x0100, true, false, false, true, 0x0100, true, true, true, true, true, true, true};
}

// The bytes of a USBTMC Bulk-OUT header.
inline std::vector<uint8_t> bulkOutHeader(uint8_t msgID, uint8_t tag, uint32_t size, uint8_t attr = 1) {
    return {msgID, tag, uint8_t(~tag), 0, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24),
            attr, 0, 0, 0};
}

class UsbLinkFixture : public ::testing::Test {
public:
    // What the transport saw: the jobs the deferred procedure passed on.
    std::vector<USBTL_JOB> passedOn;
    std::vector<SETUP_DATA> setups;
    // How the transport answers a setup packet: data, or a stall when empty.
    std::vector<uint8_t> setupAnswer;
    // When false, CLEAR_FEATURE(ENDPOINT_HALT) is treated like any other setup packet: it gets
    // setupAnswer, or a stall if that is empty.
    bool unstallOnClearHalt = true;
    // The reader's bytes out of the receive buffer.
    std::vector<uint8_t> received;
    // Upper limit of one drain. A backlog of 2500 bytes goes in drains of 1000, 1000 and 500, and
    // a fourth that gets nothing ends the pass, if no refill adds data.
    size_t drainChunk = 1000;

protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("duo_usbdr_" + std::to_string(::getpid()));
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        boardHostReset();
        dmaControllerInstall();
        sx2ChipInstall();
        // Set before the link layer and the tasks start, as the callbacks and both task bodies use
        // it without a check.
        self = this;
        hist_init();
        jobq_ = msgQCreate(64, sizeof(USBTL_JOB), MSG_Q_FIFO);
        tl = USB_TL_PRIVATE_DATA{};
        tl.jobq = jobq_;
        intf_.pBulkInHeader = bulkInHeader_;
        usb_mepeInit(&usbHandle_);
        usbHandle_.tmc488Interface = &intf_;
        intf_.drvrCoreHandle = &usbHandle_;
        tmc488Driver.hTmc488[0] = &intf_;
        tmc488Driver.tmc488_DriverState = 0;
        rx_ = cbuf_init(nullptr, 8192, nullptr, nullptr);
        tl.rxCallbackDevDepMsg = {rxCallback, MSGID_DEV_DEP_MSG_OUT, rx_, &intf_, 2, true};
        tl.itsCallbackDevDepMsg.func = itsCallback;
        tl.itsCallbackDevDepMsg.context = &intf_;
        tl.itsCallbackDevDepMsg.valid = true;
        readerWake_ = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        Usb_ProductSpecific p = testProduct();
        USBLL_HANDLE h = 0;
        // The queue and the callback records are filled in by now, so whatever the link layer
        // raises has somewhere to go. A failure here leaves SetUp at once, with neither task
        // spawned.
        ASSERT_EQ(usbll_init(nullptr, &h, nullptr, jobq_, &p, nullptr), UsbdrStatusSuccess);
        transport_ = taskSpawn("tUsbTl", 50, 0, 20000, transportTask, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        reader_ = taskSpawn("tUsbRd", 60, 0, 20000, readerTask, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    void TearDown() override {
        if (HasFailure()) {   // the driver's trace tells what happened
            std::vector<HistItem> h = hist_entries();
            // With 599 entries this starts at 519 and prints the last 80; with 80 or fewer it
            // starts at 0.
            for (size_t i = h.size() > 80 ? h.size() - 80 : 0; i < h.size(); ++i)
                std::fputs(hist_format(int(i), h[i]).c_str(), stderr);
        }
        usbPortDetach();
        // The tasks must be stopped before rx_ is freed below, since readerTask drains it.
        kernelShutdown();
        inet_osLayerReset();
        closeDma(nullptr);
        std::free(rx_->inputBufferAllocated);
        std::free(rx_);
        sx2ChipRemove();
        dmaControllerRemove();
        // The driver's global would otherwise keep pointing at intf_, which dies with this
        // fixture.
        tmc488Driver.hTmc488[0] = nullptr;
        std::filesystem::remove_all(dir_);
    }

    bool attachAndEnumerate(UsbSpeed speed) {
        if (!usbPortAttach(speed)) return false;
        kernelRunUntilIdle();   // the transport has seen the bus come back
        // Counted after the attach has settled, so a Resume from the attach is in the baseline.
        // With 1 counted here, the wait below ends at 2.
        size_t resumes = countPassed(UsbLLint_Resume);
        if (usbPortEnumerate(kHostMs) != 0) return false;
        return kernelRunUntil([&] { return countPassed(UsbLLint_Resume) > resumes; });
    }
    size_t countPassed(uint32_t abstractInterrupt) {
        // transportTask appends to the same vector, and an append can move its storage under the
        // loop.
        int key = intLock();
        size_t n = 0;
        for (const USBTL_JOB& j : passedOn) n += j.u.isr.abstractInterrupt == abstractInterrupt;
        intUnlock(key);
        return n;
    }
    // Hands over everything received, which may be more than atLeast, and leaves the vector empty
    // for the next call. If the wait fails, the test is marked failed but what did arrive is still
    // returned.
    std::vector<uint8_t> takeReceived(size_t atLeast) {
        EXPECT_TRUE(kernelRunUntil([&] { return receivedSize() >= atLeast; })) << receivedSize();
        int key = intLock();
        std::vector<uint8_t> r;
        r.swap(received);
        intUnlock(key);
        return r;
    }
    size_t receivedSize() {
        int key = intLock();
        size_t n = received.size();
        intUnlock(key);
        return n;
    }
    bool endpointHalted(int ep) {
        uint8_t st[2] = {};
        UsbResult r = usbPortControl({0x82, 0x00, 0, uint16_t(ep), 2}, st, kHostMs);
        // Bit 0 of the GET_STATUS answer is the halt flag. A failed request also gives false.
        return r.error == 0 && (st[0] & 1);
    }
    int clearHalt(int ep) { return usbPortControl({0x02, 0x01, 0, uint16_t(ep), 0}, nullptr, kHostMs).error; }

    CBUF* rx_ = nullptr;
    TMC488_INTERFACE intf_{};
    Usb_Handle usbHandle_{};   // the message exchange's fields (no core behind it)
    uint8_t bulkInHeader_[12] = {};

    std::vector<UsbTmcBulkOutHdr> itsRequests;   // the requests for data handed up

private:
    static USBDR_STATUS itsCallback(void*, const UsbTmcBulkOutHdr* hdr, bool*) {
        self->itsRequests.push_back(*hdr);
        return UsbdrStatusSuccess;
    }
    static USBDR_STATUS rxCallback(void*, const UsbTmcBulkOutHdr*, bool) {
        semGive(self->readerWake_);
        return UsbdrStatusSuccess;
    }
    static int readerTask(long, long, long, long, long, long, long, long, long, long) {
        std::vector<uint8_t> chunk;
        for (;;) {
            semTake(self->readerWake_, WAIT_FOREVER);
            // The semaphore is binary, so several callbacks may leave a single wake. Draining
            // until nothing comes back keeps their bytes from being left behind.
            for (;;) {
                chunk.assign(self->drainChunk, 0);
                uint32_t got = 0;
                cbuf_drain(self->rx_, chunk.data(), int32_t(chunk.size()), &got);
                int key = intLock();
                self->received.insert(self->received.end(), chunk.begin(), chunk.begin() + got);
                bool handleLocked = true;   // as the class's reader, which holds the handle lock
                usbll_refillRxCbuf(nullptr, self->rx_, &key, &handleLocked);
                intUnlock(key);
                if (got == 0) break;
            }
        }
    }
    static int transportTask(long, long, long, long, long, long, long, long, long, long) {
        USBTL_JOB job{};
        while (msgQReceive(self->jobq_, reinterpret_cast<char*>(&job), sizeof job, WAIT_FOREVER) == int(sizeof job)) {
            if (job.wakeupReason == WakeupReasonIsr) usbll_interruptDPC(&job);
            // The deferred procedure has dealt with such a job fully, so countPassed does not see
            // it.
            if (job.done) continue;
            int key = intLock();
            self->passedOn.push_back(job);
            intUnlock(key);
            if (job.wakeupReason == WakeupReasonIsr && job.u.isr.abstractEndptInterrupt == UsbLLint_EndptRx)
                self->answerSetup();
        }
        return 0;
    }
    void answerSetup() {
        SETUP_DATA s{};
        if (usbll_getSetupData(&s) != UsbdrStatusSuccess) return;
        int key = intLock();
        setups.push_back(s);
        intUnlock(key);
        bool clearHalt = s.bmRequestType == 0x02 && s.bRequest == 0x01 && s.wValue == 0;
        if (clearHalt && unstallOnClearHalt) {
            // The mask drops the direction bit: wIndex 0x86 names endpoint 6.
            usbll_unstallEndpoint(uint8_t(s.wIndex & 0x0F));
            usbll_write(ControlEndpt, nullptr, 0, true);
        } else if (setupAnswer.empty()) {
            usbll_requestError();
        } else {
            usbll_write(ControlEndpt, setupAnswer.data(), uint32_t(setupAnswer.size()), true);
        }
    }

    // Inline, so that each test file including this header shares one definition. It holds one
    // fixture at a time.
    static inline UsbLinkFixture* self = nullptr;
    std::filesystem::path dir_;
    MSG_Q_ID jobq_ = nullptr;
    SEM_ID readerWake_ = nullptr;
    TASK_ID transport_ = 0, reader_ = 0;
};
