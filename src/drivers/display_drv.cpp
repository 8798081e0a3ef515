// Display-level primitives and the one-bit screen bitmap.
#include "src/drivers/display_drv.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/display_hal.h"
#include "platform/iolib.h"
#include "src/display/display_lock.h"
#include "src/display/lcd_driver.h"
#include "src/utils/logging.h"

namespace {

constexpr int SCREEN_WIDTH = 320;
constexpr int LINE_AREA_HEIGHT = 200;
constexpr int BOX_BASE_ROW = 199;
// Offset of the pixel rows: 54 bytes of headers, then 1024 bytes of colour table, of which
// writeHeader fills just the first entry.
constexpr uint32_t BMP_HEADER_BYTES = 1078;
constexpr uint32_t PELS_PER_METRE = 4050;
constexpr size_t MAX_FILE_NAME = 64;
constexpr const char* BMP_FOLDER = "/tffs/";

// Keeps the file directly inside BMP_FOLDER, to which the name is appended. Two dots in a row are
// refused anywhere, so "a..b" fails as well.
bool plainFileName(const char* name) {
    if (name == nullptr) return false;
    const std::string n(name);
    return !n.empty() && n.size() <= MAX_FILE_NAME && n.find_first_of("/\\") == std::string::npos &&
           n.find("..") == std::string::npos;
}

void horizontalLine(int pen, DisplayInst_t*, int x, int y, int length, int /*layer*/) {
    // The pen is driver state and is not restored afterwards, so each drawing operation sets its
    // own.
    display_driver->setForeground(uint8_t(pen));
    display_driver->drawLine(int16_t(x), int16_t(y), int16_t(x + length), int16_t(y));
}

void verticalLine(int pen, DisplayInst_t*, int x, int y, int length) {
    display_driver->setForeground(uint8_t(pen));
    display_driver->drawLine(int16_t(x), int16_t(y), int16_t(x), int16_t(y + length));
}

// Turns the upward y into rows. With y1 = 10 and y2 = 50 the horizontal lines lie on rows 189 and
// 149, and the vertical ones start at row 149, the upper edge, and run 40 rows down.
void box(DisplayInst_t* d, int x1, int y1, int x2, int y2, int pen) {
    const DisplayLinePrimitives& p = displayLinePrimitives;
    p.drawHorizontalLine(d, x1, BOX_BASE_ROW - y1, x2 - x1, pen);
    p.drawHorizontalLine(d, x1, BOX_BASE_ROW - y2, x2 - x1, pen);
    p.drawVerticalLine(d, x1, BOX_BASE_ROW - y2, y2 - y1, pen);
    p.drawVerticalLine(d, x2, BOX_BASE_ROW - y2, y2 - y1, pen);
}

// BMP numbers are little-endian; storing byte by byte gives that order on any processor. Bits
// above 16 are dropped, which put32 relies on for its lower half.
void put16(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
    put16(at, v);
    put16(at + 2, v >> 16);
}

struct BmpRows {
    uint32_t dataBytes, padBytes, imageBytes;
    uint8_t lastMask;
};

// BMP rows are padded to a multiple of four bytes. A width of 10 needs 2 data bytes and 2 of
// padding, and lastMask 0xC0 keeps the two pixels in the last data byte; at height 5 the image
// takes 20 bytes.
BmpRows rowsOf(Point_t size) {
    BmpRows r{};
    r.dataBytes = (size.x + 7) / 8;
    r.padBytes = r.dataBytes % 4 != 0 ? 4 - r.dataBytes % 4 : 0;
    r.imageBytes = (r.dataBytes + r.padBytes) * size.y;
    r.lastMask = size.x % 8 != 0 ? uint8_t(0xFF << (8 - size.x % 8)) : uint8_t(0xFF);
    return r;
}

// Expects a zeroed buffer: the fields it does not write, and the second colour entry, which is
// black, are left at zero.
void writeHeader(uint8_t* out, Point_t size, const BmpRows& r, uint16_t colour) {
    out[0] = 'B';
    out[1] = 'M';
    put32(out + 2, BMP_HEADER_BYTES + r.imageBytes);
    put32(out + 10, BMP_HEADER_BYTES);
    put32(out + 14, 40);
    put32(out + 18, size.x);
    // A positive height means the rows are stored from the bottom up, the order getDisplayBmp
    // writes them in.
    put32(out + 22, size.y);
    put16(out + 26, 1);
    put16(out + 28, 1);
    put32(out + 34, r.imageBytes);
    put32(out + 38, PELS_PER_METRE);
    put32(out + 42, PELS_PER_METRE);
    // Table entries are in BMP order: blue, green, red, reserved.
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0}, tinted[4] = {0x40, 0xBF, 0xB6, 0};
    std::memcpy(out + 54, colour == 0 ? white : tinted, 4);
}

// The shown frame's pixel (x, y), outside the panel pen 16.
uint8_t shownPixel(int x, int y) {
    // getDisplayBmp does not check its rectangle, so this test keeps the read inside the panel;
    // pixels beyond it come out as 0 bits.
    if (x < 0 || y < 0 || x >= dispHalGetPanelWidth() || y >= dispHalGetPanelHeight()) return ERASE_PEN;
    return dispHalGetFrameBufferBase()[dispHalGetStartAddress() + uint32_t(y) * uint32_t(dispHalGetStride()) +
                                       uint32_t(x)];
}

}  // namespace

