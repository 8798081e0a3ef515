// The LCD driver: a table of drawing operations with a small drawing state
// (origin, offset, pens, font), double-buffered in the controller's display
// memory so that the panel never shows a half-drawn frame.  It is reached
// through `display_driver`, which points at the one table `lcdc_driver`
// (a test may point it at a table of its own).  The controller is reached
// through platform/display_hal.h; dots, lines and bitmaps are drawn with the
// raster primitives (src/drivers/HAL/graphics.h), fills and glyphs with the
// controller's block transfers into the frame not shown.
//
// The driver has no lock: all drawing reaches it under the display-list lock.
#pragma once

#include <cstdint>

#include "sorrel/display/draw_types.h"
#include "src/display/fonts/dsfonts.h"

struct SDP_DRIVER {
    int (*open)();
    void (*close)();
    uint32_t (*get_display_origin)();
    int16_t (*drawChar)(int16_t x, int16_t y, int16_t character);   // the advance in pixels
    void (*drawDot)(int16_t x, int16_t y, uint8_t pen);              // screen coordinates
    void (*drawLine)(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    // Fills with the background pen when `which` is not 0, else the foreground.
    void (*clearRectangle)(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t which);
    void (*clearFrame)(int16_t pen);
    void (*setForeground)(uint8_t pen);
    void (*setBackground)(uint8_t pen);
    void (*setFont)(uint8_t font);
    void (*setPlane)(uint8_t plane);
    void (*setOrigin)(int16_t x, int16_t y);   // and the offset to (0, 0)
    void (*setOffset)(int16_t x, int16_t y);
    void (*draw_bitmap)(const int16_t* data, int16_t width, int16_t height, int16_t bitsPerPixel, int16_t count);
    void (*read_bitmap)(int16_t* buffer, int16_t width, int16_t height, int16_t bitsPerPixel, int16_t count);
    void (*drawYgraph)(const int16_t* values, int16_t count, int32_t increment);
    void (*drawingComplete)();   // the frame just drawn is shown
    int (*readyForDrawing)();
    void (*reset)();

    int16_t xOrigin, yOrigin;
    int16_t xOffset, yOffset;
    uint8_t penID;
    uint8_t bgPenID;    // 50: transparent background for text
    uint8_t planeID;
    uint8_t fontID;
    int swapComplete;
    uint16_t drawFrameOrigin;
    uint16_t bits_per_pixel;
    uint16_t width, height;
    uint32_t mem_addr;   // display memory on the bus
    uint32_t reg_addr;   // controller registers on the bus
    uint32_t visible_buffer_offset;
    uint32_t buffer_offset0, buffer_offset1;
};

extern SDP_DRIVER* display_driver;
extern SDP_DRIVER lcdc_driver;

constexpr uint8_t TRANSPARENT_TEXT_BG = 50;
constexpr int LCD_PALETTE_ENTRIES = PEN_COUNT;
struct PaletteEntry {
    uint8_t red, green, blue;
};
extern const PaletteEntry lcdPalette[LCD_PALETTE_ENTRIES];   // by pen

// True while display memory and the shown frame are as the last
// drawingComplete left them (nothing drawn, written or moved since).
bool lcdShowsLastDrawing();

// Opens the controller (the motherboard version is not used): 0, or the
// controller layer's error code (8 when the block transfer engine fails).
int InitGraphicsController(int motherboardHWRev);

// The character word's attribute bits.
constexpr int16_t INVERSE_BIT = 0x1000;
constexpr int16_t UNDERLINE_BIT = 0x2000;
constexpr int16_t BOLD_BIT = 0x4000;
inline bool boldBitOn(int16_t c) { return (c & BOLD_BIT) != 0; }
inline bool underlineBitOn(int16_t c) { return (c & UNDERLINE_BIT) != 0; }
inline bool inverseBitOn(int16_t c) { return (c & INVERSE_BIT) != 0; }

// The glyphs come from the font manager's run-time fonts (fontTable); a
// font not installed, or a code it lacks with no default, draws nothing.
