// The transmit path end to end: a task in the parser's place puts the
// response through the class entries, the host asks for it with
// REQUEST_DEV_DEP_MSG_IN and reads the DEV_DEP_MSG_IN transfers.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "qzl/core/hapreporter.h"
#include "qzl/drivers/lex_codes.h"
#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/tmc488d_tx.h"
#include "tests/qzl/usb_dr/tmc488_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Transfer {
    int error = 0;
    uint8_t tag = 0;
    uint32_t size = 0;
    uint8_t attributes = 0;
    std::string data;
    size_t bytes = 0;   // on the wire
};

Bytes request(uint8_t tag, uint32_t size, int termChar = -1) {
    return {MSGID_REQUEST_DEV_DEP_MSG_IN, tag, uint8_t(~tag), 0, uint8_t(size), uint8_t(size >> 8),
            uint8_t(size >> 16), uint8_t(size >> 24), uint8_t(termChar >= 0 ? BOH_TERMCHAR_BIT : 0),
            uint8_t(termChar >= 0 ? termChar : 0), 0, 0};
}

class Tmc488TxTest : public Tmc488Fixture {
protected:
    void SetUp() override {
        Tmc488Fixture::SetUp();
        ASSERT_TRUE(enumerate(UsbSpeed::High));
    }
    // Runs `fn` in a task of the parser's priority, the handle lock given
    // back at its end, and waits for it.
    void asParser(const std::function<void(bool&)>& fn) {
        TaskRun parser;
        parser.fn = [&] {
            bool locked = false;
            fn(locked);
            if (locked) drvr_coreUnlockHndl(&h->core, locked);
        };
        parser.start("tParser", kOpenerPriority);
        ASSERT_TRUE(kernelRunUntil([&] { return parser.done; }));
    }
    // The parser has read a query and its end: a response may be asked for.
    void queryParsed() {
        EXPECT_EQ(usb_mepe(h, MEPE_NEW_DATA_SI, MEPE_ISR_CALL, 0, nullptr, nullptr), 0);
        asParser([&](bool& locked) {
            for (int s : {MEPE_VALID_QUERY_SI, MEPE_EOM_PARSED_SI})
                EXPECT_EQ(usb_mepe(h, s, MEPE_PARSER_CTRL_CALL, 0, nullptr, &locked), 0);
        });
    }
    void put(const std::string& s, bool eom) {
        asParser([&](bool& locked) {
            EXPECT_EQ(tmc488_qzlPutBlock(t, reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()), eom, &locked),
                      0);
        });
    }
    static void ask(uint8_t tag, uint32_t size, int termChar = -1) {
        Bytes r = request(tag, size, termChar);
        ASSERT_EQ(usbPortBulkOut(BulkOutEndpt, r.data(), r.size(), kHostMs).error, 0);
        kernelRunUntilIdle();
    }
    static Transfer readIn() {
        Bytes b(70000);
        UsbResult r = usbPortBulkIn(BulkInEndpt, b.data(), b.size(), kHostMs);
        kernelRunUntilIdle();
        Transfer x;
        x.error = r.error;
        x.bytes = r.bytes;
        if (r.bytes < 12) return x;
        x.tag = b[1];
        x.size = usbLe32(&b[4]);
        x.attributes = b[8];
        x.data.assign(b.begin() + 12, b.begin() + long(std::min<size_t>(r.bytes, 12 + x.size)));
        return x;
    }
    bool mav() const { return h->core.statusImage & DRVR_STB_MAV; }
};

TEST_F(Tmc488TxTest, AResponseInSeveralPutsLeavesAsOneMessage) {
    queryParsed();
    asParser([&](bool& locked) {
        for (const char* s : {"abc", "def", "ghi"})
            EXPECT_EQ(tmc488_qzlPutBlock(t, reinterpret_cast<const uint8_t*>(s), 3, false, &locked), 0);
        EXPECT_EQ(tmc488_qzlPutWord(t, LEX_NL_END, &locked), 0);
    });
    EXPECT_TRUE(mav());
    ask(7, 100);
    Transfer x = readIn();
    EXPECT_EQ(x.error, 0);
    EXPECT_EQ(x.tag, 7);
    EXPECT_EQ(x.data, "abcdefghi\n");
    EXPECT_EQ(x.size, 10u);
    EXPECT_EQ(x.attributes, BIH_EOM_BIT);
    EXPECT_FALSE(mav());   // the last byte has gone
    EXPECT_EQ(h->mepe.state, MEPE_DONE_STATE);   // the response has been sent
}

