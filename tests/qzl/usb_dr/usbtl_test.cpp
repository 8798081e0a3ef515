// The transport and generic layers started on the chip model with the host
// port as the PC: control requests by type, coalesced Bulk-OUT completions,
// writes split by the FIFO, the generic ioctl codes, suspend, and a close
// that ends the thread before its queues and semaphores go.
#include <algorithm>

#include "qzl/usb_dr/genusb.h"
#include "tests/qzl/drivers/fake_link.h"
#include "tests/qzl/usb_dr/usb_board.h"

namespace {


// Each test starts from a freshly brought-up board with one interface in slot 0 and one open
// generic handle, plays the PC through the usbPort calls, and judges the outcome from the answers,
// the trace or the interface's fields. Work handed to the transport thread is done only while the
// kernel runs, so a test runs it until idle or until a condition holds before it looks. Tests with
// host traffic enumerate first; the queueing, ioctl and close tests need no bus.
class UsbTransportTest : public ::testing::Test {
protected:
    UsbBoard board;
    TMC488_INTERFACE intf{};
    uint8_t bulkInHeader[12] = {};
    USBDR_HANDLE g = nullptr;
    int semaphoresBefore = 0;

    void SetUp() override {
        board.up("duo_usbtl");
        intf.pBulkInHeader = bulkInHeader;
        tmc488Driver.hTmc488[0] = &intf;
        tmc488Driver.tmc488_DriverState = 0;
        // Taken before the open, so what the open creates shows as an increase and the close test
        // can demand exactly this count again.
        semaphoresBefore = inet_semaphoreCount();
        Usb_ProductSpecific p = boardTestProduct();
        g = genUsb_open(0, &p, nullptr);
        ASSERT_NE(g, nullptr);
        INTERFACE_INFO info{};
        ASSERT_EQ(genUsb_ioctl(g, GENUSB_IOCTL_GET_INTERFACE, "tmc488", 20, &info, sizeof info), 0);
        EXPECT_EQ(info.bulkInEndptNum, BulkInEndpt);
    }
    void TearDown() override {
        if (HasFailure()) UsbBoard::printTrace();
        // A test that closes the transport itself sets g to null, which keeps this from closing it
        // a second time.
        if (g) genUsb_closeTransport();
        usbPortDetach();
        // The table points into this fixture object, so the entry must go before the object does.
        tmc488Driver.hTmc488[0] = nullptr;
        board.down();
    }
    static bool enumerate(UsbSpeed speed) { return UsbBoard::enumerate(speed); }
    static std::vector<uint32_t> traced(const char* text) {
        std::vector<uint32_t> v;
        for (const HistItem& i : UsbBoard::traced(text)) v.push_back(i.data32);
        return v;
    }
};

TEST_F(UsbTransportTest, ControlRequestsByType) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    struct Case {
        const char* name;
        UsbPortSetup setup;
        // True when the host must see EPIPE, the error of a stalled control pipe.
        bool halts;
    };
    const Case cases[] = {
        {"reserved type", {0xE0, 0x01, 0, 0, 2}, true},
        {"descriptor type 9", {0x80, 0x06, 0x0900, 0, 9}, true},
        {"unknown standard request", {0x00, 0x0D, 0, 0, 0}, true},
        {"capabilities too short", {0xA1, 0x07, 0, 0, 1}, true},
        {"halt cleared", {0x02, 0x01, 0, 2, 0}, false},
    };
    for (const Case& c : cases) {
        uint8_t data[64] = {};
        UsbResult r = usbPortControl(c.setup, data, kHostMs);
        kernelRunUntilIdle();
        EXPECT_EQ(r.error == EPIPE, c.halts) << c.name << " error " << r.error;
        // Holds for the refused requests too: the setup packet is recorded whether or not the
        // request is then answered.
        EXPECT_EQ(usbtl_previousSetupData().bRequest, c.setup.bRequest) << c.name;
    }
}

TEST_F(UsbTransportTest, CompletionsBeforeTheThreadRunsMakeOneJob) {
    EXPECT_EQ(usbtl_queueBulkOutCompleteMsg(), 0);
    EXPECT_EQ(usbtl_queueBulkOutCompleteMsg(), 0);
    // The second call also returned 0 but was folded into the job already waiting, so the count
    // stays at 1.
    EXPECT_EQ(usbtl_pendingBulkOutComplete(), 1);
    kernelRunUntilIdle();
    EXPECT_EQ(traced("tl thread, UsbLLcb_BulkOUTComplete").size(), 1u);
    EXPECT_EQ(usbtl_pendingBulkOutComplete(), 0);
    // With the count back at 0 a new completion must queue a job of its own; if the mark stayed
    // set, this one would be lost.
    EXPECT_EQ(usbtl_queueBulkOutCompleteMsg(), 0);
    kernelRunUntilIdle();
    EXPECT_EQ(traced("tl thread, UsbLLcb_BulkOUTComplete").size(), 2u);
}

