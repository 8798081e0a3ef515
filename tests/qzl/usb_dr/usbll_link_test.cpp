// The link layer on the chip model: enumeration, control requests, bulk OUT
// into the receive buffer, bulk-IN lists, interrupt IN, detach and attach.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "tests/qzl/usb_dr/usb_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class UsbDeviceLinkTest : public UsbLinkFixture {};

// Asks for a descriptor whose type is in the high byte of the value and whose index is in the low
// byte, for example 0x0303 for string 3. The result is cut to what the device sent, so its size
// can be compared too.
Bytes descriptor(uint16_t value, uint16_t length) {
    Bytes b(length);
    UsbResult r = usbPortControl({0x80, 0x06, value, 0, length}, b.data(), kHostMs);
    EXPECT_EQ(r.error, 0) << std::hex << value;
    b.resize(r.bytes);
    return b;
}

// Copies without a bounds check, so the range must lie inside the table. The device descriptor
// takes 18 bytes and the qualifier 10, which puts the two 39-byte configurations at 28 and 67.
Bytes tableAt(int offset, int n) { return Bytes(usbDescriptorTable() + offset, usbDescriptorTable() + offset + n); }

TEST_F(UsbDeviceLinkTest, DescriptorsAndSpeedSetUpAtBothSpeeds) {
    struct Case {
        UsbSpeed speed;
        uint32_t packet, fifo;
        int config, other;   // offsets of this speed's and the other speed's configuration
    };
    // At either speed the FIFO size is three packets: 3 * 512 = 1536 and 3 * 64 = 192. The two
    // configuration offsets change places with the speed.
    for (const Case& c : {Case{UsbSpeed::High, 512, 1536, 28, 67}, Case{UsbSpeed::Full, 64, 192, 67, 28}}) {
        ASSERT_TRUE(attachAndEnumerate(c.speed));
        EXPECT_EQ(usbll.wMaxPacketSize, c.packet);
        EXPECT_EQ(usbll.fifoSize, c.fifo);
        EXPECT_EQ(descriptor(0x0100, 64), tableAt(0, 18));
        EXPECT_EQ(descriptor(0x0600, 64), tableAt(18, 10));
        EXPECT_EQ(descriptor(0x0200, 255), tableAt(c.config, 39));
        Bytes other = tableAt(c.other, 39);
        // The other speed's configuration is the same 39 bytes with the descriptor type 7 in place
        // of 2.
        other[1] = 7;
        EXPECT_EQ(descriptor(0x0700, 255), other);
    }
    // Strings read back as the product record gave them.
    struct Str {
        uint8_t index;
        std::string text;
    };
    for (const Str& s : {Str{1, "Bench Meter Makers A"}, Str{2, "Power Meter 1"}, Str{3, "SN00012345"}, Str{4, "tmc488"}}) {
        Bytes b = descriptor(uint16_t(0x0300 | s.index), 255);
        // Two header bytes and then two bytes per character: "Bench Meter Makers A" has 20
        // characters and gives 42 bytes. The loop below keeps the low byte of each pair, which is
        // enough for ASCII.
        ASSERT_EQ(b.size(), 2 + 2 * s.text.size());
        std::string back;
        for (size_t i = 2; i < b.size(); i += 2) back += char(b[i]);
        EXPECT_EQ(back, s.text);
    }
}

TEST_F(UsbDeviceLinkTest, RequestsTheChipLeavesReachTheTransportInHostOrder) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    // A class request (USBTMC GET_CAPABILITIES) answered with 24 bytes.
    setupAnswer.assign(24, 0);
    for (size_t i = 0; i < 24; ++i) setupAnswer[i] = uint8_t(0x30 + i);
    Bytes got(0x18);
    // The two bytes of wValue and of wIndex differ, so a value passed on in the wrong byte order
    // would show in the checks below.
    UsbResult r = usbPortControl({0xA1, 0x07, 0x1234, 0x0201, 0x18}, got.data(), kHostMs);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(got, setupAnswer);
    // GET_DESCRIPTOR type 9, which the chip cannot answer, stalled by the transport.
    setupAnswer.clear();
    r = usbPortControl({0x80, 0x06, 0x0900, 0, 8}, got.data(), kHostMs);
    EXPECT_EQ(r.error, EPIPE);
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[0].bmRequestType, 0xA1);
    EXPECT_EQ(setups[0].bRequest, 0x07);
    EXPECT_EQ(setups[0].wValue, 0x1234);
    EXPECT_EQ(setups[0].wIndex, 0x0201);
    EXPECT_EQ(setups[0].wLength, 0x18);
    EXPECT_EQ(setups[1].wValue, 0x0900);
}

