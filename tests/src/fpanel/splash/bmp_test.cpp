/*
 * Checks reading a rectangle of the visible screen into an 8-bit bitmap and drawing such a bitmap
 * back. GetFileSize acts as the gate for Get: its result sizes the caller's buffer, and a
 * rectangle or pixel depth it answers with -1 makes Get return false. Input for Show is built in
 * memory by bitmapFile, while results are read back through the lcd functions and lut(),
 * independently of BMP. Refusals are judged by the return value and by the text that messages()
 * collects from the log. The last test runs two kernel tasks to show that Get waits for the
 * display lock.
 */
#include "src/fpanel/splash/BMP.h"

#include <cstring>

#include "src/display/display_lock.h"
#include "tests/src/fpanel/splash/splash_fixture.h"

namespace {

using BmpTest = ScreenTest;

// A valid size is 1078 bytes ahead of the pixels (54 of headers and 256 table entries of 4) plus
// the rows, each rounded up to 4 bytes: 320x240 gives 1078 + 76800 = 77878, and 3x1 gives 1078 + 4
// = 1082. At x 65535 a width of 2 would sum to 1 in 16 bits and look as if it fitted, yet it has
// to be refused.
TEST_F(BmpTest, FileSizeOrRefusal) {
    struct Case {
        int bits, swivel;
        uint16_t x, y, width, height;
        int32_t size;
        const char* message;   // logged on a refusal
    } cases[] = {
        {8, 0, 0, 0, 320, 240, 77878, nullptr},
        {8, 0, 0, 0, 3, 1, 1082, nullptr},
        {8, 0, 319, 239, 1, 1, 1082, nullptr},
        {8, 0, 0, 0, 321, 240, -1, "ERROR: BMP outside display.\n"},
        {8, 0, 0, 1, 320, 240, -1, "ERROR: BMP outside display.\n"},
        {8, 0, 320, 0, 1, 1, -1, "ERROR: BMP outside display.\n"},
        {8, 0, 65535, 0, 2, 1, -1, "ERROR: BMP outside display.\n"},
        {8, 0, 0, 0, 0, 10, -1, "ERROR: Invalid height or width h=10, w=0\n"},
        {8, 0, 0, 0, 10, 0, -1, "ERROR: Invalid height or width h=0, w=10\n"},
        {16, 0, 0, 0, 320, 240, -1, "ERROR: Only 8 bits per pixel BMPs are supported.\n"},
        // A panel turned by 90 degrees is 240 wide and 320 high.
        {8, 90, 0, 0, 240, 320, 1078 + 320 * 240, nullptr},
        {8, 270, 0, 0, 320, 240, -1, "ERROR: BMP outside display.\n"},
        {8, 180, 0, 0, 320, 240, 77878, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + " swivel " + std::to_string(c.swivel));
        dispHalSetBitsPerPixel(c.bits);
        dispHalSetSwivel(c.swivel);
        // Discards what was logged earlier, so that the next messages() returns the output of this
        // one GetFileSize call.
        messages();
        EXPECT_EQ(BMP().GetFileSize(c.x, c.y, c.width, c.height), c.size);
        std::string logged = messages();
        if (c.message != nullptr) {
            EXPECT_NE(logged.find(c.message), std::string::npos) << logged;
        } else {
            EXPECT_EQ(logged, "");
        }
    }
}

TEST_F(BmpTest, GetWritesTheScreenAsABottomUpBitmapWithTheWholeTable) {
    paintKnownScreen();
    BMP bmp;
    // The 0xA5 fill exposes a byte that Get leaves unwritten, above all in the header fields and
    // table bytes that must be 0.
    std::vector<uint8_t> file(bmp.GetFileSize(0, 0, 320, 240), 0xA5);
    ASSERT_EQ(file.size(), 77878u);
    ASSERT_TRUE(bmp.Get(file.data(), 0, 0, 320, 240));
    const uint8_t* f = file.data();
    struct Field {
        int offset, size;
        uint32_t value;
    } header[] = {
        {0, 2, 0x4D42}, {2, 4, 77878}, {6, 2, 0},    {8, 2, 0},     {10, 4, 1078}, {14, 4, 40},
        {18, 4, 320},   {22, 4, 240},  {26, 2, 1},   {28, 2, 8},    {30, 4, 0},    {34, 4, 0},
        {38, 4, 2882},  {42, 4, 2882}, {46, 4, 256}, {50, 4, 256},
    };
    for (const Field& h : header)
        EXPECT_EQ(h.size == 2 ? le16(f + h.offset) : le32(f + h.offset), h.value) << "offset " << h.offset;
    std::vector<uint8_t> rgb = lut();
    for (int i = 0; i < 256; ++i) {
        // A table entry in the file is blue, green, red, 0, so the indices are swapped to match
        // the red, green, blue order of lut().
        const uint8_t* quad = f + 54 + 4 * i;
        ASSERT_EQ((std::vector<uint8_t>{quad[2], quad[1], quad[0], quad[3]}),
                  (std::vector<uint8_t>{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0}))
            << "entry " << i;
    }
    std::vector<uint8_t> screen = lcdVisibleImage();
    // File row 0 is screen row 239. A row of 320 pixels is already a multiple of 4, so there is no
    // padding to step over.
    for (int row = 0; row < 240; ++row)
        ASSERT_EQ(std::memcmp(f + 1078 + row * 320, screen.data() + (239 - row) * 320, 320), 0) << "row " << row;
}

TEST_F(BmpTest, RowsOfARectanglePadWithFF) {
    paintKnownScreen();
    struct Case {
        uint16_t x, y, width, height;
    } cases[] = {{5, 7, 3, 2}, {300, 230, 1, 3}, {317, 0, 3, 1}, {10, 10, 4, 2}, {0, 239, 6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        BMP bmp;
        int32_t size = bmp.GetFileSize(c.x, c.y, c.width, c.height);
        // Width 3 rounds up to 4 with one pad byte, width 1 to 4 with three and width 6 to 8 with
        // two; width 4 needs none.
        int rowBytes = (c.width + 3) / 4 * 4;
        ASSERT_EQ(size, 1078 + c.height * rowBytes);
        // Filled with 0 so that every 0xFF found in the padding must have been written by Get.
        std::vector<uint8_t> file(size, 0);
        ASSERT_TRUE(bmp.Get(file.data(), c.x, c.y, c.width, c.height));
        std::vector<uint8_t> expected;
        for (int y = c.y + c.height - 1; y >= c.y; --y) {
            for (int x = c.x; x < c.x + c.width; ++x) expected.push_back(lcdVisiblePixel(x, y));
            expected.resize(expected.size() + rowBytes - c.width, 0xFF);
        }
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.end()), expected);
    }
}