TEST_F(Tmc488TxTest, TransfersFollowTheRequestedSizesAndTheTermChar) {
    struct Case {
        const char* name;
        std::string response;
        bool eom;
        std::vector<uint32_t> sizes;
        int termChar;
        std::vector<std::string> data;
        std::vector<uint8_t> attributes;
    };
    const std::string r25 = "0123456789abcdefghijKLMNO";
    const Case cases[] = {
        {"sizes", r25, true, {10, 10, 10}, -1, {"0123456789", "abcdefghij", "KLMNO"}, {0, 0, BIH_EOM_BIT}},
        {"termchar", "abcdef\nxyz", true, {100, 100}, '\n', {"abcdef\n", "xyz"}, {BOH_TERMCHAR_BIT, BIH_EOM_BIT}},
        {"termchar beyond the size", "abcdef\nxyz", true, {4, 100}, '\n', {"abcd", "ef\n"}, {0, BOH_TERMCHAR_BIT}},
    };
    uint8_t tag = 1;
    for (const Case& c : cases) {
        queryParsed();
        put(c.response, c.eom);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            ask(tag, c.sizes[i], c.termChar);
            Transfer x = readIn();
            EXPECT_EQ(x.error, 0) << c.name << " " << i;
            EXPECT_EQ(x.tag, tag) << c.name << " " << i;
            EXPECT_EQ(x.data, c.data[i]) << c.name << " " << i;
            EXPECT_EQ(x.attributes, c.attributes[i]) << c.name << " " << i;
            ++tag;
        }
        if (c.data.back() == "ef\n") {   // the rest of the case's response
            ask(tag, 100);
            EXPECT_EQ(readIn().data, "xyz");
            ++tag;
        }
        EXPECT_FALSE(mav()) << c.name;
    }
}

TEST_F(Tmc488TxTest, OutputWithoutEndLeavesOnce512BytesAreHeld) {
    queryParsed();
    put(std::string(500, 'a'), false);
    ask(3, 4096);
    // 500 held, no end, no flush: the request waits.
    EXPECT_TRUE(t->txBulkOutHeaderWithItsValid);
    EXPECT_EQ(t->headTxToken.txState, TxStateWaitTc);
    put(std::string(100, 'b'), false);
    Transfer x = readIn();
    EXPECT_EQ(x.error, 0);
    EXPECT_EQ(x.size, 600u);
    EXPECT_EQ(x.data, std::string(500, 'a') + std::string(100, 'b'));
    EXPECT_EQ(x.attributes, 0);
    // A flush with end sends the rest as the message's end.
    put("z", false);
    asParser([&](bool& locked) { EXPECT_EQ(tmc488_qzlFlushOutput(t, true, &locked), 0); });
    ask(4, 4096);
    x = readIn();
    EXPECT_EQ(x.data, "z");
    EXPECT_EQ(x.attributes, BIH_EOM_BIT);
}

