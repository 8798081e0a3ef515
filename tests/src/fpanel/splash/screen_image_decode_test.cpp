// The screen images as an outside program sees them: decoded by Pillow (and
// checked by pngcheck) they show the screen and its lookup table.
#include <cstdio>

#include "src/fpanel/splash/BMP.h"
#include "src/fpanel/splash/PngImage.h"
#include "tests/src/fpanel/splash/splash_fixture.h"
#include "tests/support/source_dir.h"

namespace {

class ScreenImageDecodeTest : public ScreenTest {
protected:
    // The stream is closed when it goes out of scope, so the file is complete on disk before the
    // decoder process starts.
    void write(const std::string& name, const uint8_t* data, size_t size) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    // The decoder's verdict on an image of the rectangle at the top-left
    // corner: "ok" or what differs.
    std::string decode(const std::string& kind, const std::vector<uint8_t>& image, int width, int height) {
        // The reference pixels come straight from the panel, top row first and without padding, so
        // they share no code with the encoders being judged.
        std::vector<uint8_t> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(lcdVisiblePixel(x, y));
        std::vector<uint8_t> table = lut();
        write("screen." + kind, image.data(), image.size());
        write("pixels.raw", pixels.data(), pixels.size());
        write("lut.raw", table.data(), table.size());
        // The script gets the image kind, the three file paths and the size. Its error output is
        // folded into the same pipe, so a Python traceback ends up in the test's failure text.
        std::string command = "/usr/bin/python3 " + sourceDir() + "/tests/src/fpanel/splash/decode_screen.py " +
                              kind + " " +
                              (dir_ / ("screen." + kind)).string() + " " + (dir_ / "pixels.raw").string() + " " +
                              (dir_ / "lut.raw").string() + " " + std::to_string(width) + " " +
                              std::to_string(height) + " 2>&1";
        std::string out;
        FILE* p = ::popen(command.c_str(), "r");
        if (p == nullptr) return "cannot run the decoder";
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // Called after the pipe has been read to its end. The result is a wait status rather than
        // the plain exit code, so on Linux an exit code of 1 is reported as 256.
        int status = ::pclose(p);
        // Drops the final newline so that a printed verdict compares equal to "ok".
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
    }

    std::vector<uint8_t> bmpOf(int width, int height) {
        BMP bmp;
        int32_t size = bmp.GetFileSize(0, 0, width, height);
        // A refusal is -1, which as a vector length would turn into a huge unsigned number; an
        // empty vector reports the failure instead.
        if (size < 0) return {};
        std::vector<uint8_t> file(size);
        if (!bmp.Get(file.data(), 0, 0, width, height)) return {};
        return file;
    }

    std::vector<uint8_t> pngOf(int width, int height) {
        MemoryIO io;
        if (!io.Open()) return {};
        if (!PngImage().Get(&io, width, height)) return {};
        // Copied before Close, after which GetBuffer returns null.
        std::vector<uint8_t> png(io.GetBuffer(), io.GetBuffer() + io.GetFileSize());
        io.Close();
        return png;
    }
};

TEST_F(ScreenImageDecodeTest, ImagesShowTheScreenAndItsTable) {
    paintKnownScreen();
    struct Case {
        // Besides the whole screen, widths 3 and 17 give bitmap rows with one and three pad bytes,
        // which the decoder must not take for pixels.
        int width, height;
    } cases[] = {{320, 240}, {3, 2}, {17, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint8_t> bmp = bmpOf(c.width, c.height);
        std::vector<uint8_t> png = pngOf(c.width, c.height);
        ASSERT_FALSE(bmp.empty());
        ASSERT_FALSE(png.empty());
        if (c.width == 320) {
            EXPECT_EQ(bmp.size(), 77878u);
        }
        EXPECT_EQ(decode("bmp", bmp, c.width, c.height), "ok");
        EXPECT_EQ(decode("png", png, c.width, c.height), "ok");
    }
}

}  // namespace