TEST_F(BmpTest, GetRefusesWhatGetFileSizeRefuses) {
    // Even a one-pixel bitmap takes 1082 bytes, so Get has to refuse before it writes anything;
    // the 0x5A pattern proves that it did.
    std::vector<uint8_t> file(100, 0x5A);
    BMP bmp;
    EXPECT_FALSE(bmp.Get(file.data(), 0, 0, 321, 240));
    EXPECT_FALSE(bmp.Get(file.data(), 0, 0, 0, 1));
    dispHalSetBitsPerPixel(16);
    EXPECT_FALSE(bmp.Get(file.data(), 0, 0, 1, 1));
    EXPECT_EQ(file, std::vector<uint8_t>(100, 0x5A));
    std::string logged = messages();
    EXPECT_NE(logged.find("ERROR: BMP outside display.\n"), std::string::npos);
    EXPECT_NE(logged.find("ERROR: Invalid height or width h=1, w=0\n"), std::string::npos);
    EXPECT_NE(logged.find("ERROR: Only 8 bits per pixel BMPs are supported.\n"), std::string::npos);
}

// A bitmap file of width x height pixels with `colours` palette entries
// (0 in the header when `clrUsed` says so) and pixel value x + 10 y.
std::vector<uint8_t> bitmapFile(int width, int height, int colours, uint32_t clrUsed) {
    int rowBytes = (width + 3) / 4 * 4;
    // For 5x3 pixels and 4 colours this is 54 + 16 + 3 * 8 = 94 bytes. Header fields not set below
    // stay 0, and so does the row padding, unlike the 0xFF that Get writes.
    std::vector<uint8_t> f(54 + 4 * colours + rowBytes * height, 0);
    // Stores the low n bytes of v, lowest byte first, as the bitmap header needs.
    auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 0x4D42, 2);
    put(2, static_cast<uint32_t>(f.size()), 4);
    put(10, 54 + 4 * colours, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 8, 2);
    put(46, clrUsed, 4);
    for (int i = 0; i < colours; ++i) {
        f[54 + 4 * i] = static_cast<uint8_t>(3 * i);       // blue
        f[54 + 4 * i + 1] = static_cast<uint8_t>(2 * i);   // green
        f[54 + 4 * i + 2] = static_cast<uint8_t>(i + 1);   // red
    }
    for (int y = 0; y < height; ++y)   // bottom row first
        for (int x = 0; x < width; ++x)
            f[54 + 4 * colours + (height - 1 - y) * rowBytes + x] = static_cast<uint8_t>(x + 10 * y);
    return f;
}

