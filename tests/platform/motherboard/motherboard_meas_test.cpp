// What the measurement channels find on the simulated motherboard: the
// calibrated board EEPROM image, the chopped pair of an empty channel and the
// power reference source.
#include <fstream>
#include <iterator>
#include <vector>

#include "motherboard_fixture.h"

namespace {

using namespace mbreg;

std::vector<uint8_t> fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a big-endian word and does no bounds check, so v must hold at least at + 4 bytes; the one
// caller asserts a file size of 4096 first.
uint32_t be32(const std::vector<uint8_t>& v, size_t at) {
    return (uint32_t(v[at]) << 24) | (uint32_t(v[at + 1]) << 16) | (uint32_t(v[at + 2]) << 8) | v[at + 3];
}

TEST_F(MotherboardTest, BoardEepromFilesStartWithACalibratedFormatOneImage) {
    for (int c : {MB_CHANNEL_A, MB_CHANNEL_B}) {
        std::vector<uint8_t> file = fileBytes(dir_ / (c ? "mb_eeprom_b.bin" : "mb_eeprom_a.bin"));
        ASSERT_EQ(file.size(), 4096u);
        std::vector<uint8_t> image = motherboardBoardEepromImage(c);
        // Compares only image.size() bytes, which the size check above guarantees the file has.
        ASSERT_TRUE(std::equal(image.begin(), image.end(), file.begin()));
        EXPECT_EQ(file[0], 1) << "format";
        // The count n places everything behind it. With n = 17 the image is 152 + 68 = 220 bytes,
        // the ratio sits at 206, the switch point at 210, and byte 220 is the first erased one.
        int n = (file[136] << 8) | file[137];
        EXPECT_EQ(n, 17);
        EXPECT_EQ(image.size(), size_t(152 + 4 * n));
        uint8_t sum = 0;
        // The cast keeps the sum modulo 256, as the stored checksum is a single byte.
        for (size_t i = 4; i < image.size(); ++i) sum = uint8_t(sum + image[i]);
        EXPECT_EQ(file[3], sum) << "checksum over bytes 4 to the end of the misc block";
        // Dividing by 2^26 turns the fixed-point word into a number: 0x7C000000 gives 31.0.
        double ratio = be32(file, 138 + 4 * n) / 67108864.0;
        EXPECT_NEAR(ratio, 31.0, 0.1);
        EXPECT_EQ((file[142 + 4 * n] << 8) | file[143 + 4 * n], 650) << "switch point";
        EXPECT_EQ(file[image.size()], 0xFF) << "the rest erased";
    }
}

TEST_F(MotherboardTest, AnExistingBoardEepromFileIsKeptAsItIs) {
    motherboardRemove();
    std::filesystem::path a = dir_ / "mb_eeprom_a.bin";
    std::vector<uint8_t> file = fileBytes(a);
    file[0] = 2;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // motherboardInstall runs.
    std::ofstream(a, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(file.data()),
                                                                 std::streamsize(file.size()));
    motherboardInstall();
    EXPECT_EQ(fileBytes(a)[0], 2);
    EXPECT_EQ(fileBytes(dir_ / "mb_eeprom_b.bin")[0], 1);
}

TEST_F(MotherboardTest, AnEmptyChannelChopsTheConstantPairTestsSet) {
    // All eight bytes differ, so swapped words or a wrong byte order would show in the results.
    motherboardSetCwWords(MB_CHANNEL_B, 0x01020304, 0x05060708);
    rd(INT_STATUS);
    wr(INT_STATUS, MB_INT_CHOP_B);
    wr(CHOPPER_CTRL_B, 0x0005);
    kernelAdvance(2);
    ASSERT_GT(motherboardChops(MB_CHANNEL_B), 0u);
    EXPECT_EQ(busRead32(MB_WINDOW + CW_RESULT_B), 0x01020304u);
    EXPECT_EQ(busRead32(MB_WINDOW + CW_RESULT_B + 4), 0x05060708u);
}

TEST_F(MotherboardTest, TheReferenceCalibratorRegisterSwitchesTheOneMilliwattSource) {
    // Checked off first, so that the later on state can only come from the register write.
    EXPECT_FALSE(motherboardReferenceSource().on);
    wr(REF_CALIBRATOR, 0xFFFF);
    MbReferenceSource on = motherboardReferenceSource();
    EXPECT_TRUE(on.on);
    EXPECT_DOUBLE_EQ(on.watts, 1.0e-3);
    EXPECT_DOUBLE_EQ(on.hertz, 50.0e6);
    wr(REF_CALIBRATOR, 0);
    EXPECT_FALSE(motherboardReferenceSource().on);
}

}  // namespace
