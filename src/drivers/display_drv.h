// Direct drawing of the display object that bypasses the display list:
// clearing the frame, lines and boxes through the LCD driver, a range check
// of line coordinates, and the writer of a one-bit BMP file of a screen
// rectangle.  Pen 16 is the erase (background) pen, pen 1 the box pen; the
// box operations count y upward from row 199.
#pragma once

#include <cstdint>

#include "src/display/display.h"

struct Point_t {
    uint32_t x, y;
};

constexpr int ERASE_PEN = 16;
constexpr int BOX_PEN = 1;

void display_clearFrame(DisplayInst_t* display);
void display_drawHorizontalLine(DisplayInst_t* display, int x, int y, int length, int pen);
void display_eraseHorizontalLine(DisplayInst_t* display, int x, int y, int length);
void display_drawVerticalLine(DisplayInst_t* display, int x, int y, int length, int pen);
void display_eraseVerticalLine(DisplayInst_t* display, int x, int y, int length);
void display_drawLine(DisplayInst_t* display, int x1, int y1, int x2, int y2, int pen);
void display_drawString(DisplayInst_t* display, int x, int y, int length, const uint16_t* string, int fg, int bg);
void drawBox(DisplayInst_t* display, int x1, int y1, int x2, int y2);
void eraseBox(DisplayInst_t* display, int x1, int y1, int x2, int y2);
// 0 when the line is on the 320 x 200 area and its length within maxLength, else 1 and a log line.
int par_range_check(int16_t x, int16_t y, int16_t length, int16_t maxLength);
// `width` consecutive bits from bit `start`, most significant first (at least
// one); 0 for a start outside 0 .. 7.
uint8_t maskLR(int8_t start, int8_t width);
uint8_t swap_bits(uint8_t b);   // 0 for every input

// The bytes of a one-bit BMP file of a rectangle: 1078 + image size.
uint32_t displayBmpFileSize(Point_t size);
// Writes the BMP file of the screen rectangle at `corner` of `size` into
// `out` (at least displayBmpFileSize bytes): the shown frame's pixels, 1
// where a pixel is not pen 16, read under the display-list lock.  Colour 0
// is white when `colour` is 0.  The file's size in bytes.
uint32_t getDisplayBmp(uint8_t* out, Point_t corner, Point_t size, uint16_t colour);
// The target shell's entry: the BMP file of the screen rectangle into the
// flash volume's file `name` (in the state folder's tffs/).  The name is a
// plain file name: one with a folder part (a slash or a backslash), "..", or more than
// 64 characters is refused.  The file's size, or -1 (refused or not written).
long getDisplayBmpFile(const char* name, int x, int y, int width, int height, int colour);

// The pointer the driver operations above are reached through.
struct DisplayLinePrimitives {
    void (*drawHorizontalLine)(DisplayInst_t*, int, int, int, int);
    void (*drawVerticalLine)(DisplayInst_t*, int, int, int, int);
    void (*drawString)(DisplayInst_t*, int, int, int, const uint16_t*, int, int);
    void (*eraseHorizontalLine)(DisplayInst_t*, int, int, int);
    void (*eraseVerticalLine)(DisplayInst_t*, int, int, int);
};
extern const DisplayLinePrimitives displayLinePrimitives;
