// The USB cable socket: its one client drives the host port with the
// messages of usb_wire.h; the chip model answers as it would a PC.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/pci.h"
#include "platform/usbdev/usb_cable_socket.h"
#include "platform/usbdev/usb_wire.h"
#include "tests/platform/usbdev/sx2_chip_fixture.h"
#include "tests/support/usb_cable_client.h"

namespace {

using Client = UsbCableClient;
constexpr auto attach = UsbCableClient::attach;
constexpr auto control = [](UsbPortSetup s) { return UsbCableClient::control(s); };
constexpr auto transfer = UsbCableClient::transfer;
constexpr auto bare = UsbCableClient::bare;

// A message of the given body bytes.
std::vector<uint8_t> message(std::vector<uint8_t> body) {
    uint32_t n = uint32_t(body.size());
    body.insert(body.begin(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    return body;
}

const std::vector<uint8_t> kDevice = {18, 1, 0, 2, 0, 0, 0, 64, 0x34, 0x12, 0x78, 0x56, 1, 0, 1, 2, 3, 1};

class UsbCableSocketTest : public Sx2ChipFixture {
protected:
    void SetUp() override {
        Sx2ChipFixture::SetUp();
        std::vector<uint8_t> table = kDevice;
        table.insert(table.end(), {9, 2, 9, 0, 1, 1, 0, 0xC0, 50, 9, 2, 9, 0, 1, 1, 0, 0x80, 50});
        loadDescriptors(table);
        writeReg(0x01, 0x00);   // the chip joins the bus when the cable comes
        path_ = hostStatePath("usb_port");
        ASSERT_TRUE(usbCableSocketStart(path_));
    }
    void TearDown() override {
        usbCableSocketStop();
        Sx2ChipFixture::TearDown();
    }
    std::string path_;
};

TEST_F(UsbCableSocketTest, ClientDrivesTheHostPortAndItsGoingPullsTheCable) {
    struct stat st{};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Client pc(path_);
    ASSERT_TRUE(pc.connected());
    struct Case {
        const char* what;
        UsbWireRequest request;
        uint32_t error, bytes;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"attach high", attach(UsbSpeed::High), 0, 0, {1}},
        {"reset", bare(UsbWireKind::Reset), 0, 0, {1}},
        {"device descriptor", control({0x80, 0x06, 0x0100, 0, 64}), 0, 18, kDevice},
        {"set address", control({0x00, 0x05, 1, 0, 0}), 0, 0, {}},
        {"attach full", attach(UsbSpeed::Full), 0, 0, {0}},
        {"three packets fill FIFO2", transfer(UsbWireKind::BulkOut, 2, 1000, 0, std::vector<uint8_t>(192, 7)), 0, 192, {}},
        {"a fourth is refused", transfer(UsbWireKind::BulkOut, 2, 20, 0, std::vector<uint8_t>(64, 7)), ETIMEDOUT, 0, {}},
        {"nothing to read", transfer(UsbWireKind::BulkIn, 6, 20, 512, {}), ETIMEDOUT, 0, {}},
        {"no notification", transfer(UsbWireKind::InterruptIn, 8, 20, 2, {}), ETIMEDOUT, 0, {}},
        {"no endpoint 3", transfer(UsbWireKind::BulkIn, 3, 20, 64, {}), ENODEV, 0, {}},
        {"suspend", bare(UsbWireKind::Suspend), 0, 0, {}},
        {"nothing moves while idle", control({0x80, 0x06, 0x0100, 0, 18}), ENODEV, 0, {}},
        {"resume", bare(UsbWireKind::Resume), 0, 0, {}},
        {"moves again", control({0x80, 0x06, 0x0100, 0, 8}), 0, 8, {18, 1, 0, 2, 0, 0, 0, 64}},
    };
    for (const Case& c : cases) {
        UsbWireReply r = pc.ask(c.request);
        ASSERT_EQ(r.kind, c.request.kind) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.bytes, c.bytes) << c.what;
        EXPECT_EQ(r.data, c.data) << c.what;
    }
    // What the firmware commits to FIFO6 comes in.
    for (char c : std::string("hello")) busWrite8(SX2_PORT_FIFO6, uint8_t(c));
    (void)busRead8(SX2_PORT_PKTEND);
    UsbWireReply in = pc.ask(transfer(UsbWireKind::BulkIn, 6, 1000, 64, {}));
    EXPECT_EQ(in.error, 0u);
    EXPECT_EQ(std::string(in.data.begin(), in.data.end()), "hello");
    EXPECT_TRUE(sx2cable::connected());
    pc.close();
    // The next client is taken once the first one's cable is out.
    Client next(path_);
    EXPECT_EQ(next.ask(bare(UsbWireKind::Resume)).kind, UsbWireKind::Resume);
    EXPECT_FALSE(sx2cable::connected());
    EXPECT_EQ(next.ask(attach(UsbSpeed::High)).error, 0u);
}

// The chip's interrupt routine, as the firmware's would take it: the causes,
// then (armed) a note of how many answers the client had read by then, at
// most a bound later, and a packet into FIFO6 for the next step to find.
struct CableInterrupt {
    std::mutex lock;   // guards all three
    std::condition_variable read;
    bool armed = false;
    int answersRead = 0;
    std::vector<int> readAtRun;
};
CableInterrupt cableInterrupt;

void cableRoutine(long) {
    (void)busRead16(SX2_PORT_CMD);
    std::unique_lock<std::mutex> g(cableInterrupt.lock);
    if (!cableInterrupt.armed) return;
    cableInterrupt.read.wait_for(g, std::chrono::seconds(2), [] { return cableInterrupt.answersRead > 0; });
    cableInterrupt.readAtRun.push_back(cableInterrupt.answersRead);
    for (char c : std::string("ok")) busWrite8(SX2_PORT_FIFO6, uint8_t(c));
    (void)busRead8(SX2_PORT_PKTEND);
}

// A host controller's handshake does not wait for the device's processor:
// the client has the Bulk-OUT's answer before the interrupt that the packet
// latched runs, and the socket carries out the next request only after it.
TEST_F(UsbCableSocketTest, TheAnswerComesBeforeTheInterruptAndTheNextStepAfterIt) {
    Client pc(path_);
    ASSERT_EQ(pc.ask(attach(UsbSpeed::Full)).error, 0u);
    ASSERT_EQ(intConnect(SX2_INT_LEVEL, cableRoutine, 0), OK);
    intEnable(SX2_INT_LEVEL);   // takes what the attach latched
    {
        std::lock_guard<std::mutex> g(cableInterrupt.lock);
        cableInterrupt.armed = true;
        cableInterrupt.answersRead = 0;
        cableInterrupt.readAtRun.clear();
    }
    UsbWireReply out, in;
    {
        KernelBlockingScope outside;   // the routine runs while this task waits on the socket
        out = pc.ask(transfer(UsbWireKind::BulkOut, 2, 1000, 0, {1, 2, 3}));
        {
            std::lock_guard<std::mutex> g(cableInterrupt.lock);
            ++cableInterrupt.answersRead;
        }
        cableInterrupt.read.notify_all();
        // No time to wait: FIFO6 holds the routine's packet already or nothing.
        in = pc.ask(transfer(UsbWireKind::BulkIn, 6, 0, 64, {}));
    }
    intDisable(SX2_INT_LEVEL);
    std::lock_guard<std::mutex> g(cableInterrupt.lock);
    cableInterrupt.armed = false;
    EXPECT_EQ(out.error, 0u);
    EXPECT_EQ(cableInterrupt.readAtRun, std::vector<int>{1});
    EXPECT_EQ(in.error, 0u);
    EXPECT_EQ(std::string(in.data.begin(), in.data.end()), "ok");
}

// A second client is told the cable is taken, and closed: it can tell a
// meter that serves another client from one that is not there.
TEST_F(UsbCableSocketTest, SecondClientIsToldTheCableIsTakenAndClosedAndTheFirstGoesOn) {
    Client pc(path_);
    ASSERT_EQ(pc.ask(attach(UsbSpeed::High)).error, 0u);
    Client second(path_);
    UsbWireReply taken = second.reply();
    EXPECT_EQ(taken.kind, UsbWireKind::Attach);
    EXPECT_EQ(taken.error, uint32_t(EBUSY));
    EXPECT_TRUE(second.closedByService());
    UsbWireReply r = pc.ask(control({0x80, 0x06, 0x0100, 0, 18}));
    EXPECT_EQ(r.data, kDevice);
    EXPECT_TRUE(sx2cable::connected());
    // Also while the first one's transfer waits (far longer than the
    // second one's bound); pulling the cable ends that transfer.
    ASSERT_TRUE(pc.send(usbWireEncodeRequest(transfer(UsbWireKind::BulkIn, 6, 600000, 512, {}))));
    Client third(path_);
    EXPECT_EQ(third.reply().error, uint32_t(EBUSY));
    EXPECT_TRUE(third.closedByService());
    sx2cable::detach();
    EXPECT_EQ(pc.reply().error, uint32_t(ENODEV));
}

// A client that asks for a long transfer and goes holds nothing: its going
// pulls the cable at once, ending the transfer, and the next client is
// served at once, not when the transfer's time runs out.
TEST_F(UsbCableSocketTest, ClientGoneDuringALongTransferPullsTheCableAtOnce) {
    for (UsbWireKind kind : {UsbWireKind::BulkIn, UsbWireKind::InterruptIn, UsbWireKind::BulkOut}) {
        Client pc(path_);
        ASSERT_EQ(pc.ask(attach(UsbSpeed::Full)).error, 0u);
        if (kind == UsbWireKind::BulkOut) {   // FIFO2 full first, so that the next OUT waits
            ASSERT_EQ(pc.ask(transfer(kind, 2, 1000, 0, std::vector<uint8_t>(192, 7))).error, 0u);
        }
        uint8_t ep = kind == UsbWireKind::BulkIn ? 6 : kind == UsbWireKind::InterruptIn ? 8 : 2;
        std::vector<uint8_t> out = kind == UsbWireKind::BulkOut ? std::vector<uint8_t>(64, 7) : std::vector<uint8_t>{};
        ASSERT_TRUE(pc.send(usbWireEncodeRequest(transfer(kind, ep, 600000, 512, out))));
        pc.close();
        Client next(path_, 10);
        EXPECT_EQ(next.ask(bare(UsbWireKind::Resume)).kind, UsbWireKind::Resume) << int(kind);
        EXPECT_FALSE(sx2cable::connected()) << int(kind);
    }
}

TEST_F(UsbCableSocketTest, MalformedMessageClosesTheConnectionBeforeAnythingIsCarriedOut) {
    const uint8_t kMax[4] = {uint8_t(kUsbWireMaxMessage + 1), uint8_t((kUsbWireMaxMessage + 1) >> 8),
                             uint8_t((kUsbWireMaxMessage + 1) >> 16), uint8_t((kUsbWireMaxMessage + 1) >> 24)};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty message", {0, 0, 0, 0}},
        {"longer than any message", {kMax[0], kMax[1], kMax[2], kMax[3]}},
        {"unknown kind", message({10})},
        {"kind 0", message({0})},
        {"speed 2", message({1, 2})},
        {"detach with a field", message({2, 0})},
        {"setup cut short", message({6, 0x80, 6, 0, 1, 0, 0, 18})},
        {"control read with data", message({6, 0x80, 6, 0, 1, 0, 0, 18, 0, 0xE8, 3, 0, 0, 1})},
        {"control write short of wLength", message({6, 0x40, 1, 0, 0, 0, 0, 2, 0, 0xE8, 3, 0, 0, 1})},
        {"endpoint 0", message({7, 0, 0xE8, 3, 0, 0, 1, 2})},
        {"endpoint 16", message({8, 16, 0xE8, 3, 0, 0, 64, 0, 0, 0})},
        {"time limit over the bound", message({7, 2, 0xC1, 0x27, 0x09, 0, 1, 2})},
        {"IN longer than the bound", message({8, 6, 0xE8, 3, 0, 0, 1, 0, 0x20, 0})},
        {"IN length cut short", message({9, 8, 0xE8, 3, 0, 0, 2, 0})},
    };
    for (const Case& c : cases) {
        Client pc(path_);
        ASSERT_EQ(pc.ask(attach(UsbSpeed::Full)).error, 0u) << c.what;
        // A sound message first, the bad one behind it in the same write:
        // the first is carried out and answered, the bad one only closes.
        std::vector<uint8_t> both = usbWireEncodeRequest(bare(UsbWireKind::Suspend));
        both.insert(both.end(), c.bytes.begin(), c.bytes.end());
        ASSERT_TRUE(pc.send(both)) << c.what;
        EXPECT_EQ(pc.reply().kind, UsbWireKind::Suspend) << c.what;
        EXPECT_TRUE(pc.closedByService()) << c.what;
    }
}

TEST_F(UsbCableSocketTest, StatePathTooLongForASocketAddressServesNoCable) {
    std::string deep = (dir_ / std::string(120, 'd') / "usb_port").string();
    EXPECT_FALSE(usbCableSocketStart(deep));
    struct stat st{};
    EXPECT_NE(::stat(deep.c_str(), &st), 0);
}

}  // namespace
