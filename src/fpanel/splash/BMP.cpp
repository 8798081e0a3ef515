// BMP: 8-bit Windows bitmaps to and from the display.
#include "src/fpanel/splash/BMP.h"

#include <cstring>

#include "platform/display_hal.h"
#include "src/display/display_lock.h"
#include "src/utils/logging.h"

namespace {

constexpr uint16_t BITMAP_TYPE = 0x4D42;   // "BM"
constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t PELS_PER_METER = 2882;

// Offsets of the header fields.
constexpr int BF_TYPE = 0, BF_SIZE = 2, BF_RESERVED1 = 6, BF_RESERVED2 = 8, BF_OFF_BITS = 10;
constexpr int BI_SIZE = 14, BI_WIDTH = 18, BI_HEIGHT = 22, BI_PLANES = 26, BI_BIT_COUNT = 28;
constexpr int BI_COMPRESSION = 30, BI_SIZE_IMAGE = 34, BI_X_PELS = 38, BI_Y_PELS = 42;
constexpr int BI_CLR_USED = 46, BI_CLR_IMPORTANT = 50;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16; }
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

uint8_t* visibleImage() { return dispHalGetFrameBufferBase() + dispHalGetStartAddress(); }

}  // namespace

bool BMP::Show(const uint8_t* pBmp, uint16_t xPos, uint16_t yPos) {
    uint16_t type = get16(pBmp + BF_TYPE);
    if (type != BITMAP_TYPE) {
        vantor1_printf(logLevelFault, "ERROR: Not a valid bitmap file (bfType=0x%X).\n", type);
        return false;
    }
    if (get16(pBmp + BI_BIT_COUNT) != BITS_PER_PIXEL) {
        vantor1_printf(logLevelFault, "ERROR: Only %d bits per pixel BMPs are supported.\n", BITS_PER_PIXEL);
        return false;
    }
    uint16_t width = get16(pBmp + BI_WIDTH);
    uint16_t height = get16(pBmp + BI_HEIGHT);
    if (get32(pBmp + BI_COMPRESSION) != 0) {
        vantor1_printf(logLevelFault, "ERROR: Compressed BMPs are not supported.\n");
        return false;
    }
    if (!FitsPanel(xPos, yPos, width, height)) {
        vantor1_printf(logLevelFault, "ERROR: BMP does not fit into display.\n");
        return false;
    }
    uint32_t colours = get16(pBmp + BI_CLR_USED);
    if (colours == 0) colours = 1u << BITS_PER_PIXEL;
    // More entries than the lookup table has would run past it.
    if (colours > NUMBER_OF_COLORS) {
        vantor1_printf(logLevelFault, "ERROR: BMP palette of %u colours is larger than %d.\n", colours,
                       NUMBER_OF_COLORS);
        return false;
    }
    uint16_t panelWidth, panelHeight;
    GetPanelResolution(&panelWidth, &panelHeight);
    DrawBMP(pBmp + HEADER_BYTES + 4 * colours, xPos, yPos, height, width, panelWidth, panelHeight);
    SetLUT(pBmp, static_cast<uint16_t>(colours));
    return true;
}

bool BMP::Get(uint8_t* pWinBmp, uint16_t xPos, uint16_t yPos, uint16_t width, uint16_t height) {
    if (!CheckRectangle(xPos, yPos, width, height)) return false;
    uint32_t imageSize = height * RowBytes(width);
    std::memset(pWinBmp, 0, HEADER_BYTES);
    put16(pWinBmp + BF_TYPE, BITMAP_TYPE);
    put32(pWinBmp + BF_SIZE, PIXEL_OFFSET + imageSize);
    put16(pWinBmp + BF_RESERVED1, 0);
    put16(pWinBmp + BF_RESERVED2, 0);
    put32(pWinBmp + BF_OFF_BITS, PIXEL_OFFSET);
    put32(pWinBmp + BI_SIZE, INFO_HEADER_SIZE);
    put32(pWinBmp + BI_WIDTH, width);
    put32(pWinBmp + BI_HEIGHT, height);
    put16(pWinBmp + BI_PLANES, 1);
    put16(pWinBmp + BI_BIT_COUNT, BITS_PER_PIXEL);
    put32(pWinBmp + BI_COMPRESSION, 0);
    put32(pWinBmp + BI_SIZE_IMAGE, 0);
    put32(pWinBmp + BI_X_PELS, PELS_PER_METER);
    put32(pWinBmp + BI_Y_PELS, PELS_PER_METER);
    put32(pWinBmp + BI_CLR_USED, NUMBER_OF_COLORS);
    put32(pWinBmp + BI_CLR_IMPORTANT, NUMBER_OF_COLORS);
    GetLUT(pWinBmp, NUMBER_OF_COLORS);
    uint16_t panelWidth, panelHeight;
    GetPanelResolution(&panelWidth, &panelHeight);
    ReadBMP(pWinBmp + PIXEL_OFFSET, xPos, yPos, height, width, panelWidth, panelHeight);
    return true;
}