// Filled by position, so the order must follow the struct. The horizontal and vertical functions
// have the same signatures, and exchanging them would still compile.
const DisplayLinePrimitives displayLinePrimitives = {display_drawHorizontalLine, display_drawVerticalLine,
                                                     display_drawString, display_eraseHorizontalLine,
                                                     display_eraseVerticalLine};

void display_clearFrame(DisplayInst_t*) {
    // Held to the end of the function, so the background pen and the clearing that uses it stay
    // together. The line operations below take no lock themselves.
    DisplayListLock lock("display_clearFrame");
    display_driver->setBackground(ERASE_PEN);
    display_driver->clearRectangle(0, 239, 319, 0, 1);
}

void display_drawHorizontalLine(DisplayInst_t* d, int x, int y, int length, int pen) {
    horizontalLine(pen, d, x, y, length, 0);
}
void display_eraseHorizontalLine(DisplayInst_t* d, int x, int y, int length) {
    horizontalLine(ERASE_PEN, d, x, y, length, 0);
}
void display_drawVerticalLine(DisplayInst_t* d, int x, int y, int length, int pen) { verticalLine(pen, d, x, y, length); }
void display_eraseVerticalLine(DisplayInst_t* d, int x, int y, int length) { verticalLine(ERASE_PEN, d, x, y, length); }

void display_drawLine(DisplayInst_t*, int x1, int y1, int x2, int y2, int pen) {
    display_driver->setForeground(uint8_t(pen));
    display_driver->drawLine(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
}

void display_drawString(DisplayInst_t*, int, int, int, const uint16_t*, int, int) {}

void drawBox(DisplayInst_t* d, int x1, int y1, int x2, int y2) { box(d, x1, y1, x2, y2, BOX_PEN); }
void eraseBox(DisplayInst_t* d, int x1, int y1, int x2, int y2) { box(d, x1, y1, x2, y2, ERASE_PEN); }

int par_range_check(int16_t x, int16_t y, int16_t length, int16_t maxLength) {
    if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < LINE_AREA_HEIGHT && length >= 0 && length <= maxLength) return 0;
    pell_printf("par_range_check : range error x=%d y=%d len=%d\n", x, y, length);
    return 1;
}

uint8_t maskLR(int8_t start, int8_t width) {
    if (start < 0 || start > 7) return 0;   // no bit of a byte starts there
    // For start 2 and width 3 the result is 0x38. Bits shifted past the end of the byte vanish
    // instead of wrapping: start 6 with width 5 gives 0x03.
    unsigned bit = 0x80u >> start;
    unsigned mask = 0;
    do {
        mask |= bit;
        bit >>= 1;
        --width;
    } while (width > 0);
    return uint8_t(mask);
}

uint8_t swap_bits(uint8_t) { return 0; }

uint32_t displayBmpFileSize(Point_t size) { return BMP_HEADER_BYTES + rowsOf(size).imageBytes; }

uint32_t getDisplayBmp(uint8_t* out, Point_t corner, Point_t size, uint16_t colour) {
    const BmpRows r = rowsOf(size);
    const uint32_t fileSize = BMP_HEADER_BYTES + r.imageBytes;
    // Must come before the header and the pixels: the header leaves fields unwritten, and the
    // pixel loop only sets bits, never clears them.
    std::memset(out, 0, fileSize);
    writeHeader(out, size, r, colour);
    // Taken only now because the header needs no screen data; it is held over all rows so that
    // they are read under one lock.
    DisplayListLock lock("getDisplayBmp");
    for (uint32_t row = 0; row < size.y; ++row) {
        pell_printf("memory_readMany\n");
        uint8_t* line = out + BMP_HEADER_BYTES + row * (r.dataBytes + r.padBytes);
        // With corner.y = 10 and a height of 4, row 0 of the file reads screen row 13. Within a
        // line, pixel 10 goes to byte 1, mask 0x20.
        const int y = int(corner.y + size.y - 1 - row);   // the bottom row first
        for (uint32_t i = 0; i < size.x; ++i)
            if (shownPixel(int(corner.x + i), y) != ERASE_PEN) line[i / 8] |= uint8_t(0x80 >> (i % 8));
        // A rectangle of width 0 has no last byte, hence the test.
        if (r.dataBytes > 0) line[r.dataBytes - 1] &= r.lastMask;
    }
    return fileSize;
}

long getDisplayBmpFile(const char* name, int x, int y, int width, int height, int colour) {
    // Negative values have to be refused before the conversion to unsigned below, where they would
    // turn into huge sizes.
    if (!plainFileName(name) || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        x + width > dispHalGetPanelWidth() || y + height > dispHalGetPanelHeight())
        return -1;
    const Point_t corner{uint32_t(x), uint32_t(y)}, size{uint32_t(width), uint32_t(height)};
    std::vector<uint8_t> file(displayBmpFileSize(size));
    // The picture is complete in memory, and the display-list lock released, before the file is
    // opened; slow flash writes do not hold up drawing.
    const uint32_t bytes = getDisplayBmp(file.data(), corner, size, uint16_t(colour));
    const int fd = ioOpen((std::string(BMP_FOLDER) + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    // A short write counts as a failure; the partly written file is not removed.
    const bool written = ::write(fd, file.data(), bytes) == ssize_t(bytes);
    // Closed in a statement of its own so that the descriptor is released even when the write
    // failed.
    const bool closed = ::close(fd) == 0;
    return written && closed ? long(bytes) : -1;
}
