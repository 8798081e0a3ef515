// I2C master, EEPROM byte access and the LM75, against the simulated bus.
#include <atomic>
#include <string>
#include <vector>

#include "bsp/iic_eeprom.h"
#include "bsp_fixture.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "tests/support/scoped_global.h"

namespace {

using IicTest = BspTest;

TEST_F(IicTest, ControllerSetUpDividesTheOpbClock) {
    EXPECT_EQ(boardIic().reg(IIC0_CLKDIV), 4) << "OPB 50 MHz";
    EXPECT_EQ(boardIic().reg(IIC0_XTCNTLSS), 0xF0);

    boardIic().reset();
    ScopedGlobal info(systemInfo);
    systemInfo.freqPLB = 132000000;
    systemInfo.pllOpbDiv = 2;   // 66 MHz
    uint64_t before = boardIic().registerAccesses();
    EXPECT_EQ(sysIICInit(), -1);
    EXPECT_EQ(boardIic().registerAccesses(), before) << "the controller stays unprogrammed";
}

TEST_F(IicTest, EepromAddressesGoToTheirBusAddress) {
    struct Case { int device; int address; uint8_t bus; int result; };
    const Case cases[] = {
        {0, 0x000, 0xA0, 0}, {0, 0x1FF, 0xA2, 0}, {0, 0x3FF, 0xA6, 0},
        {1, 0x000, 0xA8, -1}, {1, 0x3FF, 0xAE, -1},   // no second chip on this board
    };
    for (const Case& c : cases) {
        boardIic().clearTransfers();
        uint8_t data = 0;
        EXPECT_EQ(eepromRead(c.device, c.address, &data), c.result) << c.address;
        const auto& t = boardIic().transfers();
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t[0].addr, c.bus);
        if (c.result == 0) {
            ASSERT_EQ(t.size(), 2u);
            EXPECT_EQ(t[0].data, std::vector<uint8_t>{static_cast<uint8_t>(c.address)});
            EXPECT_EQ(t[1].addr, c.bus | 1);
        }
    }
}

TEST_F(IicTest, InvalidDeviceIsRefusedWithoutBusTraffic) {
    uint64_t before = busAccessCount();
    uint8_t data = 0x33;
    EXPECT_EQ(eepromRead(2, 0, &data), -1);
    EXPECT_EQ(eepromWrite(2, 0, 0x12), -1);
    EXPECT_EQ(eepromRead(-1, 0, &data), -1);
    EXPECT_EQ(busAccessCount(), before);
    EXPECT_EQ(data, 0x33);
}

TEST_F(IicTest, ByteReadPollsEachTransferTwiceAndTakesItsBusTime) {
    uint8_t data = 0;
    ASSERT_EQ(eepromRead(0, 5, &data), 0);   // nothing left running from the set-up
    uint64_t accesses = boardIic().registerAccesses();
    uint64_t t0 = hostCpuTimeNs();
    ASSERT_EQ(eepromRead(0, 6, &data), 0);
    // address write: status clear and check, flush, address, data byte,
    // control, two polls; read: flush, address, control, two polls, data
    constexpr uint64_t registerCycles = 9 + 7;
    EXPECT_EQ(boardIic().registerAccesses() - accesses, registerCycles)
        << "the first poll finds the transfer running, the second its end";
    constexpr uint64_t busNs = 2 * (2 * 9 + 2) * 10'000;   // two transfers of two bytes at 100 kHz
    // the poll that finds a transfer running is spent while it runs
    EXPECT_EQ(hostCpuTimeNs() - t0, busNs + (registerCycles - 2) * kBusAccessNs);
}

TEST_F(IicTest, BlockReadGoesOnFromOneAddressWritePerBlock) {
    for (int a = 0; a < 0x400; ++a) boardEeprom().poke(a, static_cast<uint8_t>(a * 7 + (a >> 8)));
    // transfers: an address write per 256-byte block, reads of up to four bytes within it
    struct Case { int address; int len; size_t writes; size_t reads; };
    const Case cases[] = {
        {0x000, 1, 1, 1}, {0x005, 32, 1, 8}, {0x0F0, 32, 2, 8}, {0x1FE, 3, 2, 2}, {0x3F8, 8, 1, 2},
        {0x000, 0x400, 4, 256},
    };
    for (const Case& c : cases) {
        boardIic().clearTransfers();
        std::vector<uint8_t> got(static_cast<size_t>(c.len), 0);
        ASSERT_EQ(eepromReadBlock(0, c.address, got.data(), c.len, nullptr), 0) << c.address;
        size_t writes = 0, reads = 0;
        for (const auto& t : boardIic().transfers()) ++((t.addr & 1) ? reads : writes);
        EXPECT_EQ(writes, c.writes) << c.address;
        EXPECT_EQ(reads, c.reads) << c.address;
        for (int i = 0; i < c.len; ++i) {
            uint8_t one = 0;
            ASSERT_EQ(eepromRead(0, c.address + i, &one), 0);
            ASSERT_EQ(got[static_cast<size_t>(i)], one) << "address " << c.address + i;
        }
    }
}

