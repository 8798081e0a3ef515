/*
 * Runs a CRC over a buffer byte by byte through a table built at compile time, then takes any
 * leftover bits singly.
 */
#include "src/display/crc.h"

#include <array>
#include <cstddef>

namespace {

constexpr uint16_t POLYNOMIAL = 0x1021;

constexpr std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i << 8);
        // For i = 1 the set bit reaches 0x8000 after seven shifts, and the eighth step leaves
        // 0x1021.
        for (int b = 0; b < 8; ++b) c = uint16_t((c & 0x8000) ? (c << 1) ^ POLYNOMIAL : c << 1);
        t[std::size_t(i)] = c;
    }
    return t;
}
constexpr std::array<uint16_t, 256> crctab = makeTable();
static_assert(crctab[1] == 0x1021);

}  // namespace

uint16_t crc_update(uint16_t crc, const void* bytes, int16_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < count; ++i) crc = uint16_t((crc << 8) ^ crctab[((crc >> 8) ^ p[i]) & 0xFF]);
    return crc;
}

uint16_t crc_update_bitwise(uint16_t crc, const void* bytes, int32_t bits) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    crc = crc_update(crc, p, int16_t(bits / 8));
    // The next byte is read only when bits are left over, so a whole-byte length does not read
    // past the buffer.
    const uint8_t last = bits % 8 ? p[bits / 8] : 0;
    for (int b = 0; b < bits % 8; ++b) {
        const bool bit = (last >> (7 - b)) & 1;
        crc = uint16_t(bit != ((crc & 0x8000) != 0) ? (crc << 1) ^ POLYNOMIAL : crc << 1);
    }
    return crc;
}
