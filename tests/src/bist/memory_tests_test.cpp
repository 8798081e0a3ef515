// The memory tests over memory on the bus: a sound range, one with a stuck
// data bit, display memory through the controller's memory port, and ROM
// checksums; every location comes back as it was.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/bus.h"
#include "platform/lcd.h"
#include "platform/service_test_hw.h"
#include "src/bist/memory_tests.h"

namespace {

// RAM whose data bits in `stuckLow` always read 0.
class StuckRam : public BusRam {
public:
    StuckRam(size_t size, uint8_t stuckLow) : BusRam(size), stuck(stuckLow) {}
    uint32_t read(uint32_t offset, int width) override {
        uint32_t mask = 0;
        for (int i = 0; i < width; ++i) mask = (mask << 8) | stuck;
        return BusRam::read(offset, width) & ~mask;
    }
    uint8_t stuck;
};

constexpr uint32_t RAM_BASE = 0x10000000;
constexpr uint32_t RAM_SIZE = 0x1000;

class MemoryTests : public ::testing::Test {
protected:
    void SetUp() override {
        std::iota(good.bytes().begin(), good.bytes().end(), 0);
        busMap(RAM_BASE, RAM_SIZE, &good);
    }
    void TearDown() override {
        busUnmap(&good);
        busUnmap(&bad);
    }
    BusRam good{RAM_SIZE};
    StuckRam bad{RAM_SIZE, 0x01};
};

TEST(PowersOfTwo, NearestAndLog) {
    struct Case {
        uint32_t value;
        char mode;
        uint32_t expected;
    } const cases[] = {{8, 'L', 4}, {9, 'L', 8}, {9, 'E', 16}, {9, 'G', 32}, {9, 'X', 0xFFFFFFFF}, {16, 'E', 16}};
    for (const Case& c : cases) EXPECT_EQ(nearest_power_of_2(c.value, c.mode), c.expected) << c.value << c.mode;
    EXPECT_EQ(log_power_2(1), 0);
    EXPECT_EQ(log_power_2(2), 1);
    EXPECT_EQ(log_power_2(3), 2);
    EXPECT_EQ(log_power_2(-5), 0);
}

TEST_F(MemoryTests, SoundRamPassesBothTestsAndKeepsItsContents) {
    std::vector<uint8_t> before = good.bytes();
    uint32_t list[MEMORY_TEST_ERROR_LIST] = {1, 1};
    EXPECT_EQ(RAM_test(RAM_BASE, RAM_BASE + RAM_SIZE - 1, list), 0);
    EXPECT_EQ(list[0], 0u);
    EXPECT_EQ(RAM_read_write_test(RAM_BASE, RAM_BASE + 0xFF, list), 0);
    EXPECT_EQ(list[0], 0u);
    EXPECT_EQ(good.bytes(), before);
}

TEST_F(MemoryTests, StuckBitFaultsBothLocationsOfEachPairAndStopsPastNine) {
    busMap(RAM_BASE, RAM_SIZE, &bad);
    uint32_t list[MEMORY_TEST_ERROR_LIST];
    std::fill(std::begin(list), std::end(list), 0xDEADu);
    int16_t faults = RAM_read_write_test(RAM_BASE, RAM_BASE + 0xFF, list);
    // Each pair faults once at each location: pairs 1 to 5 bring 10.
    EXPECT_EQ(faults, 10);
    const uint32_t expected[] = {1, 0, 2, 1, 3, 2, 4, 3, 5, 4};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(list[i], RAM_BASE + expected[i]) << i;
    EXPECT_EQ(list[10], 0u);
    // The address test writes 0xFF and reads the stuck bit wrong.
    EXPECT_GT(RAM_test(RAM_BASE, RAM_BASE + RAM_SIZE - 1, list), 0);
    // A null list counts without recording.
    EXPECT_EQ(RAM_read_write_test(RAM_BASE, RAM_BASE + 3, nullptr), 6);
}

TEST_F(MemoryTests, RangeWithStopBelowStartRunsNoPair) {
    uint32_t list[MEMORY_TEST_ERROR_LIST] = {7};
    EXPECT_EQ(RAM_read_write_test(RAM_BASE + 10, RAM_BASE + 5, list), 0);
    EXPECT_EQ(list[0], 0u);
}

TEST_F(MemoryTests, RomChecksumMatchesAndMismatchesAreTold) {
    // Words 0x1234 and 0x5678: high sum 0x68, low sum 0xAC; checksum words
    // after them carry the sums' bytes.
    auto& b = good.bytes();
    b[0] = 0x12; b[1] = 0x34; b[2] = 0x56; b[3] = 0x78;
    b[4] = 0x00; b[5] = 0x00; b[6] = 0x68; b[7] = 0xAC;
    EXPECT_EQ(ROM_test(RAM_BASE, RAM_BASE + 4, RAM_BASE + 4), 0);
    b[7] = 0xAD;
    EXPECT_EQ(ROM_test(RAM_BASE, RAM_BASE + 4, RAM_BASE + 4), 0x68);
    // Zero high bytes whose low sum does not match: not a match.
    b[0] = 0; b[2] = 0; b[6] = 0;
    EXPECT_EQ(ROM_test(RAM_BASE, RAM_BASE + 4, RAM_BASE + 4), ROM_MISMATCH_ZERO_SUM);
}

TEST(DisplayMemoryTest, RunsThroughTheMemoryPortAndRestoresTheScreen) {
    lcdReset();
    serviceTestHwInstall();
    for (uint32_t i = 0; i < 0x4000; ++i) lcdMemory()[i] = uint8_t(i * 7);
    std::vector<uint8_t> before(lcdMemory(), lcdMemory() + 0x4000);
    display_memory_write_address(0x1234, 0x5A);
    EXPECT_EQ(lcdMemory()[0x1234], 0x5A);
    EXPECT_EQ(display_memory_read_address(0x1234), 0x5A);
    lcdMemory()[0x1234] = before[0x1234];

    SelfTestResults_t r = displayRAM();
    EXPECT_FALSE(r.failedTest);
    EXPECT_EQ(r.numDisplayResultLines, 2);
    EXPECT_STREQ(r.text_s[0], "Passed");
    EXPECT_STREQ(r.text_s[1], "display RAM");
    EXPECT_EQ(std::vector<uint8_t>(lcdMemory(), lcdMemory() + 0x4000), before);

    displayMemoryPortStuckHigh(0x80);
    r = displayRAM();
    EXPECT_TRUE(r.failedTest);
    EXPECT_STREQ(r.text_s[0], "Failed");
    displayMemoryPortStuckHigh(0);
    serviceTestHwRemove();
}

}  // namespace
