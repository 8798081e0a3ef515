// The LCD driver over the controller's HAL.
#include "src/display/lcd_driver.h"

#include <algorithm>

#include "platform/display_hal.h"
#include "platform/kernel.h"
#include "src/drivers/HAL/graphics.h"
#include "src/utils/logging.h"

// By pen (PalettePen, in its order).
const PaletteEntry lcdPalette[LCD_PALETTE_ENTRIES] = {
    {0, 0, 0},        // PEN_CLEARED
    {0, 0, 0},        // PEN_BLACK
    {160, 0, 0},      // PEN_DARK_RED
    {0, 240, 0},      // PEN_GREEN
    {0, 0, 240},      // PEN_BLUE
    {255, 255, 0},    // PEN_YELLOW
    {0, 255, 255},    // PEN_CYAN
    {255, 112, 255},  // PEN_MAGENTA
    {255, 255, 255},  // PEN_WHITE
    {160, 160, 160},  // PEN_GREY
    {64, 64, 64},     // PEN_DARK_GREY
    {0, 48, 80},      // PEN_NAVY
    {90, 90, 90},     // PEN_MID_GREY
    {208, 160, 208},  // PEN_LILAC
    {112, 144, 160},  // PEN_SLATE
    {112, 144, 160},  // PEN_SLATE_2
    {208, 208, 208},  // PEN_LIGHT_GREY
    {182, 203, 218},  // PEN_PALE_BLUE
    {0, 153, 213},    // PEN_SKY_BLUE
    {0, 133, 220},    // PEN_OCEAN_BLUE
    {184, 184, 184},  // PEN_SILVER
    {116, 244, 104},  // PEN_LIGHT_GREEN
    {0, 170, 242},    // PEN_BRIGHT_BLUE
    {32, 32, 32},     // PEN_NEAR_BLACK
    {255, 144, 0},    // PEN_ORANGE
    {251, 0, 0},      // PEN_RED
};

namespace {

constexpr int ERROR_TEXT_SIZE = 256;
constexpr int BLT_INIT_FAILED = 8;
SDP_DRIVER& drv() { return lcdc_driver; }

uint8_t* memoryAt(uint32_t offset) { return dispHalGetFrameBufferBase() + offset; }

// The frame the blits draw into: the one not shown (the shown one when
// display memory holds one frame only).
uint32_t drawFrame() { return graphicsBaseAddr() == nullptr ? 0 : uint32_t(graphicsBaseAddr() - memoryAt(0)); }

int16_t ox() { return int16_t(drv().xOrigin + drv().xOffset); }
int16_t oy() { return int16_t(drv().yOrigin + drv().yOffset); }

bool twoFramesFit() { return dispHalGetMemSize() >= 2u * drv().height * uint32_t(dispHalGetStride()); }

int open_lcdc() {
    display_driver = &lcdc_driver;
    char error[ERROR_TEXT_SIZE];
    if (int e = dispHalAcquireController(&drv().mem_addr, &drv().reg_addr); e != 0) {
        dispHalGetLastError(error, sizeof error);
        return e;
    }
    if (int e = dispHalInitController(0); e != 0) {
        dispHalGetLastError(error, sizeof error);
        return e;
    }
    InitGraphics(dispHalGetStride(), memoryAt(0), dispHalGetBitsPerPixel());
    if (dispHalGetFrameBufferBase() == nullptr) return BLT_INIT_FAILED;
    // The panel shows the second frame until the first reset.  What it
    // shows now (the splash) goes along, so that the switch blanks nothing.
    const uint32_t frameBytes = uint32_t(dispHalGetPanelHeight()) * uint32_t(dispHalGetStride());
    const uint32_t shown = dispHalGetStartAddress();
    if (shown != frameBytes && dispHalGetMemSize() >= 2 * frameBytes)
        std::copy_n(memoryAt(shown), frameBytes, memoryAt(frameBytes));
    dispHalUpdateStartAddress(frameBytes);
    return 0;
}

void close_lcdc() {}

uint32_t get_display_origin() { return drv().mem_addr; }

// A solid fill of the rectangle (object coordinates, either corner order), clipped to the screen.
void clearRect(int xLeft, int yBottom, int xRight, int yTop, uint8_t pen) {
    const int x0 = ox(), y0 = oy();
    if (xLeft > xRight) std::swap(xLeft, xRight);
    if (yTop > yBottom) std::swap(yTop, yBottom);
    const int w = drv().width, h = drv().height;
    if (xRight + x0 < 0 || xLeft + x0 > w - 1 || yTop + y0 > h - 1 || yBottom + y0 < 0) return;
    xLeft = std::max(xLeft, -x0);
    xRight = std::min(xRight, w - 1 - x0);
    yBottom = std::min(yBottom, h - 1 - y0);
    yTop = std::max(yTop, -y0);
    dispHalSolidFillFrame(drawFrame(), xLeft + x0, yTop + y0, xRight - xLeft + 1, yBottom - yTop + 1, pen);
}

void clearRectangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t which) {
    clearRect(x0, y0, x1, y1, which != 0 ? drv().bgPenID : drv().penID);
}

