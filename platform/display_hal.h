// Display HAL: the display controller's hardware-abstraction layer, over the
// simulated LCD (platform/lcd.h).
//
// The controller drives the 320 x 240 panel through a 256-entry colour lookup
// table.  The visible image starts at frame-buffer base + start address, one
// byte a pixel and one panel width a row.  The block transfer engine draws
// into the visible image: solid fill and colour expansion, clipped to the
// panel.
//
// The swivel mode (rotation of the panel image in degrees) and the colour
// depth are registers of the controller's mode.  The HAL keeps and reports
// them; the simulated display memory always holds one byte a pixel and its
// panel shows that memory unrotated.
#pragma once

#include <cstdint>

constexpr int DISP_SWIVEL_0 = 0;
constexpr int DISP_SWIVEL_90 = 90;
constexpr int DISP_SWIVEL_180 = 180;
constexpr int DISP_SWIVEL_270 = 270;

// Attribute bits of a colour expansion.
constexpr uint32_t DISP_BLT_OPAQUE = 0x1;   // clear source bits take the background

// Power-on: the simulated LCD reset, swivel 0, 8 bits per pixel, the whole
// display memory reported, no failure pending, the controller not acquired.
void dispHalReset();

uint8_t* dispHalGetFrameBufferBase();   // base of display memory
uint32_t dispHalGetStartAddress();      // byte offset of the visible image
int dispHalGetPanelWidth();             // pixels of the panel, unrotated
int dispHalGetPanelHeight();

int dispHalGetSwivel();
bool dispHalSetSwivel(int degrees);     // false (nothing set) unless 0, 90, 180 or 270
int dispHalGetBitsPerPixel();
bool dispHalSetBitsPerPixel(int bits);  // false (nothing set) unless 1, 2, 4, 8 or 16

// Lookup table: `count` red, green, blue triples from entry `first`; entries
// past the table's end are skipped (read as black).
void dispHalWriteLut(int first, const uint8_t* rgb, int count);
void dispHalReadLut(int first, uint8_t* rgb, int count);

// Block transfers into the visible image.  Colours are palette indexes.
void dispHalSolidFill(int left, int top, int width, int height, uint32_t colour);
// Colour expansion of the width x height pixels at (srcLeft, srcTop) of a
// 1-bit source image with `srcRowBytes` bytes a row (leftmost pixel in the
// most significant bit) to (dstLeft, dstTop): set bits take the foreground,
// clear bits the background when `attributes` has DISP_BLT_OPAQUE and stay
// untouched otherwise.
void dispHalColourExpand(int srcLeft, int srcTop, int dstLeft, int dstTop, int width, int height,
                         uint32_t foreground, uint32_t background, uint32_t attributes, int srcRowBytes,
                         const uint8_t* src);

// ---- The controller as the LCD driver opens and draws it -------------------
//
// Display memory holds frames of GetPanelHeight() x GetStride() bytes one
// after the other; a frame is named by its byte offset.  The panel shows
// the frame at the start address.

// Acquiring the controller: its display memory's and registers' addresses on
// the bus.  Initialising it: panel, depth and timing set up.  Each returns 0,
// or an error code whose text dispHalGetLastError gives.
constexpr int DISP_HAL_ERR_ACQUIRE = 1;
constexpr int DISP_HAL_ERR_INIT = 2;
int dispHalAcquireController(uint32_t* memAddr, uint32_t* regAddr);
int dispHalInitController(uint32_t flags);
// The text of the last failure ("" when none) into `text` (`size` bytes, ended).
void dispHalGetLastError(char* text, int size);
// Test seam: the next acquire or initialise fails with this text.
enum DispHalStep { DISP_HAL_STEP_ACQUIRE, DISP_HAL_STEP_INIT };
void dispHalFailNext(DispHalStep step, const char* text);

int dispHalGetStride();                  // bytes a frame row
uint32_t dispHalGetMemSize();            // display memory the controller reports
// Test seam: report `bytes` of display memory (kept between one frame and
// the whole memory), so that a driver finds room for one frame only.
void dispHalSetMemSize(uint32_t bytes);
int dispHalGetFrameRate();               // frames a second of the panel timing

void dispHalSetLutEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
void dispHalGetLutEntry(int index, uint8_t* red, uint8_t* green, uint8_t* blue);
// A count that moves on every write of display memory (blits, the 16-bit
// writes, each hand-out of dispHalGetFrameBufferBase, through which a caller
// may write), every move of the shown frame and every change of swivel,
// depth or memory size: equal counts mean the panel shows what it showed.
uint64_t dispHalFrameEpoch();

// The frame the panel shows from now on.
void dispHalUpdateStartAddress(uint32_t frame);

// Block transfers into the frame at `frame`, clipped to the panel.
void dispHalSolidFillFrame(uint32_t frame, int left, int top, int width, int height, uint32_t colour);
// Colour expansion as dispHalColourExpand, from a source in processor memory.
void dispHalColourExpandFrame(uint32_t frame, int dstLeft, int dstTop, int width, int height, uint32_t foreground,
                              uint32_t background, uint32_t attributes, int srcRowBytes, const uint8_t* src);
// Colour expansion from display memory: the 1-bit source starts at byte
// `srcOffset` of display memory, `srcRowBytes` a row (cached glyphs).
void dispHalColourExpandFromMemory(uint32_t frame, uint32_t srcOffset, int srcRowBytes, int dstLeft, int dstTop,
                                   int width, int height, uint32_t foreground, uint32_t background,
                                   uint32_t attributes);
// One 16-bit write into display memory (little-endian, as the bus lays it);
// false outside the memory.
bool dispHalWriteMemory16(uint32_t offset, uint16_t value);
