// The receive path end to end: the host sends Bulk-OUT messages, a task in
// the parser's place reads them chunk by chunk through the class entries.
#include <string>

#include "qzl/drivers/lex_codes.h"
#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/usb_cbuf.h"
#include "tests/qzl/usb_dr/tmc488_fixture.h"

namespace {

struct Chunk {
    std::vector<uint8_t> bytes;
    bool byteSize;
    bool eom;
    int code;
};

std::vector<uint8_t> message(uint8_t tag, const std::string& data, bool eom = true) {
    uint32_t n = uint32_t(data.size());
    std::vector<uint8_t> m = {1, tag, uint8_t(~tag), 0, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16),
                              uint8_t(n >> 24), uint8_t(eom ? 1 : 0), 0, 0, 0};
    m.insert(m.end(), data.begin(), data.end());
    while (m.size() % 4) m.push_back(0xEE);   // the pad, which the parser must not see
    return m;
}

class Tmc488RxTest : public Tmc488Fixture {
protected:
    std::vector<std::string> events;   // notifications, in order
    static void onRlc(Qzl_Int32 v, void* self) {
        static_cast<Tmc488RxTest*>(self)->events.push_back("RLC " + std::to_string(v));
    }
    static void onGet(void* self) { static_cast<Tmc488RxTest*>(self)->events.push_back("GET"); }

    void SetUp() override {
        Tmc488Fixture::SetUp();
        Drvr_Handle* d = &h->core.drvr;
        d->registerFunction(d, "RLCNotify", onRlc, this);
        d->registerFunction(d, "GETNotify", onGet, this);
        ASSERT_TRUE(enumerate(UsbSpeed::High));
    }
    // Reads chunks as the parser does until a message end or a trigger.
    std::vector<Chunk> readMessage(const std::vector<uint8_t>& sent) {
        std::vector<Chunk> chunks;
        TaskRun parser;
        parser.fn = [&] {
            for (;;) {
                const void* buf = nullptr;
                int32_t count = 0;
                bool byteSize = true, eom = false, locked = false;
                if (tmc488_qzlGetBufPtrAndCount(t, &buf, &count, &byteSize, &eom, &locked) != 0) break;
                Chunk c{{}, byteSize, eom, 0};
                if (byteSize) c.bytes.assign(static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + count);
                else c.code = *static_cast<const uint16_t*>(buf);
                tmc488_qzlReleaseBufPtr(t, buf, count, byteSize, &locked);
                if (locked) drvr_coreUnlockHndl(&h->core, locked);
                chunks.push_back(c);
                if (eom || !byteSize) break;
            }
        };
        parser.start("tParser", kOpenerPriority);
        EXPECT_EQ(usbPortBulkOut(BulkOutEndpt, sent.data(), sent.size(), kHostMs).error, 0);
        EXPECT_TRUE(kernelRunUntil([&] { return parser.done; }));
        kernelRunUntilIdle();   // the notification thread
        return chunks;
    }
    // The end of a device clear: input discarded and cleared from a task.
    bool clearInput() {
        TaskRun clear;
        clear.fn = [&] {
            bool l = false;
            tmc488_discardRead(t, &l);
            tmc488_abortReadClear(t, &l);
            if (l) drvr_coreUnlockHndl(&h->core, l);
        };
        clear.start("tClear", kOpenerPriority);
        return kernelRunUntil([&] { return clear.done; });
    }
    static std::string text(const std::vector<Chunk>& chunks) {
        std::string s;
        for (const Chunk& c : chunks) s.append(c.bytes.begin(), c.bytes.end());
        return s;
    }
};