TEST_F(UsbDeviceLinkTest, PyvisaMessageLandsAsTokenHeaderDataAndPad) {
    FILE* p = ::popen("/usr/bin/python3 -c \"import pyvisa_py.protocols.usbtmc as u; "
                      "print(u.BulkOutMessage.build_array(5, True, b'*IDN?\\n').hex())\" 2>/dev/null",
                      "r");
    ASSERT_NE(p, nullptr);
    char hex[256] = {};
    // Python's error output is discarded, so a missing module shows as no line at all, and the
    // test is skipped instead of failed.
    bool read = std::fgets(hex, sizeof hex, p) != nullptr;
    ::pclose(p);
    if (!read) GTEST_SKIP() << "pyvisa-py is not installed for /usr/bin/python3";
    Bytes msg;
    for (size_t i = 0; hex[i] && hex[i + 1] && hex[i] != '\n'; i += 2) msg.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    // 12 header bytes and the 6 of "*IDN?\n" make 18, which is padded to 20, the next multiple of
    // four.
    ASSERT_EQ(msg.size(), 20u);
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    ASSERT_EQ(usbPortBulkOut(2, msg.data(), msg.size(), kHostMs).error, 0);
    // In the receive buffer a four-byte token comes before the message; the header and the padding
    // follow just as the host sent them.
    Bytes want = {RxTokenData, 0, 0, 0};
    want.insert(want.end(), msg.begin(), msg.end());
    EXPECT_EQ(takeReceived(want.size()), want);
    EXPECT_FALSE(usbll.bulkOutTransferInProgress);
    EXPECT_EQ(usbHandle_.mepe.state, MEPE_READ_STATE);   // the message exchange saw the new data
}

TEST_F(UsbDeviceLinkTest, LongMessageThroughASmallRingArrivesWhole) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    const uint32_t n = 100000;
    Bytes msg = bulkOutHeader(MSGID_DEV_DEP_MSG_OUT, 9, n);
    // i * 31 alone would repeat every 256 bytes. Adding i / 256 shifts each block, so a block that
    // is lost, doubled or out of place changes the data.
    for (uint32_t i = 0; i < n; ++i) msg.push_back(uint8_t(i * 31 + i / 256));
    ASSERT_EQ(usbPortBulkOut(2, msg.data(), msg.size(), kHostMs).error, 0);
    Bytes want = {RxTokenData, 0, 0, 0};
    want.insert(want.end(), msg.begin(), msg.end());
    Bytes got = takeReceived(want.size());
    ASSERT_EQ(got.size(), want.size());
    // Compared as a plain truth value, so that a failure does not print two lists of some 100000
    // bytes.
    EXPECT_TRUE(got == want);
    EXPECT_FALSE(usbll.bulkOutTransferInProgress);
    EXPECT_EQ(usbll.nFifoBytesToDrain, 0u);
}

