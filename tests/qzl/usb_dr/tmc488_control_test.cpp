// The class's control requests as the PC sends them through the host port
// to a device opened by usb_Open, with a parser task reading the stream.
#include "qzl/usb_dr/tmc488_control.h"
#include "platform/pci.h"
#include "qzl/usb_dr/usb_open.h"
#include "tests/qzl/usb_dr/usb_driver_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Tmc488ControlTest : public UsbDriverFixture {
protected:
    UsbParser parser;
    void start(const Usb_ProductSpecific& p = meterProduct()) {
        open(p);
        parser.startOn(s);
    }
    // The host's clear as a USBTMC host makes it: INITIATE_CLEAR, its status
    // checked while pending, the bulk halts released.  The last status.
    Bytes clearDevice() {
        Answer a = classIn(INITIATE_CLEAR, 0, 0, 1);
        if (a.bytes != Bytes{0x01}) return a.bytes;
        Answer st{};
        for (int i = 0; i < 100; ++i) {
            st = classIn(CHECK_CLEAR_STATUS, 0, 0, 2);
            if (st.error || st.bytes.empty() || st.bytes[0] != 0x02) break;
            kernelAdvance(1);
        }
        releaseHalts();
        return st.bytes;
    }
    // The response writer, in a task of its own, answers the next query with
    // `text` (its end of message after it).
    TaskRun answerer;
    void answerNext(const std::string& text) {
        answerer.fn = [this, text] {
            answerQuery(s, [&] {
                s->vectors->putBlock(s, reinterpret_cast<const Qzl_UInt8*>(text.data()), Qzl_Int32(text.size()));
                s->vectors->putChar(s, LEX_END);
            });
        };
        answerer.done = false;
        answerer.start("tParser", kOpenerPriority);
    }
    // After INITIATE_ABORT_BULK_IN: the host reads what is left up to a
    // short packet and checks until the abort is no longer pending; the
    // last CHECK_ABORT_BULK_IN_STATUS answer.
    static Bytes abortBulkInStatus() {
        Answer st{};
        for (int i = 0; i < 50; ++i) {
            st = classIn(CHECK_ABORT_BULK_IN_STATUS, 0, 0x86, 8, 0xA2);
            if (st.bytes.size() != 8 || st.bytes[0] != 0x02) break;
            std::vector<uint8_t> rest(65536);
            usbPortBulkIn(BulkInEndpt, rest.data(), rest.size(), 50);
            kernelRunUntilIdle();
        }
        return st.bytes;
    }
};

// A REQUEST_DEV_DEP_MSG_IN of `tag` for 100000 bytes.
std::vector<uint8_t> requestIn(uint8_t tag) {
    return {MSGID_REQUEST_DEV_DEP_MSG_IN, tag, uint8_t(~tag), 0, 0xA0, 0x86, 0x01, 0, 0, 0, 0, 0};
}

TEST_F(Tmc488ControlTest, CapabilitiesFollowTheProduct) {
    start();
    Answer a = classIn(GET_CAPABILITIES, 0, 0, 24);
    ASSERT_EQ(a.error, 0);
    ASSERT_EQ(a.bytes.size(), 24u);
    Bytes expected(24, 0);
    expected[0] = 0x01;
    expected[3] = 0x01;    // bcdUSBTMC 1.00
    expected[4] = 0x04;    // INDICATOR_PULSE
    expected[5] = 0x01;    // TermChar
    expected[13] = 0x01;   // bcdUSB488 1.00
    expected[14] = 0x07;
    expected[15] = 0x0F;
    EXPECT_EQ(a.bytes, expected);
    EXPECT_EQ(classIn(GET_CAPABILITIES, 0, 0, 23).error, EPIPE);
    EXPECT_EQ(classIn(GET_CAPABILITIES, 0, 0, 64).bytes.size(), 24u);
}

