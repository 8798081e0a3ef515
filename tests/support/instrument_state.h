// The instrument state at its defaults, on a memory manager of its own, made
// the global `istateHandle` as start-up makes it. Call it inside
// ASSERT_NO_FATAL_FAILURE; the caller closes `mm` when done.
#pragma once

#include <gtest/gtest.h>

#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "src/vrex_tabs/istate_table.h"

inline void openDefaultInstrumentState(MemoryHandle& mm, Is_Handle& is) {
    mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
    ASSERT_NE(mm, nullptr);
    is = is_open(mm, &inst_istate);
    ASSERT_NE(is, nullptr);
    for (const char* name : {"scumMemoryHandle", "nvramFPHandle", "nvramNonFPHandle", "ramFPHandle", "ramNonFPHandle"})
        ASSERT_EQ(is->registerHandle(is, name, mm), hap_OK);
    ASSERT_EQ(is->start(is), hap_OK);
    ASSERT_EQ(is->init(is, nullptr, ISV_BY_GROUP), hap_OK);
    istateHandle = is;
}
