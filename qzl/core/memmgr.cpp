// The heap manager and the NV RAM manager.
#include "qzl/core/memmgr.h"

#include <cstdlib>

#include "platform/kernel.h"

MemoryHandle memMgrHandle = nullptr;
MemoryHandle memNvRamMgrHandle = nullptr;

namespace {

// ---- slots shared by both managers ----------------------------------------------
MemoryHandle noOpen(const char*, void*, size_t, size_t) { return nullptr; }
void closeRecord(MemoryHandle mgr) { std::free(mgr); }
void freeAllNothing(MemoryHandle) {}
Qzl_Boolean verifyNothing(MemoryHandle) { return 0; }
size_t infoNothing(MemoryHandle, MemoryInfoRequest) { return 0; }

// ---- heap ----------------------------------------------------------------------------
void* heapMalloc(MemoryHandle, size_t size) { return std::malloc(size); }
void* heapCalloc(MemoryHandle, size_t count, size_t size) { return std::calloc(count, size); }
void* heapRealloc(MemoryHandle, void* ptr, size_t size) { return std::realloc(ptr, size); }
void heapFree(MemoryHandle, void* ptr) { std::free(ptr); }

const _MemoryHandleRaw_ rom_heapMgr = {
    noOpen, closeRecord, heapMalloc, heapCalloc, heapRealloc, heapFree,
    freeAllNothing, verifyNothing, infoNothing, 0,
};

// ---- NV RAM ------------------------------------------------------------------------
PART_ID nvRamPartition = nullptr;   // one NV RAM partition per system

void* nvRamMalloc(MemoryHandle, size_t size) {
    if (nvRamPartition == nullptr || size > 0xFFFFFFFFu) return nullptr;
    void* block = memPartAlloc(nvRamPartition, static_cast<unsigned>(size));
    os_nvRamFlush();
    return block;
}
void* nvRamCalloc(MemoryHandle, size_t, size_t) { return nullptr; }
void* nvRamRealloc(MemoryHandle, void*, size_t) { return nullptr; }
void nvRamFree(MemoryHandle, void* ptr) {
    if (nvRamPartition == nullptr || ptr == nullptr) return;
    memPartFree(nvRamPartition, ptr);
    os_nvRamFlush();
}
void nvRamClose(MemoryHandle mgr) {
    os_nvRamFlush();
    std::free(mgr);
}

const _MemoryHandleRaw_ rom_nvRamMgr = {
    noOpen, nvRamClose, nvRamMalloc, nvRamCalloc, nvRamRealloc, nvRamFree,
    freeAllNothing, verifyNothing, infoNothing, 0,
};

MemoryHandle copyOf(const _MemoryHandleRaw_& rom) {
    auto* mgr = static_cast<MemoryHandle>(std::malloc(sizeof(_MemoryHandleRaw_)));
    if (mgr != nullptr) *mgr = rom;
    return mgr;
}

}  // namespace

MemoryHandle os_memMgrOpen(const char*, void*, size_t, size_t) { return copyOf(rom_heapMgr); }

MemoryHandle os_memNvRamMgrOpen(const char*, void* where, size_t numBytes, size_t) {
    if (where == nullptr || numBytes > 0xFFFFFFFFu) return nullptr;
    PART_ID part = memPartCreate(static_cast<char*>(where), static_cast<unsigned>(numBytes));
    if (part == nullptr) return nullptr;
    nvRamPartition = part;
    return copyOf(rom_nvRamMgr);
}
