// Simulated LCD: the front panel's 320 x 240 colour LCD behind its controller.
//
// The controller has its own display memory (room for more than one frame
// buffer), 8 bits per pixel, a 256-entry colour lookup table and a block
// transfer engine with solid fill and colour expansion.  The panel shows the
// frame that starts at the start address; blits go to any frame in display
// memory, given by its byte offset.  Blits are clipped to the panel.
//
// Colour expansion takes one bit per pixel, the leftmost pixel in the most
// significant bit of the first byte of each source row; set bits take the
// foreground, clear bits the background (or stay untouched when transparent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int LCD_WIDTH = 320;
constexpr int LCD_HEIGHT = 240;
constexpr int LCD_BITS_PER_PIXEL = 8;
constexpr int LCD_STRIDE = LCD_WIDTH;                       // bytes per frame row
constexpr uint32_t LCD_FRAME_BYTES = LCD_STRIDE * LCD_HEIGHT;
constexpr uint32_t LCD_MEM_SIZE = 256 * 1024;               // display memory
constexpr int LCD_LUT_ENTRIES = 256;

struct LcdColour {
    uint8_t red, green, blue;
};

// Power-on state: display memory cleared, start address 0, default table.
void lcdReset();

uint8_t* lcdMemory();                       // LCD_MEM_SIZE bytes of display memory
// A count that moves on every write of display memory, every move of the
// shown frame and every hand-out of lcdMemory() (which may be written
// through); equal counts mean the memory and the shown frame are unchanged.
uint64_t lcdMemoryWrites();
void lcdSetStartAddress(uint32_t offset);   // frame the panel shows (kept inside memory)
uint32_t lcdStartAddress();

void lcdSetLutEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
LcdColour lcdGetLutEntry(int index);

// Solid fill of a rectangle of the frame at `frame` (byte offset) with `colour`.
void lcdSolidFill(uint32_t frame, int left, int top, int width, int height, uint8_t colour);

// Colour expansion of a 1-bit image of width x height pixels, `srcStride`
// bytes a source row, to (left, top) of the frame at `frame`.
void lcdColourExpand(uint32_t frame, int left, int top, int width, int height, const uint8_t* src,
                     int srcStride, uint8_t foreground, uint8_t background, bool transparent = false);

// The visible image.
uint8_t lcdVisiblePixel(int x, int y);
std::vector<uint8_t> lcdVisibleImage();     // LCD_WIDTH x LCD_HEIGHT palette indexes

// Snapshot of the visible image as an 8-bit palette PNG with the 256-entry
// table.  False when the encoder fails or the file cannot be written.
bool lcdSnapshotPng(std::vector<uint8_t>& png);
bool lcdSavePng(const std::string& path);
