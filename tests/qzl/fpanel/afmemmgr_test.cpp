// The disciplines' memory pools on a bare active-function record.
#include <gtest/gtest.h>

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

TEST_F(Pools, APoolOf1000BytesServes249AllocationsOfFourBytes) {
    ASSERT_EQ(fpa_memInitPools(&h, 3, 1000), hap_OK);
    Fp2_MemoryPool* pool = fpa_memGetPool(&h);
    char* start = fpa_memMark(pool);
    char* one = fpa_memAlloc(pool, 1);
    EXPECT_EQ(fpa_memAlloc(pool, 4), one + 4);  // one byte takes four
    fpa_memRelease(start, pool);
    int served = 0;
    while (fpa_memAlloc(pool, 4) != nullptr) ++served;
    EXPECT_EQ(served, 249);
    fpa_memReturnPool(&h, pool);
    EXPECT_EQ(fpa_memMark(pool), start);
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
