// The measurement board's EEPROM read through the channel's I2C bus from the
// motherboard model's 24LC32A: images of the cases a board may hold.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "meas_fixture.h"
#include "platform/motherboard.h"
#include "tests/support/output_capture.h"

namespace {

// A format-1 image of n points with a right checksum (gain ratio 31.25,
// switch point 640).
std::vector<uint8_t> image(int n) {
    // Multi-byte fields are big-endian. The points start at 138, magnitudes first and phases at
    // 138 + 2n; the misc block follows at 138 + 4n and takes the last 14 bytes. For n = 17 that is
    // 206 in a 220-byte image.
    std::vector<uint8_t> v(152 + 4 * n, 0);
    v[0] = 1;
    // One letter at 4, 36, 68 and 100; the zeros after each end it as a string.
    for (int i = 0; i < 4; ++i) v[4 + 32 * i] = static_cast<uint8_t>('A' + i);
    v[136] = static_cast<uint8_t>(n >> 8);
    v[137] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) {
        // Only the low byte carries i, so 8192 + i holds for n up to 256.
        v[138 + 2 * i] = 0x20;                        // magnitude 8192 + i
        v[139 + 2 * i] = static_cast<uint8_t>(i);
        v[138 + 2 * n + 2 * i + 1] = static_cast<uint8_t>(i);   // phase i
    }
    size_t misc = 138 + 4 * n;
    uint32_t ratio = 2097152000;   // 31.25 * 2^26
    for (int k = 0; k < 4; ++k) v[misc + k] = static_cast<uint8_t>(ratio >> (24 - 8 * k));
    v[misc + 4] = 640 >> 8;
    v[misc + 5] = 640 & 0xFF;
    // The sum is modulo 256 and starts at byte 4, so neither the format byte, the length bytes nor
    // the checksum itself counts.
    uint8_t sum = 0;
    for (size_t i = 4; i < v.size(); ++i) sum = static_cast<uint8_t>(sum + v[i]);
    v[3] = sum;
    return v;
}

class BoardEepromTest : public MeasFixture {
protected:
    // Puts `bytes` at the start of channel A's board EEPROM (the rest
    // erased) and reads it into the path.
    uint16_t readImage(const std::vector<uint8_t>& bytes) {
        // The chip file is replaced while no model is installed; the install below then starts
        // from the new contents.
        motherboardRemove();
        std::vector<uint8_t> chip(4096, 0xFF);
        // An empty vector copies nothing and leaves a fully erased chip, whose format byte reads
        // 0xFF.
        std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), chip.size()), chip.begin());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the model is installed.
        std::ofstream(dir_ / "mb_eeprom_a.bin", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(chip.data()), std::streamsize(chip.size()));
        motherboardInstall();
        // Drops earlier transfers, so that readsAt() sees those of this ReadEeprom alone.
        motherboardClearI2c(MB_CHANNEL_A);
        return path[CHANNEL_A]->ReadEeprom();
    }
    // The addresses the last ReadEeprom read from, in order (each read is
    // an address write followed by the read).
    static std::vector<int> readsAt() {
        std::vector<int> at;
        // Bit 0 of the address marks a read. A write of exactly two bytes only sets the chip's
        // address, high byte first; a write that also carries data is longer and is skipped.
        for (const I2cTransfer& t : motherboardI2c(MB_CHANNEL_A).transfers)
            if (!(t.addr & 1) && t.data.size() == 2) at.push_back((t.data[0] << 8) | t.data[1]);
        return at;
    }
};

TEST_F(BoardEepromTest, TheModelsCalibratedBoardGivesItsGainRatioAndSwitchPoint) {
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    EXPECT_EQ(path[CHANNEL_A]->ReadEeprom(), MB_EEPROM_READ_OK);
    std::vector<uint8_t> im = motherboardBoardEepromImage(MB_CHANNEL_A);
    // 206 is 138 + 4 * 17, the misc block of a 17-point image; 67108864 below is 2^26, the ratio's
    // scale.
    uint32_t raw = (uint32_t(im[206]) << 24) | (uint32_t(im[207]) << 16) | (uint32_t(im[208]) << 8) | im[209];
    EXPECT_FLOAT_EQ(path[CHANNEL_A]->gainRatio(), static_cast<float>(raw / 67108864.0));
    EXPECT_FLOAT_EQ(path[CHANNEL_A]->invertedGainRatio(), static_cast<float>(1.0 / double(path[CHANNEL_A]->gainRatio())));
    EXPECT_EQ(path[CHANNEL_A]->rangeSwitchPoint(), 650);
    EXPECT_EQ(path[CHANNEL_A]->boardEeprom().vbfr.nPoints, 17);
    EXPECT_EQ(std::string(path[CHANNEL_A]->boardEeprom().header.serialNumber), "MB-0001-A");
    EXPECT_EQ(out.log().find("checksum fail"), std::string::npos);
}

