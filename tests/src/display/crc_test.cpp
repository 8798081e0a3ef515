// CRC-16 of the text cache: check values and the bitwise tail.
#include <gtest/gtest.h>

#include <cstring>

#include "src/display/crc.h"

namespace {

TEST(Crc, CheckValues) {
    const struct {
        const char* text;
        uint16_t start, crc;
    } cases[] = {
        {"", 0xFFFF, 0xFFFF},          // no bytes: the start value
        {"", 0x1234, 0x1234},
        {"123456789", 0xFFFF, 0x29B1},
        {"123456789", 0x0000, 0x31C3},
        {"A", 0xFFFF, 0xB915},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crc_update(c.start, c.text, int16_t(std::strlen(c.text))), c.crc) << c.text << " from " << c.start;
}

TEST(Crc, BitwiseRunsTheWholeBytesThenTheBitsLeft) {
    const char* digits = "123456789";
    EXPECT_EQ(crc_update_bitwise(0xFFFF, digits, 72), 0x29B1);   // whole bytes: as crc_update
    EXPECT_EQ(crc_update_bitwise(0xFFFF, digits, 0), 0xFFFF);
    // Eight bits taken one by one are the byte.
    const uint8_t byte[] = {0xA5};
    uint16_t bits = 0xFFFF;
    for (int b = 0; b < 8; ++b) {
        const bool bit = (0xA5 >> (7 - b)) & 1;
        bits = uint16_t(bit != ((bits & 0x8000) != 0) ? (bits << 1) ^ 0x1021 : bits << 1);
    }
    EXPECT_EQ(crc_update(0xFFFF, byte, 1), bits);
    const uint8_t twoBytes[] = {'1', 0xA0};   // 8 + 3 bits: '1' then 1, 0, 1
    uint16_t expect = crc_update(0xFFFF, twoBytes, 1);
    for (bool bit : {true, false, true})
        expect = uint16_t(bit != ((expect & 0x8000) != 0) ? (expect << 1) ^ 0x1021 : expect << 1);
    EXPECT_EQ(crc_update_bitwise(0xFFFF, twoBytes, 11), expect);
}

}  // namespace
