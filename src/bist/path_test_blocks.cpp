/*
 * Mirrors the bytes of array elements into a caller's buffer, so a 4-byte element 01 02 03 04
 * leaves as 04 03 02 01.
 */
#include "src/bist/path_test_blocks.h"

void pathTestBlock(const void* data, size_t size, size_t count, uint8_t* buffer, Qzl_Block* out) {
    const auto* in = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        for (size_t b = 0; b < size; ++b) buffer[i * size + b] = in[i * size + size - 1 - b];
    out->count = static_cast<Qzl_Int32>(size * count);
    out->blockPtr = buffer;
}
