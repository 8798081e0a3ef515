// The chip driver and link layer against the chip model, seen in the bus
// access log; the DMA channels' programming.
#include <algorithm>
#include <cstring>
#include <atomic>
#include <thread>

#include "tests/qzl/usb_dr/usb_fixture.h"

namespace {

// Keeps the order of the writes and takes the command byte from the high half of the bus word, so
// a written 0xAE00 comes out as 0xAE. Reads, DCR accesses and writes to other ports are dropped,
// which lets the tests compare a whole command sequence at once.
std::vector<uint8_t> commandBytes(const std::vector<BusAccess>& log) {
    std::vector<uint8_t> out;
    for (const BusAccess& a : log)
        if (!a.dcr && a.write && a.addr == SX2_PORT_CMD) out.push_back(uint8_t(a.value >> 8));
    return out;
}

class Sx2DriverTest : public UsbLinkFixture {};

// The address byte is the register number with 0x80 set, so 0x2E goes out as 0xAE, and the value
// 0xBE follows as 0x0B and 0x0E, high nibble first.
TEST_F(Sx2DriverTest, RegisterWriteIsAddressAndTwoNibblesAndTheTableIs29Writes) {
    busLogStart();
    ASSERT_EQ(sx2WriteReg(0x2E, 0xBE), OK);
    EXPECT_EQ(commandBytes(busLogTake()), (std::vector<uint8_t>{0xAE, 0x0B, 0x0E}));
    ASSERT_EQ(sx2Configure(sx2Regs), OK);
    // The earlier busLogTake emptied the log, so these bytes are the table's alone.
    std::vector<uint8_t> bytes = commandBytes(busLogTake());
    busLogStop();
    // A nibble byte is at most 0x0F, so bit 7 marks the address bytes and counting them counts the
    // register writes. The size check then shows that two nibbles go with each address: 87 bytes
    // for 29 writes.
    EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b & 0x80; }), 29);
    EXPECT_EQ(bytes.size(), 3u * 29);
}

TEST_F(Sx2DriverTest, RegisterReadSwitchesTheChipsInterruptsOffAroundIt) {
    struct Case {
        uint8_t shadow;
        std::vector<uint8_t> sent;
    };
    // With 0xBE in the shadow, register 0x2E is written to 0 before the read command 0xC5 and gets
    // 0xBE back after it. With a shadow of 0 the interrupts are off already, so the read command
    // goes out alone.
    const Case cases[] = {
        {0xBE, {0xAE, 0x00, 0x00, 0xC5, 0xAE, 0x0B, 0x0E}},
        {0x00, {0xC5}},
    };
    for (const Case& c : cases) {
        sx2SetIntEnableShadow(c.shadow);
        volatile uint8_t v = 0;
        busLogStart();
        ASSERT_EQ(sx2ReadReg(SX2_REVID, &v), OK);
        std::vector<uint8_t> sent = commandBytes(busLogTake());
        busLogStop();
        EXPECT_EQ(v, 0x02);
        EXPECT_EQ(sent, c.sent) << int(c.shadow);
    }
    // The last case leaves the shadow at 0; the normal mask is put back so that later register
    // reads switch the interrupts off again.
    sx2SetIntEnableShadow(SX2_INTENABLE_ON);
}

TEST_F(Sx2DriverTest, CauseWordsBecomeJobsFlagsFirst) {
    struct Case {
        uint16_t cause;
        std::vector<std::string> trace;
    };
    // 0x24 has two bits set: the trace must name the multiple interrupt and take FLAGS before
    // ENUMOK. 0x08 must leave no trace line from the routine, and 0x0101 one READY line.
    const Case cases[] = {
        {0x24, {"usbll_isr, spurious FLAGS_INT", "multiple interrupts,FLAGS", "usbll_isr, ENUMOK_INT"}},
        {0x08, {}},
        {0x0101, {"usbll_isr, READY_INT"}},
    };
    for (const Case& c : cases) {
        // Emptying the history first keeps one case's lines out of the next case's comparison.
        hist_init();
        int key = intLock();   // the transport sees the jobs later
        usbll_isr(c.cause);
        intUnlock(key);
        std::vector<std::string> got;
        // Other code may write to the same history, so just the interrupt routine's own lines are
        // compared, picked by their first 9 or 8 characters.
        for (const HistItem& h : hist_entries())
            if (std::strncmp(h.str, "usbll_isr", 9) == 0 || std::strncmp(h.str, "multiple", 8) == 0)
                got.push_back(h.str);
        EXPECT_EQ(got, c.trace) << std::hex << c.cause;
    }
}