int32_t BMP::GetFileSize(uint16_t xPos, uint16_t yPos, uint16_t width, uint16_t height) {
    if (!CheckRectangle(xPos, yPos, width, height)) return -1;
    return static_cast<int32_t>(PIXEL_OFFSET + height * RowBytes(width));
}

bool BMP::CheckRectangle(uint16_t xPos, uint16_t yPos, uint16_t width, uint16_t height) {
    if (dispHalGetBitsPerPixel() != BITS_PER_PIXEL) {
        vantor1_printf(logLevelFault, "ERROR: Only %d bits per pixel BMPs are supported.\n", BITS_PER_PIXEL);
        return false;
    }
    if (width == 0 || height == 0) {
        vantor1_printf(logLevelFault, "ERROR: Invalid height or width h=%d, w=%d\n", height, width);
        return false;
    }
    if (!FitsPanel(xPos, yPos, width, height)) {
        vantor1_printf(logLevelFault, "ERROR: BMP outside display.\n");
        return false;
    }
    return true;
}

bool BMP::FitsPanel(uint16_t xPos, uint16_t yPos, uint32_t width, uint32_t height) {
    uint16_t panelWidth, panelHeight;
    GetPanelResolution(&panelWidth, &panelHeight);
    return xPos <= panelWidth && xPos + width <= panelWidth && yPos <= panelHeight && yPos + height <= panelHeight;
}

void BMP::GetPanelResolution(uint16_t* width, uint16_t* height) {
    auto w = static_cast<uint16_t>(dispHalGetPanelWidth());
    auto h = static_cast<uint16_t>(dispHalGetPanelHeight());
    int swivel = dispHalGetSwivel();
    bool turned = swivel == DISP_SWIVEL_90 || swivel == DISP_SWIVEL_270;
    *width = turned ? h : w;
    *height = turned ? w : h;
}

void BMP::SetLUT(const uint8_t* pBmp, uint16_t colorsUsed) {
    uint8_t rgb[NUMBER_OF_COLORS * 3];
    if (colorsUsed > NUMBER_OF_COLORS) colorsUsed = NUMBER_OF_COLORS;
    const uint8_t* quad = pBmp + HEADER_BYTES;
    for (int i = 0; i < colorsUsed; ++i, quad += 4) {
        rgb[3 * i] = quad[2];
        rgb[3 * i + 1] = quad[1];
        rgb[3 * i + 2] = quad[0];
    }
    dispHalWriteLut(0, rgb, colorsUsed);
}

void BMP::GetLUT(uint8_t* pWinBmp, uint16_t colorsUsed) {
    uint8_t rgb[NUMBER_OF_COLORS * 3];
    if (colorsUsed > NUMBER_OF_COLORS) colorsUsed = NUMBER_OF_COLORS;
    dispHalReadLut(0, rgb, colorsUsed);
    uint8_t* quad = pWinBmp + HEADER_BYTES;
    for (int i = 0; i < colorsUsed; ++i, quad += 4) {
        quad[0] = rgb[3 * i + 2];
        quad[1] = rgb[3 * i + 1];
        quad[2] = rgb[3 * i];
        quad[3] = 0;
    }
}

void BMP::DrawLine(const uint8_t* source, uint16_t xPos, uint16_t row, uint16_t bmpWidth, uint16_t panelWidth) {
    std::memcpy(visibleImage() + row * panelWidth + xPos, source, bmpWidth);
}

void BMP::DrawBMP(const uint8_t* rows, uint16_t xPos, uint16_t yPos, uint16_t bmpHeight, uint16_t bmpWidth,
                  uint16_t panelWidth, uint16_t panelHeight) {
    const uint8_t* source = rows;
    for (int row = yPos + bmpHeight - 1; row >= yPos; --row, source += RowBytes(bmpWidth))
        DrawLine(source, xPos, static_cast<uint16_t>(row), bmpWidth, panelWidth);
}

void BMP::ReadBMP(uint8_t* destination, uint16_t xPos, uint16_t yPos, uint16_t bmpHeight, uint16_t bmpWidth,
                  uint16_t panelWidth, uint16_t panelHeight) {
    const uint32_t padding = RowBytes(bmpWidth) - bmpWidth;
    lockDisplay();
    const uint8_t* image = visibleImage();
    for (int row = yPos + bmpHeight - 1; row >= yPos; --row) {
        std::memcpy(destination, image + row * panelWidth + xPos, bmpWidth);
        destination += bmpWidth;
        std::memset(destination, 0xFF, padding);
        destination += padding;
    }
    unlockDisplay();
}
