#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/kernel_mempart.h"
#include "src/utils/memcheck.h"

namespace {

// Standard output into a pipe while the check runs.
class StdoutPipe {
public:
    StdoutPipe() {
        EXPECT_EQ(::pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
        saved_ = ioGlobalStdGet(1);
        ioGlobalStdSet(1, fds_[1]);
    }
    ~StdoutPipe() {
        ioGlobalStdSet(1, saved_);
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    std::string text() {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, n);
        return out;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = 1;
};

// Runs before any set-up in this program.
TEST(HeapCheckUnset, ReportsThatItIsNotInitialised) {
    StdoutPipe out;
    memCheck("here", 1);
    EXPECT_EQ(out.text(), "Memory check not initialized. Call memCheckSetup() first\n.");
}

struct Sums {
    uint32_t alloc = 0, free = 0, allocNodes = 0, freeNodes = 0, largestAlloc = 0, largestFree = 0;
};

class HeapCheck : public ::testing::Test {
public:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        part = memPartCreate(pool.data(), static_cast<unsigned>(pool.size()));
        ASSERT_NE(part, nullptr);
        for (unsigned size : {24u, 100u, 8u, 512u, 40u, 64u, 300u}) blocks.push_back(memPartAlloc(part, size));
        // Free every other block: free blocks between used ones.
        for (size_t i = 1; i < blocks.size(); i += 2) memPartFree(part, blocks[i]);
        memCheckSetup(part, pool.data(), pool.data() + pool.size() - 1);
    }
    void TearDown() override { kernelShutdown(); }

    // The partition's own account of its blocks (the end block left out),
    // for the blocks the check walks: those after the first free block.
    Sums walked() {
        Sums s;
        struct Ctx {
            Sums* s;
            bool afterFree;
        } ctx{&s, false};
        memPartWalk(part, [](void* c, void*, unsigned size, bool isFree) {
            auto* x = static_cast<Ctx*>(c);
            if (isFree) {
                x->afterFree = true;
                ++x->s->freeNodes;
                x->s->free += size;
                x->s->largestFree = std::max<uint32_t>(x->s->largestFree, size);
            } else if (x->afterFree) {
                ++x->s->allocNodes;
                x->s->alloc += size;
                x->s->largestAlloc = std::max<uint32_t>(x->s->largestAlloc, size);
            }
            return true;
        }, &ctx);
        return s;
    }

    static inline std::vector<char> pool = std::vector<char>(64 * 1024);
    PART_ID part = nullptr;
    std::vector<void*> blocks;
};

TEST_F(HeapCheck, AConsistentHeapPrintsNothingAndCountsItsBlocks) {
    StdoutPipe out;
    memCheck("src/utils/heap_check_test", __LINE__);
    EXPECT_EQ(out.text(), "");
    MemCheckCounters c = memCheckCounters();
    Sums expected = walked();
    EXPECT_EQ(c.errors, 0u);
    EXPECT_EQ(c.totalFreeNodes, expected.freeNodes);
    EXPECT_EQ(c.totalFree, expected.free);
    EXPECT_EQ(c.largestFree, expected.largestFree);
    EXPECT_EQ(c.totalAllocNodes, expected.allocNodes);
    EXPECT_EQ(c.totalAlloc, expected.alloc);
    EXPECT_EQ(c.largestAlloc, expected.largestAlloc);
    EXPECT_GE(c.totalFreeNodes, 4u);
    EXPECT_GE(c.totalAllocNodes, 4u);
}

int checkTask(long, long, long, long, long, long, long, long, long, long) {
    memCheck("src/utils/heap_check_test", 77);
    return 0;
}

TEST_F(HeapCheck, FaultsAreReportedAndHaltTheTask) {
    struct Case {
        const char* what;
        void (*corrupt)(HeapCheck&);
        const char* message;
    } cases[] = {
        {"free block marked as used",
         [](HeapCheck& t) { memDataBlock(t.blocks[3])->sizeAndFree &= ~uintptr_t(1); },
         " Node 0x"},
        {"broken preceding-block link",
         [](HeapCheck& t) { memDataBlock(t.blocks[2])->prevHdr = nullptr; },
         "mem list broken  current: 0x"},
        {"pointers out of the region",
         [](HeapCheck& t) { memCheckSetup(t.part, t.pool.data() + t.pool.size(), t.pool.data() + 2 * t.pool.size()); },
         "First node: Pointer "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        blocks.clear();
        SetUp();
        c.corrupt(*this);
        StdoutPipe out;
        TASK_ID checker = taskSpawn("tCheck", 100, 0, 16384, checkTask);
        kernelRunUntilIdle();
        EXPECT_TRUE(taskIsSuspended(checker));
        std::string text = out.text();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_NE(text.find("Memory check src/utils/heap_check_test (77) failed with "), std::string::npos) << text;
        EXPECT_NE(text.find(" error(s). Halting task.\n"), std::string::npos);
        EXPECT_GT(memCheckCounters().errors, 0u);
    }
}

TEST_F(HeapCheck, ShellTestOnTheSystemPartition) {
    StdoutPipe out;
    memCheckTest();
    std::string text = out.text();
    EXPECT_EQ(text.rfind("Allocated 16 bytes at 0x", 0), 0u) << text;
    EXPECT_EQ(memCheckCounters().errors, 0u) << text;
}

}  // namespace
