// PngImage: the display as a PNG image in memory (8-bit palette image with
// the whole 256-entry lookup table), for the screen-image command and the
// web server's screen picture.  The class keeps no state.
#pragma once

#include <cstdint>

#include "src/fpanel/splash/MemoryIO.h"

class PngImage {
public:
    // Encodes the rectangle of the given size from the top-left corner of the
    // display and appends the PNG file to the open stream `io`.  False
    // (logged) when the rectangle is refused as by BMP::GetFileSize, the
    // stream cannot take the bytes or the encoder fails; the stream may then
    // hold part of an image.
    bool Get(MemoryIO* io, uint16_t width, uint16_t height);
    // Reads lookup-table entries 0 to colorsUsed - 1 as red, green, blue triples.
    void GetLUT(uint8_t* rgb, uint16_t colorsUsed);
};