TEST_F(UsbDeviceLinkTest, BadHeadersHaltBulkOutUntilTheHaltIsCleared) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    struct Case {
        const char* what;
        Bytes header;
    };
    Bytes reserved = bulkOutHeader(1, 5, 4);
    reserved[3] = 1;
    Bytes inverse = bulkOutHeader(1, 5, 4);
    // The inverse of bTag 5 is 0xFA; 0xFB differs from it in a single bit.
    inverse[2] = 0xFB;
    const Case cases[] = {
        {"bTag 0", bulkOutHeader(1, 0, 4)},
        {"wrong inverse", inverse},
        {"reserved byte", reserved},
        {"vendor out", bulkOutHeader(MSGID_VENDOR_SPECIFIC_OUT, 5, 4)},
        {"vendor in", bulkOutHeader(MSGID_REQUEST_VENDOR_SPECIFIC_IN, 5, 4)},
        {"size 0", bulkOutHeader(1, 5, 0)},
        {"a request for 0 bytes", bulkOutHeader(MSGID_REQUEST_DEV_DEP_MSG_IN, 5, 0)},
    };
    uint8_t tag = 20;
    for (const Case& c : cases) {
        // Taken before the halt is cleared, to show below that clearing it reaches the transport
        // as exactly one request.
        size_t clears = setups.size();
        ASSERT_EQ(usbPortBulkOut(2, c.header.data(), c.header.size(), kHostMs).error, 0) << c.what;
        // The host's write succeeds even with a bad header, because the header is judged later by
        // the link layer; the test has to wait for the halt before it looks at the endpoint.
        ASSERT_TRUE(kernelRunUntil([] { return (sx2ChipRegister(0x06) & 0x04) != 0; })) << c.what;
        EXPECT_TRUE(endpointHalted(2)) << c.what;
        EXPECT_EQ(usbPortBulkOut(2, c.header.data(), 12, 200).error, EPIPE) << c.what;
        ASSERT_EQ(clearHalt(2), 0) << c.what;
        EXPECT_EQ(setups.size(), clears + 1) << c.what;
        EXPECT_FALSE(endpointHalted(2)) << c.what;
        // Traffic resumes: a message goes through whole.
        Bytes ok = bulkOutHeader(1, ++tag, 4);
        ok.insert(ok.end(), {'a', 'b', 'c', '\n'});
        ASSERT_EQ(usbPortBulkOut(2, ok.data(), ok.size(), kHostMs).error, 0) << c.what;
        Bytes want = {RxTokenData, 0, 0, 0};
        want.insert(want.end(), ok.begin(), ok.end());
        EXPECT_EQ(takeReceived(want.size()), want) << c.what;
    }
}

TEST_F(UsbDeviceLinkTest, TransferSizeNearTheTopTakesWhatFollowsAsData) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    // The largest size the field can hold. Once padding is added to it, the count no longer fits
    // in 32 bits and would wrap to a small number.
    Bytes first = bulkOutHeader(1, 7, 0xFFFFFFFF);
    first.insert(first.end(), 100, 0x55);
    Bytes second = bulkOutHeader(1, 8, 4);
    second.insert(second.end(), {'x', 'y', 'z', '\n'});
    // What follows completes the copies into the buffer, which count their
    // bytes as each run ends.
    Bytes filler(20000, 0x77);
    ASSERT_EQ(usbPortBulkOut(2, first.data(), first.size(), kHostMs).error, 0);
    ASSERT_EQ(usbPortBulkOut(2, second.data(), second.size(), kHostMs).error, 0);
    ASSERT_EQ(usbPortBulkOut(2, filler.data(), filler.size(), kHostMs).error, 0);
    Bytes want = {RxTokenData, 0, 0, 0};
    want.insert(want.end(), first.begin(), first.end());
    want.insert(want.end(), second.begin(), second.end());
    Bytes got = takeReceived(want.size());
    // Some of the filler may have been received as well, so the length is a lower bound and the
    // comparison covers just the wanted part.
    ASSERT_GE(got.size(), want.size());
    EXPECT_TRUE(Bytes(got.begin(), got.begin() + long(want.size())) == want);
    EXPECT_TRUE(usbll.bulkOutTransferInProgress);
    // About 20 KB followed the first header, well under the 65536 of room that this bound leaves
    // below 2^32. A wrapped count would be far smaller.
    EXPECT_GT(usbll.nFifoBytesToDrain, 0xFFFF0000ull);   // counted down from 2^32, not wrapped
}

struct ListCase {
    uint32_t total;   // header included
    uint8_t width;
};

class UsbBulkInTest : public UsbLinkFixture {
protected:
    // A response list: the 12-byte header and the data in at most three elements.
    SG_LIST list(uint32_t total, uint8_t width) {
        // The list points into data_ and the fixture's header, so neither may be refilled while a
        // transfer still uses them. The total includes the 12 header bytes and must not be less
        // than that.
        data_.assign(total - 12, 0);
        for (size_t i = 0; i < data_.size(); ++i) data_[i] = uint8_t(i * 13 + 1);
        bulkInHeader_[0] = 2;
        bulkInHeader_[1] = 3;
        bulkInHeader_[2] = 0xFC;
        usbPutLe32(bulkInHeader_ + 4, total - 12);
        bulkInHeader_[8] = BIH_EOM_BIT;
        SG_LIST l{};
        l.dmaWidthInBytes = width;
        l.nTotalLength = total;
        l.item[l.nElements++] = {bulkInHeader_, 12};
        // An element holds at most 0x10000 bytes: for a total of 70000 the 69988 data bytes become
        // elements of 65536 and 4452.
        for (size_t at = 0; at < data_.size(); at += 0x10000) {
            uint32_t n = uint32_t(std::min<size_t>(0x10000, data_.size() - at));
            l.item[l.nElements++] = {data_.data() + at, n};
        }
        return l;
    }
    // Reads the header as it stands when called, so the list that is being checked must still be
    // the last one built.
    Bytes expected(uint32_t total) {
        Bytes b(bulkInHeader_, bulkInHeader_ + 12);
        b.insert(b.end(), data_.begin(), data_.begin() + (total - 12));
        return b;
    }
    static void done(void* ctx) { ++*static_cast<int*>(ctx); }
    Bytes data_;
};