void clearFrame(int16_t pen) { clearRect(0, drv().height - 1, drv().width - 1, 0, uint8_t(pen & 0xFF)); }

void drawDot(int16_t x, int16_t y, uint8_t pen) {
    if (x >= 0 && x <= drv().width - 1 && y >= 0 && y <= drv().height - 1) SetPixel(x, y, pen);
}

void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    auto cx = [](int v) { return std::clamp(v, 0, drv().width - 1); };
    auto cy = [](int v) { return std::clamp(v, 0, drv().height - 1); };
    const int ax = cx(x1 + ox()), ay = cy(y1 + oy()), bx = cx(x2 + ox()), by = cy(y2 + oy());
    if (ax == bx && ay == by) drawDot(int16_t(ax), int16_t(ay), drv().penID);
    else if (ax == bx || ay == by) DrawRect(ax, ay, bx, by, drv().penID, 1);
    else DrawLine(ax, ay, bx, by, drv().penID);
}

// A glyph's padded rows in the order the controller's bus gives them: the
// block holds each 16-bit word with its bytes swapped.  False when the glyph
// is larger than the buffer.
constexpr int GLYPH_BUFFER_BYTES = 2048;
bool glyphOnTheBus(const uint8_t* rows, int size, uint8_t* out) {
    if (size > GLYPH_BUFFER_BYTES) return false;
    for (int i = 0; i + 1 < size; i += 2) {
        out[i] = rows[i + 1];
        out[i + 1] = rows[i];
    }
    return true;
}

// How far the glyphs of a font reach past their advance: the columns a
// glyph's box takes of the next character's cell.
int reachPastAdvance(const powerCompFont& f) {
    int reach = 0;
    for (int i = 0; i < f.numChars; ++i) {
        const CharInfo& g = f.glyphs[i];
        reach = std::max(reach, g.offx - f.fbbOffsetX + g.bbx - g.dwidth);
    }
    return reach;
}

// The right edge (screen column) and row of the last inverse cell cleared,
// so that the cell of the next character of the run leaves the columns it
// cleared alone.  Drawn only by the display list's interpreter, under the
// display-list lock.
struct InverseRun {
    int right = -1, row = -1;
};
InverseRun lastInverseCell;

// The inverse cell of a character drawn at x, in the pen `cell`: every row
// of the font's cell (an underscore and the descenders stand in its last
// ones), over its advance and the font's reach past it, less the columns
// the inverse cell just before it cleared (whose glyph's ink they may hold).
void clearInverseCell(int16_t x, int16_t y, const powerCompFont& f, const CharInfo& g, uint8_t cell) {
    const int px = x + ox(), py = y + oy();
    const int right = px + g.dwidth - 1 + reachPastAdvance(f);
    const bool followsRun = lastInverseCell.row == py && lastInverseCell.right >= px && lastInverseCell.right < right;
    clearRect(followsRun ? lastInverseCell.right - ox() + 1 : x, y + f.fbbY - 1, right - ox(), y, cell);
    lastInverseCell = {right, py};
}

