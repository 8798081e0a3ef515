// Layout of a host-kernel memory partition, for code that inspects a heap
// (the heap check).  Allocation and release go through memPartAlloc and
// memPartFree (platform/kernel.h) only.
//
// The pool is a chain of contiguous blocks.  Every block starts with a
// MemBlockHdr: the address of the physically preceding block's header (null for
// the first block) and a word whose lowest bit is the free flag and which,
// with that bit cleared, is the block's size in bytes, header included.  A free
// block's MemFreeNode (next, previous) follows its header; the partition keeps
// the free blocks in a doubly linked list (first and last node).  The last
// block of the pool is an end marker of MEM_END_BLOCK_SIZE bytes, marked in use.
// Blocks are MEM_BLOCK_ALIGN aligned; a block is never smaller than
// MEM_MIN_BLOCK_SIZE.
#pragma once

#include "platform/kernel.h"

#include <cstdint>

struct MemBlockHdr {
    MemBlockHdr* prevHdr;
    uintptr_t sizeAndFree;
};

struct MemFreeNode {
    MemFreeNode* next;
    MemFreeNode* prev;
};

constexpr unsigned MEM_BLOCK_ALIGN = 2 * sizeof(void*);
constexpr unsigned MEM_END_BLOCK_SIZE = sizeof(MemBlockHdr);
constexpr unsigned MEM_MIN_BLOCK_SIZE = sizeof(MemBlockHdr) + sizeof(MemFreeNode);

struct MemPartition {
    SEM_ID lock;              // mutex over the blocks and the free list; take it (WAIT_FOREVER) to walk
    MemFreeNode* freeFirst;
    MemFreeNode* freeLast;
    MemBlockHdr* firstBlock;
    MemBlockHdr* endBlock;
    char* pool;               // as handed to memPartCreate
    unsigned poolSize;
    bool ownsPool;            // the system partition frees its pool at shutdown
};

inline bool memBlockIsFree(const MemBlockHdr* h) { return (h->sizeAndFree & 1u) != 0; }
inline uintptr_t memBlockSize(const MemBlockHdr* h) { return h->sizeAndFree & ~uintptr_t(1); }
inline MemBlockHdr* memBlockNext(MemBlockHdr* h) {
    return reinterpret_cast<MemBlockHdr*>(reinterpret_cast<char*>(h) + memBlockSize(h));
}
inline MemFreeNode* memBlockNode(MemBlockHdr* h) { return reinterpret_cast<MemFreeNode*>(h + 1); }
inline MemBlockHdr* memNodeBlock(MemFreeNode* n) { return reinterpret_cast<MemBlockHdr*>(n) - 1; }
inline void* memBlockData(MemBlockHdr* h) { return h + 1; }
inline MemBlockHdr* memDataBlock(void* p) { return static_cast<MemBlockHdr*>(p) - 1; }
