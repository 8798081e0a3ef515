// The fixture scene through the whole display core, as a picture: the frame
// it draws, saved with the LCD stand-in's PNG snapshot, against the
// committed picture; and the one-bit screen bitmap of that frame.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/lcd.h"
#include "src/drivers/display_drv.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/display/scene_fixture.h"
#include "tests/support/source_dir.h"

namespace {

const char* GOLDEN = "tests/src/display/data/fixture_scene.png";

// Reads the whole file as raw bytes. A path that can't be opened gives an empty vector and no
// error, so a missing picture shows up as a failed comparison.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Puts the value together low byte first, whatever the host's byte order: B6 29 00 00 gives
// 0x29B6, which is 10678. The caller keeps at + 3 inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

class Scene : public DisplayCore {
protected:
    // The base goes first because the scene is built in its root_; the flush comes last so that
    // each test starts from a drawn frame.
    void SetUp() override {
        DisplayCore::SetUp();
        buildFixtureScene(root_);
        flushSync();
    }
};

TEST_F(Scene, TheFrameIsTheCommittedPicture) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(lcdSnapshotPng(png));
    const std::string golden = sourceDir() + "/" + GOLDEN;
    if (std::getenv("DUO_WRITE_GOLDEN") != nullptr) {   // writes the picture to be looked at, then committed
        std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
        // Skipping leaves the test here, so a picture just written is not compared with itself.
        GTEST_SKIP() << "written " << golden;
    }
    const std::string drawn = ::testing::TempDir() + "fixture_scene_drawn.png";
    // Saved before the comparison, so the picture is there to look at when it fails. The match is
    // on the encoded PNG bytes, not on decoded pixels.
    std::ofstream(drawn, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    EXPECT_EQ(png, readFile(golden)) << "the frame drawn is in " << drawn;
}

TEST_F(Scene, AFlushDrawsTheSameFrameAgain) {
    const std::vector<uint8_t> first = lcdVisibleImage();
    const uint32_t shown = dispHalGetStartAddress();
    // The scene itself doesn't change between the two flushes. The mode is turned off again before
    // the expectations, so a failure can't leave it on.
    velloch_drawEveryFlush(true);
    flushSync();
    velloch_drawEveryFlush(false);
    EXPECT_EQ(lcdVisibleImage(), first);
    EXPECT_NE(dispHalGetStartAddress(), shown);   // drawn into the other frame, shown by the swap
}

// The sizes add up as 14 + 40 bytes of headers, 256 palette entries of 4 bytes, which ends at
// 1078, then 240 rows of 320 / 8 = 40 bytes: 1078 + 9600 = 10678.
TEST_F(Scene, TheScreenBitmapIsTheFrameAtOneBit) {
    const Point_t corner{0, 0}, size{320, 240};
    std::vector<uint8_t> file(displayBmpFileSize(size), 0xA5);
    ASSERT_EQ(getDisplayBmp(file.data(), corner, size, 0), 10678u);
    ASSERT_EQ(file.size(), 10678u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(le32(file, 2), 10678u);
    EXPECT_EQ(le32(file, 10), 1078u);
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(le32(file, 18), 320u);
    EXPECT_EQ(le32(file, 22), 240u);
    EXPECT_EQ(le16(file, 26), 1);
    EXPECT_EQ(le16(file, 28), 1);
    EXPECT_EQ(le32(file, 30), 0u);
    EXPECT_EQ(le32(file, 34), 9600u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 62),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 62, file.begin() + 1078), std::vector<uint8_t>(1016, 0));
    const std::vector<uint8_t> frame = lcdVisibleImage();
    int set = 0;
    for (int row = 0; row < 240; ++row)
        for (int x = 0; x < 320; ++x) {
            // Rows are stored bottom up with the leftmost pixel in the high bit: row 0 is screen
            // row 239, and x = 10 is byte 1 shifted right by 5.
            const bool bit = (file[1078 + size_t(row) * 40 + size_t(x) / 8] >> (7 - x % 8)) & 1;
            const bool expected = frame[size_t(239 - row) * 320 + size_t(x)] != 16;
            set += bit;
            ASSERT_EQ(bit, expected) << x << "," << 239 - row;
        }
    // Without this, a frame of nothing but pen 16 would pass.
    EXPECT_GT(set, 0);
}

TEST(ScreenBitmap, ANarrowRectanglePadsEachRowWithZeros) {
    dispHalReset();
    kernelInit(KernelClock::Virtual);
    displayLockCreate();
    dispHalSolidFill(0, 0, LCD_WIDTH, LCD_HEIGHT, 3);   // no pixel of pen 16: every bit set
    const Point_t corner{5, 5}, size{10, 3};
    std::vector<uint8_t> file(displayBmpFileSize(size), 0xA5);
    EXPECT_EQ(getDisplayBmp(file.data(), corner, size, 1), 1078u + 12u);
    // Ten pixels fill one byte and the top two bits of the next; each row is padded to a multiple
    // of 4 bytes, so 3 rows take 12.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078 + 4 * row, file.begin() + 1082 + 4 * row),
                  (std::vector<uint8_t>{0xFF, 0xC0, 0, 0}))
            << row;
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 58), (std::vector<uint8_t>{0x40, 0xBF, 0xB6, 0}));
    kernelShutdown();
    dispHalReset();
}

}  // namespace