TEST_F(UsbTransportTest, AWriteGoesOutInPiecesOfTheFifo) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    struct Case {
        uint32_t length;
        std::vector<uint32_t> pieces;
    };
    // 131072 + 68928 = 200000, so the long write needs two pieces; 1024 fits in one and is an
    // exact multiple of the 512-byte packet.
    const Case cases[] = {{200000, {131072, 68928}}, {1024, {1024}}};
    for (const Case& c : cases) {
        // Empties the trace, so the pieces compared below are this case's alone.
        hist_init();
        std::vector<uint8_t> data(c.length);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
        uint32_t written = 0;
        TaskRun writer;
        // The write waits for the host to read, so it runs in its own task while the test body
        // does the reading.
        writer.fn = [&] { written = genUsb_write(g, data.data(), c.length, true); };
        writer.start("tWriter");
        std::vector<uint8_t> got;
        size_t transfers = 0;   // the pieces but the last do not end the transfer
        while (got.size() < c.length) {
            // Larger than the whole write, so a read ends because the transfer ended and not
            // because the buffer was full.
            std::vector<uint8_t> buf(c.length + 4096);
            UsbResult r = usbPortBulkIn(BulkInEndpt, buf.data(), buf.size(), kHostMs);
            ASSERT_EQ(r.error, 0) << c.length;
            // The check for an empty got matters because 0 % 512 is also 0: a zero-length read
            // before any data is counted as a transfer and fails the test.
            if (r.bytes == 0 && got.size() % 512 == 0 && !got.empty()) continue;   // a packet boundary's end
            got.insert(got.end(), buf.begin(), buf.begin() + long(r.bytes));
            ++transfers;
        }
        EXPECT_EQ(transfers, 1u) << c.length;
        // The task uses data and written by reference, so it must have finished before this pass
        // of the loop ends.
        ASSERT_TRUE(kernelRunUntil([&] { return writer.done; }));
        EXPECT_EQ(written, c.length);
        EXPECT_TRUE(got == data) << c.length;
        EXPECT_EQ(traced("tl DPC, nBytesTxd"), c.pieces) << c.length;
    }
}

TEST_F(UsbTransportTest, GenericIoctlCodes) {
    struct Case {
        uint32_t code;
        int32_t outSize;
        int result;
    };
    INTERFACE_INFO info{};
    // Code 0x80000000 appears twice with only the output size changed: 100 is refused with 73, the
    // size of the structure is accepted.
    const Case cases[] = {{0x80000003, 0, 73}, {0x80000004, 0, 73}, {0x80000000, 100, 73}, {0x80000002, 0, 0},
                          {0x80000009, 0, 73}, {0x80000000, int32_t(sizeof info), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(genUsb_ioctl(g, c.code, "tmc488", 20, &info, c.outSize), c.result) << std::hex << c.code;
    EXPECT_EQ(genUsb_open(0, nullptr, nullptr), nullptr);   // one slot
}

TEST_F(UsbTransportTest, SuspendEndsRemoteAndAbortsBothDirections) {
    ASSERT_TRUE(enumerate(UsbSpeed::High));
    // Set by hand, so that the suspend has a remote state to undo.
    intf.localRemoteState = RemoteState;
    intf.addressStatus = ADDRESS_REMOTE;
    usbPortSuspend();
    // The transmit path stops its Bulk-IN DMA.
    auto stops = [] {
        size_t n = 0;
        // rfind with position 0 matches only entries that begin with the text.
        for (const HistItem& i : hist_entries()) n += std::string(i.str).rfind("stopDmaChan1", 0) == 0;
        return n;
    };
    ASSERT_TRUE(kernelRunUntil([&] { return stops() > 0; }));
    // The run may stop as soon as this holds, so addressStatus must already be cleared by then.
    ASSERT_TRUE(kernelRunUntil([&] { return intf.localRemoteState == LocalState; }));
    EXPECT_EQ(intf.localRemoteState, LocalState);
    EXPECT_EQ(intf.addressStatus, 0);
}

TEST_F(UsbTransportTest, CloseEndsTheThreadAndLeavesNothingBehind) {
    // Without this increase the equality after the close would prove nothing.
    EXPECT_GT(inet_semaphoreCount(), semaphoresBefore);
    EXPECT_EQ(genUsb_closeTransport(), 0);
    g = nullptr;
    EXPECT_EQ(inet_semaphoreCount(), semaphoresBefore);
    EXPECT_EQ(tl.jobq, nullptr);
    EXPECT_EQ(usbtl_queueBulkOutCompleteMsg(), 73);   // no thread to take it
    // Gives a leftover job or thread its chance to run; the empty trace then shows that none did.
    kernelRunUntilIdle();
    EXPECT_TRUE(traced("tl thread, UsbLLcb_BulkOUTComplete").empty());
}

}  // namespace