TEST_F(Tmc488ControlTest, CapabilitiesOfAPlainDevice) {
    Usb_ProductSpecific p = meterProduct();
    p.indicatorPulse = p.is488_DOT_2 = p.acceptRemoteLocalCommands = p.acceptMsgIdTrigger = false;
    p.is488_SCPI = p.is488_SR1 = p.is488_RL1 = p.is488_DT1 = false;
    start(p);
    Answer a = classIn(GET_CAPABILITIES, 0, 0, 24);
    ASSERT_EQ(a.bytes.size(), 24u);
    EXPECT_EQ((Bytes{a.bytes[4], a.bytes[5], a.bytes[14], a.bytes[15]}), (Bytes{0, 0x01, 0, 0}));
    EXPECT_EQ(classIn(INDICATOR_PULSE, 0, 0, 1).error, EPIPE);
    // Without RL1 REN_CONTROL answers success and changes nothing.
    EXPECT_EQ(classIn(REN_CONTROL, 2, 0, 1).bytes, Bytes{0x01});
    EXPECT_EQ(h->tmc488Interface->REN, deasserted);
}

TEST_F(Tmc488ControlTest, MalformedRequestsStallAndTheNextIsAnswered) {
    start();
    struct Case {
        const char* what;
        uint8_t type, request;
        uint16_t wValue, wIndex, wLength;
    } cases[] = {
        {"ABORT_BULK_OUT tag 0", 0xA2, INITIATE_ABORT_BULK_OUT, 0, 2, 2},
        {"ABORT_BULK_OUT on endpoint 3", 0xA2, INITIATE_ABORT_BULK_OUT, 1, 3, 2},
        {"ABORT_BULK_OUT with 1 byte", 0xA2, INITIATE_ABORT_BULK_OUT, 1, 2, 1},
        {"CHECK_ABORT_BULK_OUT with a tag", 0xA2, CHECK_ABORT_BULK_OUT_STATUS, 1, 2, 8},
        {"ABORT_BULK_IN on the OUT endpoint", 0xA2, INITIATE_ABORT_BULK_IN, 1, 2, 2},
        {"CHECK_ABORT_BULK_IN short", 0xA2, CHECK_ABORT_BULK_IN_STATUS, 0, 0x86, 7},
        {"CHECK_CLEAR_STATUS short", 0xA1, CHECK_CLEAR_STATUS, 0, 0, 1},
        {"REN_CONTROL 2", 0xA1, REN_CONTROL, 2, 0, 1},
        {"READ_STATUS_BYTE bTag 1", 0xA1, READ_STATUS_BYTE, 1, 0, 3},
        {"READ_STATUS_BYTE bTag 128", 0xA1, READ_STATUS_BYTE, 128, 0, 3},
        {"READ_STATUS_BYTE bTag 0x85", 0xA1, READ_STATUS_BYTE, 0x85, 0, 3},
        {"READ_STATUS_BYTE wValue 0x0102", 0xA1, READ_STATUS_BYTE, 0x0102, 0, 3},
        {"the trace dump", 0xA1, 255, 0, 0, 1},
        {"an unknown request", 0xA1, 99, 0, 0, 1},
        {"host to device", 0x21, GET_CAPABILITIES, 0, 0, 24},
        {"no data stage", 0xA1, INITIATE_CLEAR, 0, 0, 0},
        {"a vendor request", 0xC1, 1, 0, 0, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classIn(c.request, c.wValue, c.wIndex, c.wLength, c.type).error, EPIPE) << c.what;
        EXPECT_EQ(classIn(GET_CAPABILITIES, 0, 0, 24).bytes.size(), 24u) << c.what;
    }
    EXPECT_EQ(h->tmc488Interface->REN, deasserted);
    EXPECT_EQ(h->tmc488Interface->clearState, RSMS_idle);
}

