// The class's interface object opened on a USB-build core handle over the
// chip model, the host port as the PC: a second open, service requests on
// interrupt-IN (accumulated bits, the minimum spacing), the status and
// control codes, endpoint halts, and a close that ends every thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/board_host.h"
#include "platform/dma.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/usbdev/sx2_chip.h"
#include "platform/usbdev/usb_port.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/usb_dr/tmc488_488.h"
#include "qzl/usb_dr/usb_class_standin.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_mepe.h"
#include "qzl/usb_dr/usb_notify.h"
#include "tests/qzl/drivers/fake_link.h"

namespace {

constexpr int kHostMs = 20000;

class Tmc488Test : public ::testing::Test {
protected:
    std::filesystem::path dir;
    Drvr_Transport transport{};
    Usb_Handle* h = nullptr;
    TMC488_INTERFACE* t = nullptr;
    Usb_ProductSpecific product = {0x0200, 0x1A2B, 0x3C4D, 0x0102, "Bench Meter Makers A", "Power Meter 1", "SN1",
                                   ConfigSelfPowered, ConfigNotRemoteWakeup, 1, 50, 0xFE, 0x03, 0x01};
    int semaphoresBefore = 0, mutexesBefore = 0;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("duo_tmc488_" + std::to_string(::getpid()));
        hostSetStateDir(dir.string());
        kernelInit(KernelClock::Virtual);
        boardHostReset();
        dmaControllerInstall();
        sx2ChipInstall();
        usbClassStandinReset();
        hist_init();
        transport.build = DRVR_BUILD_USB;
        // The core's close aborts and discards both directions.
        transport.inputAbort = transport.outputAbort = [](Drvr_Core*, std::int32_t, bool&) { return 0; };
        transport.inputDiscard = transport.outputDiscard = [](Drvr_Core*, std::int32_t, bool&) { return 0; };
        std::int32_t st = -1;
        h = usbHandle(drvr_coreOpenInit(nullptr, 6, &transport, sizeof(Usb_Handle), &st));
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(drvr_coreOpenComplete(&h->core, &st), 0);
        usb_mepeInit(h);
        ASSERT_EQ(usb_notifyOpen(h), 0);
        semaphoresBefore = inet_semaphoreCount();
        mutexesBefore = inet_mutexCount();
        // Opened by a task of the parser's priority: the threads take theirs from it.
        int opened = -1;
        TaskRun opener;
        opener.fn = [&] {
            t = tmc488_open(0, h, nullptr);
            IOCTL_ARGS args{&product, int32_t(sizeof product), nullptr, 0, 4096, 4096};
            if (t) opened = tmc488_ioctl(t, TMC488_IOCTL_OPEN_INTERFACE, &args);
        };
        opener.start("tOpener", kOpenerPriority);
        ASSERT_TRUE(kernelRunUntil([&] { return opener.done; }));
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(opened, 0);
        h->tmc488Interface = t;
    }
    static constexpr int kOpenerPriority = 100;
    void TearDown() override {
        if (HasFailure()) {   // the driver's trace tells what happened
            std::vector<HistItem> hi = hist_entries();
            for (size_t i = hi.size() > 60 ? hi.size() - 60 : 0; i < hi.size(); ++i)
                std::fputs(hist_format(int(i), hi[i]).c_str(), stderr);
        }
        if (t) tmc488_close(t);
        usbPortDetach();
        EXPECT_EQ(usb_notifyClose(h), 0);
        TaskRun closer;
        closer.fn = [&] { drvr_coreCloseRoutine(&h->core, nullptr); };
        closer.start("tCloser");
        kernelAdvance(100);
        kernelShutdown();
        inet_osLayerReset();
        sx2ChipRemove();
        dmaControllerRemove();
        std::filesystem::remove_all(dir);
    }
    bool enumerate(UsbSpeed speed) {
        if (!usbPortAttach(speed)) return false;
        kernelRunUntilIdle();
        if (usbPortEnumerate(kHostMs) != 0) return false;
        kernelRunUntilIdle();
        return true;
    }
    // The host polls interrupt-IN; while nothing is there the clock moves on.
    std::vector<std::vector<uint8_t>> notifications(size_t n) {
        std::vector<std::vector<uint8_t>> got;
        for (int tries = 0; tries < 4000 && got.size() < n; ++tries) {
            uint8_t b[2] = {};
            UsbResult r = usbPortInterruptIn(IntInEndpt, b, 2, 5);
            if (r.error == 0 && r.bytes == 2) got.push_back({b[0], b[1]});
            else kernelAdvance(1);
        }
        return got;
    }
    std::vector<uint64_t> writeTimes() {
        std::vector<uint64_t> v;
        for (const HistItem& i : hist_entries())
            if (std::string(i.str) == "intInThread, status byte written")
                v.push_back(uint64_t(i.timestamp_hi) << 32 | i.timestamp_lo);
        return v;
    }
};

TEST_F(Tmc488Test, ASecondOpenLeavesTheFirstAlone) {
    MSG_Q_ID q = t->intInQ.load();
    named_mutex* stb = t->stbMutex;
    t->addressStatus = 0x80;
    EXPECT_EQ(tmc488_open(0, h, nullptr), nullptr);
    EXPECT_EQ(hTmc488[0], t);
    EXPECT_EQ(t->intInQ.load(), q);
    EXPECT_EQ(t->stbMutex, stb);
    EXPECT_EQ(t->addressStatus, 0x80);
}