// The host's next packet may come while the routine of the last one runs
// (the cable does not wait for the meter's processor): here a SETUP lands
// while the link layer takes the FLAGS of a Bulk-OUT packet.  The routine's
// look at whether the line has gone takes the new cause from the chip; the
// request still reaches the transport and is answered.
struct SetupDuringRoutine {
    // Static because the hook is installed as a plain function pointer and has no object to keep
    // state in. The test sets both members before it sends the packet.
    static inline bool armed = false;
    static inline int sent = 0;
    // The real routine runs first, then the SETUP is put on the cable before control goes back to
    // the hook's caller, so the new cause arises while the interrupt is still being handled.
    static STATUS hook(uint16_t cause) {
        STATUS s = usbll_isr(cause);
        if (armed) {
            // Cleared before the SETUP is sent, so a further call of the hook, even one caused by
            // that SETUP, does not send a second.
            armed = false;
            const uint8_t getCapabilities[8] = {0xA1, 0x07, 0, 0, 0, 0, 0x18, 0};
            // Counted when the chip answers Nak, meaning the request was taken but has no answer
            // yet. Its length field 0x18 asks for 24 bytes, the size of the test's setupAnswer.
            sent += sx2cable::setup(getCapabilities, {}).answer == Sx2Answer::Nak;
        }
        return s;
    }
};

TEST_F(Sx2DriverTest, ASetupLatchedWhileTheRoutineRunsReachesTheTransport) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    setupAnswer.assign(24, 0x5A);
    sx2SetIntHook(SetupDuringRoutine::hook);
    SetupDuringRoutine::armed = true;
    SetupDuringRoutine::sent = 0;
    std::vector<uint8_t> header = bulkOutHeader(MSGID_DEV_DEP_MSG_OUT, 1, 4);
    for (char c : std::string("*CLS")) header.push_back(uint8_t(c));
    ASSERT_EQ(usbPortBulkOut(2, header.data(), header.size(), kHostMs).error, 0);
    ASSERT_EQ(SetupDuringRoutine::sent, 1);
    Sx2Packet answer{Sx2Answer::Nak, {}};
    // The control answer is polled while the kernel runs, since the transport's task has to get
    // the CPU to produce it. Starting from Nak, a request that got lost shows as a wait that
    // fails.
    EXPECT_TRUE(kernelRunUntil([&] { return (answer = sx2cable::controlAnswer()).answer != Sx2Answer::Nak; }));
    sx2SetIntHook(usbll_isr);
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].bRequest, 0x07);
    EXPECT_EQ(answer.answer, Sx2Answer::Done);
    EXPECT_EQ(answer.bytes, setupAnswer);
    // 12 header bytes and the 4 of "*CLS" make 16: the injected SETUP must not cost the Bulk-OUT
    // packet that was being handled.
    EXPECT_GE(takeReceived(16).size(), 16u);   // the message went on too
}