TEST_F(Tmc488RxTest, MessagesReachTheParserInPlaceWithTheirEnd) {
    struct Case {
        std::string data;
        size_t chunks;
    };
    // The ring holds 4096 bytes: the third message starts 64 bytes before
    // its end and is lent as two chunks; the parser is lent at most 1024
    // bytes at a time, so that what it has parsed goes back to the ring.
    const Case cases[] = {{"*IDN?\n", 1}, {std::string(4000 - 32, 'a'), 4}, {std::string(200, 'b'), 2},
                          {"ABCDEFGH", 1}};
    uint8_t tag = 1;
    for (const Case& c : cases) {
        std::vector<Chunk> got = readMessage(message(tag++, c.data));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(text(got), c.data);
        EXPECT_EQ(got.size(), c.chunks) << c.data.size();
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].eom, i + 1 == got.size());
    }
}

TEST_F(Tmc488RxTest, TriggerGivesTheGetCodeAndItsNotifications) {
    t->REN = asserted;
    std::vector<uint8_t> trigger = {MSGID_TRIGGER, 5, uint8_t(~5), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<Chunk> got = readMessage(trigger);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].byteSize);
    EXPECT_EQ(got[0].code, LEX_GET);
    EXPECT_EQ(events, (std::vector<std::string>{"RLC 128", "GET"}));
    EXPECT_EQ(t->localRemoteState, RemoteState);
    // A message after it reads normally.
    EXPECT_EQ(text(readMessage(message(6, "*TRG\n"))), "*TRG\n");
}

TEST_F(Tmc488RxTest, AbortedInputReturnsTheErrorUntilCleared) {
    bool locked = false;
    EXPECT_EQ(tmc488_abortRead(t, -DRVR_ERR_DEADLOCK, &locked), 0);
    EXPECT_EQ(t->rxAbortError, DRVR_ERR_DEADLOCK);
    const void* buf = nullptr;
    int32_t count = 0;
    bool byteSize = true, eom = false;
    TaskRun parser;
    int result = -1;
    parser.fn = [&] {
        bool l = false;
        result = tmc488_qzlGetBufPtrAndCount(t, &buf, &count, &byteSize, &eom, &l);
        if (l) drvr_coreUnlockHndl(&h->core, l);
    };
    parser.start("tParser", kOpenerPriority);
    ASSERT_TRUE(kernelRunUntil([&] { return parser.done; }));
    EXPECT_EQ(result, DRVR_ERR_DEADLOCK);
    ASSERT_TRUE(clearInput());
    EXPECT_EQ(text(readMessage(message(9, "*CLS\n"))), "*CLS\n");
}

TEST_F(Tmc488RxTest, CloseWakesAParserWaitingForInput) {
    int result = -1;
    TaskRun parser;
    parser.fn = [&] {
        const void* buf = nullptr;
        int32_t count = 0;
        bool byteSize = true, eom = false, l = false;
        result = tmc488_qzlGetBufPtrAndCount(t, &buf, &count, &byteSize, &eom, &l);
        if (l) drvr_coreUnlockHndl(&h->core, l);
    };
    parser.start("tParser", kOpenerPriority);
    kernelRunUntilIdle();
    EXPECT_FALSE(parser.done);
    EXPECT_TRUE(t->appWaitingRx);
    bool locked = false;
    tmc488_abortRead(t, DRVR_ERR_INVALID_HANDLE, &locked);   // the core's close aborts input first
    ASSERT_TRUE(kernelRunUntil([&] { return parser.done; }));
    EXPECT_EQ(result, DRVR_ERR_INVALID_HANDLE);
}

