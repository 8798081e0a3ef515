// PngImage: the display encoded by libpng into a MemoryIO.
#include "src/fpanel/splash/PngImage.h"

#include <png.h>

#include <memory>
#include <new>

#include "platform/display_hal.h"
#include "src/fpanel/splash/BMP.h"
#include "src/utils/logging.h"

namespace {

// The library's output: every write goes to the stream registered as its
// I/O object; a stream that cannot take the bytes ends the encoding.
void user_write_fn(png_structp png, png_bytep data, png_size_t length) {
    if (!static_cast<MemoryIO*>(png_get_io_ptr(png))->Write(data, 1, length))
        png_error(png, "output stream full");
}

// The stream needs no flushing (the library's own flush would take the I/O
// object for a C stream).
void user_flush_fn(png_structp) {}

// Encodes `height` rows of `width` palette indexes, top row first.  Only
// trivially destructible objects live here: a library error jumps back into
// this frame.
bool encode(PngImage& image, MemoryIO* io, uint16_t width, uint16_t height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        vantor1_printf(logLevelFault, "PngImage::Get(): cannot create the PNG write structure (libpng %s).\n",
                       PNG_LIBPNG_VER_STRING);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        vantor1_printf(logLevelFault, "PngImage::Get(): cannot create the PNG information structure.\n");
        return false;
    }
    png_colorp volatile palette = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        if (palette != nullptr) png_free(png, palette);
        png_destroy_write_struct(&png, &info);
        vantor1_printf(logLevelFault, "PngImage::Get(): encoding failed.\n");
        return false;
    }
    png_set_write_fn(png, io, user_write_fn, user_flush_fn);
    png_set_IHDR(png, info, width, height, BMP::BITS_PER_PIXEL, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    palette = static_cast<png_colorp>(png_malloc(png, BMP::NUMBER_OF_COLORS * sizeof(png_color)));
    static_assert(sizeof(png_color) == 3, "a palette entry is a red, green, blue triple");
    image.GetLUT(reinterpret_cast<uint8_t*>(palette), BMP::NUMBER_OF_COLORS);
    png_set_PLTE(png, info, palette, BMP::NUMBER_OF_COLORS);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_free(png, palette);
    palette = nullptr;
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool PngImage::Get(MemoryIO* io, uint16_t width, uint16_t height) {
    BMP bmp;
    if (io == nullptr || bmp.GetFileSize(0, 0, width, height) < 0) {
        vantor1_printf(logLevelFault, "PngImage::Get(): no image of %u x %u.\n", width, height);
        return false;
    }
    // A copy of the rectangle, bottom row first; the library takes the rows
    // from the top one.
    const uint32_t rowBytes = BMP::RowBytes(width);
    std::unique_ptr<uint8_t[]> screen(new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes) * height]);
    std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[height]);
    if (screen == nullptr || rows == nullptr) {
        vantor1_printf(logLevelFault, "PngImage::Get(): no memory for a copy of the screen.\n");
        return false;
    }
    uint16_t panelWidth, panelHeight;
    bmp.GetPanelResolution(&panelWidth, &panelHeight);
    bmp.ReadBMP(screen.get(), 0, 0, height, width, panelWidth, panelHeight);
    for (uint32_t y = 0; y < height; ++y) rows[y] = screen.get() + static_cast<size_t>(height - 1 - y) * rowBytes;
    return encode(*this, io, width, height, rows.get());
}

void PngImage::GetLUT(uint8_t* rgb, uint16_t colorsUsed) {
    if (colorsUsed > BMP::NUMBER_OF_COLORS) colorsUsed = BMP::NUMBER_OF_COLORS;
    dispHalReadLut(0, rgb, colorsUsed);
}
