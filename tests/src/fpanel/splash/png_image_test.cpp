/*
 * Checks that the visible screen is encoded as a palette PNG and appended to an open MemoryIO. The
 * result is taken apart by chunks(), which walks the file structure without decompressing the
 * pixels, so header, palette and chunk order are checked here but not the picture itself. Failures
 * must return false and leave the stream empty.
 */
#include "src/fpanel/splash/PngImage.h"

#include <cstring>

#include "tests/src/fpanel/splash/splash_fixture.h"

namespace {

using PngImageTest = ScreenTest;

// PNG integers have their high byte first. The cast keeps a first byte of 0x80 or more from being
// shifted into the sign bit of an int.
uint32_t be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

struct Chunk {
    std::string kind;
    std::vector<uint8_t> body;
};

// The chunks of the PNG file at `at`; empty when the signature is missing
// or a chunk runs past the end.
std::vector<Chunk> chunks(const uint8_t* data, size_t size, size_t at) {
    static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < at + 8 || std::memcmp(data + at, signature, 8) != 0) return {};
    std::vector<Chunk> out;
    // A chunk is 4 bytes of length, 4 of kind, the body and a 4-byte checksum, hence 12 + length;
    // the checksum is skipped, not verified.
    for (at += 8; at + 12 <= size;) {
        uint32_t length = be32(data + at);
        if (at + 12 + length > size) return {};
        out.push_back({std::string(reinterpret_cast<const char*>(data + at + 4), 4),
                       std::vector<uint8_t>(data + at + 8, data + at + 8 + length)});
        at += 12 + length;
    }
    // Fewer than 12 leftover bytes end the loop short of the file's end, and that too gives an
    // empty result.
    return at == size ? out : std::vector<Chunk>{};
}

TEST_F(PngImageTest, AppendsAPalettePngAtTheStreamsWritePosition) {
    paintKnownScreen();
    MemoryIO io;
    ASSERT_TRUE(io.Open());
    ASSERT_TRUE(io.Write("header", 1, 6));
    ASSERT_TRUE(PngImage().Get(&io, 320, 240));
    ASSERT_GT(io.GetFileSize(), 6u);
    EXPECT_EQ(std::memcmp(io.GetBuffer(), "header", 6), 0);
    std::vector<Chunk> c = chunks(io.GetBuffer(), io.GetFileSize(), 6);
    // IHDR, PLTE, at least one IDAT and IEND; the indexing below relies on this count.
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c.front().kind, "IHDR");
    EXPECT_EQ(be32(c.front().body.data()), 320u);
    EXPECT_EQ(be32(c.front().body.data() + 4), 240u);
    EXPECT_EQ(c.front().body[8], 8);    // bit depth
    EXPECT_EQ(c.front().body[9], 3);    // palette
    EXPECT_EQ(c.front().body[12], 0);   // no interlacing
    EXPECT_EQ(c[1].kind, "PLTE");
    EXPECT_EQ(c[1].body, lut());
    for (size_t i = 2; i + 1 < c.size(); ++i) EXPECT_EQ(c[i].kind, "IDAT");
    EXPECT_EQ(c.back().kind, "IEND");
    EXPECT_EQ(messages(), "");
}

TEST_F(PngImageTest, FailuresAreReportedToTheCaller) {
    struct Case {
        const char* what;
        int bits;
        uint16_t width, height;
        bool open;
        const char* message;
    } cases[] = {
        {"wider than the panel", 8, 321, 240, true, "ERROR: BMP outside display.\n"},
        {"empty", 8, 0, 240, true, "ERROR: Invalid height or width h=240, w=0\n"},
        {"16 bits a pixel", 16, 320, 240, true, "ERROR: Only 8 bits per pixel BMPs are supported.\n"},
        {"stream not open", 8, 320, 240, false, "PngImage::Get(): encoding failed.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for every case, so the depth of 16 doesn't carry over into the next one or into the
        // null stream check after the loop.
        dispHalSetBitsPerPixel(c.bits);
        MemoryIO io;
        if (c.open) {
            ASSERT_TRUE(io.Open());
        }
        messages();
        EXPECT_FALSE(PngImage().Get(&io, c.width, c.height));
        EXPECT_EQ(io.GetFileSize(), 0u);
        EXPECT_NE(messages().find(c.message), std::string::npos);
    }
    EXPECT_FALSE(PngImage().Get(nullptr, 320, 240));
}

}  // namespace
