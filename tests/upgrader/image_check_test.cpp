/*
 * Tests which firmware images are accepted before an upgrade, and how they are read from disk.
 * Good images come from the source tree's Python writers or are filled in memory, then are damaged
 * by a bit, a cut or an added record. image_fault returns a text that is empty for an accepted
 * image, and the tables compare that with their refused column.
 */
#include "upgrader/image_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "src/utils/sha256.h"
#include "tests/support/source_dir.h"

namespace {

// An image written by one of the tools' image writers.
std::vector<uint8_t> written_by(const std::string& tool, const std::string& options) {
    // Test programs run side by side, one a test: each writes a file of its own.
    std::string out = testing::TempDir() + "/" + tool + "." + std::to_string(getpid()) + ".img";
    // Runs through the shell, so options may hold several arguments, and a path with spaces would
    // be split.
    std::string command = "/usr/bin/python3 " + sourceDir() + "/tools/" + tool + " " + options + " -o " + out;
    // The test goes on after a failure here; if the tool wrote no file, the result is an empty
    // vector.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(out, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::string s = bytes.str();
    std::remove(out.c_str());
    return {s.begin(), s.end()};
}

std::vector<uint8_t> flipped(std::vector<uint8_t> data, std::size_t at, uint8_t bits = 1) {
    // at() throws for an offset beyond the image instead of changing memory outside it.
    data.at(at) ^= bits;
    return data;
}

std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

struct FaultCase {
    const char* name;
    ImageCode code;
    std::vector<uint8_t> data;
    bool refused;
};

TEST(ImageCheck, FormatsWithoutADigest) {
    auto host = written_by("hostimage.py", "--version A2.01.09 --size 196608");
    auto panel = written_by("panelimage.py", "--size 100");
    std::string panel_text(panel.begin(), panel.end());
    // The same records with bare LF line ends, which must be accepted too.
    std::string lf_panel;
    for (char c : panel_text)
        if (c != '\r') lf_panel += c;
    // With no digest given, each format's own rules decide. In the panel's hex records nine
    // characters come before the data, so offset 9 + 2 * 3 hits the fourth data byte. The type 05
    // record has a correct checksum (05 + FB = 100 hex), so its type alone is at fault; likewise
    // 02 + FE = 100 hex, but that record counts two data bytes and holds one. Boot images must be
    // exactly 262144 bytes, while for the motherboard 1048576 is accepted and one byte more is
    // not. Both are plain filler, so only size matters there.
    const FaultCase cases[] = {
        {"host image", QVAP, host, false},
        {"recovery image", HREC, host, false},
        {"host body byte flipped", QVAP, flipped(host, 0x8123), true},
        {"host checksum word", QVAP, flipped(host, 14, 0x40), true},
        {"host magic", QVAP, flipped(host, 0), true},
        {"host range end", HREC, flipped(host, 23), true},
        {"host image cut by a word", QVAP, std::vector<uint8_t>(host.begin(), host.end() - 4), true},
        {"host image cut by a byte", QVAP, std::vector<uint8_t>(host.begin(), host.end() - 1), true},
        {"short host image", QVAP, std::vector<uint8_t>(host.begin(), host.begin() + 0x100), true},
        {"panel program", FPAP, panel, false},
        {"panel program with LF ends", FPAP, text(lf_panel), false},
        {"record checksum", FPAP, flipped(panel, 9 + 2 * 3), true},
        {"no end record", FPAP, text(panel_text.substr(0, panel_text.rfind(":00000001FF"))), true},
        {"data after the end record", FPAP, text(panel_text + panel_text.substr(0, 45)), true},
        {"not hex", FPAP, text(":0G00000000\r\n:00000001FF\r\n"), true},
        {"unknown record type", FPAP, text(":00000005FB\r\n:00000001FF\r\n"), true},
        {"byte count beyond the record", FPAP, text(":0200000000FE\r\n:00000001FF\r\n"), true},
        {"boot image of 256 KiB", HBRM, std::vector<uint8_t>(262144, 0x5A), false},
        {"boot image of 255 KiB", HBRM, std::vector<uint8_t>(261120, 0x5A), true},
        {"boot image of 256 KiB and a byte", HBRM, std::vector<uint8_t>(262145, 0x5A), true},
        {"motherboard image of 1 MiB", MBAP, std::vector<uint8_t>(1048576, 1), false},
        {"motherboard image above 1 MiB", MBAP, std::vector<uint8_t>(1048577, 1), true},
    };
    for (const auto& c : cases) EXPECT_EQ(!image_fault(c.code, c.data, ImageEntry{true, std::nullopt, false}).empty(), c.refused) << c.name;
}

TEST(ImageCheck, TheDigestDecidesWhereTheReleaseGivesOne) {
    auto host = written_by("hostimage.py", "--version A2.01.09 --size 65792");
    // Offset 0x300 lies inside the 65792 bytes (0x10100) asked for above.
    auto damaged = flipped(host, 0x300);
    ImageEntry of_host{true, sha256(host.data(), host.size()), false};
    // The damaged image with its own digest is accepted, which shows that a matching digest stands
    // in for the host format's checksum.
    ImageEntry of_damaged{true, sha256(damaged.data(), damaged.size()), false};
    // No digest value but the last flag set: this entry is refused even for a good image, unlike
    // one that simply has no digest.
    ImageEntry bad{true, std::nullopt, true};
    // The digest of these 0x3D0001 bytes matches, so the refusal can come only from the size
    // limit, which holds with a digest as well.
    std::vector<uint8_t> too_big(0x3D0001, 0);
    ImageEntry of_too_big{true, sha256(too_big.data(), too_big.size()), false};
    const std::tuple<const char*, ImageCode, const std::vector<uint8_t>*, const ImageEntry*, bool> cases[] = {
        {"matching digest", QVAP, &host, &of_host, false},
        {"flipped byte against the digest", QVAP, &damaged, &of_host, true},
        {"the digest of the damaged file", QVAP, &damaged, &of_damaged, false},
        {"a malformed digest", QVAP, &host, &bad, true},
        {"larger than the room, digest matching", HREC, &too_big, &of_too_big, true},
    };
    for (const auto& [name, code, data, entry, refused] : cases)
        EXPECT_EQ(!image_fault(code, *data, *entry).empty(), refused) << name;
}

TEST(ImageCheck, ReadsTheFileAfterWhatIsAlreadyInTheBuffer) {
    std::string path = testing::TempDir() + "/image_read." + std::to_string(getpid()) + ".bin";
    // The unnamed stream is destroyed at the end of this statement, so the six bytes are written
    // out and the file closed before it is read.
    std::ofstream(path, std::ios::binary) << "abcdef";
    // The length must equal the file's size: 6 succeeds, while one less or one more fails.
    const std::pair<std::size_t, bool> cases[] = {{6, true}, {5, false}, {7, false}};
    for (const auto& [length, whole] : cases) {
        // "#16" is a block header announcing one length digit, 6. The file's bytes must be added
        // after it, not replace it.
        std::vector<uint8_t> buffer = {'#', '1', '6'};
        EXPECT_EQ(read_image_file(path, length, &buffer), whole) << length;
        if (whole) {
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "#16abcdef");
        }
    }
}

}  // namespace