// linkLayerLocked counts the nesting: two locks by this task give 2, and it takes two unlocks to
// reach 0. An unlock by another task, or one with the count at 0, fails and leaves the count
// alone.
TEST_F(Sx2DriverTest, LockIsRecursiveAndOnlyItsOwnerUnlocksIt) {
    ASSERT_EQ(usbll_lock(), UsbdrStatusSuccess);
    ASSERT_EQ(usbll_lock(), UsbdrStatusSuccess);
    EXPECT_EQ(usbll.linkLayerLocked, 2);
    // Static because the task's entry is a lambda without captures, as a plain function pointer
    // requires. The initialisers run once per process, hence the separate reset of ran.
    static USBDR_STATUS other = UsbdrStatusSuccess;
    static bool ran = false;
    ran = false;
    taskSpawn("tOther", 10, 0, 8192, [](long, long, long, long, long, long, long, long, long, long) {
        other = usbll_unlock();
        ran = true;
        return 0;
    }, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(kernelRunUntil([] { return ran; }));
    EXPECT_EQ(other, UsbdrStatusFailed);
    EXPECT_EQ(usbll.linkLayerLocked, 2);
    EXPECT_EQ(usbll_unlock(), UsbdrStatusSuccess);
    EXPECT_EQ(usbll_unlock(), UsbdrStatusSuccess);
    EXPECT_EQ(usbll.linkLayerLocked, 0);
    EXPECT_EQ(usbll_unlock(), UsbdrStatusFailed);
}

TEST_F(Sx2DriverTest, UnstallWritesTheConfigurationAndResetsTheToggle) {
    busLogStart();
    usbll_unstallEndpoint(BulkInEndpt);
    std::vector<uint8_t> sent = commandBytes(busLogTake());
    busLogStop();
    // Read in threes, this is five register writes: 0x08 = 0xE3, 0x3A = 0x83, 0x3B = 0xE6, then
    // 0x3C = 0x16 and 0x3C = 0x36. The comparison covers the order too, as the last register is
    // written twice with different values.
    EXPECT_EQ(sent, (std::vector<uint8_t>{0x88, 0x0E, 0x03, 0xBA, 0x08, 0x03, 0xBB, 0x0E, 0x06, 0xBC, 0x01, 0x06,
                                          0xBC, 0x03, 0x06}));
}

// A persistent interrupt line fails the start-up.
TEST(Sx2Startup, PersistentLineFailsTheStartUp) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's state directory.
    auto dir = std::filesystem::temp_directory_path() / ("duo_sx2p_" + std::to_string(::getpid()));
    hostSetStateDir(dir.string());
    kernelInit(KernelClock::Virtual);
    boardHostReset();
    dmaControllerInstall();
    sx2ChipInstall();
    // The line has to be held before usbll_init runs, since the start-up itself must notice that
    // it does not go away.
    sx2ChipHoldLine(true);
    Usb_ProductSpecific p = testProduct();
    USBLL_HANDLE h = 0;
    MSG_Q_ID q = msgQCreate(8, sizeof(USBTL_JOB), MSG_Q_FIFO);
    EXPECT_EQ(usbll_init(nullptr, &h, nullptr, q, &p, nullptr), UsbdrStatusFailed);
    EXPECT_TRUE(sx2PersistentInterrupt());
    // This test has no fixture, so it takes down by hand what it set up. The kernel goes first,
    // while the chip and DMA models that its tasks and interrupts use are still there.
    kernelShutdown();
    inet_osLayerReset();
    sx2ChipRemove();
    dmaControllerRemove();
    std::filesystem::remove_all(dir);
}

class UsbDmaTest : public UsbLinkFixture {
protected:
    // A receive ring of `capacity` with its fill position at `at`.
    CBUF* ringAt(uint32_t capacity, uint32_t at) {
        CBUF* c = cbuf_init(nullptr, capacity, nullptr, nullptr);
        // Equal get and fill positions make an empty ring that starts at an offset, so a test can
        // choose the alignment and the place of the wrap. The caller frees both the buffer and the
        // ring.
        c->inputGetPosition = c->inputFillPosition = at;
        parms_ = {nullptr, 1, c, nullptr, 2, true};
        return c;
    }
    // A word-wide Bulk-IN list: the 12-byte header, then `length` bytes of `body`.
    SG_LIST wordWideList(const uint8_t* body, uint32_t length) {
        // The list points into `body` and does not copy it, so the caller keeps `body` alive until
        // the host has read the transfer.
        SG_LIST l{};
        l.dmaWidthInBytes = 2;
        l.nTotalLength = 12 + length;
        l.nElements = 2;
        l.item[0] = {bulkInHeader_, 12};
        l.item[1] = {const_cast<uint8_t*>(body), length};
        return l;
    }
    // Returns the first value written to the DCR, or 0xFFFFFFFF if there was no such write.
    static uint32_t dcrWritten(const std::vector<BusAccess>& log, unsigned dcr) {
        for (const BusAccess& a : log)
            if (a.dcr && a.write && a.addr == dcr) return a.value;
        return 0xFFFFFFFF;
    }
    // A member, not a local of ringAt, because startDmaChan0 gets its address and the run goes on
    // after that call returns.
    RX_CALLBACK_PARMS parms_{};
};