int16_t drawChar(int16_t x, int16_t y, int16_t character) {
    const int px = x + ox(), py = y + oy();
    if (!isFontInstalled(drv().fontID)) return int16_t(px);
    const powerCompFont& f = *fontTable[drv().fontID];
    int c = character & 0xFF;
    if (c < f.firstChar || c >= f.firstChar + f.numChars) {
        if (f.defaultChar < 0) return int16_t(px);
        c = f.defaultChar;
    }
    int index = c - f.firstChar;
    if (index < 0 || index >= f.numChars) index = f.defaultChar - f.firstChar;
    if (index < 0 || index >= f.numChars) return int16_t(px);
    const CharInfo& g = f.glyphs[index];
    if (px < 0 || py < 0 || px + g.dwidth - 1 > drv().width - 1 || py + f.fbbY - 1 > drv().height - 1) return g.dwidth;
    if (character & 0x0F00) drv().penID = uint8_t((character >> 8) & 0x0F);
    uint8_t fg = drv().penID, bg = drv().bgPenID;
    uint32_t attributes = bg == TRANSPARENT_TEXT_BG ? 0 : DISP_BLT_OPAQUE;
    if (inverseBitOn(character) || drv().penID == PEN_INVERSE) {
        const uint8_t cell = drv().penID == PEN_INVERSE ? uint8_t(PEN_BLACK) : drv().penID;
        clearInverseCell(x, y, f, g, cell);
        // Ink only: the glyph's box reaches into the cells beside it.
        fg = bg;
        bg = cell;
        attributes = 0;
    }
    else lastInverseCell = {};
    const int left = px + g.offx - f.fbbOffsetX, top = py + f.fbbY + f.fbbOffsetY - g.offy - g.bby;
    const int rowBytes = paddedRowBytes(g.bbx);
    uint8_t rows[GLYPH_BUFFER_BYTES];
    if (f.fontCached)
        dispHalColourExpandFromMemory(drawFrame(), uint32_t(f.videoMemStart + g.bitmapIndex), rowBytes, left, top,
                                      g.bbx, g.bby, fg, bg, attributes);
    else if (glyphOnTheBus(f.bitmap + g.bitmapIndex, rowBytes * g.bby, rows))
        dispHalColourExpandFrame(drawFrame(), left, top, g.bbx, g.bby, fg, bg, attributes, rowBytes, rows);
    if (underlineBitOn(character))
        for (int i = 0; i < g.dwidth; ++i) drawDot(int16_t(px - f.fbbOffsetX + i), int16_t(py + f.fbbY - 1), drv().penID);
    return g.dwidth;
}

void setForeground(uint8_t pen) { drv().penID = pen; }
void setBackground(uint8_t pen) { drv().bgPenID = pen; }
void setFont(uint8_t font) { drv().fontID = font; }
void setPlane(uint8_t plane) { drv().planeID = plane; }
void setOrigin(int16_t x, int16_t y) {
    drv().xOrigin = x;
    drv().yOrigin = y;
    drv().xOffset = drv().yOffset = 0;
}
void setOffset(int16_t x, int16_t y) {
    drv().xOffset = x;
    drv().yOffset = y;
}

// The packed block's placement: bottom-left pixel at the origin, wholly on screen.
bool blockFits(int w, int h) {
    const int x0 = drv().xOrigin, y0 = drv().yOrigin - h + 1;
    return w > 0 && h > 0 && x0 >= 0 && y0 >= 0 && x0 + w <= drv().width && drv().yOrigin < drv().height;
}

int pixelsPerWord(int bpp) { return bpp == 4 ? 4 : (bpp == 8 ? 2 : 0); }

void draw_bitmap(const int16_t* data, int16_t w, int16_t h, int16_t bpp, int16_t) {
    const int per = pixelsPerWord(bpp);
    if (per == 0 || data == nullptr || !blockFits(w, h)) return;
    const int top = drv().yOrigin - h + 1;
    for (int i = 0; i < w * h; ++i) {
        const auto word = uint16_t(data[i / per]);
        const int pixel = (word >> (bpp * (i % per))) & ((1 << bpp) - 1);
        display_driver->drawDot(int16_t(drv().xOrigin + i % w), int16_t(top + i / w), uint8_t(pixel));
    }
}

