// Display HAL over the LCD stand-in.
#include "platform/display_hal.h"

#include <atomic>
#include <vector>

#include "platform/lcd.h"

namespace {

std::atomic<int> swivel{DISP_SWIVEL_0};
std::atomic<int> bitsPerPixel{LCD_BITS_PER_PIXEL};

// The source bits of a colour expansion starting at a whole byte: `src`
// itself when the left edge is on a byte boundary, otherwise a copy of the
// rectangle shifted to the left edge (kept in `shifted`).
const uint8_t* alignedSource(int srcLeft, int srcTop, int width, int height, int& rowBytes, const uint8_t* src,
                             std::vector<uint8_t>& shifted) {
    const uint8_t* first = src + static_cast<long>(srcTop) * rowBytes;
    if (srcLeft % 8 == 0) return first + srcLeft / 8;
    int outBytes = (width + 7) / 8;
    shifted.assign(static_cast<size_t>(outBytes) * height, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = first + static_cast<long>(y) * rowBytes;
        uint8_t* out = shifted.data() + static_cast<long>(y) * outBytes;
        for (int x = 0; x < width; ++x) {
            int bit = srcLeft + x;
            if (in[bit >> 3] & (0x80 >> (bit & 7))) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    rowBytes = outBytes;
    return shifted.data();
}

}  // namespace

void dispHalReset() {
    lcdReset();
    swivel = DISP_SWIVEL_0;
    bitsPerPixel = LCD_BITS_PER_PIXEL;
}

uint8_t* dispHalGetFrameBufferBase() { return lcdMemory(); }
uint32_t dispHalGetStartAddress() { return lcdStartAddress(); }
int dispHalGetPanelWidth() { return LCD_WIDTH; }
int dispHalGetPanelHeight() { return LCD_HEIGHT; }

int dispHalGetSwivel() { return swivel; }

bool dispHalSetSwivel(int degrees) {
    if (degrees != DISP_SWIVEL_0 && degrees != DISP_SWIVEL_90 && degrees != DISP_SWIVEL_180 &&
        degrees != DISP_SWIVEL_270)
        return false;
    swivel = degrees;
    return true;
}

int dispHalGetBitsPerPixel() { return bitsPerPixel; }

bool dispHalSetBitsPerPixel(int bits) {
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
    bitsPerPixel = bits;
    return true;
}

void dispHalWriteLut(int first, const uint8_t* rgb, int count) {
    for (int i = 0; i < count; ++i, rgb += 3) lcdSetLutEntry(first + i, rgb[0], rgb[1], rgb[2]);
}

void dispHalReadLut(int first, uint8_t* rgb, int count) {
    for (int i = 0; i < count; ++i, rgb += 3) {
        LcdColour c = lcdGetLutEntry(first + i);
        rgb[0] = c.red;
        rgb[1] = c.green;
        rgb[2] = c.blue;
    }
}

void dispHalSolidFill(int left, int top, int width, int height, uint32_t colour) {
    lcdSolidFill(lcdStartAddress(), left, top, width, height, static_cast<uint8_t>(colour));
}

void dispHalColourExpand(int srcLeft, int srcTop, int dstLeft, int dstTop, int width, int height,
                         uint32_t foreground, uint32_t background, uint32_t attributes, int srcRowBytes,
                         const uint8_t* src) {
    if (src == nullptr || srcLeft < 0 || srcTop < 0 || width <= 0 || height <= 0 || srcRowBytes <= 0 ||
        static_cast<long>(srcLeft) + width > 8L * srcRowBytes)
        return;
    std::vector<uint8_t> shifted;
    int rowBytes = srcRowBytes;
    const uint8_t* bits = alignedSource(srcLeft, srcTop, width, height, rowBytes, src, shifted);
    lcdColourExpand(lcdStartAddress(), dstLeft, dstTop, width, height, bits, rowBytes,
                    static_cast<uint8_t>(foreground), static_cast<uint8_t>(background),
                    (attributes & DISP_BLT_OPAQUE) == 0);
}