TEST_F(IicTest, BlockReadOutsideTheChipIsRefusedWithoutBusTraffic) {
    struct Case { int device; int address; int len; };
    const Case cases[] = {{0, 0x3FF, 2}, {0, -1, 1}, {0, 0, 0x401}, {2, 0, 1}, {0, 0, -1}};
    for (const Case& c : cases) {
        uint64_t before = busAccessCount();
        uint8_t buf[8] = {0x33};
        EXPECT_EQ(eepromReadBlock(c.device, c.address, buf, c.len, nullptr), -1) << c.address;
        EXPECT_EQ(busAccessCount(), before);
        EXPECT_EQ(buf[0], 0x33);
    }
}

TEST_F(IicTest, WriteWaitsForTheAcknowledge) {
    uint64_t t0 = hostCpuTimeNs();
    boardIic().clearTransfers();
    ASSERT_EQ(eepromWrite(0, 0x3FF, 0x5A), 0);
    EXPECT_FALSE(boardEeprom().busy()) << "returns only when the chip answers again";
    EXPECT_GE(hostCpuTimeNs() - t0, SerialEeprom::kWriteCycleNs);
    EXPECT_EQ(boardEeprom().peek(0x3FF), 0x5A);

    const auto& t = boardIic().transfers();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0].addr, 0xA6);
    EXPECT_EQ(t[0].data, (std::vector<uint8_t>{0xFF, 0x5A}));
    EXPECT_FALSE(t[1].acked) << "first probe lands in the write cycle";
    EXPECT_TRUE(t.back().acked);
    EXPECT_EQ(t.back().addr, 0xA7);

    uint8_t back = 0;
    ASSERT_EQ(eepromRead(0, 0x3FF, &back), 0);
    EXPECT_EQ(back, 0x5A);
}

TEST_F(IicTest, BusErrorIsReportedAndTheNextTransferWorks) {
    uint8_t buf[2];
    EXPECT_EQ(iicRead(0x50, 1, buf), -1);
    EXPECT_EQ(iicDevCheck(0x50), -1);
    EXPECT_EQ(iicDevCheck(0x90), 0);
    EXPECT_EQ(iicRead(0x90, 5, buf), -1) << "one to four bytes per transfer";
    uint8_t data;
    EXPECT_EQ(eepromRead(0, 10, &data), 0);
}

TEST_F(IicTest, Lm75TemperatureWords) {
    struct Case { uint16_t raw; float celsius; };
    const Case cases[] = {{0xFF80, -0.5f}, {0x7D00, 125.0f}, {0x0000, 0.0f}, {0x1980, 25.5f}, {0xE700, -25.0f}};
    for (const Case& c : cases) {
        boardLm75().setTemperatureRaw(c.raw);
        float t = 99.0f;
        ASSERT_EQ(readTemperature(&t), 0);
        EXPECT_FLOAT_EQ(t, c.celsius) << std::hex << c.raw;
    }
    uint16_t v = 0;
    ASSERT_EQ(lm75Read(0, &v), 0);
    EXPECT_EQ(v, 0xE700);
    ASSERT_EQ(lm75Write(1, 0x02), 0);
    EXPECT_EQ(boardLm75().reg(1), 0x02);
}

std::atomic<int> taskResult{1};

int readerTask(long, long, long, long, long, long, long, long, long, long) {
    uint8_t b[1];
    taskResult = iicRead(0x90, 1, b);
    return 0;
}

int eepromReaderTask(long, long, long, long, long, long, long, long, long, long) {
    uint8_t b;
    taskResult = eepromRead(0, 0, &b);
    return 0;
}

TEST_F(IicTest, LockTimeoutAfter160Milliseconds) {
    struct Case { SEM_ID* lock; TASK_ENTRY entry; const char* message; };
    const Case cases[] = {
        {&iicLocks.iicSemMutex, readerTask, "iicRead: semTake timed out!\n"},
        {&iicLocks.eepromSemMutex, eepromReaderTask, "eepromRead: semTake timed out!\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(semTake(*c.lock, WAIT_FOREVER), OK);
        taskResult = 1;
        testing::internal::CaptureStderr();
        ASSERT_NE(taskSpawn("tReader", 100, 0, 20000, c.entry), ERROR);
        kernelRunUntilIdle();
        kernelAdvance(15);
        EXPECT_EQ(taskResult, 1) << "still waiting after 150 ms";
        kernelAdvance(1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(taskResult, -1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        semGive(*c.lock);
    }
}

}  // namespace
