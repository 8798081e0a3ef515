// Coupling queues and bump flags of one evaluator.  During a program message
// the set of every function code with a coupling list files the code in one
// queue per coupling function; at the end of the message each filled queue's
// function runs once.  Bump flags record per code that coupling changed it.
#pragma once

#include "qzl/core/semeval.h"

inline constexpr Qzl_Int16 SE_MAX_COUPLING_QUEUES = 10;
inline constexpr Qzl_Int16 SE_MAX_COUPLING_QUEUE_LENGTH = 20;
inline constexpr Qzl_Int16 SE_MAX_BUMP_FLAGS = 100;

enum Se_FlagState : Qzl_Int32 { ClearFlag = 0, SetFlag = 1 };

struct Se_CouplingQueue {
    Se_CouplingInfoDb function;  // also names the queue
    Qzl_Int16 fillPtr;
    Se_Fcode* queue;  // maxCouplingQueueLength entries
};

struct Se_BumpFlag {
    Se_Fcode fcod;
    Qzl_UInt32 queueSet;  // bit k: the code's coupling list feeds queue k
    Qzl_Boolean boolVal;
};

struct Se_CouplingHandle {
    Qzl_Happening (*close)(Se_CouplingHandleP ch);
    Qzl_Happening (*resolver)(Se_CouplingHandleP ch, Se_Fcode fcode, Se_CouplingInfo list);
    Qzl_Happening (*eom)(Se_CouplingHandleP ch);
    void (*debug)(Se_CouplingHandleP ch);
    Qzl_Boolean overFlowed;
    Qzl_Int16 activeCouplingQueues;
    Qzl_Int16 maxCouplingQueues;
    Qzl_Int16 maxCouplingQueueLength;
    Qzl_Int16 activeBumpFlags;
    Qzl_Int16 maxBumpFlags;
    Se_CouplingQueue* queueList;
    Se_BumpFlag* bumpList;
    Se_Handle se;
    MemoryHandle mmgr;
};

// Allocates the handle with its lists and fills the evaluator's bump-flag slots; null on failure.
Se_CouplingHandleP se_couplingOpen(Se_Handle se, MemoryHandle mmgr);
