// Shared set-up of the storage tests: a started state vector on the heap, with
// every group at its defaults, and helpers for byte images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/savrcl.h"
#include "src/vrex_tabs/istate_table.h"

using Bytes = std::vector<uint8_t>;

// The order is that of handleNames in the state table, where a group's memMgrIndex selects its
// entry.
inline const char* const kHandleNames[] = {"scumMemoryHandle", "nvramFPHandle", "nvramNonFPHandle",
                                           "ramFPHandle", "ramNonFPHandle"};

// Handles are registered before start, and start comes before init, which then loads the defaults
// group by group. The kernel is up before anything else is opened and goes down last.
class StateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
        ASSERT_NE(mm, nullptr);
        is = is_open(mm, &inst_istate);
        ASSERT_NE(is, nullptr);
        // One memory manager serves all five names, so it is closed once.
        for (const char* name : kHandleNames) ASSERT_EQ(is->registerHandle(is, name, mm), hap_OK);
        ASSERT_EQ(is->start(is), hap_OK);
        ASSERT_EQ(is->init(is, nullptr, ISV_BY_GROUP), hap_OK);
        s = savRcl_open(mm);
        ASSERT_NE(s, nullptr);
    }
    // A failed ASSERT leaves SetUp early but TearDown still runs, so each pointer is tested.
    // Closing goes in reverse order of opening.
    void TearDown() override {
        if (s != nullptr) s->close(s);
        if (is != nullptr) is->close(is);
        if (mm != nullptr) mm->close(mm);
        kernelShutdown();
    }

    // Live bytes of a group.
    Bytes live(const Is_GroupData& g) {
        Bytes b(g.size);
        EXPECT_EQ(is->groupRead(is, &g, b.data()), hap_OK);
        return b;
    }
    // Copies the group's default record, which holds g.size bytes, for comparison with live().
    static Bytes defaults(const Is_GroupData& g) {
        const auto* p = static_cast<const uint8_t*>(g.initStruct);
        return Bytes(p, p + g.size);
    }

    MemoryHandle mm = nullptr;
    Is_Handle is = nullptr;
    SavRcl_Handle s = nullptr;
};

inline uint32_t word(const Bytes& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
inline uint16_t half(const Bytes& b, size_t at) {
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}
