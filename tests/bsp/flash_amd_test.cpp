/*
 * Runs the flash driver against simulated AMD-type devices and compares its results with what the
 * devices themselves report. The flwAmd calls take the base address of a device, while the flash
 * calls always work on the boot flash. Tests usually fill sectors first, run one operation, then
 * look at the contents, the erase and program counters or the captured error text. Some inject a
 * fault, such as a stuck word or a failing erase, to follow the error paths. Many end by checking
 * read mode, because a device left in a command state does not return its stored data.
 */
#include "bsp/flash_amd.h"

#include "tests/bsp/flash_fixture.h"

namespace {

using FlashDriverTest = FlashTest;

TEST_F(FlashDriverTest, BlankDeviceIdentifiesItselfAndIsKeptInItsFile) {
    EXPECT_EQ(flwAmdVendorIdGet(BOOT_FLASH_BASE), AmdFlash::kManufacturerCode);
    EXPECT_EQ(flwAmdDevIdGet(FS_FLASH_BASE), AmdFlash::kDeviceCode);
    // Reading the codes puts the device into its identification mode; had the driver not left it
    // again, the next read would return a code instead of the blank 0xFFFF.
    EXPECT_TRUE(boot().inReadMode());
    EXPECT_EQ(busRead16(BOOT_FLASH_BASE), 0xFFFF);
    uint8_t data[4] = {0x12, 0x34, 0x56, 0x78};
    ASSERT_EQ(flwAmdWrite(BOOT_FLASH_BASE, BOOT_FLASH_BASE + 0x100, data, 4), 0);
    // Removing and installing the devices again builds them from their files. The four bytes then
    // read as one word with the first byte on top.
    hostFlashRemove();
    hostFlashInstall();   // power cycle: the file keeps what was programmed
    EXPECT_EQ(busRead32(BOOT_FLASH_BASE + 0x100), 0x12345678u);
}

// The sectors in erased must be blank afterwards, and the other watched ones must keep their
// contents; that also catches an erase that goes too far.
struct SectorEraseCase {
    int first, count, result;
    std::vector<int> erased;
};

TEST_F(FlashDriverTest, SectorEraseRanges) {
    const SectorEraseCase cases[] = {
        {127, 1, 0, {127}},
        {127, 2, -1, {}},   // fails before touching the device
        {0, 3, 0, {0, 1, 2}},
        {5, 0, 0, {}},
        {-1, 1, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "," << c.count);
        // Filled again for each case, since the case before may have blanked some of them. In the
        // case 127, 2 the range would end at sector 128, so even the valid sector 127 must stay
        // filled.
        for (int s : {0, 1, 2, 5, 126, 127}) fillSector(s, static_cast<uint8_t>(s));
        EXPECT_EQ(flwAmdSectorErase(BOOT_FLASH_BASE, c.first, c.count), c.result);
        for (int s : {0, 1, 2, 5, 126, 127}) {
            bool expect = std::find(c.erased.begin(), c.erased.end(), s) != c.erased.end();
            EXPECT_EQ(sectorBlank(boot(), s), expect) << "sector " << s;
        }
        EXPECT_TRUE(boot().inReadMode());
    }
}

// Only sector 3 holds data, so it alone is erased, and at least one sector erase time must pass on
// the virtual clock.
TEST_F(FlashDriverTest, EraseSkipsBlankSectorsAndTakesItsTimeOnTheTimeBase) {
    fillSector(3, 1);
    uint64_t before = hostCpuTimeNs();
    ASSERT_EQ(flwAmdSectorErase(BOOT_FLASH_BASE, 2, 3), 0);
    EXPECT_EQ(boot().eraseCount(2), 0u);
    EXPECT_EQ(boot().eraseCount(3), 1u);
    EXPECT_EQ(boot().eraseCount(4), 0u);
    EXPECT_GE(hostCpuTimeNs() - before, AmdFlash::kSectorEraseNs);
}

struct BootEraseCase {
    int first, count;
    std::vector<int> erased;
};

// Unlike flwAmdSectorErase, which refuses a range past the end, this call takes sector numbers
// modulo 128: four sectors from 126 are 126, 127, 0 and 1, and 254 means 126.
TEST_F(FlashDriverTest, BootFlashSectorEraseWrapsPastTheLastSector) {
    const BootEraseCase cases[] = {
        {126, 4, {126, 127, 0, 1}},
        {254, 1, {126}},          // 128 to 255 count as 0 to 127
        {127, 1, {127}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "," << c.count);
        for (int s : {0, 1, 2, 125, 126, 127}) fillSector(s, 7);
        EXPECT_EQ(flashSectorErase(c.first, c.count), 0);
        for (int s : {0, 1, 2, 125, 126, 127}) {
            bool expect = std::find(c.erased.begin(), c.erased.end(), s) != c.erased.end();
            EXPECT_EQ(sectorBlank(boot(), s), expect) << "sector " << s;
        }
    }
}

// Sectors are 64 KB, so 0xFFFF0000 is (0xFFFF0000 - 0xFF800000) / 0x10000 = 127. The value -1
// cannot be mistaken for an address, because sector addresses are multiples of 0x10000.
TEST_F(FlashDriverTest, SectorNumbersAndAddresses) {
    EXPECT_EQ(flashSectorNumGet(0xFFFF0000), 127);
    EXPECT_EQ(flashSectorNumGet(0xFF800000), 0);
    EXPECT_EQ(flashSectorNumGet(0xFF7FFFFF), -1);
    EXPECT_EQ(flashSectorAddrGet(127), static_cast<int32_t>(0xFFFF0000));
    EXPECT_EQ(flashSectorAddrGet(128), -1);
    EXPECT_EQ(flwAmdSectorNumGet(FS_FLASH_BASE, FS_FLASH_BASE + 0x7FFFFF), 127);
    EXPECT_EQ(flwAmdSectorNumGet(FS_FLASH_BASE, FS_FLASH_BASE + 0x800000), -1);
    EXPECT_EQ(flwAmdSectorNumGet(FS_FLASH_BASE, FS_FLASH_BASE - 1), -1);
    EXPECT_EQ(flwAmdSectorAddrGet(-1), -1);
    // This call returns an offset within the device, 2 x 0x10000, whereas flashSectorAddrGet
    // returns the full address.
    EXPECT_EQ(flwAmdSectorAddrGet(2), 0x20000);
}

struct WriteCase {
    uint32_t address, nbytes;
    int result;
};

TEST_F(FlashDriverTest, WriteChecksItsArguments) {
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const WriteCase cases[] = {
        {BOOT_FLASH_BASE, 3, -1},                  // odd count
        {BOOT_FLASH_BASE + 1, 2, -1},              // odd address
        {BOOT_FLASH_BASE - 2, 2, -1},              // below the device
        {BOOT_FLASH_BASE + 0x7FFFFE, 4, -1},       // past its end
        {BOOT_FLASH_BASE + 0x7FFFF8, 8, 0},        // up to its last word
        {BOOT_FLASH_BASE + 0x200, 0, 0},           // nothing: in and out of bypass
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.nbytes);
        uint64_t programs = boot().programCount();
        EXPECT_EQ(flwAmdWrite(BOOT_FLASH_BASE, c.address, data, c.nbytes), c.result);
        // The device programs 16-bit words, so 8 bytes count as 4 operations; a refused write must
        // not have programmed even its first word.
        EXPECT_EQ(boot().programCount() - programs, c.result == 0 ? c.nbytes / 2 : 0);
        EXPECT_TRUE(boot().inReadMode());
    }
    EXPECT_EQ(busRead32(BOOT_FLASH_BASE + 0x7FFFFC), 0x05060708u);
}