TEST_F(UsbBulkInTest, ListsEndEachTransferExactly) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    // A request first, while the parser has a query in hand: it reaches the
    // bulk-IN callback.
    usbHandle_.mepe.state = MEPE_QUERY_STATE;
    Bytes req = bulkOutHeader(MSGID_REQUEST_DEV_DEP_MSG_IN, 3, 100000, 0);
    ASSERT_EQ(usbPortBulkOut(2, req.data(), req.size(), kHostMs).error, 0);
    ASSERT_TRUE(kernelRunUntil([&] { return !itsRequests.empty(); }));
    EXPECT_EQ(itsRequests[0].transferSize, 100000u);
    EXPECT_TRUE(usbll.bulkInTransferInProgress);
    // The sizes lie below, at and around whole packets of 512 and the FIFO's 1536, and 70000 needs
    // two data elements. A width of two bytes cannot carry an odd total, so 1534 takes the place
    // of 1535.
    const ListCase cases[] = {{2048, 1}, {100, 1}, {512, 1}, {1535, 1}, {1536, 1}, {70000, 1},
                              {2048, 2}, {100, 2}, {512, 2}, {1534, 2}, {1536, 2}, {70000, 2}};
    for (const ListCase& c : cases) {
        SG_LIST l = list(c.total, c.width);
        int dones = 0;
        TX_DONE_CALLBACK_PARMS cb{done, &dones, true};
        ASSERT_EQ(usbll_writeSgList(&l, &cb, nullptr), UsbdrStatusSuccess);
        // The buffer has room beyond the list, so the host's read must be ended by the device. A
        // total of 2048 is four full packets, and without a closing zero-length packet the read
        // would not finish.
        Bytes got(c.total + 4096);
        UsbResult r = usbPortBulkIn(6, got.data(), got.size(), kHostMs);
        EXPECT_EQ(r.error, 0) << c.total << " w" << int(c.width);
        got.resize(r.bytes);
        Bytes want = expected(c.total);
        size_t differs = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
        EXPECT_TRUE(got == want) << c.total << " w" << int(c.width) << " got " << got.size() << ", first difference at "
                                 << differs << " (" << (differs < got.size() ? int(got[differs]) : -1) << " for "
                                 << (differs < want.size() ? int(want[differs]) : -1) << ")";
        // The callback writes to a counter on this stack frame, so the next round may not begin
        // before it has run.
        ASSERT_TRUE(kernelRunUntil([&] { return dones == 1; })) << c.total;
    }
}

TEST_F(UsbBulkInTest, PendingAbortEndsAPacketBoundaryWithTwoZeroBytes) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    // The abort is pending before the list is written, so it takes effect at the end of the list,
    // where the last packet is full.
    intf_.abiState = RSMS_pending;
    SG_LIST l = list(2048, 1);
    ASSERT_EQ(usbll_writeSgList(&l, nullptr, nullptr), UsbdrStatusSuccess);
    Bytes got(2048);
    UsbResult r = usbPortBulkIn(6, got.data(), got.size(), kHostMs);
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(got == expected(2048));
    // The last packet was full: the dummy packet follows in place of a zero-length one.
    EXPECT_EQ(intf_.abi_bmABI, 1);
    // The count leaves out the header: 2048 - 12 = 2036.
    EXPECT_EQ(intf_.abi_nBytesTxd, 2036u);
    EXPECT_TRUE(intf_.abi_dummyWriteTransferStarted);
    r = usbPortBulkIn(6, got.data(), got.size(), kHostMs);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + long(r.bytes)), (Bytes{0, 0}));
    EXPECT_FALSE(intf_.abi_dummyWriteTransferStarted);
}

