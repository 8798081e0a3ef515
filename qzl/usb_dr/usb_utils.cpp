/*
 * Converts strings between single bytes and two-byte units, and sends allocations to the given
 * memory manager or, without one, to the C heap.
 */
#include "qzl/usb_dr/usb_utils.h"

#include <algorithm>
#include <cstdlib>

void s2unicode(uint8_t* out, size_t room, const char* s, uint32_t* length) {
    uint32_t n = 0;
    // A unit that does not fit whole is dropped: "ABC" with room 5 gives two units and length 4.
    for (; s != nullptr && s[n / 2] != '\0' && n + 2 <= room; n += 2) {
        out[n] = uint8_t(s[n / 2]);
        out[n + 1] = 0;
    }
    *length = n;
}

// `out` needs length / 2 + 1 characters; an odd last byte of input is ignored.
void unicode2s(char* out, const uint8_t* in, uint32_t length) {
    uint32_t i = 0;
    for (; i < length / 2; ++i) out[i] = char(in[2 * i]);
    out[i] = '\0';
}

uint32_t min3(uint32_t a, uint32_t b, uint32_t c) { return std::min({a, b, c}); }

void* memoryAllocate(MemoryHandle m, size_t size) { return m ? m->malloc(m, size) : std::malloc(size); }

// Needs the same manager, or the same null, that the block was allocated with.
void memoryFree(MemoryHandle m, void* block) {
    if (m) m->free(m, block);
    else std::free(block);
}
