// Resource locks: one locking semaphore per resource of the generated lock
// table.  Locks taken together are taken in ascending sequence number and
// released in descending sequence number, so that two tasks needing
// overlapping sets of resources cannot deadlock on each other.  A holder may
// take a lock again and must give it back as often.
#pragma once

#include <cstdarg>

#include "qzl/core/qzl_module.h"
#include "qzl/core/memmgr.h"

struct OS_SemaphoreStruct;

typedef Qzl_UInt16 Rlock_Index;  // resource number
inline constexpr Rlock_Index RLOCK_NO_RESOURCE = 0xFFFF;
inline constexpr Qzl_UInt16 RLOCK_MAX_VARIABLE = 10;  // locks per vLock/varLock call

// One lock (generated, constant); identified by its address, reached through LOCK_<name>.
struct Rlock_LockData {
    Qzl_UInt16 sequence;  // taking order
    Rlock_Index resource;
};

// A lock list of a function code (generated): each entry the address of a LOCK_ pointer.
struct Lock_Info {
    Qzl_UInt16 nresources;
    const Rlock_LockData* const* locks[1];  // open array of nresources entries
};

// Result cell of a translation.
union Rlock_Mix {
    Rlock_Index index;
    void* pointer;
};

// Optional translation of resource numbers (none in this system).
struct Ptp_Handle;

struct Rlock_InfoData {
    QZL_TABLE_HEAD(Rlock_InfoData)
    Qzl_Function ptpOpen;
    void* ptpOpenPar;
    Ptp_Handle* ptp1;
    Qzl_PrintFunction verbose;
    void* verbosePar;
    Qzl_PrintFunction error;
    void* errorPar;
    MemoryHandle memMgr;
    Qzl_UInt16 maxResources;
    const Rlock_LockData* const* locks;  // maxResources lock addresses, by resource number
    QZL_TABLE_TAIL
};

struct Rlock_HandleRec;
typedef Rlock_HandleRec* Rlock_Handle;
typedef const Rlock_LockData* Rlock_Lock;

struct Rlock_HandleRec {
    Qzl_Int32 (*getRev)(Rlock_Handle r);
    Qzl_Happening (*close)(Rlock_Handle r);
    Qzl_SpareFunction _pOlYsPaRe1_, _pOlYsPaRe2_, _pOlYsPaRe3_, _pOlYsPaRe4_;
    Qzl_Happening (*lock)(Rlock_Handle r, Rlock_Lock lock);
    Qzl_Happening (*unlock)(Rlock_Handle r, Rlock_Lock lock);
    Qzl_Happening (*varLock)(Rlock_Handle r, Qzl_Int32 count, ...);
    Qzl_Happening (*varUnlock)(Rlock_Handle r, Qzl_Int32 count, ...);
    Qzl_Happening (*vLock)(Rlock_Handle r, Qzl_Int32 count, va_list args);
    Qzl_Happening (*vUnlock)(Rlock_Handle r, Qzl_Int32 count, va_list args);
    OS_SemaphoreStruct* (*getSemaphore)(Rlock_Handle r, Rlock_Lock lock);
    Qzl_Happening (*lockResources)(Rlock_Handle r, const Lock_Info* list);
    Qzl_Happening (*unlockResources)(Rlock_Handle r, const Lock_Info* list);
    Qzl_SpareFunction _mOdUlEsPaRe1_, _mOdUlEsPaRe2_, _mOdUlEsPaRe3_, _mOdUlEsPaRe4_,
        _mOdUlEsPaRe5_, _mOdUlEsPaRe6_, _mOdUlEsPaRe7_, _mOdUlEsPaRe8_;

    // data
    const Rlock_InfoData* info;
    MemoryHandle memMgr;
    Qzl_UInt16 maxResources;
    void* locks;                          // reserved
    OS_SemaphoreStruct** resourceLocks;   // by resource number: each guards its resource (taking order: see the top)
};

#define RLOCK_REVISION_TEXT "3.10"

// Opens the locks of a generated table of the 300s, or null.
Rlock_Handle rl_open(MemoryHandle mgr, const Rlock_InfoData* table);
