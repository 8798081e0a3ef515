// The TMS9914 model and the bus behind it, driven register by register as
// firmware would, with the controller on the other side.
#include <gtest/gtest.h>

#include <vector>

#include "bsp/board_support.h"
#include "bsp/fpga_config.h"
#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/ext_irq.h"
#include "platform/fpga_host.h"
#include "platform/gpib_bus.h"
#include "platform/kernel.h"

namespace {

constexpr uint32_t kChip = GPIB_CHIP_BASE;
constexpr int kAddress = 12;

uint8_t rd(int reg) { return busRead8(kChip + reg); }
void wr(int reg, uint8_t v) { busWrite8(kChip + reg, v); }

// The FPGA configured, the chip set up at its address, its interrupt on a
// counting routine.  The chip is polled here (no driver).
class GpibBusTest : public ::testing::Test {
protected:
    static inline int interrupts = 0;
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        sysHwInitReset();
        boardHostReset();
        sysHwInit();
        hostFpgaInstall();
        configure();
        gpibBusInstall();
        interrupts = 0;
        extIrqConnect(GPIB_EXT_IRQ, [](long) { ++interrupts; }, 0);
        wr(3, 0x80);   // reset on
        wr(4, kAddress);
        wr(0, 0x3F);
        wr(1, 0xFF);
        wr(3, 0x00);   // reset off
    }
    void TearDown() override {
        extIrqDisconnect(GPIB_EXT_IRQ);
        kernelShutdown();
        gpibBusRemove();
        hostFpgaRemove();
    }
    // The design loaded through the FPGA's GPIO lines and port.
    static void configure() {
        std::vector<uint8_t> s = hostFpgaMakeStream(1, 16);
        ASSERT_EQ(fpgaConfig(s.data(), uint32_t(s.size())), 0);
        ASSERT_TRUE(hostFpgaConfigured());
    }
    // The glue KMCB_gpib_config writes.
    static void openPath() {
        busWrite8(0x60000001, 0x20);
        busWrite8(kChip + 8, 0);
        busWrite8(kChip + 9, 0x20);
        busWrite8(0x60000003, 1);
    }
    GpibController bus;
};

TEST_F(GpibBusTest, TheChipIsOffTheBusUntilItsTransceiversAreOn) {
    EXPECT_TRUE(bus.listeners().empty());
    EXPECT_FALSE(gpibInterruptPathOpen());
    openPath();
    EXPECT_TRUE(gpibInterruptPathOpen());
    EXPECT_EQ(bus.listeners(), std::vector<int>{kAddress});
}

// Status bits latch, read back once, and raise the interrupt while enabled.
TEST_F(GpibBusTest, StatusIsClearedOnReadAndRaisesTheInterrupt) {
    openPath();
    bus.write(kAddress, "A", true, 0);   // taken into data-in, not yet read
    uint8_t s0 = rd(0);
    EXPECT_EQ(s0 & 0xA8, 0xA8);   // INT0, BI, END
    EXPECT_EQ(rd(0) & 0x28, 0);   // read once
    EXPECT_GT(interrupts, 0);
    EXPECT_EQ(rd(7), 'A');
    EXPECT_EQ(rd(1) & 0x04, 0x04);   // MA
}

// The next byte comes only once the data-in register has been read: the
// ready-for-data holdoff; "holdoff on all data" keeps it until rhdf.
TEST_F(GpibBusTest, ReadyForDataHoldoff) {
    openPath();
    EXPECT_FALSE(bus.write(kAddress, "X", true, 0));   // taken, not yet read
    rd(0);
    EXPECT_EQ(rd(3) & 0x10, 0x10);   // NRFD
    wr(3, 0x83);                      // hdfa: reading keeps the holdoff
    EXPECT_EQ(rd(7), 'X');
    EXPECT_EQ(rd(3) & 0x10, 0x10);
    wr(3, 0x02);                      // rhdf
    EXPECT_EQ(rd(3) & 0x10, 0);
    wr(3, 0x03);
    EXPECT_FALSE(bus.write(kAddress, "Y", true, 0));
    EXPECT_EQ(rd(0) & 0x28, 0x28);
    EXPECT_EQ(rd(7), 'Y');
    EXPECT_EQ(rd(3) & 0x10, 0);       // released by the read
}

