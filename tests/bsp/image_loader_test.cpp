#include "bsp/image_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "bsp/boot_table.h"
#include "bsp/flash_amd.h"
#include "tests/bsp/flash_fixture.h"

namespace {

using LoaderTest = FlashTest;

// One S-record of `type` with a correct checksum (or one off by `skew`).
std::string srec(char type, uint32_t address, const std::vector<uint8_t>& data, int skew = 0) {
    int alen = type == '2' || type == '8' ? 3 : (type == '3' || type == '7') ? 4 : 2;
    std::vector<uint8_t> body;
    for (int i = alen - 1; i >= 0; --i) body.push_back(static_cast<uint8_t>(address >> (8 * i)));
    body.insert(body.end(), data.begin(), data.end());
    unsigned count = static_cast<unsigned>(body.size() + 1);
    unsigned sum = count;
    char buf[8];
    std::string s = "S";
    s += type;
    std::snprintf(buf, sizeof buf, "%02X", count);
    s += buf;
    for (uint8_t b : body) {
        sum += b;
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    std::snprintf(buf, sizeof buf, "%02X", (0xFF - (sum & 0xFF) + skew) & 0xFF);
    return s + buf + "\r\n";
}

// S-records of `data` from `address`, 32 bytes a record (type 3).
std::string srecFile(uint32_t address, const std::vector<uint8_t>& data) {
    std::string s = srec('0', 0, {'b', 'o', 'o', 't'});
    for (size_t i = 0; i < data.size(); i += 32) {
        std::vector<uint8_t> part(data.begin() + i, data.begin() + std::min(data.size(), i + 32));
        s += srec('3', address + static_cast<uint32_t>(i), part);
    }
    return s + srec('7', address, {});
}

// An application image with a version-0 header and a byte-sum checksum.
std::vector<uint8_t> appImage(uint32_t size, uint8_t seed) {
    std::vector<uint8_t> im = FlashTest::pattern(size, seed);
    auto put = [&](uint32_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) im[off + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put(0, 0x424F4F54);
    put(4, ~0x424F4F54u);
    put(8, 0x100);
    put(12, 0);
    put(16, 24);
    put(20, size - 1);
    uint32_t sum = 0;
    for (uint32_t i = 24; i < size; ++i) sum += im[i];
    put(12, 0xFFFFFFFFu - sum);   // start beyond 12: the checksum word is added too
    return im;
}

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct LoadRangeCase {
    uint32_t address, nBytes;
    int result;
};

TEST_F(LoaderTest, FlashLoadRanges) {
    std::vector<uint8_t> buf(0x7F0002, 0x5A);
    const LoadRangeCase cases[] = {
        {0xFF800000, 0x7F0002, LOAD_RANGE},
        {0xFFFF0000, 2, LOAD_RANGE},          // the boot sector is not for flashLoad
        {0xFF7FFFFE, 2, LOAD_RANGE},
        {0xFF800000, 3, LOAD_ODD_COUNT},
        {0xFF800001, 2, LOAD_ODD_ADDRESS},
        {0xFFFEFFFE, 2, 0},
        {0xFF800000, 0x7F0000, 0},            // the whole application area
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.nBytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(flashLoad(c.address, buf.data(), c.nBytes), c.result);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.result == LOAD_RANGE) {
            EXPECT_EQ(err, "flashLoad: Valid programmable flash addr range is 0xff800000-0xfffeffff\n");
        }
        if (c.result == 0) {
            EXPECT_EQ(busRead16(c.address + c.nBytes - 2), 0x5A5A);
        }
    }
    EXPECT_TRUE(sectorBlank(boot(), 127));
}

TEST_F(LoaderTest, FlashLoadReportsEraseAndProgramFaults) {
    std::vector<uint8_t> data(0x20, 0x11);
    fillSector(5, 1);
    boot().failEraseDq5(5, true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(flashLoad(0xFF850000, data.data(), 0x20), LOAD_ERASE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error erasing Flash device!\n"), std::string::npos);
    boot().clearFaults();
    boot().setStuckWord(0x60010, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(flashLoad(0xFF860000, data.data(), 0x20), LOAD_PROGRAM);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error programming FLASH device!\n"), std::string::npos);
}

struct BootCase {
    std::string name;
    std::string contents;
    int result;
};

TEST_F(LoaderTest, BootromLoadTakesExactlyOneSectorOfBootCode) {
    auto code = pattern(0x10000, 9);
    auto half = pattern(0x8000, 4);
    auto longer = pattern(0x10001, 2);
    const BootCase cases[] = {
        {"boot.bin", str(code), 0},
        {"long.bin", str(longer), LOAD_BOOT_SIZE},
        {"short.bin", str(half), LOAD_BOOT_SIZE},
        {"half.hex", srecFile(0x1000, half), LOAD_BOOT_SIZE},
        {"boot.hex", srecFile(0x7000, code), 0},   // addresses count only relative to the first
        {"boot.txt", str(code), LOAD_BAD_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillSector(127, 3);
        auto before = boot().peek(0x7F0000, 0x10000);
        std::string path = writeFile(c.name, c.contents);
        testing::internal::CaptureStderr();
        EXPECT_EQ(bootromLoad(path.c_str()), c.result);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.result == LOAD_BOOT_SIZE) {
            EXPECT_NE(err.find("\nbootromLoad:  Boot code is not exactly 0x10000 bytes long!\n"), std::string::npos);
        }
        EXPECT_EQ(boot().peek(0x7F0000, 0x10000), c.result == 0 ? code : before);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(bootromLoad((dir_ / "none.bin").c_str()), LOAD_OPEN);
    testing::internal::GetCapturedStderr();
}

TEST_F(LoaderTest, BootCodeThatDoesNotVerifyIsReported) {
    auto code = pattern(0x10000, 9);
    std::string path = writeFile("boot.bin", str(code));
    fillSector(127, 1);
    boot().setVerifyFailures(127, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(bootromLoad(path.c_str()), LOAD_PROGRAM);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bootromLoad: failed programming FLASH device!\n");
    EXPECT_EQ(bootromLoad(path.c_str()), 0);   // the second attempt verifies
    EXPECT_EQ(boot().peek(0x7F0000, 0x10000), code);
}

TEST_F(LoaderTest, SRecordChecksums) {
    uint32_t addr = 0;
    uint8_t bytes[256];
    int n = -1;
    std::string good = srec('1', 0x1234, {1, 2, 3});
    EXPECT_EQ(SrecLineProc(good.c_str(), &addr, bytes, &n), 0x5331);
    EXPECT_EQ(addr, 0x1234u);
    EXPECT_EQ(n, 3);
    std::string bad = srec('1', 0x1234, {1, 2, 3}, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SrecLineProc(bad.c_str(), &addr, bytes, &n), SREC_CHECKSUM);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad S-Record checksum: is 0xad, expected 0xae\n");

    std::string path = writeFile("bad.hex", srec('0', 0, {}) + bad);
    int fd = ::open(path.c_str(), O_RDONLY);
    uint32_t first = 0xFFFFFFFF, last = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(hexFileProc(fd, &first, &last, nullptr), SREC_CHECKSUM);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Bad S-Record checksum"), std::string::npos);
    EXPECT_NE(err.find("\nS-Record checksum error at line 2.\n"), std::string::npos);
    ::close(fd);
}

struct LineCase {
    std::string line;
    int result;
};

TEST_F(LoaderTest, SRecordLineKinds) {
    const LineCase cases[] = {
        {srec('2', 0x123456, {9}), 0x5332},
        {srec('3', 0x12345678, {9}), 0x5333},
        {srec('5', 3, {}), 0x5335},
        {srec('9', 0, {}), 0x5339},
        {"S4030000FC\n", SREC_UNDECODABLE},
        {"SX030000FC\n", SREC_NOT_HEX},
        {"S1050000G0FAFF\n", SREC_NOT_HEX},
        {"S10500", SREC_UNDECODABLE},   // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        uint32_t addr = 0;
        uint8_t bytes[256];
        int n = -1;
        EXPECT_EQ(SrecLineProc(c.line.c_str(), &addr, bytes, &n), c.result);
    }
}

TEST_F(LoaderTest, HexFileWithAFailedReadLoadsNothing) {
    // A folder opens but cannot be read.
    int fd = ::open(dir_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    uint32_t first = 0xFFFFFFFF, last = 0;
    EXPECT_EQ(hexFileProc(fd, &first, &last, nullptr), LOAD_READ);
    ::close(fd);
}

TEST_F(LoaderTest, HexFileAcrossManyChunks) {
    auto data = pattern(5000, 1);
    std::string path = writeFile("a.hex", srecFile(0x400, data));
    int fd = ::open(path.c_str(), O_RDONLY);
    uint32_t first = 0xFFFFFFFF, last = 0;
    ASSERT_EQ(hexFileProc(fd, &first, &last, nullptr), 0);
    EXPECT_EQ(first, 0x400u);
    EXPECT_EQ(last, 0x400u + 5000 - 1);
    std::vector<uint8_t> out(5000);
    ::lseek(fd, 0, SEEK_SET);
    ASSERT_EQ(hexFileProc(fd, &first, &last, out.data()), 0);
    EXPECT_EQ(out, data);
    ::close(fd);
}

TEST_F(LoaderTest, SrecParseStopsAtACutRecord) {
    std::string third = srec('1', 0x108, {7, 8});
    std::string text = srec('1', 0x100, {1, 2, 3, 4}) + srec('1', 0x104, {5, 6, 7, 8}) + third.substr(0, 9);
    const char* p = text.c_str();
    uint32_t size = static_cast<uint32_t>(text.size());
    uint8_t out[64];
    uint32_t outSize = sizeof out, target = 0;
    EXPECT_EQ(SrecParse(&p, &size, out, &outSize, &target), SREC_INCOMPLETE);
    EXPECT_EQ(p, text.c_str() + text.size() - 9);   // at the cut record's 'S'
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(outSize, 8u);
    EXPECT_EQ(target, 0x100u);
    EXPECT_EQ(out[7], 8);
}

struct ParseCase {
    std::string text;
    uint32_t capacity, target;
    int result;
};

TEST_F(LoaderTest, SrecParseFaults) {
    const ParseCase cases[] = {
        {srec('1', 0x100, {1, 2}) + srec('1', 0x103, {3}), 64, 0, SREC_ADDRESS_GAP},
        {srec('1', 0x100, {1, 2}), 64, 0x200, SREC_ADDRESS_GAP},
        {srec('1', 0x100, {1, 2, 3}), 2, 0, SREC_NO_ROOM},
        {srec('1', 0x100, {1, 2}, 3), 64, 0, SREC_CHECKSUM},
        {"S1zz", 64, 0, SREC_NOT_HEX},
        {srec('1', 0x100, {1, 2}) + srec('9', 0, {}), 64, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* p = c.text.c_str();
        uint32_t size = static_cast<uint32_t>(c.text.size());
        uint8_t out[64];
        uint32_t outSize = c.capacity, target = c.target;
        EXPECT_EQ(SrecParse(&p, &size, out, &outSize, &target), c.result);
    }
}

TEST_F(LoaderTest, TwoBufferParseJoinsAStraddlingRecord) {
    std::string text = srec('1', 0x100, {1, 2, 3, 4}) + srec('1', 0x104, {5, 6, 7, 8}) + srec('1', 0x108, {9});
    std::string a = text.substr(0, 20), b = text.substr(20);
    const char* pa = a.c_str();
    const char* pb = b.c_str();
    uint32_t sa = static_cast<uint32_t>(a.size()), sb = static_cast<uint32_t>(b.size());
    uint8_t out[64];
    uint32_t outSize = sizeof out, target = 0;
    EXPECT_EQ(flashProgSRecParse(&pa, &sa, &pb, &sb, &target, out, &outSize), 0);
    EXPECT_EQ(outSize, 9u);
    EXPECT_EQ(target, 0x100u);
    EXPECT_EQ(out[8], 9);
    EXPECT_EQ(sb, 0u);
}

TEST_F(LoaderTest, FlashLoadFromFileKeepsTheRestOfAPartlyCoveredSector) {
    fillSector(1, 5);
    auto before = boot().peek(0x10000, 0x10000);
    auto image = appImage(0x50, 3);
    std::string path = writeFile("app.bin", str(image));
    ASSERT_EQ(flashLoadFromFile(path.c_str(), 0xFF818000), 0);
    auto after = boot().peek(0x10000, 0x10000);
    std::copy(image.begin(), image.end(), before.begin() + 0x8000);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(sectorBlank(boot(), 2));
}

TEST_F(LoaderTest, FlashLoadFromFileRelocatesSRecordsToTheLoadAddress) {
    auto image = appImage(0x400, 8);
    std::string path = writeFile("app.hex", srecFile(0xFF801000, image));
    ASSERT_EQ(flashLoadFromFile(path.c_str(), 0xFF900000), 0);
    EXPECT_EQ(boot().peek(0x100000, 0x400), image);
    EXPECT_EQ(updCodeValidate(0xFF900000), 0x400u);
    EXPECT_TRUE(sectorBlank(boot(), 0));
    ASSERT_EQ(flashLoadFromFile(path.c_str(), 0), 0);   // 0: the records' own address
    EXPECT_EQ(boot().peek(0x1000, 0x400), image);
}

struct FileCase {
    std::string name, contents;
    uint32_t address;
    int result;
};

TEST_F(LoaderTest, FlashLoadFromFileErasesNothingForABadFile) {
    auto image = appImage(0x100, 1);
    auto flipped = image;
    flipped[0x80] ^= 1;
    const FileCase cases[] = {
        {"flipped.bin", str(flipped), 0xFF820000, LOAD_BAD_IMAGE},
        {"noheader.bin", std::string(0x100, 'x'), 0xFF820000, LOAD_BAD_IMAGE},
        {"short.bin", str(image).substr(0, 0x80), 0xFF820000, LOAD_BAD_IMAGE},
        {"boot.bin", str(image), 0xFFFF0000, LOAD_RANGE},
        {"low.bin", str(image), 0x100000, LOAD_RANGE},
        {"bad.hex", srec('1', 0x100, {1, 2}, 1), 0xFF820000, SREC_CHECKSUM},
        {"app.elf", str(image), 0xFF820000, LOAD_BAD_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillSector(2, 1);
        auto before = boot().peek(0x20000, 0x10000);
        std::string path = writeFile(c.name, c.contents);
        testing::internal::CaptureStderr();
        EXPECT_EQ(flashLoadFromFile(path.c_str(), c.address), c.result);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(boot().peek(0x20000, 0x10000), before);
        EXPECT_EQ(boot().eraseCount(2), 0u);
    }
}

TEST_F(LoaderTest, HelperConversions) {
    EXPECT_EQ(strToUlong("1aF0", 4), 0x1AF0u);
    EXPECT_EQ(strToUlong("1aF0", 2), 0x1Au);
    EXPECT_EQ(isHex("09afAF", 6), 0);
    EXPECT_EQ(isHex("09ag", 4), -1);
}

}  // namespace