TEST_F(Tmc488TxTest, AResponseLargerThanTheRingWaitsForRoomAndArrivesWhole) {
    queryParsed();
    std::string big;
    for (int i = 0; i < 10000; ++i) big.push_back(char('a' + i % 26));
    TaskRun parser;
    int result = -1;
    parser.fn = [&] {
        bool locked = false;
        result = tmc488_qzlPutBlock(t, reinterpret_cast<const uint8_t*>(big.data()), int32_t(big.size()), true, &locked);
        if (locked) drvr_coreUnlockHndl(&h->core, locked);
    };
    parser.start("tParser", kOpenerPriority);
    kernelRunUntilIdle();
    EXPECT_FALSE(parser.done);   // the ring holds 4096 bytes
    std::string got;
    uint8_t tag = 1;
    Transfer x;
    do {
        ask(tag++, 3000);
        x = readIn();
        ASSERT_EQ(x.error, 0);
        got += x.data;
    } while (!(x.attributes & BIH_EOM_BIT) && tag < 20);
    ASSERT_TRUE(kernelRunUntil([&] { return parser.done; }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
}

TEST_F(Tmc488TxTest, ASecondRequestBeforeTheFirstIsServedIsRefused) {
    queryParsed();
    ask(1, 100);
    EXPECT_TRUE(t->txBulkOutHeaderWithItsValid);
    // The class refuses a second request it is handed ...
    UsbTmcBulkOutHdr second{};
    Bytes r = request(2, 100);
    std::copy(r.begin(), r.end(), second.bytes);
    second.transferSize = 100;
    USBDR_STATUS refused = UsbdrStatusSuccess;
    asParser([&](bool& locked) { refused = tmc488d_itsCallback(t, &second, &locked); });
    EXPECT_EQ(refused, UsbdrStatus_ProtocolViolationStallEndpoint);
    // ... and a host that sends one finds Bulk-OUT halted.
    Bytes again = request(3, 100);
    usbPortBulkOut(BulkOutEndpt, again.data(), again.size(), kHostMs);
    kernelRunUntilIdle();
    EXPECT_EQ(usbPortBulkOut(BulkOutEndpt, again.data(), again.size(), kHostMs).error, EPIPE);
    // The first request is still served.
    put("ok\n", true);
    Transfer x = readIn();
    EXPECT_EQ(x.tag, 1);
    EXPECT_EQ(x.data, "ok\n");
}

TEST_F(Tmc488TxTest, DiscardDuringATransferLetsItFinishAndDropsTheRest) {
    queryParsed();
    put(std::string(1000, 'x'), false);
    put(std::string(2000, 'y'), true);
    ask(5, 1500);   // the transfer runs by DMA while the host reads
    ASSERT_TRUE(t->txBulkOutHeaderWithItsInUse);
    asParser([&](bool& locked) { EXPECT_EQ(tmc488_discardWrite(t, &locked), 0); });
    Transfer x = readIn();
    EXPECT_EQ(x.error, 0);
    EXPECT_EQ(x.size, 1500u);
    EXPECT_EQ(x.data, std::string(1000, 'x') + std::string(500, 'y'));
    EXPECT_EQ(x.attributes, 0);
    EXPECT_FALSE(mav());
    EXPECT_EQ(t->nTxChainableBytes, 0u);
    EXPECT_EQ(t->txBuf->nBytesInBuffer, 0u);
    // The next response goes out normally.
    put("next\n", true);
    ask(6, 100);
    EXPECT_EQ(readIn().data, "next\n");
}

TEST_F(Tmc488TxTest, AbortedOutputRefusesPutsUntilCleared) {
    asParser([&](bool& locked) {
        EXPECT_EQ(tmc488_abortWrite(t, -DRVR_ERR_ABORT_EOF, &locked), 0);
        const uint8_t b[1] = {'a'};
        EXPECT_EQ(tmc488_qzlPutBlock(t, b, 1, true, &locked), DRVR_ERR_ABORT_EOF);
        EXPECT_EQ(tmc488_qzlFlushOutput(t, true, &locked), DRVR_ERR_ABORT_EOF);
        EXPECT_EQ(tmc488_abortWriteClear(t, &locked), 0);
    });
    queryParsed();
    put("after\n", true);
    ask(9, 100);
    EXPECT_EQ(readIn().data, "after\n");
}

TEST_F(Tmc488TxTest, RequestsOfAnySizeAreServedWithoutLosingOutput) {
    struct Case {
        uint32_t size;
        std::string first;
        uint8_t attributes;
    };
    const Case cases[] = {{0xFFFFFFFF, "abc\n", BIH_EOM_BIT}, {1, "a", 0}};
    uint8_t tag = 1;
    for (const Case& c : cases) {
        queryParsed();
        put("abc\n", true);
        ask(tag++, c.size);
        Transfer x = readIn();
        EXPECT_EQ(x.error, 0) << c.size;
        EXPECT_EQ(x.data, c.first) << c.size;
        EXPECT_EQ(x.attributes, c.attributes) << c.size;
        std::string rest = x.data;
        while (x.error == 0 && !(x.attributes & BIH_EOM_BIT) && tag < 30) {
            ask(tag++, 100);
            x = readIn();
            rest += x.data;
        }
        EXPECT_EQ(rest, "abc\n") << c.size;   // all of it, once
    }
}

TEST_F(Tmc488TxTest, DirectWriteAddsTwoBytesWhereAPacketWouldEndTheTransfer) {
    struct Case {
        UsbSpeed speed;
        uint32_t data;
        size_t wire;
    };
    const Case cases[] = {{UsbSpeed::High, 500, 514}, {UsbSpeed::High, 100, 112}, {UsbSpeed::High, 3000, 3012},
                          {UsbSpeed::High, 1012, 1026}, {UsbSpeed::High, 1524, 1538}, {UsbSpeed::Full, 52, 66},
                          {UsbSpeed::Full, 1000, 1012}, {UsbSpeed::Full, 1012, 1026}};
    UsbSpeed speed = UsbSpeed::High;
    uint8_t tag = 1;
    queryParsed();   // the direct write runs beside the message exchange
    for (const Case& c : cases) {
        if (c.speed != speed) {
            usbPortDetach();
            kernelRunUntilIdle();
            ASSERT_TRUE(enumerate(c.speed));
            speed = c.speed;
        }
        ask(tag, 100000);
        std::string data(c.data, 'd');
        for (uint32_t i = 0; i < c.data; ++i) data[i] = char('A' + i % 23);
        int written = -1;
        TaskRun writer;
        writer.fn = [&] { written = tmc488_write(t, reinterpret_cast<const uint8_t*>(data.data()), int32_t(c.data)); };
        writer.start("tWriter", kOpenerPriority);
        Transfer x = readIn();
        ASSERT_TRUE(kernelRunUntil([&] { return writer.done; }));
        EXPECT_EQ(written, int(c.data)) << c.data;
        EXPECT_EQ(x.bytes, c.wire) << c.data;
        EXPECT_EQ(x.size, c.data);
        EXPECT_TRUE(x.data == data) << c.data;
        EXPECT_EQ(x.attributes, BIH_EOM_BIT);
        ++tag;
    }
}

}  // namespace

namespace {

TMC488_INTERFACE* classOf(Drvr_Core* c) { return usbHandle(c)->tmc488Interface; }

// The core's aborts and discards reach the class while it is open, as in
// the USB build.
template <class F>
std::int32_t toClass(Drvr_Core* c, F&& f) {
    TMC488_INTERFACE* t = classOf(c);
    return t ? std::int32_t(f(t)) : 0;
}
void wireToClass(Drvr_Transport& tr) {
    tr.inputAbort = [](Drvr_Core* c, std::int32_t e, bool& hl) {
        return toClass(c, [&](TMC488_INTERFACE* t) { return tmc488_abortRead(t, e, &hl); });
    };
    tr.inputAbortClear = [](Drvr_Core* c, bool& hl) {
        return toClass(c, [&](TMC488_INTERFACE* t) { return tmc488_abortReadClear(t, &hl); });
    };
    tr.inputDiscard = [](Drvr_Core* c, std::int32_t, bool& hl) {
        return toClass(c, [&](TMC488_INTERFACE* t) { return tmc488_discardRead(t, &hl); });
    };
    tr.outputAbort = [](Drvr_Core* c, std::int32_t e, bool& hl) {
        return toClass(c, [&](TMC488_INTERFACE* t) { return tmc488_abortWrite(t, e, &hl); });
    };
    tr.outputAbortClear = [](Drvr_Core* c, bool& hl) {
        return toClass(c, [&](TMC488_INTERFACE* t) { return tmc488_abortWriteClear(t, &hl); });
    };
    tr.outputDiscard = [](Drvr_Core* c, std::int32_t, bool& hl) {
        return toClass(c, [&](TMC488_INTERFACE* t) { return tmc488_discardWrite(t, &hl); });
    };
    tr.outputBuff = [](Drvr_Core* c, const std::uint8_t* b, std::int32_t n, bool& hl) {
        return toClass(c, [&](TMC488_INTERFACE* t) { return tmc488_qzlPutBlock(t, b, n, false, &hl); });
    };
    // The USB driver's device-clear hook: the class's state follows the clear.
    tr.deviceClearExt = [](Drvr_Core* c, bool begin, bool& hl) {
        Usb_Handle* u = usbHandle(c);
        return begin ? usb_driverStateReport(u, DRVR_ERR_DEVICE_CLEAR, true, true, &hl)
                     : usb_driverStateRelease(u, DRVR_ERR_DEVICE_CLEAR, false, true, &hl);
    };
}

struct Reporter {
    HrHandle hr{};
    std::vector<Qzl_Happening> written;
    static Qzl_Boolean write(HrHandle* hr, Qzl_Happening hap) {
        reinterpret_cast<Reporter*>(hr)->written.push_back(hap);
        return 1;
    }
};

class Tmc488ExchangeTest : public Tmc488TxTest {
protected:
    Reporter reporter;
    std::vector<std::string> events;
    static void onUnterm(void* self) { static_cast<Tmc488ExchangeTest*>(self)->events.push_back("UNTERM"); }
    static void onInterr(void* self) { static_cast<Tmc488ExchangeTest*>(self)->events.push_back("INTERR"); }
    static void onDeadlock(void* self) { static_cast<Tmc488ExchangeTest*>(self)->events.push_back("DEADLOCK"); }

    void SetUp() override {
        wireToClass(transport);
        Tmc488TxTest::SetUp();
        reporter.hr.write = Reporter::write;
        h->core.hrHandle = &reporter.hr;
        Drvr_Handle* d = &h->core.drvr;
        d->registerFunction(d, "UntermNotify", onUnterm, this);
        d->registerFunction(d, "InterrNotify", onInterr, this);
        d->registerFunction(d, "DeadlockNotify", onDeadlock, this);
    }
    void release(int error) {
        asParser([&](bool& locked) {
            EXPECT_EQ(usb_releaseMepeCond(h, error, MEPE_PARSER_CTRL_CALL, true, true, &locked), 0);
        });
        kernelRunUntilIdle();
    }
    // The device clear of the connection: reported from a task, then
    // released by the parser once its read or write has left.
    void deviceClear(TaskRun& parser) {
        TaskRun clear;
        clear.fn = [&] { EXPECT_EQ(drvr_coreDevclrReport(&h->core, true), 0); };
        clear.start("tDevClear", kOpenerPriority);
        ASSERT_TRUE(kernelRunUntil([&] { return clear.done && parser.done; }));
        asParser([&](bool& locked) { EXPECT_EQ(drvr_coreDevclrRelease(&h->core, locked), 0); });
        EXPECT_EQ(h->core.driverState & (DRVRSTATE_DCAS | DRVRSTATE_MEPECOND), 0u);
    }
    // A query from the host read by the parser, its answer put and read.
    std::string exchange(uint8_t tag, const std::string& q, const std::string& answer) {
        std::string read;
        TaskRun parser;
        parser.fn = answerOneQuery(read, answer);
        parser.start("tParser", kOpenerPriority);
        Bytes m = message(tag, q);
        EXPECT_EQ(usbPortBulkOut(BulkOutEndpt, m.data(), m.size(), kHostMs).error, 0);
        ask(uint8_t(tag + 1), 100);
        Transfer x = readIn();
        EXPECT_TRUE(kernelRunUntil([&] { return parser.done; }));
        EXPECT_EQ(read, q);
        EXPECT_EQ(x.error, 0);
        EXPECT_EQ(x.attributes, BIH_EOM_BIT);
        return x.data;
    }
    static Bytes message(uint8_t tag, const std::string& data) {
        uint32_t n = uint32_t(data.size());
        Bytes m = {MSGID_DEV_DEP_MSG_OUT, tag, uint8_t(~tag), 0, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16),
                   uint8_t(n >> 24), BOH_EOM_BIT, 0, 0, 0};
        m.insert(m.end(), data.begin(), data.end());
        while (m.size() % 4) m.push_back(0);
        return m;
    }
};

TEST_F(Tmc488ExchangeTest, ProtocolErrorsAreReportedOnceAndReleased) {
    struct Case {
        const char* name;
        int error;
        std::function<void()> provoke;
        const char* notification;
        std::vector<Qzl_Happening> happenings;
        bool answersAfterRelease;   // a deadlock stays until a device clear
    };
    TaskRun writer;
    int writerResult = 0;
    std::string big(6000, 'w');
    const Case cases[] = {
        {"a request with nothing queued", DRVR_ERR_UNTERMINATED, [&] { ask(1, 100); }, "UNTERM", {}, true},
        {"a new message while an answer waits", DRVR_ERR_INTERRUPTED,
         [&] {
             queryParsed();
             put("answer\n", true);
             Bytes m = message(2, "*IDN?\n");
             ASSERT_EQ(usbPortBulkOut(BulkOutEndpt, m.data(), m.size(), kHostMs).error, 0);
             kernelRunUntilIdle();
         },
         "INTERR", {}, true},
        {"an unread answer filling the ring while the input overflows", DRVR_ERR_DEADLOCK,
         [&] {
             // A query read, its message still going on: the host sends
             // more than the receive ring holds and reads nothing.
             EXPECT_EQ(usb_mepe(h, MEPE_NEW_DATA_SI, MEPE_ISR_CALL, 0, nullptr, nullptr), 0);
             asParser([&](bool& locked) {
                 EXPECT_EQ(usb_mepe(h, MEPE_VALID_QUERY_SI, MEPE_PARSER_CTRL_CALL, 0, nullptr, &locked), 0);
             });
             Bytes m = message(3, std::string(6000, 'i'));
             usbPortBulkOut(BulkOutEndpt, m.data(), m.size(), 50);
             kernelRunUntilIdle();
             writer.fn = [&] {
                 bool locked = false;
                 writerResult = tmc488_qzlPutBlock(t, reinterpret_cast<const uint8_t*>(big.data()),
                                                   int32_t(big.size()), true, &locked);
                 if (locked) drvr_coreUnlockHndl(&h->core, locked);
             };
             writer.start("tParser", kOpenerPriority);
             ASSERT_TRUE(kernelRunUntil([&] { return writer.done; }));
             kernelRunUntilIdle();
             EXPECT_EQ(writerResult, DRVR_ERR_DEADLOCK);
         },
         "DEADLOCK", {-14}, false},
    };
    uint8_t tag = 10;
    for (const Case& c : cases) {
        events.clear();
        reporter.written.clear();
        c.provoke();
        EXPECT_EQ(events, std::vector<std::string>{c.notification}) << c.name;
        EXPECT_EQ(reporter.written, c.happenings) << c.name;
        // Input and output were dropped.
        EXPECT_EQ(t->txAbortError, c.error) << c.name;
        EXPECT_EQ(t->nTxChainableBytes, 0u) << c.name;
        EXPECT_FALSE(mav()) << c.name;
        release(c.error);
        EXPECT_EQ(t->txAbortError, 0) << c.name;
        EXPECT_EQ(tmc488Driver.tmc488_DriverState, 0) << c.name;
        if (!c.answersAfterRelease) continue;
        // Clean up the rest of the input, then the next query answers.
        asParser([&](bool& locked) { tmc488_discardRead(t, &locked); });
        queryParsed();
        put("next\n", true);
        // A request held back while the error stood is served by it.
        if (!t->txBulkOutHeaderWithItsInUse) ask(tag, 100);
        Transfer x = readIn();
        EXPECT_EQ(x.data, "next\n") << c.name;
        EXPECT_EQ(x.attributes, BIH_EOM_BIT) << c.name;
        ++tag;
    }
}

// Each abort of a direction as the core makes it, with what was going on.
struct AbortSeen {
    std::int32_t error;
    bool deadlockReportRunning;
    bool writerInside;   // the parser's write is inside the core
};
std::vector<AbortSeen>* abortsSeen = nullptr;

void recordAbort(Drvr_Core* c, std::int32_t e, bool input) {
    abortsSeen->push_back({DRVR_ERR_NUM(e) * (input ? -1 : 1), (c->driverState & DRVRACT_DEADLOCK) != 0,
                           drvrop_isWrite(c->writeCurrentOp)});
}

TEST_F(Tmc488ExchangeTest, ADeviceClearWaitsBehindADeadlockReport) {
    std::vector<AbortSeen> aborts;   // input aborts with a negative error
    abortsSeen = &aborts;
    Drvr_Transport wired = transport;
    transport.inputAbort = [](Drvr_Core* c, std::int32_t e, bool& hl) {
        recordAbort(c, e, true);
        return toClass(c, [&](TMC488_INTERFACE* t) { return tmc488_abortRead(t, e, &hl); });
    };
    transport.outputAbort = [](Drvr_Core* c, std::int32_t e, bool& hl) {
        recordAbort(c, e, false);
        return toClass(c, [&](TMC488_INTERFACE* t) { return tmc488_abortWrite(t, e, &hl); });
    };
    // The deadlock's notification lets the connection start a device clear,
    // which the transport thread's report, still waiting for the writer,
    // holds back.
    static SEM_ID clearNow = nullptr;
    clearNow = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    Drvr_Handle* d = &h->core.drvr;
    d->registerFunction(d, "DeadlockNotify", Drvr_Function(+[](void*) { semGive(clearNow); }),
                        nullptr);
    TaskRun clear;
    int cleared = -1;
    clear.fn = [&] {
        semTake(clearNow, WAIT_FOREVER);
        cleared = drvr_coreDevclrReport(&h->core, true);
    };
    clear.start("tDevClear", kOpenerPriority - 5);
    // A query read, its message going on; the answer, larger than the
    // transmit ring, waits inside the core's write for the host to read.
    EXPECT_EQ(usb_mepe(h, MEPE_NEW_DATA_SI, MEPE_ISR_CALL, 0, nullptr, nullptr), 0);
    asParser([&](bool& locked) {
        EXPECT_EQ(usb_mepe(h, MEPE_VALID_QUERY_SI, MEPE_PARSER_CTRL_CALL, 0, nullptr, &locked), 0);
    });
    std::string big(6000, 'w');
    TaskRun writer;
    writer.fn = [&] {
        STREAM* s = drvr_stream(&h->core);
        s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>(big.data()), Qzl_Int32(big.size()));
    };
    writer.start("tParser", kOpenerPriority);
    kernelRunUntilIdle();
    ASSERT_FALSE(writer.done);
    ASSERT_TRUE(aborts.empty());
    // The host sends more than the receive ring holds and reads nothing;
    // its transfer, never taken whole, ends when the cable is pulled.
    Bytes m = message(3, std::string(6000, 'i'));
    std::atomic<bool> hostEnded{false};
    std::thread host([&] {
        usbPortBulkOut(BulkOutEndpt, m.data(), m.size(), kHostMs);
        hostEnded = true;
    });
    bool ended = kernelRunUntil([&] { return clear.done && writer.done; }, kHostMs);
    usbPortDetach();
    kernelRunUntil([&] { return hostEnded.load(); });
    host.join();
    ASSERT_TRUE(ended);
    kernelRunUntilIdle();
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(events, std::vector<std::string>{});   // the test's own callback took the notification
    EXPECT_EQ(reporter.written, std::vector<Qzl_Happening>{-14});
    // The report aborts output only, while the writer is still inside; the
    // clear aborts both directions once the report has ended and the writer
    // has left.
    ASSERT_EQ(aborts.size(), 3u);
    EXPECT_EQ(aborts[0].error, DRVR_ERR_DEADLOCK);
    EXPECT_TRUE(aborts[0].deadlockReportRunning);
    EXPECT_TRUE(aborts[0].writerInside);
    for (size_t i = 1; i < aborts.size(); ++i) {
        EXPECT_EQ(std::abs(aborts[i].error), DRVR_ERR_DEVICE_CLEAR) << i;
        EXPECT_FALSE(aborts[i].deadlockReportRunning) << i;
        EXPECT_FALSE(aborts[i].writerInside) << i;
    }
    EXPECT_TRUE(h->core.driverState & DRVRSTATE_DCAS);
    transport = wired;
    asParser([&](bool& locked) { EXPECT_EQ(drvr_coreDevclrRelease(&h->core, locked), 0); });
    EXPECT_EQ(h->core.driverState & (DRVRSTATE_DCAS | DRVRSTATE_MEPECOND), 0u);
    semDelete(clearNow);
}

