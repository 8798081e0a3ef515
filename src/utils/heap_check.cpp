// The heap check: walks a kernel memory partition, its free list and the
// chain of blocks behind every free block, and counts what does not fit.
#include <algorithm>
#include <cstdint>

#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/kernel_mempart.h"
#include "src/utils/memcheck.h"

namespace {

// memCheck follows the free list of the partition chosen with memCheckSetup and, from each free
// block it reaches, walks the used blocks that lie physically behind it. pointerOk vets the links
// before the walk goes through them, and findings add up in the shared counters, which start from
// zero on each run. memCheckSetup has to come first: without a partition memCheck prints a message
// and returns. The partition lock covers the whole walk and is given back before a run with errors
// suspends the task.
constexpr int STD_OUT = 1;
// Upper bounds that end a walk even when damaged links form a loop.
constexpr int maxNodes = 2500;
constexpr int maxBlocks = 25000;

PART_ID part = nullptr;
char* memLow = nullptr;
char* memHigh = reinterpret_cast<char*>(UINTPTR_MAX);
MemCheckCounters counters {};

// A pointer out of the set-up range counts an error.  One outside the
// partition's pool is not followed either (reading it would crash the check).
bool pointerOk(const void* pointer, const char* label) {
    auto* p = static_cast<const char*>(pointer);
    // Both limits are inclusive. With the default range of null to UINTPTR_MAX this test passes
    // any address, and the pool test below decides alone.
    if (p < memLow || p > memHigh) {
        ++counters.errors;
        if (label != nullptr)
            stdPrintf(STD_OUT, "%s: Pointer %8p not in memory region (%8p..%8p)\n", label, pointer,
                      static_cast<void*>(memLow), static_cast<void*>(memHigh));
        else
            stdPrintf(STD_OUT, "Pointer %8p not in memory region (%8p..%8p)\n", pointer,
                      static_cast<void*>(memLow), static_cast<void*>(memHigh));
        return false;
    }
    const char* poolEnd = part->pool + part->poolSize;
    // The whole header must fit, so a pointer to the last few bytes of the pool fails although it
    // lies inside.
    if (p < part->pool || p + sizeof(MemBlockHdr) > poolEnd) {
        ++counters.errors;
        stdPrintf(STD_OUT, "%s: Pointer %8p not in partition (%8p..%8p)\n", label != nullptr ? label : "",
                  pointer, static_cast<void*>(part->pool), static_cast<const void*>(poolEnd));
        return false;
    }
    return true;
}

// Is the free block `block` on the free list?  (A miss is reported, not counted.)
void confirmFree(MemBlockHdr* block) {
    MemFreeNode* wanted = memBlockNode(block);
    MemFreeNode* node = part->freeFirst;
    if (node != nullptr && !pointerOk(node, "First node")) return;
    for (int count = 0; node != nullptr; node = node->next) {
        if (node == wanted) return;
        if (!pointerOk(node, "existsFreeNode() Free node")) return;
        // The 2500th node that does not match ends the search, which then also prints the "not
        // found" message.
        if (++count >= maxNodes) {
            ++counters.errors;
            stdPrintf(STD_OUT, "Detected more than %d memory nodes.\n", maxNodes);
            break;
        }
    }
    stdPrintf(STD_OUT, "Free block %p not found in free node list.\n", static_cast<void*>(block));
}

// The blocks physically after the free block `freeBlock`, up to the next
// free block or the end of the partition.
void walkChain(MemBlockHdr* freeBlock) {
    MemBlockHdr* last = freeBlock;
    MemBlockHdr* block = memBlockNext(freeBlock);
    for (int count = 0;; ++count) {
        if (count >= maxBlocks) {
            stdPrintf(STD_OUT, "Detected more than %d memory blocks. Aborting.\n", maxBlocks);
            return;
        }
        if (!pointerOk(block, "Block")) return;
        // The next block is located from the size of the one before, so a damaged size lands in
        // the wrong place. The back link exposes that before this header's own size is used.
        if (block->prevHdr != last) {
            ++counters.errors;
            stdPrintf(STD_OUT, "mem list broken  current: %p, curr->prev: %p, last: %p\n", static_cast<void*>(block),
                      static_cast<void*>(block->prevHdr), static_cast<void*>(last));
            return;
        }
        uint32_t size = static_cast<uint32_t>(memBlockSize(block));
        // The end marker is recognised by its size and must be tested before the totals, or it
        // would be counted as a used block.
        if (size == MEM_END_BLOCK_SIZE) return;
        if (memBlockIsFree(block)) {
            confirmFree(block);
            return;
        }
        // Only used blocks get here. Each run stops at the next free block, whose own visit from
        // memCheck starts the following run, so an intact list counts no block twice.
        ++counters.totalAllocNodes;
        counters.totalAlloc += size;
        counters.largestAlloc = std::max(counters.largestAlloc, size);
        last = block;
        block = memBlockNext(block);
    }
}

}  // namespace

