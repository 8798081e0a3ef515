// The disciplines' memory pools on a bare active-function record.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "platform/kernel.h"
#include "qzl/fpanel/fputils.h"

namespace {

// A heap that gives `left` more blocks, then none.
MemoryHandle realHeap = nullptr;
int left = 0;
void* rationed(MemoryHandle, size_t size) { return left-- > 0 ? realHeap->malloc(realHeap, size) : nullptr; }

class Pools : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        realHeap = os_memMgrOpen(nullptr, nullptr, 0, 0);
        heap = *realHeap;
        heap.malloc = rationed;
        h.memHandle = &heap;
        left = 1000;
    }
    void TearDown() override {
        fpa_memClosePools(&h);
        realHeap->close(realHeap);
        kernelShutdown();
    }
    MemoryHandleRaw heap{};
    Fp2_AFHandleRec h{};
};

// On this 64-bit host a request takes a grain of 8 bytes, so that the
// records after it stay aligned.
TEST_F(Pools, APoolOf1000BytesServes124AllocationsOfFourBytes) {
    ASSERT_EQ(FPA_POOL_GRAIN, 8u);
    ASSERT_EQ(fpa_memInitPools(&h, 3, 1000), hap_OK);
    Fp2_MemoryPool* pool = fpa_memGetPool(&h);
    char* start = fpa_memMark(pool);
    char* one = fpa_memAlloc(pool, 1);
    EXPECT_EQ(fpa_memAlloc(pool, 4), one + 8);  // one byte takes a grain
    fpa_memRelease(start, pool);
    int served = 0;
    while (fpa_memAlloc(pool, 4) != nullptr) ++served;
    EXPECT_EQ(served, 124);
    fpa_memReturnPool(&h, pool);
    EXPECT_EQ(fpa_memMark(pool), start);
}

// A record of pointers and doubles after requests whose sizes are multiples
// of 4 (or of nothing) starts where such a record may live.
TEST_F(Pools, RecordsAfterAnySizeStayAligned) {
    struct Record {
        const char* text;
        double value;
    };
    ASSERT_EQ(fpa_memInitPools(&h, 1, 1000), hap_OK);
    Fp2_MemoryPool* pool = fpa_memGetPool(&h);
    for (std::size_t before : {1u, 4u, 12u, 20u, 3u}) {
        SCOPED_TRACE(before);
        ASSERT_NE(fpa_memAlloc(pool, before), nullptr);
        char* at = fpa_memAlloc(pool, sizeof(Record));
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignof(Record), 0u);
        auto* r = new (at) Record{"x", 2.5};
        EXPECT_EQ(r->value, 2.5);
    }
}

// A pool without storage serves nothing, not even what fits in its one
// spare byte.
TEST_F(Pools, APoolOfNoBytesServesNothing) {
    ASSERT_EQ(fpa_memInitPools(&h, 1, 0), hap_OK);
    Fp2_MemoryPool* pool = fpa_memGetPool(&h);
    EXPECT_EQ(fpa_memAlloc(pool, 1), nullptr);
    EXPECT_EQ(fpa_memAlloc(pool, 0), nullptr);
}

TEST_F(Pools, ThreePoolsServeThreeDisciplinesAtOnce) {
    ASSERT_EQ(fpa_memInitPools(&h, 3, 1000), hap_OK);
    Fp2_MemoryPool* taken[3];
    for (Fp2_MemoryPool*& p : taken) ASSERT_NE(p = fpa_memGetPool(&h), nullptr);
    EXPECT_EQ(fpa_memGetPool(&h), nullptr);
    fpa_memReturnPool(&h, taken[1]);
    EXPECT_EQ(fpa_memGetPool(&h), taken[1]);
}

TEST_F(Pools, AFailedInitialisationLeavesNoPool) {
    left = 2;
    EXPECT_EQ(fpa_memInitPools(&h, 3, 1000), hap_FPOutOfMemory);
    EXPECT_EQ(h.firstPool, nullptr);
    EXPECT_EQ(fpa_memGetPool(&h), nullptr);
}

}  // namespace