// A parser that reads and answers whatever comes, until an abort ends it.
void readAndAnswer(TMC488_INTERFACE* t, Usb_Handle* h) {
    for (int n = 0; n < 400; ++n) {
        const void* buf = nullptr;
        int32_t count = 0;
        bool byteSize = true, eom = false, l = false;
        int r = tmc488_qzlGetBufPtrAndCount(t, &buf, &count, &byteSize, &eom, &l);
        if (r == 0) tmc488_qzlReleaseBufPtr(t, buf, count, byteSize, &l);
        if (r == 0 && eom) {
            usb_mepe(h, MEPE_VALID_QUERY_SI, MEPE_PARSER_CTRL_CALL, 0, nullptr, &l);
            usb_mepe(h, MEPE_EOM_PARSED_SI, MEPE_PARSER_CTRL_CALL, 0, nullptr, &l);
            r = tmc488_qzlPutBlock(t, reinterpret_cast<const uint8_t*>("1\n"), 2, true, &l);
        }
        if (l) drvr_coreUnlockHndl(&h->core, l);
        if (r != 0) break;
    }
}

TEST_F(Tmc488ExchangeTest, HostileTrafficThenADeviceClearAndTheNextExchangeAnswers) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool detach;   // the cable is pulled while these go
    };
    Bytes saysMore = message(20, std::string(40, 'x'));
    saysMore[4] = 100;   // says 100 bytes, brings 40
    Bytes saysLess = message(21, std::string(400, 'y'));
    saysLess[4] = 10;    // says 10, brings 400: the rest is read as records
    saysLess[5] = 0;
    Bytes truncated = message(22, "*IDN?\n");
    truncated.resize(5);
    Bytes triggers, requests;
    for (int i = 0; i < 50; ++i) {
        uint8_t tag = uint8_t(30 + i);
        Bytes trig = {MSGID_TRIGGER, tag, uint8_t(~tag), 0, 0, 0, 0, 0, 0, 0, 0, 0};
        triggers.insert(triggers.end(), trig.begin(), trig.end());
        Bytes q = message(tag, "Q?\n");
        Bytes r = request(uint8_t(tag + 100), i % 2 ? 0xFFFFFFFF : uint32_t(i));
        requests.insert(requests.end(), q.begin(), q.end());
        requests.insert(requests.end(), r.begin(), r.end());
    }
    Bytes big = message(23, std::string(200000, 'z'));
    const Case cases[] = {{"lying size, more", saysMore, false}, {"lying size, less", saysLess, false},
                          {"truncated header", truncated, false}, {"trigger flood", triggers, false},
                          {"queries and lying requests", requests, false}, {"detach mid-message", big, true}};
    uint8_t tag = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskRun parser;
        parser.fn = [&] { readAndAnswer(t, h); };
        parser.start("tParser", kOpenerPriority);
        if (c.detach) {
            std::atomic<bool> ended{false};
            std::thread host([&] {
                usbPortBulkOut(BulkOutEndpt, c.bytes.data(), c.bytes.size(), 2000);
                ended = true;
            });
            kernelRunUntil([] { return false; }, 5);
            usbPortDetach();
            kernelRunUntil([&] { return ended.load(); });   // the host's interrupts need the CPU
            host.join();
            ASSERT_TRUE(enumerate(UsbSpeed::High));
        } else {
            usbPortBulkOut(BulkOutEndpt, c.bytes.data(), c.bytes.size(), 200);   // refused data may stay refused
        }
        kernelRunUntilIdle();
        deviceClear(parser);
        for (int ep : {int(BulkOutEndpt), 0x80 | int(BulkInEndpt)})   // the host clears any halt
            EXPECT_EQ(usbPortControl({0x02, 0x01, 0, uint16_t(ep), 0}, nullptr, kHostMs).error, 0);
        kernelRunUntilIdle();
        EXPECT_EQ(exchange(tag, "*IDN?\n", "meter\n"), "meter\n");
        tag = uint8_t(tag + 2);
    }
}