// Commands that the chip holds with DAC until released, while their
// interrupt is enabled; raw commands it does not know pass through.
TEST_F(GpibBusTest, DacHoldoffAndPassThrough) {
    openPath();
    struct Case {
        std::vector<uint8_t> bytes;
        uint8_t int1;
        uint8_t cpt;
    } cases[] = {
        {{uint8_t(0x20 | kAddress), 0x04}, 0x08, 0},        // SDC
        {{0x14}, 0x08, 0},                                   // DCL
        {{uint8_t(0x20 | kAddress), 0x08}, 0x80, 0},        // GET
        {{0x15}, 0x20, 0x15},                                // PPU: unrecognised
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(bus.command(c.bytes)) << int(c.bytes.back());   // nobody releases it
        EXPECT_EQ(rd(1) & c.int1, c.int1);
        if (c.cpt) {
            EXPECT_EQ(rd(6), c.cpt);
        }
        wr(3, 0x01);   // dacr
        EXPECT_TRUE(bus.command({0x3F})) << bus.error();
    }
    wr(3, 0x14);   // pts: the next secondary passes through
    EXPECT_FALSE(bus.command({0x61}));
    EXPECT_EQ(rd(6), 0x61);
    wr(3, 0x01);
}

TEST_F(GpibBusTest, ParallelPollDrivesTheRegister) {
    openPath();
    wr(6, 0x08);
    EXPECT_EQ(bus.ppoll(), 0x08);
    wr(6, 0);
    EXPECT_EQ(bus.ppoll(), 0);
}

TEST_F(GpibBusTest, LocalLockoutHoldsRemoteUntilRenGoes) {
    openPath();
    bus.ren(true);
    bus.write(kAddress, "A", true, 0);
    rd(7);
    ASSERT_TRUE(bus.llo());
    EXPECT_EQ(rd(2) & 0xC0, 0xC0);   // REM, LLO
    wr(3, 0x07);                      // rtl: refused under lockout
    EXPECT_EQ(rd(2) & 0x80, 0x80);
    bus.ren(false);
    EXPECT_EQ(rd(2) & 0xC0, 0);
}

TEST_F(GpibBusTest, SerialPollAnswersTheRequestOnce) {
    openPath();
    wr(5, 0x21);
    wr(3, 0x98);   // rsv2
    EXPECT_TRUE(bus.srq());
    uint8_t sb = 0;
    ASSERT_TRUE(bus.spoll(kAddress, &sb));
    EXPECT_EQ(sb, 0x61);
    EXPECT_FALSE(bus.srq());
    EXPECT_EQ(rd(0) & 0x04, 0x04);   // SPAS
    ASSERT_TRUE(bus.spoll(kAddress, &sb));
    EXPECT_EQ(sb, 0x21);
    EXPECT_FALSE(bus.spoll(3, &sb));
}

// Talking: a byte written while the controller listens is taken at once; the
// one written after its count stays in the chip for the next read.
TEST_F(GpibBusTest, TalkerBytesWithEndAndCount) {
    openPath();
    GpibRead none = bus.read(kAddress, 1, 10);
    EXPECT_EQ(none.end, GpibEnd::Timeout);
    EXPECT_EQ(rd(0) & 0x10, 0x10);   // BO: the controller listens
    wr(7, 'a');
    wr(3, 0x08);   // feoi
    wr(7, 'b');
    GpibRead r = bus.read(kAddress, 1, 10);
    EXPECT_EQ(r.data, "b");   // 'a' went to the earlier read's count
    EXPECT_EQ(r.end, GpibEnd::End);
}

TEST_F(GpibBusTest, ReleasedControllerDropsAtnAndRen) {
    openPath();
    bus.ren(true);
    bus.write(kAddress, "A", true, 0);
    rd(7);
    EXPECT_EQ(rd(2) & 0x80, 0x80);
    bus.release();
    EXPECT_FALSE(bus.renOn());
    EXPECT_EQ(rd(2) & 0xA0, 0);   // local, ATN false
}

