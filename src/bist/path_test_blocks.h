// Block answers of the measurement-path tests: the arrays in the meter's
// big-endian order, as IEEE 488.2 definite-length blocks send them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel.h"
#include "qzl/core/qzl_types.h"

// Fills `out` with `count` elements of `size` bytes each from `data`, each
// element's bytes reversed into `buffer` (room for count x size bytes);
// the buffer keeps the answer until the getter answers again.
void pathTestBlock(const void* data, size_t size, size_t count, uint8_t* buffer, Qzl_Block* out);

// Results that a test keeps for its block queries, instrument-wide.  They
// read as at start-up (all zero) in every kernel session, also when an
// earlier session in this process left some, as a power cycle clears them.
template <typename T>
class PathTestResults {
public:
    T& get() {
        if (session_ != kernelSession()) {
            value_ = T{};
            session_ = kernelSession();
        }
        return value_;
    }

private:
    T value_{};
    uint64_t session_ = 0;   // the kernel session whose start-up the results follow
};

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