// The two ways a bus reset comes.
struct BusReset {
    const char* name;
    void (*reset)();
};
const BusReset kBusResets[] = {{"cable pulled and plugged", usbPortDetach}, {"host's reset", usbPortReset}};

// A bus reset ends the old session's requests: a request held while the
// parser was slow does not meet the new session's first request, whether
// the cable was pulled and plugged or the host reset the port.  No clear
// comes between (a host may open without one).
TEST_F(Tmc488ExchangeTest, ARequestHeldOverABusResetLeavesTheNewSessionsFirstRequestAnswered) {
    uint8_t tag = 10;
    for (const BusReset& c : kBusResets) {
        SCOPED_TRACE(c.name);
        queryParsed();
        ask(tag, 100);   // held: the parser has not answered yet
        c.reset();
        kernelRunUntilIdle();
        ASSERT_TRUE(enumerate(UsbSpeed::High));
        put("late\n", true);   // the slow parser's answer comes now
        ask(uint8_t(tag + 1), 100);
        Transfer x = readIn();
        EXPECT_EQ(x.error, 0);
        EXPECT_EQ(x.tag, tag + 1);
        EXPECT_EQ(x.data, "late\n");
        EXPECT_EQ(x.attributes, BIH_EOM_BIT);
        EXPECT_EQ(exchange(uint8_t(tag + 2), "*IDN?\n", "meter\n"), "meter\n");
        tag = uint8_t(tag + 4);
    }
}