TEST_F(Tmc488RxTest, HostileTrafficEndsInAClearAfterWhichTheNextMessageReads) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> lying = message(20, std::string(40, 'x'));
    lying[4] = 100;   // says 100 bytes, brings 40
    std::vector<uint8_t> flood;
    for (int i = 0; i < 50; ++i) {
        uint8_t tag = uint8_t(30 + i);
        std::vector<uint8_t> trig = {MSGID_TRIGGER, tag, uint8_t(~tag), 0, 0, 0, 0, 0, 0, 0, 0, 0};
        flood.insert(flood.end(), trig.begin(), trig.end());
    }
    std::vector<uint8_t> huge = message(21, "y");
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;   // a size near 2^32
    const Case cases[] = {{"lying size", lying}, {"trigger flood", flood}, {"huge size", huge}};
    uint8_t tag = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A parser reads whatever comes until the clear ends its read.
        TaskRun parser;
        parser.fn = [&] {
            for (int n = 0; n < 200; ++n) {
                const void* buf = nullptr;
                int32_t count = 0;
                bool byteSize = true, eom = false, l = false;
                int r = tmc488_qzlGetBufPtrAndCount(t, &buf, &count, &byteSize, &eom, &l);
                if (r == 0) tmc488_qzlReleaseBufPtr(t, buf, count, byteSize, &l);
                if (l) drvr_coreUnlockHndl(&h->core, l);
                if (r != 0) break;
            }
        };
        parser.start("tParser", kOpenerPriority);
        usbPortBulkOut(BulkOutEndpt, c.bytes.data(), c.bytes.size(), 200);   // refused data may stay refused
        kernelRunUntilIdle();
        // The device clear: input aborted (which aborts Bulk-OUT) and, once
        // the parser has left its read, discarded and cleared.
        bool locked = false;
        tmc488_abortRead(t, DRVR_ERR_DEVICE_CLEAR, &locked);
        ASSERT_TRUE(kernelRunUntil([&] { return parser.done; }));
        ASSERT_TRUE(clearInput());
        EXPECT_EQ(usbPortControl({0x02, 0x01, 0, BulkOutEndpt, 0}, nullptr, kHostMs).error, 0);   // the host clears the halt
        kernelRunUntilIdle();
        EXPECT_EQ(text(readMessage(message(tag++, "*IDN?\n"))), "*IDN?\n");
    }
}

TEST_F(Tmc488RxTest, AnAbortMidTransferEndsItAfterWhatArrived) {
    struct Case {
        const char* name;
        size_t sent;           // of 1000 announced
        bool parserReading;    // the parser is inside the transfer when it is cut
    };
    const Case cases[] = {{"parser waiting inside it", 100, true}, {"still in the ring", 200, false},
                          {"cut after several packets", 612, true}};
    uint8_t tag = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> cut = message(tag, std::string(1000, 'c'));
        cut.resize(12 + c.sent);
        std::vector<Chunk> chunks;
        TaskRun parser;
        parser.fn = [&] {
            int ends = 0;
            for (int n = 0; n < 50 && ends < 2; ++n) {
                const void* buf = nullptr;
                int32_t count = 0;
                bool byteSize = true, eom = false, l = false;
                if (tmc488_qzlGetBufPtrAndCount(t, &buf, &count, &byteSize, &eom, &l) != 0) break;
                chunks.push_back({{static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + count},
                                  byteSize, eom, 0});
                tmc488_qzlReleaseBufPtr(t, buf, count, byteSize, &l);
                if (l) drvr_coreUnlockHndl(&h->core, l);
                ends += eom;
            }
        };
        if (c.parserReading) parser.start("tParser", kOpenerPriority);
        usbPortBulkOut(BulkOutEndpt, cut.data(), cut.size(), kHostMs);
        kernelRunUntilIdle();
        // The host's INITIATE_ABORT_BULK_OUT for this bTag.
        TaskRun abort;
        uint8_t response[2] = {};
        abort.fn = [&] {
            SETUP_DATA s{0xA2, ABO_REQUEST_INITIATE_ABORT, tag, BulkOutEndpt, 2};
            t->abo_bTag = tag;
            tmc488_initiateAbortBulkOut(t, &s, response);
        };
        abort.start("tAbort", kOpenerPriority);
        ASSERT_TRUE(kernelRunUntil([&] { return abort.done; }));
        EXPECT_EQ(response[0], 1);
        EXPECT_EQ(response[1], tag);
        EXPECT_EQ(t->abo_nBytesRxd, c.sent);
        EXPECT_EQ(usbPortControl({0x02, 0x01, 0, BulkOutEndpt, 0}, nullptr, kHostMs).error, 0);   // the host clears the halt
        kernelRunUntilIdle();
        if (!c.parserReading) parser.start("tParser", kOpenerPriority);
        std::vector<uint8_t> next = message(uint8_t(tag + 1), "*IDN?\n");
        EXPECT_EQ(usbPortBulkOut(BulkOutEndpt, next.data(), next.size(), kHostMs).error, 0);
        ASSERT_TRUE(kernelRunUntil([&] { return parser.done; }));
        // What arrived of the cut transfer, ended as its header had it
        // (with EOM), then the next message whole.
        std::string got = text(chunks);
        EXPECT_EQ(got.size(), c.sent + 6);
        EXPECT_TRUE(got == std::string(c.sent, 'c') + "*IDN?\n") << got.substr(0, 20);
        size_t ends = 0;
        for (const Chunk& k : chunks) ends += k.eom;
        EXPECT_EQ(ends, 2u);
        tag = uint8_t(tag + 2);
    }
}

}  // namespace

