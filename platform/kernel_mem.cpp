// Host kernel: memory partitions (first fit over a free list, blocks carved
// from the top of a free block, neighbours merged on release).
#include "platform/kernel_core.h"
#include "platform/kernel_mempart.h"
#include "platform/thread_safety.h"

#include <cstdlib>

using namespace kern;

namespace {

constexpr unsigned kSysPoolSize = 8u << 20;
constexpr uintptr_t kHdr = sizeof(MemBlockHdr);

HostMutex sysMutex;
PART_ID sysPart DUO_GUARDED_BY(sysMutex) = nullptr;

uintptr_t roundUp(uintptr_t v, uintptr_t a) { return (v + a - 1) / a * a; }

// Sizes are multiples of MEM_BLOCK_ALIGN, so the lowest bit is spare for the flag; a free block of
// 128 bytes is stored as 129.
void setBlock(MemBlockHdr* h, uintptr_t size, bool isFree) { h->sizeAndFree = size | (isFree ? 1u : 0u); }

// Puts the block at the front, so memPartAlloc tries the latest one linked first; the node
// overwrites the start of the block's data.
void linkFree(PART_ID p, MemBlockHdr* h) {
    MemFreeNode* n = memBlockNode(h);
    n->prev = nullptr;
    n->next = p->freeFirst;
    if (p->freeFirst)
        p->freeFirst->prev = n;
    else
        p->freeLast = n;
    p->freeFirst = n;
}

void unlinkFree(PART_ID p, MemBlockHdr* h) {
    MemFreeNode* n = memBlockNode(h);
    if (n->prev)
        n->prev->next = n->next;
    else
        p->freeFirst = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        p->freeLast = n->prev;
}

void destroyPart(void* v, bool retire) {
    auto* p = static_cast<PART_ID>(v);
    if (p->ownsPool) std::free(p->pool);
    destroyRecord<MemPartition>(p, retire);
}

bool validPart(PART_ID p) {
    std::lock_guard<KernelMutex> g(kernel().m);
    return validObject(p);
}

bool inPool(PART_ID p, const void* a) {
    auto x = reinterpret_cast<uintptr_t>(a);
    return x >= reinterpret_cast<uintptr_t>(p->firstBlock) && x < reinterpret_cast<uintptr_t>(p->endBlock) &&
           x % MEM_BLOCK_ALIGN == 0;
}

PART_ID createPart(char* pool, unsigned poolSize, bool ownsPool) {
    if (!pool) return nullptr;
    uintptr_t start = roundUp(reinterpret_cast<uintptr_t>(pool), MEM_BLOCK_ALIGN);
    uintptr_t end = (reinterpret_cast<uintptr_t>(pool) + poolSize) / MEM_BLOCK_ALIGN * MEM_BLOCK_ALIGN;
    // The order of the tests matters: a tiny pool can round to an end below start, and the
    // unsigned difference would then wrap to a huge size.
    if (end < start || end - start < MEM_MIN_BLOCK_SIZE + MEM_END_BLOCK_SIZE) return nullptr;
    SEM_ID lock = semMCreate(SEM_Q_PRIORITY);
    if (!lock) return nullptr;
    auto* p = new MemPartition{};
    p->lock = lock;
    p->pool = pool;
    p->poolSize = poolSize;
    p->ownsPool = ownsPool;
    // With 16-byte alignment, a 256-byte pool at 0x1008 has start 0x1010 and end 0x1100; the end
    // marker sits at 0x10f0 and the first block gets 224 bytes.
    p->firstBlock = reinterpret_cast<MemBlockHdr*>(start);
    p->endBlock = reinterpret_cast<MemBlockHdr*>(end - MEM_END_BLOCK_SIZE);
    p->firstBlock->prevHdr = nullptr;
    setBlock(p->firstBlock, end - MEM_END_BLOCK_SIZE - start, true);
    p->endBlock->prevHdr = p->firstBlock;
    setBlock(p->endBlock, MEM_END_BLOCK_SIZE, false);
    linkFree(p, p->firstBlock);
    std::lock_guard<KernelMutex> g(kernel().m);
    registerObject(p, destroyPart);
    return p;
}

}  // namespace

PART_ID memPartCreate(char* pool, unsigned poolSize) { return createPart(pool, poolSize, false); }