// A bus reset also ends a transfer the host never read: the answer it
// carried leaves with the old session, and the new session's first exchange
// is answered (it waited behind that transfer's end).  A host that gave up
// on a read and plugged in again met it.
TEST_F(Tmc488ExchangeTest, AnAnswerLeftUnreadOverABusResetLeavesTheNewSessionsFirstExchangeAnswered) {
    uint8_t tag = 10;
    for (const BusReset& c : kBusResets) {
        SCOPED_TRACE(c.name);
        queryParsed();
        ask(tag, 100);
        put("old\n", true);   // written for the host, never read
        c.reset();
        kernelRunUntilIdle();
        ASSERT_TRUE(enumerate(UsbSpeed::High));
        EXPECT_EQ(exchange(uint8_t(tag + 1), "*IDN?\n", "meter\n"), "meter\n");
        tag = uint8_t(tag + 4);
    }
}

// A suspend flushes the Bulk-IN FIFO too, bus reset or none: the answer a
// host left unread goes with it, and after the resume the next exchange is
// answered (it waited behind that transfer's end).
TEST_F(Tmc488ExchangeTest, AnAnswerLeftUnreadOverASuspendLeavesTheNextExchangeAnswered) {
    queryParsed();
    ask(10, 100);
    put("old\n", true);   // written for the host, never read
    usbPortSuspend();
    kernelRunUntilIdle();
    usbPortResume();
    kernelRunUntilIdle();
    EXPECT_EQ(exchange(11, "*IDN?\n", "meter\n"), "meter\n");
}

