// The parser pool: one pointer moved through the connection's work area.
#include "qzl/scpi/scpi.h"

#include <cstdint>

void* scpi_memAllocMax(Qzl_UInt32* size, Scpi_MemoryPool* pool) {
    *size = Qzl_UInt32(pool->max - pool->free + 1);
    return pool->free;
}

void* scpi_memReAlloc(void* p, Qzl_UInt32 size, Scpi_MemoryPool* pool) {
    Qzl_UInt32 n = scpi_poolRound(size);
    char* start = static_cast<char*>(p);
    if (n < size || std::uintptr_t(pool->max - start) + 1 < n) return nullptr;
    pool->free = start + n;
    return p;
}
