// Raster primitives into a frame buffer in memory.
#include "src/drivers/HAL/graphics.h"

#include <cstdlib>
#include <cstring>

namespace {

// Counted in bytes, not pixels, since rowAt adds it to a byte pointer. It is 0 and the base is
// null until InitGraphics runs, so nothing may be drawn before that.
int stride = 0;
uint8_t* addr = nullptr;
int BitsPerPixel = 8;

using PixelWriter = void (*)(int x, int y, int colour);
using LineWriter = void (*)(int x1, int y1, int x2, int y2, int colour);

uint8_t* rowAt(int y) { return addr + static_cast<long>(y) * stride; }

// A sub-byte pixel: the colour repeated across the byte, only the masked bits replaced.
void maskedWrite(uint8_t* byte, uint8_t mask, uint8_t repeated) {
    *byte = static_cast<uint8_t>((*byte & ~mask) | (repeated & mask));
}

// Higher bits of the colour are dropped first, then the rest fills the byte: colour 2 at depth 2
// gives 0xAA, colour 5 at depth 4 gives 0x55. With every pixel position filled, pixelMask alone
// decides which pixel changes.
uint8_t repeated(int colour, int depth) {
    const int c = colour & ((1 << depth) - 1);
    uint8_t r = 0;
    for (int shift = 0; shift < 8; shift += depth) r = static_cast<uint8_t>(r | (c << shift));
    return r;
}

// The mask of pixel x in its byte at a sub-byte depth.
uint8_t pixelMask(int x, int depth) {
    const int perByte = 8 / depth;
    // The mask of the byte's leftmost pixel, moved right by whole pixels. For x = 5 at depth 2 it
    // is 0xC0, and 5 % 4 = 1 pixel shifts it to 0x30.
    const int topMask = ((1 << depth) - 1) << (8 - depth);
    return static_cast<uint8_t>(topMask >> (depth * (x % perByte)));
}

template <int Depth>
void pixelSub(int x, int y, int colour) {
    maskedWrite(rowAt(y) + x * Depth / 8, pixelMask(x, Depth), repeated(colour, Depth));
}

void _Pixel8bpp(int x, int y, int colour) { rowAt(y)[x] = static_cast<uint8_t>(colour); }

void _Pixel16bpp(int x, int y, int colour) {
    const auto v = static_cast<uint16_t>(colour);
    // The 16-bit value is stored in the processor's own byte order; memcpy needs no even address.
    std::memcpy(rowAt(y) + 2 * x, &v, sizeof v);
}

// Straight lines below 8 bits: masked first and last bytes, whole bytes between.
template <int Depth>
void lineSub(int x1, int y1, int x2, int y2, int colour) {
    const uint8_t c = repeated(colour, Depth);
    // This test comes first, so a single pixel (both ends equal) is drawn here. The loop only
    // counts upward: y1 above y2 draws nothing.
    if (x1 == x2) {
        for (int y = y1; y <= y2; ++y) maskedWrite(rowAt(y) + x1 * Depth / 8, pixelMask(x1, Depth), c);
        return;
    }
    // Slanted lines are not drawn here; DrawLine plots them pixel by pixel.
    if (y1 != y2) return;
    uint8_t* row = rowAt(y1);
    const int first = x1 * Depth / 8, last = x2 * Depth / 8;
    uint8_t firstMask = 0, lastMask = 0;
    // The masks gather the pixels that share the first and the last byte. At depth 1 a line from x
    // = 3 to 12 gets 0x1F for byte 0 and 0xF8 for byte 1, so its neighbours keep their colour.
    for (int x = x1; x <= x2 && x * Depth / 8 == first; ++x) firstMask |= pixelMask(x, Depth);
    for (int x = x2; x >= x1 && x * Depth / 8 == last; --x) lastMask |= pixelMask(x, Depth);
    maskedWrite(row + first, firstMask, c);
    // Within a single byte firstMask already ends at x2, so there is no second byte to write.
    if (last == first) return;
    for (int b = first + 1; b < last; ++b) row[b] = c;
    maskedWrite(row + last, lastMask, c);
}

// 8 bits: a horizontal span in 16-bit stores on even addresses, with a
// single byte at an odd start and at an even end.
void _Line8bpp(int x1, int y1, int x2, int y2, int colour) {
    // A single pixel is left to the horizontal branch, which handles a span of one.
    if (x1 == x2 && y1 != y2) {
        for (int y = y1; y <= y2; ++y) rowAt(y)[x1] = static_cast<uint8_t>(colour);
        return;
    }
    if (y1 != y2) return;
    uint8_t* p = rowAt(y1) + x1;
    uint8_t* lastPixel = p + (x2 - x1);
    // From address 3 to 8 this writes byte 3, the even end below writes byte 8, and the loop
    // stores words at 4 and 6. If the only pixel is at an odd address, p has now passed lastPixel
    // and nothing more is written.
    if (reinterpret_cast<uintptr_t>(p) & 1) *p++ = static_cast<uint8_t>(colour);
    uint8_t* stop = lastPixel + 1;
    if (p <= lastPixel && (reinterpret_cast<uintptr_t>(lastPixel) & 1) == 0) {
        *lastPixel = static_cast<uint8_t>(colour);
        stop = lastPixel;
    }
    // The colour sits in both halves (0x2A becomes 0x2A2A), so byte order does not matter.
    const auto word = static_cast<uint16_t>((colour & 0xFF) * 0x0101);
    for (; p + 1 < stop; p += 2) std::memcpy(p, &word, sizeof word);
}

void _Line16bpp(int x1, int y1, int x2, int y2, int colour) {
    if (x1 == x2) {
        for (int y = y1; y <= y2; ++y) _Pixel16bpp(x1, y, colour);
    } else if (y1 == y2) {
        for (int x = x1; x <= x2; ++x) _Pixel16bpp(x, y1, colour);
    }
}

void _Swap(int& a, int& b) {
    const int t = a;
    a = b;
    b = t;
}

// The midpoint line algorithm, both endpoints plotted.
void _Line(int x1, int y1, int x2, int y2, int colour, PixelWriter plot) {
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const bool xMajor = dx > dy;
    if (!xMajor) {   // the same with the roles of x and y exchanged
        _Swap(x1, y1);
        _Swap(x2, y2);
    }
    if (x1 > x2) {
        _Swap(x1, x2);
        _Swap(y1, y2);
    }
    const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const int step = y2 > y1 ? 1 : -1;
    // The sign of d decides whether the minor coordinate moves. From (0,0) to (5,2) d starts at -1
    // and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2), (5,2).
    int d = 2 * minor - major;
    int y = y1;
    // Undoes the exchange of x and y for steep lines, so the loop can always step along its first
    // coordinate.
    auto put = [&](int a, int b) { xMajor ? plot(a, b, colour) : plot(b, a, colour); };
    put(x1, y1);
    for (int x = x1 + 1; x <= x2 - 1; ++x) {
        if (d >= 0) {
            y += step;
            d += 2 * (minor - major);
        } else {
            d += 2 * minor;
        }
        put(x, y);
    }
    put(x2, y2);
}

// Null for an unsupported depth; SetPixel and DrawLine then draw nothing.
PixelWriter pixelWriter() {
    switch (BitsPerPixel) {
        case 1: return pixelSub<1>;
        case 2: return pixelSub<2>;
        case 4: return pixelSub<4>;
        case 8: return _Pixel8bpp;
        case 16: return _Pixel16bpp;
        default: return nullptr;
    }
}

// Never null, unlike pixelWriter, so DrawRect calls the result without a check.
LineWriter lineWriter() {
    switch (BitsPerPixel) {
        case 1: return lineSub<1>;
        case 2: return lineSub<2>;
        case 4: return lineSub<4>;
        case 16: return _Line16bpp;
        default: return _Line8bpp;
    }
}

}  // namespace