TEST_F(UsbDmaTest, RunCountsLeaveTheLastWordToTheInterrupt) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    struct Case {
        uint32_t capacity, at, length;
        uint32_t ct0;   // 0xFFFFFFFF: chained
        std::vector<uint32_t> chain;
    };
    // 2000 bytes are 1000 words, less the last one: 999. From position 8, 12 words go ahead of the
    // DMA to reach byte 32, leaving 988 - 1 = 987. From 6784 the ring has 1400 bytes to its end,
    // so the run is chained: 700 words up to the wrap, then 300 - 1 = 299 from the start.
    const Case cases[] = {
        {8192, 0, 2000, 999, {}},
        {8192, 8, 2000, 987, {}},
        {8184, 6784, 2000, 0xFFFFFFFF, {0x88000000u | 700, 0x28000000u | 299}},
    };
    for (const Case& c : cases) {
        CBUF* ring = ringAt(c.capacity, c.at);
        std::vector<uint8_t> msg(c.length);
        for (size_t i = 0; i < msg.size(); ++i) msg[i] = uint8_t(i * 3 + 1);
        usbll.nFifoBytesToDrain = c.length;
        usbll.bulkOutTransferInProgress = true;   // a header was taken: FLAGS reads nothing
        usbll.dmaChan0Active = true;
        // One packet is in the FIFO before the start, so the words moved ahead of the DMA in the
        // second case have data to come from.
        ASSERT_EQ(usbPortBulkOut(2, msg.data(), 512, kHostMs).error, 0);
        busLogStart();
        EXPECT_EQ(startDmaChan0(ring, c.length, &parms_), UsbdrStatus_usbll_rxDataBeingCopiedToCbuf);
        std::vector<BusAccess> log = busLogTake();
        busLogStop();
        if (c.ct0 != 0xFFFFFFFF) {
            EXPECT_EQ(dcrWritten(log, DCR_DMA0_CT0), c.ct0) << c.at;
        }
        std::atomic<bool> sent{false};
        // The rest goes from a thread of its own: the host's call waits for the device to drain
        // the FIFO, and that happens while this thread runs the kernel.
        std::thread host([&] {
            usbPortBulkOut(2, msg.data() + 512, c.length - 512, kHostMs);
            sent = true;
        });
        bool ended = kernelRunUntil([&] { return !usbll.dmaChan0Active && sent.load(); });
        kernelRunUntil([&] { return sent.load(); });   // the host's interrupts need the CPU
        // Joined before the ASSERT below: a failing ASSERT returns from the test, and destroying a
        // thread that is still joinable ends the process.
        host.join();
        ASSERT_TRUE(ended) << c.at;
        if (!c.chain.empty()) {
            // The history may hold descriptors from earlier runs, so the last two are compared.
            std::vector<uint32_t> loaded = dmaDescriptorCounts(0);
            ASSERT_GE(loaded.size(), 2u);
            EXPECT_EQ(std::vector<uint32_t>(loaded.end() - 2, loaded.end()), c.chain);
        }
        EXPECT_EQ(ring->nBytesInBuffer, c.length) << c.at;
        // The modulo follows the wrap: in the chained case byte 1400 lands at (6784 + 1400) % 8184
        // = 0.
        for (uint32_t i = 0; i < c.length; ++i)
            ASSERT_EQ(ring->inputBuffer[(c.at + i) % c.capacity], msg[i]) << c.at << " byte " << i;
        EXPECT_EQ(usbll.nFifoBytesToDrain, 0u);
        std::free(ring->inputBufferAllocated);
        std::free(ring);
    }
}

