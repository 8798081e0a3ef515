// Block answers of the measurement-path tests: the arrays in the meter's
// big-endian order, as IEEE 488.2 definite-length blocks send them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qzl/core/qzl_types.h"

// Fills `out` with `count` elements of `size` bytes each from `data`, each
// element's bytes reversed into `buffer` (room for count x size bytes);
// the buffer keeps the answer until the getter answers again.
void pathTestBlock(const void* data, size_t size, size_t count, uint8_t* buffer, Qzl_Block* out);

template <typename T, size_t N>
struct PathTestBlockBuffer {
    uint8_t bytes[sizeof(T) * N];
};

// The block of a whole array through the getter's own buffer.
template <typename T, size_t N>
Qzl_Happening pathTestArrayBlock(const T (&array)[N], PathTestBlockBuffer<T, N>& buffer, Qzl_Block* out) {
    pathTestBlock(array, sizeof(T), N, buffer.bytes, out);
    return hap_OK;
}
