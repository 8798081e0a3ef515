// BMP: draws an 8-bit Windows bitmap on the display and copies a rectangle
// of the display into one.
//
// A bitmap record (WINBITMAP) is a file header, an information header, the
// palette and the pixel rows, every multi-byte field little-endian:
//
//   offset  size  field
//        0     2  bfType           "BM" (0x4D42)
//        2     4  bfSize           bytes of the whole record
//        6     4  bfReserved1, 2   0
//       10     4  bfOffBits        offset of the pixel rows
//       14     4  biSize           40
//       18     4  biWidth
//       22     4  biHeight         positive: rows bottom-up
//       26     2  biPlanes         1
//       28     2  biBitCount       8
//       30     4  biCompression    0 (none)
//       34     4  biSizeImage
//       38     8  biX/YPelsPerMeter
//       46     4  biClrUsed        palette entries (0: 256)
//       50     4  biClrImportant
//       54        palette          blue, green, red, 0 an entry
//
// followed by the rows, bottom row first, each padded to a multiple of 4
// bytes.  The class keeps no state; every operation works on the display.
#pragma once

#include <cstdint>

class BMP {
public:
    static constexpr int BITS_PER_PIXEL = 8;
    static constexpr int NUMBER_OF_COLORS = 256;
    static constexpr uint32_t HEADER_BYTES = 54;     // file and information headers
    static constexpr uint32_t PIXEL_OFFSET = HEADER_BYTES + 4 * NUMBER_OF_COLORS;   // of records Get writes

    // Draws the bitmap file image at (xPos, yPos) and loads its palette into
    // the lookup table from entry 0; false (nothing drawn, logged) when it is
    // no uncompressed 8-bit bitmap that fits on the panel.
    bool Show(const uint8_t* pBmp, uint16_t xPos, uint16_t yPos);
    // Writes the rectangle as a bitmap record with the whole 256-entry table
    // into pWinBmp (GetFileSize bytes); false (logged) when the display is not
    // at 8 bits a pixel or the rectangle is empty or not on the panel.
    bool Get(uint8_t* pWinBmp, uint16_t xPos, uint16_t yPos, uint16_t width, uint16_t height);
    // Bytes of the record Get writes; -1 (logged) when Get would refuse.
    int32_t GetFileSize(uint16_t xPos, uint16_t yPos, uint16_t width, uint16_t height);

    // Width and height of the panel as the picture sees it (exchanged when
    // the panel is turned by 90 or 270 degrees).
    void GetPanelResolution(uint16_t* width, uint16_t* height);
    // Loads colorsUsed palette entries of the bitmap into the lookup table
    // from entry 0; GetLUT reads them back into the bitmap's palette.
    void SetLUT(const uint8_t* pBmp, uint16_t colorsUsed);
    void GetLUT(uint8_t* pWinBmp, uint16_t colorsUsed);

    // Copies bmpWidth bytes of pixels to screen row `row` from xPos.
    void DrawLine(const uint8_t* source, uint16_t xPos, uint16_t row, uint16_t bmpWidth, uint16_t panelWidth);
    // Draws bottom-up pixel rows (padded to multiples of 4 bytes) with their
    // top-left corner at (xPos, yPos).
    void DrawBMP(const uint8_t* rows, uint16_t xPos, uint16_t yPos, uint16_t bmpHeight, uint16_t bmpWidth,
                 uint16_t panelWidth, uint16_t panelHeight);
    // Copies the rectangle into bottom-up rows padded with 0xFF to multiples
    // of 4 bytes, under the display lock.
    void ReadBMP(uint8_t* destination, uint16_t xPos, uint16_t yPos, uint16_t bmpHeight, uint16_t bmpWidth,
                 uint16_t panelWidth, uint16_t panelHeight);

    // Bytes of a pixel row of the given width.
    static constexpr uint32_t RowBytes(uint32_t width) { return 4 * ((width + 3) / 4); }

private:
    // The refusals Get and GetFileSize share; true when Get may go on.
    bool CheckRectangle(uint16_t xPos, uint16_t yPos, uint16_t width, uint16_t height);
    bool FitsPanel(uint16_t xPos, uint16_t yPos, uint32_t width, uint32_t height);
};