namespace {

// A record in the ring whose header's bTagInverse does not match (the link
// layer checks what the host sends, so it is put there as a corrupted
// ring would hold it): the class halts Bulk-OUT, drops all the ring held
// (a good message behind it included), and what arrives after the host's
// clear of the halt reads normally.
TEST_F(Tmc488RxTest, ARecordWithAWrongTagInverseHaltsBulkOutAndDropsTheRing) {
    std::vector<uint8_t> held = {RxTokenData, 0, 0, 0};
    std::vector<uint8_t> bad = message(7, "*RST\n");
    bad[2] = uint8_t(bad[2] ^ 0x10);
    std::vector<uint8_t> good = message(8, "*CLS\n");
    held.insert(held.end(), bad.begin(), bad.end());
    held.insert(held.end(), {RxTokenData, 0, 0, 0});
    held.insert(held.end(), good.begin(), good.end());
    int key = intLock();
    uint32_t taken = 0;
    cbuf_fill(t->rxBuf, held.data(), uint32_t(held.size()), CbufFillAllWordAligned, &taken, nullptr);
    intUnlock(key);
    ASSERT_EQ(taken, held.size());
    std::vector<Chunk> chunks;
    TaskRun parser;
    parser.fn = [&] {
        for (int n = 0; n < 10; ++n) {
            const void* buf = nullptr;
            int32_t count = 0;
            bool byteSize = true, eom = false, locked = false;
            if (tmc488_qzlGetBufPtrAndCount(t, &buf, &count, &byteSize, &eom, &locked) != 0) break;
            chunks.push_back({{static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + count}, byteSize,
                              eom, 0});
            tmc488_qzlReleaseBufPtr(t, buf, count, byteSize, &locked);
            if (locked) drvr_coreUnlockHndl(&h->core, locked);
            if (eom) break;
        }
    };
    parser.start("tParser", kOpenerPriority);
    kernelRunUntilIdle();
    EXPECT_FALSE(parser.done);   // nothing of the ring was handed out
    EXPECT_TRUE(chunks.empty());
    EXPECT_EQ(t->rxBuf->nBytesInBuffer, 0u);
    uint8_t st[2] = {};
    ASSERT_EQ(usbPortControl({0x82, 0x00, 0, BulkOutEndpt, 2}, st, kHostMs).error, 0);
    EXPECT_EQ(st[0] & 1, 1);   // Bulk-OUT halted
    ASSERT_EQ(usbPortControl({0x02, 0x01, 0, BulkOutEndpt, 0}, nullptr, kHostMs).error, 0);
    kernelRunUntilIdle();
    std::vector<uint8_t> next = message(9, "*IDN?\n");
    ASSERT_EQ(usbPortBulkOut(BulkOutEndpt, next.data(), next.size(), kHostMs).error, 0);
    ASSERT_TRUE(kernelRunUntil([&] { return parser.done; }));
    EXPECT_EQ(text(chunks), "*IDN?\n");
}

}  // namespace