// The suspend's own work may come late, after the host has resumed and sent
// its next query and request: that request waits in the link layer behind
// the unread transfer the suspend then flushes.  It is the host's next
// request, and it is answered.
TEST_F(Tmc488ExchangeTest, ARequestWaitingBehindAnUnreadAnswerOverASuspendIsAnswered) {
    queryParsed();
    ask(10, 100);
    put("old\n", true);   // written for the host, never read
    std::string read;
    TaskRun parser;
    parser.fn = answerOneQuery(read, "meter\n");
    parser.start("tParser", kOpenerPriority);
    Bytes m = message(11, "*IDN?\n");
    ASSERT_EQ(usbPortBulkOut(BulkOutEndpt, m.data(), m.size(), kHostMs).error, 0);
    ask(12, 100);   // held back behind the unread transfer
    ASSERT_TRUE(kernelRunUntil([&] { return parser.done; }));
    usbPortSuspend();
    kernelRunUntilIdle();
    usbPortResume();
    kernelRunUntilIdle();
    Transfer x = readIn();
    EXPECT_EQ(read, "*IDN?\n");
    EXPECT_EQ(x.error, 0);
    EXPECT_EQ(x.tag, 12);
    EXPECT_EQ(x.data, "meter\n");
    EXPECT_EQ(x.attributes, BIH_EOM_BIT);
    EXPECT_EQ(exchange(13, "*IDN?\n", "meter\n"), "meter\n");
}

}  // namespace
