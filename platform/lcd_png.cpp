// Snapshot of the LCD's visible image as an 8-bit palette PNG.
#include "platform/lcd.h"

#include "platform/host_file.h"

#include <png.h>

#include <cstdio>

namespace {

// libpng hands over its output in pieces, so each is added at the end of the vector registered as
// the I/O pointer.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Given in place of libpng's default flush, which would treat the I/O pointer as a FILE*.
void noFlush(png_structp) {}

}  // namespace

bool lcdSnapshotPng(std::vector<uint8_t>& out) {
    std::vector<uint8_t> image = lcdVisibleImage();
    png_color palette[LCD_LUT_ENTRIES];
    for (int i = 0; i < LCD_LUT_ENTRIES; ++i) {
        LcdColour c = lcdGetLutEntry(i);
        palette[i] = {c.red, c.green, c.blue};
    }
    // appendBytes only adds, so bytes already in the caller's vector would otherwise precede the
    // PNG signature.
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // An error in a libpng call below jumps back here with a nonzero value; the partial output is
    // then dropped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, LCD_WIDTH, LCD_HEIGHT, LCD_BITS_PER_PIXEL, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, LCD_LUT_ENTRIES);
    png_write_info(png, info);
    // Rows are packed without padding, one byte a pixel: row 2 starts at byte 640.
    for (int y = 0; y < LCD_HEIGHT; ++y) png_write_row(png, image.data() + y * LCD_WIDTH);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool lcdSavePng(const std::string& path) {
    std::vector<uint8_t> png;
    // Encoding ends in memory first, so its failure leaves the file at the path untouched.
    if (!lcdSnapshotPng(png)) return false;
    return hostReplaceFile(path, png.data(), png.size()) == 0;
}