TEST_F(Tmc488ControlTest, StatusByteIsAnsweredOnInterruptIn) {
    start();
    inTask([&] { s->vectors->spollSet(s, 0x10); });
    EXPECT_EQ(classIn(READ_STATUS_BYTE, 5, 0, 3).bytes, (Bytes{0x01, 0x05, 0}));
    EXPECT_EQ(notifications(1), (std::vector<Bytes>{{0x85, 0x10}}));
    EXPECT_TRUE(noMoreNotifications());
    inTask([&] { s->vectors->spollClear(s, 0x10); });
    EXPECT_EQ(classIn(READ_STATUS_BYTE, 2, 0, 3).bytes, (Bytes{0x01, 0x02, 0}));
    EXPECT_EQ(notifications(1), (std::vector<Bytes>{{0x82, 0x00}}));
}

TEST_F(Tmc488ControlTest, LocalAndRemoteFollowTheHostsRequests) {
    start();
    struct Step {
        const char* what;
        uint8_t request;   // 0: a message
        uint16_t wValue;
        LocalRemoteType state;
        Drvr_IoWord address;
    } steps[] = {
        {"a message with REN off", 0, 0, LocalState, 0},
        {"LOCAL_LOCKOUT with REN off", LOCAL_LOCKOUT, 0, LocalState, 0},
        {"REN on", REN_CONTROL, 1, LocalState, 0},
        {"a message", 0, 0, RemoteState, 0x80},
        {"GO_TO_LOCAL", GO_TO_LOCAL, 0, LocalState, 0},
        {"LOCAL_LOCKOUT", LOCAL_LOCKOUT, 0, LocalWithLockoutState, 0x40},
        {"another message", 0, 0, RemoteWithLockoutState, 0xC0},
        {"GO_TO_LOCAL under lockout", GO_TO_LOCAL, 0, LocalWithLockoutState, 0x40},
        {"the panel's return to local", 0xFF, 0, LocalWithLockoutState, 0x40},
        {"a message again", 0, 0, RemoteWithLockoutState, 0xC0},
        {"REN off", REN_CONTROL, 0, LocalState, 0},
    };
    uint8_t tag = 1;
    for (const Step& st : steps) {
        if (st.request == 0) {
            send(devDepMsgOut(tag++, "*CLS\n"));
        } else if (st.request == 0xFF) {
            EXPECT_EQ(control(Ioc_RETURN_TO_LOCAL), 0) << st.what;
        } else {
            EXPECT_EQ(classIn(st.request, st.wValue, 0, 1).bytes, Bytes{0x01}) << st.what;
        }
        EXPECT_EQ(h->tmc488Interface->localRemoteState, st.state) << st.what;
        EXPECT_EQ(status(Ios_ADDRESS_STATUS), st.address) << st.what;
    }
    EXPECT_EQ(events, (std::vector<std::string>{"RLC 128", "RLC 0", "RLC 64", "RLC 192", "RLC 64", "RLC 192",
                                                "RLC 0"}));
    for (const ErrorReport& e : errors) ADD_FAILURE() << e.text;
}

TEST_F(Tmc488ControlTest, ClearIsPendingUntilTheParserHasReleasedIt) {
    open();   // no parser yet
    EXPECT_EQ(classIn(INITIATE_CLEAR, 0, 0, 1).bytes, Bytes{0x01});
    EXPECT_EQ(classIn(CHECK_CLEAR_STATUS, 0, 0, 2).bytes, (Bytes{0x02, 0x00}));
    // A clear pending blocks the requests that take the pending check.
    EXPECT_EQ(classIn(GET_CAPABILITIES, 0, 0, 24).bytes[0], 0x83);
    EXPECT_EQ(classIn(INITIATE_ABORT_BULK_IN, 3, 0x86, 2, 0xA2).bytes[0], 0x83);
    parser.startOn(s);
    kernelRunUntilIdle();
    EXPECT_EQ(parser.chars, (std::vector<int>{LEX_DCAS}));
    EXPECT_EQ(classIn(CHECK_CLEAR_STATUS, 0, 0, 2).bytes, (Bytes{0x01, 0x00}));
    EXPECT_EQ(classIn(CHECK_CLEAR_STATUS, 0, 0, 2).bytes, (Bytes{0x82, 0x00}));
    // Messages after it (the halts released, as a host does) read as before.
    releaseHalts();
    send(devDepMsgOut(1, "*IDN?\n"));
    EXPECT_EQ(parser.text(), "*IDN?");
}

