// The parser pool: one pointer moved through the connection's work area.
#include "qzl/scpi/scpi.h"

#include <cstdint>

Scpi_MemoryPool* scpi_memInit(void* start, Qzl_UInt32 size, Scpi_MemoryPool** pool) {
    Qzl_UInt32 head = scpi_poolRound(sizeof(Scpi_MemoryPool));
    if (start == nullptr || size < head + SCPI_POOL_ALIGN) {
        if (pool) *pool = nullptr;
        return nullptr;
    }
    auto* p = static_cast<Scpi_MemoryPool*>(start);
    char* base = static_cast<char*>(start);
    p->free = base + head;
    // max is the last usable byte, not one past it, hence the + 1 wherever room is computed.
    p->max = base + (size & ~(SCPI_POOL_ALIGN - 1)) - 1;
    if (pool) *pool = p;
    return p;
}

void* scpi_memAlloc(Qzl_UInt32 size, Scpi_MemoryPool* pool) {
    Qzl_UInt32 n = scpi_poolRound(size);
    // n < size catches a rounding that wrapped; in a full pool max - free is -1, so the sum is 0
    // and a non-zero request fails.
    if (n < size || std::uintptr_t(pool->max - pool->free) + 1 < n) return nullptr;
    void* p = pool->free;
    pool->free += n;
    return p;
}

// Claims nothing: free stays put until scpi_memReAlloc on the returned pointer sets the block's
// real size.
void* scpi_memAllocMax(Qzl_UInt32* size, Scpi_MemoryPool* pool) {
    *size = Qzl_UInt32(pool->max - pool->free + 1);
    return pool->free;
}

// p must be the newest block, because free restarts at its end and later blocks would be
// overwritten.
void* scpi_memReAlloc(void* p, Qzl_UInt32 size, Scpi_MemoryPool* pool) {
    Qzl_UInt32 n = scpi_poolRound(size);
    char* start = static_cast<char*>(p);
    if (n < size || std::uintptr_t(pool->max - start) + 1 < n) return nullptr;
    pool->free = start + n;
    return p;
}

char* scpi_memMark(Scpi_MemoryPool* pool) { return pool->free; }

void scpi_memRelease(char* mark, Scpi_MemoryPool* pool) { pool->free = mark; }
