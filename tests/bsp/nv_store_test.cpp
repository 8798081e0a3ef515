// NV item store over the simulated EEPROM.
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bsp/iic_eeprom.h"
#include "bsp/nv_store.h"
#include "bsp_fixture.h"

namespace {

using NvStoreTest = BspTest;

// Returns the raw bytes of the chip image in the host state directory. A file that cannot be
// opened gives an empty vector, so check the size before indexing.
std::vector<uint8_t> stateFile() {
    std::ifstream f(hostStatePath("eeprom.bin"), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST_F(NvStoreTest, BoundsOfTheGeneralOperations) {
    char buf[1100];
    std::memset(buf, 'x', sizeof buf);
    // The limit applies to offset plus length: 1 + 1024 = 1025 is refused, while 1 + 1023 = 1024
    // is accepted and stores 'x' in the last byte. That byte is the single write cycle counted
    // below, and the project read further down expects to find it.
    EXPECT_EQ(sysNvRamSet(buf, 1, 1024), -1);
    EXPECT_EQ(sysNvRamSet(buf, 1, 1023), 0);
    EXPECT_EQ(sysNvRamSet(buf, -1, 0), -1);
    EXPECT_EQ(sysNvRamSet(buf, 1, -1), -1);
    EXPECT_EQ(sysNvRamGet(buf, 2, 1023), -1);
    EXPECT_EQ(kmcbNvWrite(buf, 1025, 0), -1);
    EXPECT_EQ(boardEeprom().writeCycles(), 1u) << "a refused call touches nothing";

    // A read of zero bytes at offset 1024 ends exactly at the limit, so it is accepted and must
    // still terminate the buffer.
    buf[0] = 'x';
    EXPECT_EQ(sysNvRamGet(buf, 0, 1024), 0);
    EXPECT_EQ(buf[0], '\0');

    EXPECT_EQ(kmcbNvProjectRead(buf, 1, 511), 0);
    EXPECT_EQ(buf[0], 'x') << "project offset 511 is store offset 1023";
    // Project offsets count from 512, so 512 would be store offset 1024, past the end, and -513
    // would be store offset -1.
    EXPECT_EQ(kmcbNvProjectRead(buf, 1, 512), -1);
    EXPECT_EQ(kmcbNvProjectRead(buf, 1, -513), -1);
}

TEST_F(NvStoreTest, OnlyChangedBytesAreWritten) {
    ASSERT_EQ(kmcbNvFriendlyNameWrite("meter-1", 7), 0);
    uint64_t cycles = boardEeprom().writeCycles();
    // Seven cycles for seven characters, as none of them equals what the fresh chip holds. Going
    // from "meter-1" to "meter-2" later costs one cycle, for the last character.
    EXPECT_EQ(cycles, 7u);
    ASSERT_EQ(kmcbNvFriendlyNameWrite("meter-1", 7), 0);
    EXPECT_EQ(boardEeprom().writeCycles(), cycles) << "an equal value causes no write";
    ASSERT_EQ(kmcbNvFriendlyNameWrite("meter-2", 7), 0);
    EXPECT_EQ(boardEeprom().writeCycles(), cycles + 1);
}

TEST_F(NvStoreTest, ItemAccessorsKeepTheirLimits) {
    using Read = int (*)(char*, int);
    struct Case { Read read; int limit; int offset; };
    const Case cases[] = {
        {kmcbNvMacRead, 6, 256},
        {kmcbNvSerialNumRead, 32, 307},
        {kmcbNvGpibAdrRead, 1, 292},
        {kmcbNvFriendlyNameRead, 40, 339},
        {kmcbNvProductSerialNumberRead, 32, 379},
        {kmcbNvProductAssyInfoRead, 80, 512},
        {kmcbNvProductOptionStringRead, 32, 592},
        {kmcbNvSecureBlankPasswordRead, 6, 624},
        {kmcbNvSecureBlankStateRead, 1, 630},
        {kmcbNvSecureBlankTimerStateRead, 1, 631},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.limit; ++i) boardEeprom().poke(c.offset + i, static_cast<uint8_t>('A' + i % 26));
        char buf[100];
        EXPECT_EQ(c.read(buf, c.limit + 1), -1) << c.offset;
        EXPECT_EQ(c.read(buf, -1), -1) << c.offset;
        // A full-length read fills limit + 1 bytes, because the terminator goes behind the item.
        // The 'z' proves that the read put it there; buf has room for the longest case, 80 + 1.
        buf[c.limit] = 'z';
        ASSERT_EQ(c.read(buf, c.limit), 0) << c.offset;
        EXPECT_EQ(buf[c.limit], '\0');
        EXPECT_EQ(buf[c.limit - 1], 'A' + (c.limit - 1) % 26);
    }

    using Write = int (*)(const char*, int);
    struct WCase { Write write; int limit; int offset; };
    const WCase writes[] = {
        {kmcbNvGpibAdrWrite, 1, 292},
        {kmcbNvFriendlyNameWrite, 40, 339},
        {kmcbNvProductSerialNumberWrite, 32, 379},
        {kmcbNvProductAssyInfoWrite, 80, 512},
        {kmcbNvProductOptionStringWrite, 32, 592},
        {kmcbNvSecureBlankPasswordWrite, 6, 624},
        {kmcbNvSecureBlankStateWrite, 1, 630},
        {kmcbNvSecureBlankTimerStateWrite, 1, 631},
    };
    const char text[] = "0123456789012345678901234567890123456789012345678901234567890123456789012345678901";
    for (const WCase& w : writes) {
        EXPECT_EQ(w.write(text, w.limit + 1), -1) << w.offset;
        ASSERT_EQ(w.write(text, w.limit), 0) << w.offset;
        // Checking the last byte covers both start offset and length: for the friendly name, 339 +
        // 40 - 1 = 378 must hold text[39], a '9'.
        EXPECT_EQ(boardEeprom().peek(w.offset + w.limit - 1), text[w.limit - 1]);
    }
}

TEST_F(NvStoreTest, ProtectedRanges) {
    struct Case { int len; int offset; int expected; };
    const Case cases[] = {
        {2, 268, 0}, {3, 268, 1}, {50, 290, 0}, {1, 267, 0}, {1, 266, 1}, {1, 0, 1},
        {6, 256, 1}, {16, 270, 1}, {1, 293, 1}, {40, 339, 0}, {1, 511, 0}, {1, 512, 1},
    };
    // From 268, two bytes end at 269 and give 0, while a third reaches 270 and gives 1.
    for (const Case& c : cases)
        EXPECT_EQ(kmcbCheckProtected(c.len, c.offset), c.expected) << c.len << "," << c.offset;
}

TEST_F(NvStoreTest, UpdateAreaInitialisationIsIdempotent) {
    ASSERT_EQ(kmcbNvFriendlyNameWrite("old", 3), 0);
    ASSERT_EQ(updEepromInit(), 0);
    const uint8_t head[] = {0x69, 0x96, 0x80, 0x00, 0x08, 0x08};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(boardEeprom().peek(264 + i), head[i]) << i;
    // The name written at 339 lies inside this range, so the first initialisation must have erased
    // it.
    for (int off = 270; off < 512; ++off) ASSERT_EQ(boardEeprom().peek(off), 0xFF) << off;

    ASSERT_EQ(kmcbNvFriendlyNameWrite("new", 3), 0);
    uint64_t cycles = boardEeprom().writeCycles();
    // If the second call cleared the area again, the cycle count would rise and the 'n' at 339
    // would be 0xFF.
    ASSERT_EQ(updEepromInit(), 0);
    EXPECT_EQ(boardEeprom().writeCycles(), cycles);
    EXPECT_EQ(boardEeprom().peek(339), 'n');
}

TEST_F(NvStoreTest, ItemsSurviveARestartAtTheirOffsets) {
    const char mac[] = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    ASSERT_EQ(sysNvRamSet(mac, 6, NV_MAC_ADDRESS), 0);
    ASSERT_EQ(kmcbNvFriendlyNameWrite("bench-meter", 11), 0);
    ASSERT_EQ(kmcbNvProductSerialNumberWrite("MY12345678", 10), 0);
    ASSERT_EQ(kmcbNvSecureBlankStateWrite("\x01", 1), 0);

    powerUp();   // restart: the chip is read again from the state directory
    char buf[64];
    ASSERT_EQ(kmcbNvFriendlyNameRead(buf, 11), 0);
    EXPECT_STREQ(buf, "bench-meter");
    ASSERT_EQ(kmcbNvMacRead(buf, 6), 0);
    EXPECT_EQ(std::memcmp(buf, mac, 6), 0);

    // The file is checked directly, since a write and a read sharing a wrong offset would still
    // agree with each other.
    std::vector<uint8_t> image = stateFile();
    ASSERT_EQ(image.size(), 1024u);
    EXPECT_EQ(std::string(image.begin() + 339, image.begin() + 350), "bench-meter");
    EXPECT_EQ(std::string(image.begin() + 379, image.begin() + 389), "MY12345678");
    EXPECT_EQ(std::memcmp(image.data() + 256, mac, 6), 0);
    EXPECT_EQ(image[512 + 118], 0x01);
}

// Tasks of the concurrency tests
std::atomic<int> doneCount{0};
char seen[41];

int writerTask(long, long, long, long, long, long, long, long, long, long) {
    kmcbNvFriendlyNameWrite("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", 40);
    ++doneCount;
    return 0;
}

int nvReaderTask(long, long, long, long, long, long, long, long, long, long) {
    kmcbNvFriendlyNameRead(seen, 40);
    ++doneCount;
    return 0;
}

int flagTask(long bit, long, long, long, long, long, long, long, long, long) {
    sysNvRamByteUpdate(NV_NETWORK_FLAGS, 0, static_cast<unsigned char>(bit));
    ++doneCount;
    return 0;
}

// The first task is stopped inside its item (the bus is held) while the
// second one arrives; the item lock makes the second wait for the whole item.
void racePair(TASK_ENTRY first, long a1, TASK_ENTRY second, long a2) {
    doneCount = 0;
    // The second task has the more urgent priority, 100 against 150, so without the item lock it
    // could reach the bus ahead of the first. A failed ASSERT returns only from this helper; the
    // calling test goes on.
    ASSERT_EQ(semTake(iicLocks.iicSemMutex, WAIT_FOREVER), OK);
    ASSERT_NE(taskSpawn("tFirst", 150, 0, 20000, first, a1), ERROR);
    kernelRunUntilIdle();
    ASSERT_NE(taskSpawn("tSecond", 100, 0, 20000, second, a2), ERROR);
    kernelRunUntilIdle();
    semGive(iicLocks.iicSemMutex);
    kernelRunUntilIdle();
    EXPECT_EQ(doneCount, 2);
}

TEST_F(NvStoreTest, ReaderNeverSeesAHalfWrittenItem) {
    ASSERT_EQ(kmcbNvFriendlyNameWrite("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 40), 0);
    racePair(writerTask, 0, nvReaderTask, 0);
    // Mixed letters would mean a read in the middle of the write, and forty A's a read ahead of
    // it.
    EXPECT_STREQ(seen, "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
}

TEST_F(NvStoreTest, FlagUpdatesOfTwoTasksBothLand) {
    ASSERT_EQ(sysNvRamSet("\0", 1, NV_NETWORK_FLAGS), 0);
    // If both tasks read the byte as 0 before either wrote it back, the later write would leave
    // only 0x01 or 0x02.
    racePair(flagTask, 0x01, flagTask, 0x02);
    EXPECT_EQ(boardEeprom().peek(NV_NETWORK_FLAGS), 0x03);
}

int secretReadTask(long offset, long, long, long, long, long, long, long, long, long) {
    char buf[16];
    sysNvRamGet(buf, 4, static_cast<int>(offset));
    ++doneCount;
    return 0;
}

TEST_F(NvStoreTest, FailuresNeverLogPasswordBytes) {
    struct Case { int offset; bool secret; };
    // The friendly name is the control case: its log line does carry the data, which gives the
    // missing "data=" of the others its meaning.
    const Case cases[] = {{NV_WEB_PASSWORD, true}, {NV_BOOT_LINE, true}, {512 + 112, true}, {NV_FRIENDLY_NAME, false}};
    for (const Case& c : cases) {
        doneCount = 0;
        // The semaphore stays taken until the output is captured, so the task's read has to fail;
        // the 20 ticks let its wait run out.
        ASSERT_EQ(semTake(iicLocks.eepromSemMutex, WAIT_FOREVER), OK);
        testing::internal::CaptureStderr();
        ASSERT_NE(taskSpawn("tSecret", 100, 0, 20000, secretReadTask, c.offset), ERROR);
        kernelRunUntilIdle();
        kernelAdvance(20);
        std::string err = testing::internal::GetCapturedStderr();
        semGive(iicLocks.eepromSemMutex);
        EXPECT_EQ(doneCount, 1);
        EXPECT_NE(err.find("sysNvRamGet: eepromRead failed, offset=" + std::to_string(c.offset)), std::string::npos)
            << err;
        if (c.secret) EXPECT_EQ(err.find("data="), std::string::npos) << err;
        else EXPECT_NE(err.find("data=0x"), std::string::npos) << err;
    }
}

}  // namespace