void* memPartAlloc(PART_ID part, unsigned nBytes) {
    if (intContext() || !validPart(part)) return nullptr;
    // With 16-byte headers, 100 bytes need 116, rounded up to 128. A request for 0 bytes gives 16
    // and is raised to the minimum of 32, so that the block can hold a free node once it is
    // released.
    uintptr_t need = roundUp(nBytes + kHdr, MEM_BLOCK_ALIGN);
    if (need < MEM_MIN_BLOCK_SIZE) need = MEM_MIN_BLOCK_SIZE;
    if (semTake(part->lock, WAIT_FOREVER) != OK) return nullptr;
    void* result = nullptr;
    for (MemFreeNode* n = part->freeFirst; n; n = n->next) {
        MemBlockHdr* f = memNodeBlock(n);
        uintptr_t size = memBlockSize(f);
        if (size < need) continue;
        if (size - need >= MEM_MIN_BLOCK_SIZE) {   // carve the top part off
            // The lower part keeps its header and its place in the free list, so only its size
            // changes. From 256 free bytes at 0x1000, a need of 128 leaves 128 there and puts the
            // new block at 0x1080.
            auto* b = reinterpret_cast<MemBlockHdr*>(reinterpret_cast<char*>(f) + size - need);
            setBlock(f, size - need, true);
            b->prevHdr = f;
            setBlock(b, need, false);
            memBlockNext(b)->prevHdr = b;
            result = memBlockData(b);
        } else {
            // A remainder too small for a header and a node stays with the caller: 144 free bytes
            // for a need of 128 go out whole.
            unlinkFree(part, f);
            setBlock(f, size, false);
            result = memBlockData(f);
        }
        break;
    }
    semGive(part->lock);
    return result;
}

STATUS memPartFree(PART_ID part, void* block) {
    if (!block) return OK;
    KernelNoUnwindScope noUnwind;   // called from destructors: an ending caller unwinds later
    if (intContext() || !validPart(part)) return ERROR;
    if (semTake(part->lock, WAIT_FOREVER) != OK) return ERROR;
    MemBlockHdr* b = memDataBlock(block);
    STATUS st = ERROR;
    // inPool must come first, as the other tests read the header. Both neighbours have to agree on
    // where this block lies, and a block already marked free is refused with ERROR.
    if (inPool(part, b) && !memBlockIsFree(b) && (b->prevHdr ? memBlockNext(b->prevHdr) == b : b == part->firstBlock) &&
        memBlockNext(b)->prevHdr == b) {
        MemBlockHdr* p = b->prevHdr;
        if (p && memBlockIsFree(p)) {   // merge into the free block below
            setBlock(p, memBlockSize(p) + memBlockSize(b), true);
            memBlockNext(p)->prevHdr = p;
            b = p;
        } else {
            setBlock(b, memBlockSize(b), true);
            linkFree(part, b);
        }
        MemBlockHdr* n = memBlockNext(b);
        if (n != part->endBlock && memBlockIsFree(n)) {   // and the free block above
            // This node must leave the list, because its block becomes part of b. Releasing 32
            // bytes between free blocks of 64 and 96 leaves one free block of 192.
            unlinkFree(part, n);
            setBlock(b, memBlockSize(b) + memBlockSize(n), true);
            memBlockNext(b)->prevHdr = b;
        }
        st = OK;
    }
    semGive(part->lock);
    return st;
}

PART_ID memSysPartId() {
    HostLock g(sysMutex);
    if (sysPart && validPart(sysPart)) return sysPart;
    char* pool = static_cast<char*>(std::malloc(kSysPoolSize));
    sysPart = createPart(pool, kSysPoolSize, true);
    if (!sysPart) std::free(pool);
    return sysPart;
}

// Visits the blocks in address order with the partition's mutex held. That mutex nests, so a
// visitor could still allocate or release here, but it would change the chain under the walk. A
// visitor that returns false ends the walk with OK.
STATUS memPartWalk(PART_ID part, bool (*visit)(void*, void*, unsigned, bool), void* ctx) {
    if (!validPart(part) || semTake(part->lock, WAIT_FOREVER) != OK) return ERROR;
    STATUS st = OK;
    MemBlockHdr* prev = nullptr;
    MemBlockHdr* h = part->firstBlock;
    while (h != part->endBlock) {
        // A size of zero would keep the walk on the same block for ever, so the size is checked
        // before stepping on.
        if (!inPool(part, h) || h->prevHdr != prev || memBlockSize(h) < MEM_MIN_BLOCK_SIZE) {
            st = ERROR;
            break;
        }
        if (visit && !visit(ctx, memBlockData(h), (unsigned)memBlockSize(h), memBlockIsFree(h))) break;
        prev = h;
        h = memBlockNext(h);
    }
    if (st == OK && h == part->endBlock && h->prevHdr != prev) st = ERROR;
    semGive(part->lock);
    return st;
}

STATUS memPartInfoGet(PART_ID part, MemPartInfo* info) {
    if (!info) return ERROR;
    *info = MemPartInfo{};
    if (!validPart(part)) return ERROR;
    info->totalBytes = reinterpret_cast<char*>(part->endBlock) - reinterpret_cast<char*>(part->firstBlock);
    return memPartWalk(
        part,
        [](void* c, void*, unsigned size, bool isFree) {
            auto* i = static_cast<MemPartInfo*>(c);
            if (isFree) {
                i->freeBytes += size;
                ++i->freeBlocks;
                if (size > i->largestFree) i->largestFree = size;
            } else {
                i->allocBytes += size;
                ++i->allocBlocks;
            }
            return true;
        },
        info);
}

namespace kern {
// Only forgets the pointer: kernelShutdown destroys the registered partitions, with the pools they
// own, before it calls this.
void memResetAll() {
    HostLock g(sysMutex);
    sysPart = nullptr;
}
}  // namespace kern
