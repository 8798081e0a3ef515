// Raster primitives: pixels, lines and rectangles written straight into a
// frame buffer in memory at 1, 2, 4, 8 or 16 bits a pixel, and single
// pixels read back.  The LCD driver sets them up once with the frame
// buffer's geometry and points them at the buffer it draws (it swaps two).
//
// No clipping and no argument checks: callers keep coordinates inside the
// frame buffer.  The settings are plain module globals; every caller draws
// under the display-list lock or during start-up.
#pragma once

#include <cstdint>

// Row y starts at the base + y x stride.  At 8 bits pixel x is byte x of its
// row, at 16 bits the 16-bit word at byte 2x; below 8 bits the leftmost
// pixel of a byte is in its most significant bits.  Only the low depth bits
// of a colour are used.
void InitGraphics(int stride, uint8_t* address, int bitsPerPixel);
void set_graphics_base_addr(uint8_t* address);   // the frame buffer to draw from now on
void SetPixel(int x, int y, int colour);
void DrawLine(int x1, int y1, int x2, int y2, int colour);   // endpoints included
void DrawRect(int x1, int y1, int x2, int y2, int colour, int fill);   // fill 1: solid, else the outline
// The pixel (x, y) of the frame buffer at `base`, at 4 or 8 bits a pixel; 0 at any other depth.
int read_pixel(const uint8_t* base, int x, int y);

// The settings as they stand (tests and the driver's checks).
int graphicsStride();
uint8_t* graphicsBaseAddr();
int graphicsBitsPerPixel();