TEST_F(UsbDmaTest, StopDuringARunCountsTheWordsMoved) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    CBUF* ring = ringAt(8192, 0);
    usbll.nFifoBytesToDrain = 1000;   // as if a header had been taken
    usbll.bulkOutTransferInProgress = true;
    usbll.dmaChan0Active = true;
    ASSERT_EQ(startDmaChan0(ring, 1000, &parms_), UsbdrStatus_usbll_rxDataBeingCopiedToCbuf);
    std::vector<uint8_t> part(398, 0x42);
    ASSERT_EQ(usbPortBulkOut(2, part.data(), part.size(), kHostMs).error, 0);
    // 1000 bytes are 500 words, so the channel was loaded with 499. The 398 bytes sent are 199
    // words, which leaves 300.
    EXPECT_EQ(dcrRead(DCR_DMA0_CT0) & 0xFFFF, 300u);
    // A value the abort could not arrive at, so the 398 below must have been written by it.
    uint32_t moved = 12345;
    ASSERT_EQ(usbll_abortRead(BulkOutEndpt, &moved), UsbdrStatusSuccess);
    EXPECT_EQ(moved, 398u);
    EXPECT_EQ(ring->nBytesInBuffer, 398u);
    EXPECT_FALSE(usbll.dmaChan0Active);
    moved = 777;   // nothing running: the count is left alone
    ASSERT_EQ(usbll_abortRead(BulkOutEndpt, &moved), UsbdrStatusSuccess);
    EXPECT_EQ(moved, 777u);
    std::free(ring->inputBufferAllocated);
    std::free(ring);
}

TEST_F(UsbDmaTest, WordWideListLeavesItsLastWordToTheInterrupt) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    std::vector<uint8_t> body(4000, 0x5A);
    SG_LIST l = wordWideList(body.data(), 4000);
    ASSERT_EQ(usbll_writeSgList(&l, nullptr, nullptr), UsbdrStatusSuccess);
    std::vector<uint32_t> loaded = dmaDescriptorCounts(1);
    ASSERT_GE(loaded.size(), 2u);
    // The 12-byte header is 6 words and goes out in full. The body's 2000 words are loaded as
    // 1999, the last being left to the interrupt.
    EXPECT_EQ(loaded[loaded.size() - 2] & 0xFFFF, 6u);
    EXPECT_EQ(loaded.back() & 0xFFFF, 1999u);
    EXPECT_NE(sx2ChipRegister(SX2_EP6PKTLENH) & 0x10, 0);
    std::vector<uint8_t> got(8192);
    UsbResult r = usbPortBulkIn(6, got.data(), got.size(), kHostMs);
    EXPECT_EQ(r.error, 0);
    // 12 + 4000 bytes: seven packets of 512 and a short one of 428, which ends the host's read
    // before its 8192-byte buffer is full.
    EXPECT_EQ(r.bytes, 4012u);
}

// A word-wide list that ends on an odd byte ends with that byte and a 0:
// the byte after it is no part of the transfer (here a marker, in the ring
// the next record's first byte).
TEST_F(UsbDmaTest, WordWideListEndingOnAnOddByteEndsWithAZero) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    std::vector<uint8_t> body(4000, 0x5A);
    // The marker lies just past the 3999 bytes listed but inside the vector, so sending it would
    // show up as 0xEE and not as a stray memory read.
    body[3999] = 0xEE;
    SG_LIST l = wordWideList(body.data(), 3999);
    ASSERT_EQ(usbll_writeSgList(&l, nullptr, nullptr), UsbdrStatusSuccess);
    std::vector<uint8_t> got(8192);
    UsbResult r = usbPortBulkIn(6, got.data(), got.size(), kHostMs);
    EXPECT_EQ(r.error, 0);
    ASSERT_EQ(r.bytes, 4012u);   // whole words
    // 12 + 3999 is 4011 bytes, rounded up to 4012. Byte 4010 is body[3998], the last of the list,
    // and byte 4011 is where body[3999] would show if the final word were taken whole from memory.
    EXPECT_EQ(got[4010], 0x5A);
    EXPECT_EQ(got[4011], 0) << "the byte after the list went out";
}

}  // namespace