TEST_F(Tmc488Test, AServiceRequestLeavesOnInterruptIn) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    bool locked = false;
    tmc488_generateSRQ(t, 0x40, &locked);
    auto got = notifications(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<uint8_t>{0x81, 0x40}));
}

TEST_F(Tmc488Test, RequestsThatFindTheQueueFullLeaveAsOne) {
    ASSERT_TRUE(enumerate(UsbSpeed::Full));
    // A caller more urgent than the interrupt-IN thread fills its queue.
    // The first goes straight to the waiting thread, eight wait in its queue.
    constexpr size_t kSent = TMC488_INTIN_QUEUE + 1;
    uint8_t pending = 0;
    TaskRun caller;
    caller.fn = [&] {
        bool locked = false;
        for (size_t i = 0; i < kSent; ++i) tmc488_generateSRQ(t, 0x40, &locked);
        for (uint8_t bit : {0x01, 0x02, 0x04}) tmc488_generateSRQ(t, bit, &locked);
        pending = t->m_StatusByte;
    };
    caller.start("tSrq", kOpenerPriority - 10);
    ASSERT_TRUE(kernelRunUntil([&] { return caller.done; }));
    EXPECT_EQ(pending, 0x07);
    auto got = notifications(kSent + 1);
    ASSERT_EQ(got.size(), kSent + 1);
    EXPECT_EQ(got[kSent - 1], (std::vector<uint8_t>{0x81, 0x40}));
    EXPECT_EQ(got.back(), (std::vector<uint8_t>{0x81, 0x07}));
    // Full speed: never three notifications within 2000 microseconds.
    std::vector<uint64_t> at = writeTimes();
    ASSERT_EQ(at.size(), kSent + 1);
    for (size_t i = 2; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 2], 2000u * 25) << i;
}

TEST_F(Tmc488Test, StatusCodes) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    struct Case {
        int32_t command;
        int result;
        int32_t answer;
    };
    t->addressStatus = 0xC0;
    const Case cases[] = {{IOS_ADDRESS_STATUS, 0, 0xC0}, {IOS_SUSPEND_STATUS, 0, 0}, {IOS_CONNECT, 0, 1},
                          {IOS_SPEED_STATUS, 0, 1},      {IOS_DMA_DIRECTION, 0, 3},  {35, 73, -5}};
    for (const Case& c : cases) {
        int32_t io[2] = {c.command, 0};
        int32_t answer = -5;
        bool locked = false;
        EXPECT_EQ(tmc488_iosStatus(t, io, &answer, &locked), c.result) << c.command;
        EXPECT_EQ(answer, c.answer) << c.command;
    }
    int32_t io[2] = {IOS_RECEIVED_PACKET_COUNT, 0};
    int32_t answer = -5;
    bool locked = false;
    EXPECT_EQ(tmc488_iosStatus(t, io, &answer, &locked), 0);
    EXPECT_EQ(answer, usbll_nBulkOutPacketsReceived());
}

TEST_F(Tmc488Test, ControlCodesAndHalts) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    t->localRemoteState = RemoteState;
    t->addressStatus = 0x80;
    bool locked = false;
    int32_t toLocal[2] = {IOC_RETURN_TO_LOCAL, 0};
    EXPECT_EQ(tmc488_iocControl(t, toLocal, &locked), 0);
    EXPECT_EQ(t->localRemoteState, LocalState);
    int32_t other[2] = {5, 0};
    EXPECT_EQ(tmc488_iocControl(t, other, &locked), 73);
    EXPECT_EQ(tmc488_stall(ControlEndpoint), 73);
    EXPECT_EQ(tmc488_stall(InterruptEndpoint), 73);
    EXPECT_EQ(tmc488_stall(BulkInEndpoint), 0);
    uint8_t st[2] = {};
    EXPECT_EQ(usbPortControl({0x82, 0x00, 0, 0x86, 2}, st, kHostMs).error, 0);
    EXPECT_EQ(st[0] & 1, 1);
    EXPECT_EQ(tmc488_unstall(BulkInEndpoint), 0);
}

TEST_F(Tmc488Test, CloseEndsItsThreadsAndWakesASleepingParser) {
    std::atomic<bool> woke{false};
    TaskRun parser;
    named_csem* sem = t->waitRxSem;
    parser.fn = [&] {
        inet_waitSemaphore(sem, -1);
        woke = true;
    };
    parser.start("tParser");
    kernelRunUntilIdle();
    EXPECT_FALSE(woke);
    EXPECT_EQ(tmc488_close(t), 0);
    t = nullptr;
    kernelRunUntilIdle();
    EXPECT_TRUE(woke);
    EXPECT_EQ(hTmc488[0], nullptr);
    EXPECT_EQ(inet_semaphoreCount(), semaphoresBefore);
    EXPECT_EQ(inet_mutexCount(), mutexesBefore);
    EXPECT_EQ(usbtl_queueBulkOutCompleteMsg(), 73);   // the transport thread is gone
    t = tmc488_open(0, h, nullptr);   // the slot can be filled again
    EXPECT_NE(t, nullptr);
}

}  // namespace