void InitGraphics(int s, uint8_t* address, int bitsPerPixel) {
    stride = s;
    addr = address;
    BitsPerPixel = bitsPerPixel;
}

// Stride and depth stay as they are, so the new buffer must have the same geometry.
void set_graphics_base_addr(uint8_t* address) { addr = address; }

void SetPixel(int x, int y, int colour) {
    if (PixelWriter w = pixelWriter()) w(x, y, colour);
}

void DrawLine(int x1, int y1, int x2, int y2, int colour) {
    PixelWriter w = pixelWriter();
    if (w == nullptr) return;
    if (x1 > x2) {
        _Swap(x1, x2);
        _Swap(y1, y2);
    }
    _Line(x1, y1, x2, y2, colour, w);
}

void DrawRect(int x1, int y1, int x2, int y2, int colour, int fill) {
    // Each axis is sorted on its own because the line writers only run upward.
    if (x1 > x2) _Swap(x1, x2);
    if (y1 > y2) _Swap(y1, y2);
    LineWriter line = lineWriter();
    if (fill == 1) {
        for (int y = y1; y <= y2; ++y) line(x1, y, x2, y, colour);
        return;
    }
    line(x1, y1, x2, y1, colour);
    line(x1, y2, x2, y2, colour);
    line(x1, y1, x1, y2, colour);
    line(x2, y1, x2, y2, colour);
}

// Uses the stride and depth of the current settings, even when base is a different buffer from the
// one being drawn.
int read_pixel(const uint8_t* base, int x, int y) {
    const uint8_t* row = base + static_cast<long>(y) * stride;
    if (BitsPerPixel == 8) return row[x];
    if (BitsPerPixel == 4) return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    return 0;
}

int graphicsStride() { return stride; }
uint8_t* graphicsBaseAddr() { return addr; }
int graphicsBitsPerPixel() { return BitsPerPixel; }
