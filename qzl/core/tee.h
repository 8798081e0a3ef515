// Reporter tee: a happening reporter without a table that hands every write
// to each of a fixed number of member reporters (which may be tees again).
// The tee's lock "thr" is held while the members run, so the order is always
// tee lock first, member lock second.
#pragma once

#include "qzl/core/hapreporter.h"
#include "qzl/core/memmgr.h"

struct OS_SemaphoreStruct;

#define TEE_REVISION_TEXT "4.05"

struct Hr_TeeHandle : HrHandle {
    // Puts a reporter (or none, to empty the place) at index 0 .. n-1: false on
    // success, true for an absent tee, a bad index or a lock failure.
    Qzl_Boolean (*registerHapRep)(Hr_TeeHandle* tee, Qzl_Int32 index, HrHandle* reporter);
    Qzl_SpareFunction _mOdUlEsPaRe9_, _mOdUlEsPaRe10_, _mOdUlEsPaRe11_, _mOdUlEsPaRe12_;
    Qzl_SpareFunction _mOdUlEsPaRe13_, _mOdUlEsPaRe14_, _mOdUlEsPaRe15_, _mOdUlEsPaRe16_;

    // data
    MemoryHandle memMgrHandle;
    Qzl_Int32 maxEntries;
    HrHandle** entry;            // maxEntries places, each empty or a member
    OS_SemaphoreStruct* mutex;   // "thr": the places; taken before a member's lock (see the top)
};

// A tee of n empty places; null for a negative n or lack of memory.
Hr_TeeHandle* hr_openTee(MemoryHandle mgr, Qzl_Int32 n);