TEST_F(BmpTest, ShowDrawsTheRowsAndLoadsThePalette) {
    std::vector<uint8_t> before = lut();
    // Pixel values reach 4 + 10 * 2 = 24, past the 4 palette entries, and must still arrive on the
    // screen unchanged.
    std::vector<uint8_t> f = bitmapFile(5, 3, 4, 4);
    ASSERT_TRUE(BMP().Show(f.data(), 10, 20));
    // The window is two pixels wider than the bitmap on each side, so drawing outside x 10 to 14
    // or y 20 to 22 is caught.
    for (int y = 18; y < 25; ++y)
        for (int x = 8; x < 17; ++x) {
            bool inside = x >= 10 && x < 15 && y >= 20 && y < 23;
            ASSERT_EQ(lcdVisiblePixel(x, y), inside ? (x - 10) + 10 * (y - 20) : 0) << x << "," << y;
        }
    std::vector<uint8_t> after = lut();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((std::vector<uint8_t>(after.begin() + 3 * i, after.begin() + 3 * i + 3)),
                  (std::vector<uint8_t>{uint8_t(i + 1), uint8_t(2 * i), uint8_t(3 * i)}));
    // Four colours fill the first 12 bytes of the triples; the other 252 entries must keep their
    // earlier values.
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 12, after.end()), std::vector<uint8_t>(before.begin() + 12, before.end()));
    EXPECT_EQ(messages(), "");
}

TEST_F(BmpTest, ShowTakesAPaletteSizeOfZeroAsTheWholeTable) {
    std::vector<uint8_t> f = bitmapFile(2, 2, 256, 0);
    ASSERT_TRUE(BMP().Show(f.data(), 318, 238));
    EXPECT_EQ(lcdVisiblePixel(319, 239), 11);
    // Entry 255 was built as blue 765, green 510 and red 256, which wrap in a byte to 253, 254 and
    // 0. A palette size of 0 read as no colours would leave it unloaded.
    LcdColour last = lcdGetLutEntry(255);
    EXPECT_EQ((std::vector<int>{last.red, last.green, last.blue}), (std::vector<int>{0, 254, 253}));
}