void memCheckSetup(PART_ID partition, char* low, char* high) {
    part = partition != nullptr ? partition : memSysPartId();
    memLow = low;
    memHigh = high;
}

MemCheckCounters memCheckCounters() { return counters; }

void memCheck(const char* file, int line) {
    if (part == nullptr) {
        stdPrintf(STD_OUT, "Memory check not initialized. Call memCheckSetup() first\n.");
        return;
    }
    // The list must not change during the walk. The error paths below break out of the loop
    // instead of returning, so that semGive is reached.
    semTake(part->lock, WAIT_FOREVER);
    counters = MemCheckCounters {};
    bool firstOk = part->freeFirst == nullptr || pointerOk(part->freeFirst, "First node");
    // The result is dropped because freeLast is never followed, only compared with the last node
    // visited.
    if (part->freeLast != nullptr) pointerOk(part->freeLast, "Last node");

    MemFreeNode* previous = nullptr;
    MemFreeNode* node = firstOk ? part->freeFirst : nullptr;
    for (int count = 0; node != nullptr; node = node->next) {
        // 2500 nodes are examined; reaching a 2501st is the error.
        if (count++ == maxNodes) {
            ++counters.errors;
            stdPrintf(STD_OUT, "Detected more than %d memory nodes.\n", maxNodes);
            break;
        }
        if (!pointerOk(node, "Node")) break;
        MemBlockHdr* block = memNodeBlock(node);
        // A wrong back link is counted without a message, and the walk goes on along the forward
        // links.
        if (node->prev != previous) ++counters.errors;
        if (!memBlockIsFree(block)) {
            ++counters.errors;
            stdPrintf(STD_OUT, " Node %p: Marked as used.\n", static_cast<void*>(block));
        }
        uint32_t size = static_cast<uint32_t>(memBlockSize(block));
        ++counters.totalFreeNodes;
        counters.totalFree += size;
        counters.largestFree = std::max(counters.largestFree, size);
        walkChain(block);
        previous = node;
    }
    // An empty list needs a null freeLast to pass. After an early break `previous` is the last
    // good node, so one bad link usually adds a second error here.
    if (previous != part->freeLast) {
        ++counters.errors;
        stdPrintf(STD_OUT, "List header last pointer %p does not point to last node %p\n",
                  static_cast<void*>(part->freeLast), static_cast<void*>(previous));
    }
    semGive(part->lock);

    if (counters.errors != 0) {
        stdPrintf(STD_OUT, "Memory check %s (%d) failed with %d error(s). Halting task.\n", file, line,
                  static_cast<int>(counters.errors));
        // Suspending comes after semGive, since a halted task still holding the lock would block
        // whoever needs it next.
        taskSuspend(0);
    }
}

void memCheckTest() {
    // Replaces whatever partition and range were set before, and they stay replaced after the
    // test.
    memCheckSetup(memSysPartId(), nullptr, reinterpret_cast<char*>(UINTPTR_MAX));
    for (int i = 0; i < 2; ++i) {
        void* block = memPartAlloc(memSysPartId(), 16);
        stdPrintf(STD_OUT, "Allocated 16 bytes at %p\n", block);
    }
    memCheck("src/utils/heap_check", __LINE__);
}