TEST_F(UsbBulkInTest, StopMidListReportsWhatLeft) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    SG_LIST l = list(12 + 8000, 1);
    ASSERT_EQ(usbll_writeSgList(&l, nullptr, nullptr), UsbdrStatusSuccess);
    // The host takes one packet, then the response is aborted.
    Bytes got(512);
    UsbResult r = usbPortBulkIn(6, got.data(), got.size(), kHostMs);
    ASSERT_EQ(r.error, 0);
    uint32_t sent = 0;
    ASSERT_EQ(usbll_abortWrite(BulkInEndpt, &sent), UsbdrStatusSuccess);
    // What the DMA had put into the chip: the packet taken and three more.
    EXPECT_EQ(sent, 4u * 512);
    // The header in memory is corrected to what really left: 4 * 512 = 2048 bytes, less the 12 of
    // the header, is 2036. The stored list is shortened to the same 2048.
    EXPECT_EQ(usbLe32(bulkInHeader_ + 4), sent - 12);
    EXPECT_EQ(intf_.sgListData.nTotalLength, sent);
}

TEST_F(UsbDeviceLinkTest, InterruptInWordsAndSmallBulkInWrites) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    const uint8_t note[5] = {0x81, 0x42, 9, 9, 9};
    // Five bytes are handed over, and the host's read gives the first two, 0x81 and 0x42.
    usbll_write(IntInEndpt, note, 5, true);
    Bytes got(2);
    UsbResult r = usbPortInterruptIn(8, got.data(), got.size(), kHostMs);
    EXPECT_EQ(r.error, 0);
    got.resize(r.bytes);
    EXPECT_EQ(got, (Bytes{0x81, 0x42}));
    // A zero-length write on EP6 is one zero-length packet.
    usbll_write(BulkInEndpt, nullptr, 0, true);
    r = usbPortBulkIn(6, got.data(), got.size(), kHostMs);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.bytes, 0u);
}

// The bus activity of an attach is told apart when it comes, not when the
// transport takes it up: here after the enumeration has set the bus active.
TEST_F(UsbDeviceLinkTest, TheBusComingBackIsNoSuspendHoweverLateTheTransportTakesItUp) {
    // Attach and enumeration are called one after the other here, since attachAndEnumerate could
    // let the tasks run in between and the late case would not arise.
    ASSERT_TRUE(usbPortAttach(UsbSpeed::High));
    ASSERT_EQ(usbPortEnumerate(kHostMs), 0);   // no task has run since the attach
    ASSERT_TRUE(kernelRunUntil([&] { return countPassed(UsbLLint_Resume) == 1; }));
    kernelRunUntilIdle();
    EXPECT_EQ(countPassed(UsbLLint_Suspend), 0u);
    usbPortSuspend();   // a suspend after it is one
    ASSERT_TRUE(kernelRunUntil([&] { return countPassed(UsbLLint_Suspend) == 1; }));
}

TEST_F(UsbDeviceLinkTest, DetachReportsSuspendAndAttachEnumeratesAgain) {
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::High));
    // Baseline, so that the checks count just the suspend caused by the detach and not what an
    // earlier attach may have left.
    size_t suspends = countPassed(UsbLLint_Suspend);
    usbPortDetach();
    ASSERT_TRUE(kernelRunUntil([&] { return countPassed(UsbLLint_Suspend) == suspends + 1; }));
    ASSERT_TRUE(attachAndEnumerate(UsbSpeed::Full));
    EXPECT_EQ(countPassed(UsbLLint_Suspend), suspends + 1);   // the bus coming back ends in the link layer
    // The second attach is at full speed, so the packet size must be set anew from 512 to 64 and
    // not be kept.
    EXPECT_EQ(usbll.wMaxPacketSize, 64u);
    Bytes msg = bulkOutHeader(1, 4, 4);
    msg.insert(msg.end(), {'o', 'k', '?', '\n'});
    ASSERT_EQ(usbPortBulkOut(2, msg.data(), msg.size(), kHostMs).error, 0);
    // Four token bytes, 12 of header and 4 of data make 20; the message needs no padding.
    EXPECT_EQ(takeReceived(20).size(), 20u);
}

}  // namespace