TEST_F(Tmc488ControlTest, AbortsWithNothingToAbortAreRefusedAndLeaveNoSplit) {
    start();
    EXPECT_EQ(classIn(INITIATE_ABORT_BULK_OUT, 7, 2, 2, 0xA2).bytes[0], 0x80);
    EXPECT_EQ(classIn(CHECK_ABORT_BULK_OUT_STATUS, 0, 2, 8, 0xA2).bytes, (Bytes{0x82, 0, 0, 0, 0, 0, 0, 0}));
    Answer in = classIn(INITIATE_ABORT_BULK_IN, 7, 0x86, 2, 0xA2);
    ASSERT_EQ(in.bytes.size(), 2u);
    EXPECT_EQ(in.bytes[0], 0x80);
    EXPECT_EQ(classIn(CHECK_ABORT_BULK_IN_STATUS, 0, 0x86, 8, 0xA2).bytes[0], 0x82);
    EXPECT_EQ(classIn(CHECK_CLEAR_STATUS, 0, 0, 2).bytes, (Bytes{0x82, 0}));
}

TEST_F(Tmc488ControlTest, TriggerReachesTheParserAsItsCode) {
    start();
    ASSERT_EQ(classIn(REN_CONTROL, 1, 0, 1).bytes, Bytes{0x01});
    send({MSGID_TRIGGER, 5, uint8_t(~5), 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(parser.chars, (std::vector<int>{LEX_GET}));
    EXPECT_EQ(events, (std::vector<std::string>{"RLC 128", "GET"}));
}

TEST_F(Tmc488ControlTest, HostileTransfersLeaveTheDeviceServing) {
    start();
    struct Case {
        const char* what;
        Bytes transfer;
    } cases[] = {
        {"a size far beyond the data", {1, 1, 0xFE, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 'A', 'B', 0, 0}},
        {"a size of zero with data", {1, 2, 0xFD, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'x', 'y', 'z', 0}},
        {"a vendor message", {126, 3, 0xFC, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
        {"a vendor request in", {127, 4, 0xFB, 0, 64, 0, 0, 0, 0, 0, 0, 0}},
        {"a bad tag inverse", {1, 5, 0x00, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'h', 'i', 0, 0}},
        {"a truncated header", {1, 6, 0xF9, 0, 2}},
        {"an unknown message", {9, 7, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        usbPortBulkOut(BulkOutEndpt, c.transfer.data(), c.transfer.size(), kHostMs);
        kernelRunUntilIdle();
        // The host recovers as a USBTMC host does: a clear, then the halts released.
        EXPECT_EQ(clearDevice(), (Bytes{0x01, 0})) << c.what;
        parser.chars.clear();
        send(devDepMsgOut(uint8_t(100 + (&c - cases)), "*IDN?\n"));
        EXPECT_EQ(parser.text(), "*IDN?") << c.what;
    }
}

TEST_F(Tmc488ControlTest, AbortOfBulkInWithinAResponseEndsItAndTheNextQueryAnswers) {
    open();
    answerNext(std::string(20000, 'b'));
    send(devDepMsgOut(1, "BIG?\n"));
    ASSERT_TRUE(kernelRunUntil([&] { return answerer.done; }));
    send(requestIn(2));
    std::vector<uint8_t> in(512);
    ASSERT_EQ(usbPortBulkIn(BulkInEndpt, in.data(), in.size(), kHostMs).error, 0);
    Answer a = classIn(INITIATE_ABORT_BULK_IN, 2, 0x86, 2, 0xA2);
    ASSERT_EQ(a.bytes, (Bytes{0x01, 0x02}));
    Bytes st = abortBulkInStatus();
    ASSERT_EQ(st.size(), 8u);
    EXPECT_EQ(st[0], 0x01);
    EXPECT_EQ(st[1], 0);
    EXPECT_EQ(classIn(CHECK_ABORT_BULK_IN_STATUS, 0, 0x86, 8, 0xA2).bytes[0], 0x82);
    // The next query is answered whole.
    releaseHalts();
    answerNext("NEXT");
    send(devDepMsgOut(3, "NEXT?\n"));
    ASSERT_TRUE(kernelRunUntil([&] { return answerer.done; }));
    send({MSGID_REQUEST_DEV_DEP_MSG_IN, 4, 0xFB, 0, 0, 1, 0, 0, 0, 0, 0, 0});
    UsbResult r = usbPortBulkIn(BulkInEndpt, in.data(), in.size(), kHostMs);
    ASSERT_EQ(r.error, 0);
    ASSERT_GE(r.bytes, 17u);
    EXPECT_EQ(in[1], 4);
    EXPECT_EQ(std::string(in.begin() + 12, in.begin() + 17), "NEXT\n");
}

// An abort after the host has read the first packet: the host reads the
// transfer to its end and CHECK_ABORT_BULK_IN_STATUS counts the answer's
// bytes, header and padding left out.  A transfer that ends on a full
// packet ends with two zero bytes in place of a zero-length packet: no
// data of the answer, so not counted either.
TEST_F(Tmc488ControlTest, AnAbortedTransferCountsTheAnswersBytesOnAPacketBoundaryOrNot) {
    struct Case {
        const char* what;
        size_t answer;    // the answer's bytes, its newline with them
        Bytes ending;     // what the host reads after the answer
    };
    const Case cases[] = {
        {"ends short", 1089, {}},
        {"ends on a packet boundary", 1024 - 12, {0, 0}},
    };
    open();
    uint8_t tag = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answerNext(std::string(c.answer - 1, 'b'));
        send(devDepMsgOut(tag, "BIG?\n"));
        ASSERT_TRUE(kernelRunUntil([&] { return answerer.done; }));
        const uint8_t request = uint8_t(tag + 1);
        send(requestIn(request));
        Bytes in(512);
        ASSERT_EQ(usbPortBulkIn(BulkInEndpt, in.data(), in.size(), kHostMs).error, 0);
        ASSERT_EQ(classIn(INITIATE_ABORT_BULK_IN, request, 0x86, 2, 0xA2).bytes, (Bytes{0x01, request}));
        Bytes rest(4096);
        UsbResult r = usbPortBulkIn(BulkInEndpt, rest.data(), rest.size(), kHostMs);
        ASSERT_EQ(r.error, 0);
        rest.resize(r.bytes);
        if (c.ending == Bytes{0, 0} && rest.size() == 512) {   // the ending comes as a packet of its own
            r = usbPortBulkIn(BulkInEndpt, in.data(), in.size(), kHostMs);
            ASSERT_EQ(r.error, 0);
            rest.insert(rest.end(), in.begin(), in.begin() + long(r.bytes));
        }
        ASSERT_EQ(512 + rest.size(), 12 + c.answer + c.ending.size());
        EXPECT_EQ(Bytes(rest.end() - long(c.ending.size()), rest.end()), c.ending);
        Bytes st = abortBulkInStatus();
        ASSERT_EQ(st.size(), 8u);
        EXPECT_EQ(st[0], 0x01);
        EXPECT_EQ(usbLe32(st.data() + 4), c.answer);
        // The next query is answered whole.
        releaseHalts();
        answerNext("NEXT");
        send(devDepMsgOut(uint8_t(tag + 2), "NEXT?\n"));
        ASSERT_TRUE(kernelRunUntil([&] { return answerer.done; }));
        send(requestIn(uint8_t(tag + 3)));
        r = usbPortBulkIn(BulkInEndpt, in.data(), in.size(), kHostMs);
        ASSERT_EQ(r.error, 0);
        ASSERT_GE(r.bytes, 17u);
        EXPECT_EQ(std::string(in.begin() + 12, in.begin() + 17), "NEXT\n");
        tag = uint8_t(tag + 4);
    }
}

// The empty interrupt of FIFO6 may come when nothing was written since the
// last response ended (its input enabled once more after that end, while
// the host had read it already).  A request taken meanwhile and waiting for
// its response stays in progress: once its transfer runs, the host's abort
// finds it, and the abort counts the whole transfer.
TEST_F(Tmc488ControlTest, AnEmptyInterruptWithNothingWrittenLeavesAWaitingRequestInProgress) {
    open();
    send(devDepMsgOut(1, "BIG?\n"));
    send(requestIn(2));
    intEnable(SX2_EP6_EMPTY_LEVEL);   // FIFO6 is empty: the interrupt comes at once
    kernelRunUntilIdle();
    answerNext(std::string(20000, 'b'));
    ASSERT_TRUE(kernelRunUntil([&] { return answerer.done; }));
    std::vector<uint8_t> in(512);
    ASSERT_EQ(usbPortBulkIn(BulkInEndpt, in.data(), in.size(), kHostMs).error, 0);
    EXPECT_EQ(classIn(INITIATE_ABORT_BULK_IN, 2, 0x86, 2, 0xA2).bytes, (Bytes{0x01, 0x02}));
    Bytes st = abortBulkInStatus();
    ASSERT_EQ(st.size(), 8u);
    EXPECT_EQ(st[0], 0x01);
    EXPECT_EQ(usbLe32(st.data() + 4), 20000u);
}

TEST_F(Tmc488ControlTest, ACablePulledMidMessageLeavesTheDeviceServingOnceCleared) {
    start();
    // The first half of a message (no EOM); the cable goes before the rest.
    send(devDepMsgOut(1, "*IDN", false));
    usbPortDetach();
    kernelRunUntilIdle();
    ASSERT_TRUE(UsbBoard::enumerate(UsbSpeed::Full));
    EXPECT_EQ(clearDevice(), (Bytes{0x01, 0}));
    parser.chars.clear();
    send(devDepMsgOut(2, "*IDN?\n"));
    EXPECT_EQ(parser.text(), "*IDN?");
    EXPECT_EQ(parser.chars.back(), LEX_NL_END);
}

}  // namespace

TEST_F(Tmc488ControlTest, AClearDropsARequestHeldOverASuspend) {
    start();
    // Asked for an answer with nothing queried: once the parser has released
    // the unterminated condition the request is held.
    send(devDepMsgOut(1, "*CLS\n"));
    parser.chars.clear();
    send({MSGID_REQUEST_DEV_DEP_MSG_IN, 2, uint8_t(~2), 0, 100, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(parser.chars, (std::vector<int>{LEX_UNTERM}));
    // The suspend ends its transfer; the host's clear then leaves nothing.
    usbPortSuspend();
    kernelRunUntilIdle();
    usbPortResume();
    kernelRunUntilIdle();
    EXPECT_EQ(clearDevice(), (Bytes{0x01, 0}));
    // The host's next request is its only one: no protocol violation (EPIPE).
    send({MSGID_REQUEST_DEV_DEP_MSG_IN, 3, uint8_t(~3), 0, 100, 0, 0, 0, 0, 0, 0, 0});
    uint8_t in[128];
    EXPECT_EQ(usbPortBulkIn(BulkInEndpt, in, sizeof in, 50).error, ETIMEDOUT);
}