void read_bitmap(int16_t* buffer, int16_t w, int16_t h, int16_t bpp, int16_t) {
    const int per = pixelsPerWord(bpp);
    if (per == 0 || buffer == nullptr || !blockFits(w, h)) return;
    const int top = drv().yOrigin - h + 1;
    const uint8_t* shown = memoryAt(drv().visible_buffer_offset);
    for (int i = 0; i < w * h; ++i) {
        const int shift = bpp * (i % per);
        const int mask = ((1 << bpp) - 1) << shift;
        const int pixel = read_pixel(shown, drv().xOrigin + i % w, top + i / w);
        auto& word = buffer[i / per];
        word = int16_t((word & ~mask) | ((pixel << shift) & mask));
    }
}

void drawYgraph(const int16_t* points, int16_t count, int32_t increment) {
    if (count <= 0) return;
    int px = ox(), py = points[0] + oy();
    uint32_t acc = 0x8000;
    for (int i = 1; i < count; ++i) {
        acc += uint32_t(increment);
        const int x = int(int32_t(acc) >> 16) + ox(), y = points[i] + oy();
        DrawLine(px, py, x, y, drv().penID);
        px = x;
        py = y;
    }
}

// Shows the frame just drawn and draws into the other one; with one frame
// of memory the offsets still alternate while drawing stays on the shown one.
void swap_frame_buffers() {
    const bool showFirst = drv().visible_buffer_offset != drv().buffer_offset0;
    const uint32_t shown = showFirst ? drv().buffer_offset0 : drv().buffer_offset1;
    const uint32_t next = showFirst ? drv().buffer_offset1 : drv().buffer_offset0;
    drv().visible_buffer_offset = shown;
    if (!twoFramesFit()) return;
    dispHalUpdateStartAddress(shown);
    set_graphics_base_addr(memoryAt(next));
}

// The controller's frame count as the last swap left it (under the
// display-list lock); before the first swap a count no swap leaves.
constexpr uint64_t NO_SWAP_YET = ~uint64_t(0);
uint64_t epochAtSwap = NO_SWAP_YET;

void drawingComplete() {
    swap_frame_buffers();
    epochAtSwap = dispHalFrameEpoch();
}
int readyForDrawing() { return 1; }

void reset() {
    drv().bits_per_pixel = uint16_t(dispHalGetBitsPerPixel());
    drv().width = uint16_t(dispHalGetPanelWidth());
    drv().height = uint16_t(dispHalGetPanelHeight());
    drv().bgPenID = PEN_LIGHT_GREY;
    drv().buffer_offset0 = 0;
    drv().buffer_offset1 = uint32_t(drv().height) * uint32_t(dispHalGetStride());
    drv().visible_buffer_offset = drv().buffer_offset0;
    dispHalSetLutEntry(0, 0, 0, 0);
    dispHalUpdateStartAddress(0);
    taskDelay(sysClkRateGet() / dispHalGetFrameRate() + 2);
    if (drv().bits_per_pixel == 4 || drv().bits_per_pixel == 8)
        for (int i = 0; i < LCD_PALETTE_ENTRIES; ++i)
            dispHalSetLutEntry(i, lcdPalette[i].red, lcdPalette[i].green, lcdPalette[i].blue);
    if (!twoFramesFit()) {
        pell_printf("Not enough display memory for ping pong buffering\n");
        set_graphics_base_addr(memoryAt(drv().buffer_offset0));
        return;
    }
    set_graphics_base_addr(memoryAt(drv().buffer_offset1));
}

}  // namespace

SDP_DRIVER lcdc_driver = {open_lcdc,    close_lcdc,      get_display_origin, drawChar,      drawDot,
                          drawLine,     clearRectangle,  clearFrame,         setForeground, setBackground,
                          setFont,      setPlane,        setOrigin,          setOffset,     draw_bitmap,
                          read_bitmap,  drawYgraph,      drawingComplete,    readyForDrawing, reset,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
SDP_DRIVER* display_driver = &lcdc_driver;

int InitGraphicsController(int) { return open_lcdc(); }

bool lcdShowsLastDrawing() { return epochAtSwap != NO_SWAP_YET && dispHalFrameEpoch() == epochAtSwap; }
