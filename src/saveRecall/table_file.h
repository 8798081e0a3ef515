// The byte form of one correction table in its file: a 16-bit checksum and
// then the table's record, every multi-byte field most significant byte
// first whatever the host.  The checksum is the complement of the wrapping
// 16-bit sum of the record's bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace table_file {

constexpr uint32_t CHECKSUM_BYTES = 2;

inline uint16_t checksum(const uint8_t* record, uint32_t length) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint16_t>(sum + record[i]);
    return static_cast<uint16_t>(~sum);
}

inline void put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}
inline void put32(uint8_t* at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v >> 16));
    put16(at + 2, static_cast<uint16_t>(v));
}
inline void put64(uint8_t* at, uint64_t v) {
    put32(at, static_cast<uint32_t>(v >> 32));
    put32(at + 4, static_cast<uint32_t>(v));
}
inline void putDouble(uint8_t* at, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put64(at, bits);
}
inline uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
inline uint32_t get32(const uint8_t* at) { return static_cast<uint32_t>(get16(at)) << 16 | get16(at + 2); }
inline uint64_t get64(const uint8_t* at) { return static_cast<uint64_t>(get32(at)) << 32 | get32(at + 4); }
inline double getDouble(const uint8_t* at) {
    uint64_t bits = get64(at);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace table_file
