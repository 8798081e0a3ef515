// CRC-16 with the generator polynomial 0x1021, most significant bit first,
// no reflection and no final XOR (from 0xFFFF: the check value 0x29B1 over
// "123456789").  The text cache's quick test of a changed string.
#pragma once

#include <cstdint>

uint16_t crc_update(uint16_t crc, const void* bytes, int16_t count);
// The whole bytes of `bits`, then the remaining bits of the next byte, most
// significant first.
uint16_t crc_update_bitwise(uint16_t crc, const void* bytes, int32_t bits);