// Programming can turn ones into zeros but not back: 0xF0F0 and 0x0FFF leave 0x00F0. The word
// never matches the data asked for, so the driver reports a timeout.
TEST_F(FlashDriverTest, ProgrammingOnlyClearsBits) {
    uint8_t first[2] = {0xF0, 0xF0}, second[2] = {0x0F, 0xFF};
    ASSERT_EQ(flwAmdWrite(BOOT_FLASH_BASE, BOOT_FLASH_BASE, first, 2), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(flwAmdWrite(BOOT_FLASH_BASE, BOOT_FLASH_BASE, second, 2), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "flwAmdWrite: flash write timed out! addr=0xff800000 data=0x0fff\n");
    EXPECT_EQ(busRead16(BOOT_FLASH_BASE), 0x00F0);
    EXPECT_TRUE(boot().inReadMode());
}

// The words at 0x100 and 0x102 are written before the stuck one at 0x104, hence the four matching
// bytes; offset 0x106, at now[6], is still erased.
TEST_F(FlashDriverTest, StuckWordStopsTheWriteThereAndKeepsTheWordsBefore) {
    boot().setStuckWord(0x104, 0x1234);
    auto data = FlashTest::pattern(16, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(flwAmdWrite(BOOT_FLASH_BASE, BOOT_FLASH_BASE + 0x100, data.data(), 16), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("addr=0xff800104"), std::string::npos) << err;
    auto now = boot().peek(0x100, 16);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4, now.begin()));
    EXPECT_EQ(now[6], 0xFF);   // after the stuck word nothing was programmed
    EXPECT_TRUE(boot().inReadMode());
}

