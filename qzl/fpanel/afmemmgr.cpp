// The disciplines' memory pools: a few blocks made when the active-function
// handle opens, each served in order and given back whole.
#include "qzl/fpanel/fputils.h"

namespace {

// The storage follows the record, aligned as the heap's block is.
static_assert(sizeof(Fp2_MemoryPool) % FPA_POOL_GRAIN == 0);
char* storageOf(Fp2_MemoryPool* pool) { return reinterpret_cast<char*>(pool + 1); }

}  // namespace

Qzl_Happening fpa_memInitPools(Fp2_AFHandle h, Qzl_Int8 pools, Qzl_Int16 size) {
    MemoryHandle mgr = h->memHandle;
    h->firstPool = nullptr;
    for (; pools > 0; --pools) {
        std::size_t storage = static_cast<std::size_t>(size < 0 ? 0 : size);
        std::size_t bytes = sizeof(Fp2_MemoryPool) + storage + 1;
        auto* pool = static_cast<Fp2_MemoryPool*>(mgr->malloc(mgr, bytes));
        if (pool == nullptr) {
            fpa_memClosePools(h);
            return hap_FPOutOfMemory;
        }
        pool->free = storageOf(pool);
        pool->max = pool->free - 1 + storage;  // before free when there is no storage
        pool->available = 1;
        pool->next = h->firstPool;
        h->firstPool = pool;
    }
    return hap_OK;
}

Fp2_MemoryPool* fpa_memGetPool(Fp2_AFHandle h) {
    for (Fp2_MemoryPool* p = h->firstPool; p != nullptr; p = p->next)
        if (p->available) {
            p->available = 0;
            return p;
        }
    return nullptr;
}

void fpa_memReturnPool(Fp2_AFHandle, Fp2_MemoryPool* pool) {
    pool->available = 1;
    pool->free = storageOf(pool);
}

char* fpa_memAlloc(Fp2_MemoryPool* pool, std::size_t size) {
    // A request fits while free plus its rounded size stays at or below max.
    std::ptrdiff_t left = pool->max - pool->free;
    if (left < 0) return nullptr;
    auto room = static_cast<std::size_t>(left);
    if (size > room) return nullptr;
    std::size_t rounded = (size + FPA_POOL_GRAIN - 1) / FPA_POOL_GRAIN * FPA_POOL_GRAIN;
    if (rounded > room) return nullptr;
    char* p = pool->free;
    pool->free += rounded;
    return p;
}

char* fpa_memMark(Fp2_MemoryPool* pool) { return pool->free; }
void fpa_memRelease(char* mark, Fp2_MemoryPool* pool) { pool->free = mark; }

void fpa_memClosePools(Fp2_AFHandle h) {
    MemoryHandle mgr = h->memHandle;
    while (h->firstPool != nullptr) {
        Fp2_MemoryPool* next = h->firstPool->next;
        mgr->free(mgr, h->firstPool);
        h->firstPool = next;
    }
}