// A listener that goes in the middle of a write: the bytes after it are
// dropped and the write fails, never reported as taken.  The chip's side
// is a task that reads the bytes as they come and leaves the bus after the
// first (the second is taken by then, the third has nobody).
TEST_F(GpibBusTest, AListenerThatGoesMidWriteFailsTheWrite) {
    struct Case {
        const char* name;
        void (*leave)();   // none: it reads every byte
    };
    static const Case cases[] = {
        {"a software reset", [] { wr(3, 0x80); }},
        {"its transceivers off", [] { busWrite8(0x60000003, 0); }},
        {"staying", nullptr},
    };
    static void (*leave)();
    static std::vector<uint8_t> read;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openPath();
        wr(3, 0x80);   // a fresh chip: what the last case left in data-in goes
        wr(3, 0x00);
        leave = c.leave;
        read.clear();
        taskSpawn("tChip", 50, 0, 8000, [](long, long, long, long, long, long, long, long, long, long) {
            while (read.size() < 3) {
                if ((rd(0) & 0x20) == 0) {
                    taskDelay(1);
                    continue;
                }
                read.push_back(rd(7));
                if (leave != nullptr) {
                    leave();
                    break;
                }
            }
            return 0;
        }, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        const bool ok = bus.write(kAddress, "abc", true, 1000);
        EXPECT_EQ(ok, c.leave == nullptr);
        EXPECT_EQ(bus.error(), c.leave == nullptr ? "" : "listener gone");
        const std::vector<uint8_t> taken = c.leave == nullptr ? std::vector<uint8_t>{'a', 'b', 'c'} : std::vector<uint8_t>{'a'};
        EXPECT_EQ(read, taken);
    }
}

}  // namespace

#include "platform/gpib_endpoint.h"

namespace {

// The endpoint's requests, carried out on the bus: a malformed one is
// answered ERR and does nothing.
TEST_F(GpibBusTest, EndpointRequests) {
    openPath();
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {"listeners", "OK 12"},
        {"srq", "OK 0"},
        {"ppoll", "OK 0x00"},
        {"ren 1", "OK"},
        {"write 3 \"x\"", "ERR no listener"},
        {"", "ERR bad request"},
        {"listen", "ERR bad request"},
        {"write 31 \"x\"", "ERR bad request"},
        {"write 12 \"open", "ERR bad request"},
        {"write 12 \"bad\\q\"", "ERR bad request"},
        {"write 12 abc", "ERR bad request"},
        {"read 12 0", "ERR bad request"},
        {"read 12 10 600001", "ERR bad request"},
        {"ren 2", "ERR bad request"},
        {"spoll", "ERR bad request"},
        {"cmd zz", "ERR bad request"},
        {"read 12 1 0", "OK \"\" TIMEOUT"},
        {"ifc", "OK"},
    };
    for (const Case& c : cases) EXPECT_EQ(gpibEndpointCommand(c.line), c.answer) << c.line;
    EXPECT_EQ(rd(2) & 0x80, 0);   // nothing addressed the meter to listen with REN
    EXPECT_EQ(gpibEndpointCommand(std::string(65536, 'x')), "ERR bad request");   // the longest line
    EXPECT_EQ(gpibEndpointCommand(std::string(65537, 'x')), "ERR line too long");
}

TEST_F(GpibBusTest, EndpointDataInHexAndQuotedText) {
    openPath();
    wr(3, 0x83);   // hdfa: the bytes stay for the test to read
    EXPECT_EQ(gpibEndpointCommand("write 12 0x41 noeoi"), "ERR handshake timeout");
    rd(0);
    EXPECT_EQ(rd(7), 'A');
    wr(3, 0x02);
    EXPECT_EQ(gpibEndpointCommand("write 12 \"\\x7F\""), "ERR handshake timeout");
    EXPECT_EQ(rd(0) & 0x28, 0x28);
    EXPECT_EQ(rd(7), 0x7F);
    wr(3, 0x03);
    bus.read(kAddress, 1, 0);   // the meter talks
    wr(7, '\n');
    EXPECT_EQ(gpibEndpointCommand("read 12 1 0"), "OK \"\\n\" COUNT");
}

}  // namespace
