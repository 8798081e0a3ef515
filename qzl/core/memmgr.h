// Memory managers of the framework: a record of function slots through which
// a framework module allocates and frees its handle and tables.  Every module's
// _open takes one as its first argument.
//
//   os_memMgrOpen       the ordinary heap
//   os_memNvRamMgrOpen  a partition over the battery-backed NV RAM window; the
//                       same request sequence gets the same addresses on every
//                       start, and the bytes of the blocks are never touched,
//                       so what the state vector keeps there survives a restart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys_lib.h"
#include "qzl/core/qzl_types.h"

struct _MemoryHandleRaw_;
using MemoryHandleRaw = _MemoryHandleRaw_;
using MemoryHandle = _MemoryHandleRaw_*;
using MemoryHandleRawPtr = _MemoryHandleRaw_*;
using MemoryHandlePtr = _MemoryHandleRaw_*;

enum MemoryInfoRequest {
    MMGR_MEMORY_AVAILABLE = 0,
    MMGR_LARGEST_AVAILABLE = 1,
    MMGR_SMALLEST_AVAILABLE = 2,
    MMGR_NUM_AVAILABLE = 3,
    MMGR_TOTAL_MEMORY = 4,
    MMGR_MEMORY_USED = 5,
    MMGR_LARGEST_USED = 6,
    MMGR_SMALLEST_USED = 7,
    MMGR_NUM_USED = 8,
    MMGR_MIN_ALLOC_SIZE = 9,
    MMGR_MIN_BLOCK_SIZE = 10,
    MMGR_MIN_PAGE_SIZE = 11,
    MMGR_ALIGNMENT_SIZE = 12,
    MMGR_OUT_PAGE_DETAILS = 13,
    MMGR_OUT_FREE_DETAILS = 14,
    MMGR_OUT_ENABLE = 15,
    MMGR_OUT_DISABLE = 16,
    MMGR_SHOW_FUNCTIONS_ENABLE = 17,
    MMGR_SHOW_FUNCTIONS_DISABLE = 18,
    MMGR_MALLOC_COUNT = 19,
    MMGR_REALLOC_COUNT = 20,
    MMGR_FREE_COUNT = 21,
    MMGR_VERIFY_COUNT = 22,
    MMGR_MEMORY_WASTE = 23,
};

enum MemMgrOpenErrno {
    MEMORY_MGR_NO_ERROR = 0,
    MEMORY_MGR_TOO_SMALL = 1,
    MEMORY_MGR_ERROR = 2,
};

struct _MemoryHandleRaw_ {
    MemoryHandle (*memMgrOpen)(const char* name, void* where, size_t numBytes, size_t minSize);
    void (*close)(MemoryHandle mgr);
    void* (*malloc)(MemoryHandle mgr, size_t size);
    void* (*calloc)(MemoryHandle mgr, size_t count, size_t size);
    void* (*realloc)(MemoryHandle mgr, void* ptr, size_t size);
    void (*free)(MemoryHandle mgr, void* ptr);
    void (*freeAll)(MemoryHandle mgr);
    Qzl_Boolean (*verifyMemory)(MemoryHandle mgr);
    size_t (*memoryInfo)(MemoryHandle mgr, MemoryInfoRequest request);
    Qzl_Int32 privateInfo;
};

// Heap manager; the arguments are ignored.  Null when the record cannot be had.
MemoryHandle os_memMgrOpen(const char* name, void* where, size_t numBytes, size_t minSize);

// NV RAM manager over numBytes bytes at `where` (one NV RAM partition per
// system: a second open replaces the first).  Null on failure.
MemoryHandle os_memNvRamMgrOpen(const char* name, void* where, size_t numBytes, size_t minSize);

// The handles the framework manager opens at start and publishes.
extern MemoryHandle memMgrHandle;
extern MemoryHandle memNvRamMgrHandle;

// The NV RAM window (os_nvRamWindow ...) is the board's: platform/sys_lib.h.