TEST_F(BmpTest, ShowRefusesAndDrawsNothing) {
    struct Case {
        const char* what;
        int offset, size;   // field changed (size 0: position only)
        uint32_t value;
        uint16_t x, y;
        const char* message;
    } cases[] = {
        {"not BM", 0, 2, 0x5958, 0, 0, "ERROR: Not a valid bitmap file (bfType=0x5958).\n"},
        {"24 bits", 28, 2, 24, 0, 0, "ERROR: Only 8 bits per pixel BMPs are supported.\n"},
        {"compressed", 30, 4, 1, 0, 0, "ERROR: Compressed BMPs are not supported.\n"},
        {"off the right", 0, 0, 0, 316, 0, "ERROR: BMP does not fit into display.\n"},
        {"off the bottom", 0, 0, 0, 0, 238, "ERROR: BMP does not fit into display.\n"},
        {"past the panel", 0, 0, 0, 321, 0, "ERROR: BMP does not fit into display.\n"},
        {"top-down rows", 22, 4, static_cast<uint32_t>(-3), 0, 0, "ERROR: BMP does not fit into display.\n"},
        {"palette past the table", 46, 4, 257, 0, 0, "ERROR: BMP palette of 257 colours is larger than 256.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a cleared screen and a fresh table, so the checks below can't be
        // upset by the case before.
        dispHalReset();
        std::vector<uint8_t> before = lut();
        std::vector<uint8_t> f = bitmapFile(5, 3, 4, 4);
        // Overwrites one header field, low byte first. The buffer keeps its 4 palette entries even
        // when the header claims 257, so Show must refuse before reading that many.
        for (int i = 0; i < c.size; ++i) f[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
        messages();
        EXPECT_FALSE(BMP().Show(f.data(), c.x, c.y));
        EXPECT_NE(messages().find(c.message), std::string::npos);
        EXPECT_EQ(lcdVisibleImage(), std::vector<uint8_t>(LCD_WIDTH * LCD_HEIGHT, 0));
        EXPECT_EQ(lut(), before);
    }
}

TEST_F(BmpTest, ShownBitmapComesBackByteForByte) {
    // Drawn on a panel turned by 90 degrees: 240 wide, 320 high.
    dispHalSetSwivel(DISP_SWIVEL_90);
    // 232 + 8 = 240 and 315 + 5 = 320, so the bitmap ends exactly in the corner of the turned
    // panel. Width 8 needs no padding, which would otherwise differ: 0 here, 0xFF from Get.
    std::vector<uint8_t> f = bitmapFile(8, 5, 256, 256);
    ASSERT_TRUE(BMP().Show(f.data(), 232, 315));
    std::vector<uint8_t> back(BMP().GetFileSize(232, 315, 8, 5));
    ASSERT_TRUE(BMP().Get(back.data(), 232, 315, 8, 5));
    // The first 54 bytes are left out because Get fills in header fields that bitmapFile leaves at
    // 0, such as the resolution of 2882.
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 54, back.end()), std::vector<uint8_t>(f.begin() + 54, f.end()));
    uint8_t* visible = dispHalGetFrameBufferBase() + dispHalGetStartAddress();
    EXPECT_EQ(visible[319 * 240 + 239], 7 + 10 * 4);   // bottom-right pixel at row 319 of 240-pixel rows
}

// A task holding the display lock keeps a screen image from being taken
// until it lets go.
int holdDisplay(long release, long, long, long, long, long, long, long, long, long) {
    lockDisplay();
    // Pends while still owning the display lock; the semaphore handle arrives as a long because
    // task arguments are longs.
    semTake(reinterpret_cast<SEM_ID>(release), WAIT_FOREVER);
    unlockDisplay();
    return 0;
}

int takeImage(long file, long done, long, long, long, long, long, long, long, long) {
    // A row of two pixels is padded to 4 bytes, which is why the caller's buffer holds 1078 + 4 =
    // 1082.
    BMP().Get(reinterpret_cast<uint8_t*>(file), 0, 0, 2, 1);
    *reinterpret_cast<bool*>(done) = true;
    return 0;
}

TEST_F(BmpTest, ImageIsTakenBetweenTwoDisplayUpdates) {
    SEM_ID release = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    std::vector<uint8_t> file(1082, 0);
    bool done = false;
    taskSpawn("tDraw", 100, 0, 4000, holdDisplay, reinterpret_cast<long>(release));
    // Lets tDraw take the lock and block on the empty semaphore before tImage exists; otherwise
    // the image might be taken first.
    kernelRunUntilIdle();
    lcdMemory()[lcdStartAddress()] = 42;   // the drawing task's update
    taskSpawn("tImage", 100, 0, 4000, takeImage, reinterpret_cast<long>(file.data()), reinterpret_cast<long>(&done));
    // Idle now means that tImage is stuck inside Get, so done must still be false.
    kernelRunUntilIdle();
    EXPECT_FALSE(done);
    lcdMemory()[lcdStartAddress() + 1] = 43;   // the update is finished before the lock is given
    // Frees tDraw, which unlocks the display and so lets tImage run. The run that follows must
    // finish both tasks, since tImage writes to this test's local variables.
    semGive(release);
    kernelRunUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(file[1078], 42);
    EXPECT_EQ(file[1079], 43);
}

}  // namespace