// DQ5 is the status bit with which the device says that it exceeded its own time limit. The wait
// is measured in kernel ticks turned into seconds, and between 12 and 100 is accepted.
TEST_F(FlashDriverTest, EraseThatExceedsItsTimeLimitFailsAfterThePollBudget) {
    fillSector(4, 1);
    boot().failEraseDq5(4, true);
    uint32_t startTick = tickGet();
    testing::internal::CaptureStderr();
    EXPECT_EQ(flwAmdSectorErase(BOOT_FLASH_BASE, 4, 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "flwAmdSectorErase: failed to erase sector 4!\n");
    uint32_t seconds = (tickGet() - startTick) / static_cast<uint32_t>(sysClkRateGet());
    EXPECT_GE(seconds, 12u);
    EXPECT_LE(seconds, 100u);
    EXPECT_TRUE(boot().inReadMode());   // the reset left the DQ5 state
}

TEST_F(FlashDriverTest, ChipEraseBlanksEverySector) {
    fillSector(0, 1);
    fillSector(127, 2);
    EXPECT_EQ(flwAmdChipErase(BOOT_FLASH_BASE), 0);
    EXPECT_TRUE(sectorBlank(boot(), 0));
    EXPECT_TRUE(sectorBlank(boot(), 127));
    // The second run has data to erase again, but the device now hangs, and the driver must give
    // up with -1 instead of waiting forever.
    boot().hangErase(true);
    fillSector(0, 1);
    EXPECT_EQ(flwAmdChipErase(BOOT_FLASH_BASE), -1);
}

TEST_F(FlashDriverTest, SectorDataAndBootFlashWrite) {
    fillSector(9, 3);
    // One 64 KB sector is 0x8000 words, which is the space the call needs at the destination. The
    // first byte of each pair is the high half of the word.
    std::vector<uint16_t> words(0x8000);
    ASSERT_EQ(flashSectorDataGet(9, words.data()), 0);
    auto bytes = boot().peek(9 * 0x10000, 4);
    EXPECT_EQ(words[0], bytes[0] << 8 | bytes[1]);
    EXPECT_EQ(flashSectorDataGet(128, words.data()), -1);
    uint8_t two[2] = {0xAB, 0xCD};
    EXPECT_EQ(flashWrite(BOOT_FLASH_BASE - 2, two, 2), -1);
    EXPECT_EQ(flashWrite(0xFFFE0000, two, 2), 0);
    EXPECT_EQ(busRead16(0xFFFE0000), 0xABCD);
}

}  // namespace
