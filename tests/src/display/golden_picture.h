// The frame on the panel against a committed picture,
// tests/src/display/data/<name>.png (each looked at before it was
// committed).  With DUO_WRITE_GOLDEN set the frame is written there instead,
// to be looked at; otherwise a frame that differs is left in the test's
// temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/lcd.h"
#include "src/display/velloch/display.h"
#include "tests/support/source_dir.h"

inline std::vector<uint8_t> readPictureFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A rectangle of the screen (pixels, rows from the top) covered in pen 0
// before the comparison: a part that changes from build to build.
struct PictureMask {
    int left = 0, top = 0, width = 0, height = 0;
};

// The frame after the pending drawing is flushed.
inline void expectPicture(const std::string& name, const PictureMask& mask = {}) {
    flushSync();
    if (mask.width > 0 && mask.height > 0)
        lcdSolidFill(lcdStartAddress(), mask.left, mask.top, mask.width, mask.height, 0);
    std::vector<uint8_t> png;
    ASSERT_TRUE(lcdSnapshotPng(png));
    const std::string golden = sourceDir() + "/tests/src/display/data/" + name + ".png";
    if (std::getenv("DUO_WRITE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
        return;
    }
    const std::string drawn = ::testing::TempDir() + name + "_drawn.png";
    std::ofstream(drawn, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    EXPECT_EQ(png, readPictureFile(golden)) << name << ": the frame drawn is in " << drawn;
}