TEST_F(BoardEepromTest, ImagesAndWhatIsReadOfThem) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t result;
        int lastReadAt;            // -1: not checked
        bool checksumFail;
        int points;                // kept in the image (-1: not checked)
        float ratio;               // 0: not checked
    };
    // Each copy is altered after image() has stored its checksum, which is not recomputed.
    std::vector<uint8_t> header = image(17), length = image(17), format2 = image(17), many = image(40),
                         tooMany = image(17), none = image(0);
    // The sum is now off by one. The read still succeeds and its values are used; only the log
    // tells of it.
    header[10] ^= 0x01;
    length[1] ^= 0x10;       // nBytes is not in the sum
    format2[0] = 2;
    tooMany[136] = 0x10;     // 4097 points
    tooMany[137] = 0x01;
    // With 40 points the misc block is sought at 138 + 4 * 40 = 298, by the stored count and not
    // the 32 kept. The checksum still matches, so the eight dropped points are summed too.
    Case cases[] = {
        {"good 17 points", image(17), 0, 138 + 68, false, 17, 31.25f},
        {"a header byte changed", header, 0, -1, true, 17, 31.25f},
        {"the length field changed", length, 0, -1, false, 17, 31.25f},
        {"format 2: only byte 0", format2, 3, 0, false, -1, 0},
        {"erased", std::vector<uint8_t>(), 3, 0, false, -1, 0},
        {"40 points: 32 kept, misc found", many, 0, 138 + 160, false, 32, 31.25f},
        {"4097 points: up to the point count", tooMany, 3, 132, false, -1, 0},
        {"no points: misc at 138", none, 0, 138, false, 0, 31.25f},
    };
    for (const Case& c : cases) {
        OutputCapture out;
        SetV1PrintfLogThresholdLevel(logLevelWarning);
        EXPECT_EQ(readImage(c.bytes), c.result) << c.what;
        if (c.lastReadAt >= 0) {
            ASSERT_FALSE(readsAt().empty());
            EXPECT_EQ(readsAt().back(), c.lastReadAt) << c.what;
        }
        std::string log = out.log();
        EXPECT_EQ(log.find("MB EEPROM checksum fail") != std::string::npos, c.checksumFail) << c.what << "\n" << log;
        if (c.points >= 0) {
            EXPECT_EQ(path[CHANNEL_A]->boardEeprom().vbfr.nPoints, c.points) << c.what;
        }
        if (c.ratio != 0) {
            EXPECT_FLOAT_EQ(path[CHANNEL_A]->gainRatio(), c.ratio) << c.what;
            EXPECT_EQ(path[CHANNEL_A]->rangeSwitchPoint(), 640) << c.what;
        }
        if (c.points == 32) {
            EXPECT_NE(log.find("Too many VBFR points, max 32, found 40"), std::string::npos) << log;
            const mb_EepromVBFR_t& v = path[CHANNEL_A]->boardEeprom().vbfr;
            EXPECT_EQ(v.magnitude[31], 8192 + 31);
            // Phases start at 138 + 80 = 218. Were they placed by the 32 kept points, at 202, this
            // entry would read 23.
            EXPECT_EQ(v.phase[31], 31) << "phases from 138 + 2n";
        }
    }
}

TEST_F(BoardEepromTest, TheDefaultImage) {
    path[CHANNEL_B]->DefaultEepromData();
    const mb_EepromRamImage_t& im = path[CHANNEL_B]->boardEeprom();
    EXPECT_EQ(im.format, 99);
    EXPECT_EQ(std::string(im.header.calDate), "DEFAULT");
    EXPECT_EQ(im.vbfr.nPoints, 17);
    EXPECT_EQ(im.vbfr.magnitude[16], 6256);
    EXPECT_EQ(im.vbfr.phase[5], 84);
    EXPECT_NEAR(path[CHANNEL_B]->gainRatio(), 30.7f, 1e-5);
    EXPECT_NEAR(path[CHANNEL_B]->invertedGainRatio(), 0.0325733f, 1e-7);
    EXPECT_EQ(path[CHANNEL_B]->rangeSwitchPoint(), 650);
}

TEST_F(BoardEepromTest, ByteWritesChangeTheChipNotTheImage) {
    // Fills the image with format 1 first, so the byte write below has something to differ from.
    path[CHANNEL_A]->ReadEeprom();
    path[CHANNEL_A]->WriteBoardEeprom(0, 2);
    EXPECT_EQ(path[CHANNEL_A]->boardEeprom().format, 1);
    uint8_t b = 0;
    path[CHANNEL_A]->ReadBoardEeprom(0, 1, &b);
    EXPECT_EQ(b, 2);
    // A full read goes back to the chip, meets the 2 just written and rejects the format.
    EXPECT_EQ(path[CHANNEL_A]->ReadEeprom(), MB_EEPROM_BAD_FORMAT);
}

}  // namespace
