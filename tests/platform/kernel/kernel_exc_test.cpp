// Processor exceptions of tasks: a task that faults on purpose reaches the
// exception hooks with its record and stays suspended while the others run
// on; a fault outside a task still ends the program.
#include "platform/exc_lib.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"

#if defined(__SANITIZE_THREAD__)
// Makes tasks fault on purpose and compares what the exception hook recorded with the fault
// raised. faulter calls the function whose address arrives as its first argument; the kernel then
// calls hook, which appends a Seen to the shared vector, and the test reads it once kernelAdvance
// returns. The fixture empties that vector and starts a kernel on the virtual clock for each test.
// Under ThreadSanitizer this macro makes it skip them instead.
#define DUO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DUO_TSAN 1
#endif
#endif

#define TASK_ARGS long a1, long, long, long, long, long, long, long, long, long

namespace {

struct Seen {
    TASK_ID task = 0;
    int vecNum = 0;
    EXC_INFO info;
    bool regsRead = false;
    REG_SET regs;
    std::vector<std::string> stack;
};
std::vector<Seen> seen;
// The lambda given to trcStack captures nothing and so cannot reach hook's local Seen. This points
// at that record's stack lines during the trace and is null otherwise.
std::vector<std::string>* stackLines = nullptr;

void hook(TASK_ID task, int vecNum, const EXC_INFO* info) {
    Seen s;
    s.task = task;
    s.vecNum = vecNum;
    s.info = *info;
    // Task 0 means the calling task: the hook runs in the task that faulted, so these are the
    // registers of its exception.
    s.regsRead = taskRegsGet(0, &s.regs) == OK;
    stackLines = &s.stack;
    trcStack(&s.regs, [](const char* line) { stackLines->push_back(line); }, 0);
    stackLines = nullptr;
    seen.push_back(s);
}

// Volatile, so the compiler cannot treat the address as a known constant. 0x10 lies in the first
// page, which is normally left unmapped, so reading it raises SIGSEGV.
volatile uintptr_t badAddress = 0x10;
volatile int sink = 0;
void* unbacked = nullptr;   // a file mapping past the file's end

// Kept out of line so that the faulting instruction lies in this function's own code; the test
// compares the recorded pc with the function's address.
__attribute__((noinline)) void readBadAddress() { sink = *reinterpret_cast<volatile int*>(badAddress); }
#if defined(__x86_64__)
// In assembly, so that no sanitizer checks the division before the processor does.
__attribute__((noinline)) void divideByZero() {
    // Divides 7 by 0: eax holds 7, cltd extends its sign into edx, and idivl by the zeroed ecx
    // raises the fault that the host reports as SIGFPE.
    asm volatile("xorl %%ecx, %%ecx\n\tmovl $7, %%eax\n\tcltd\n\tidivl %%ecx" ::: "eax", "ecx", "edx", "cc");
}
#endif
__attribute__((noinline)) void illegalInstruction() { __builtin_trap(); }
__attribute__((noinline)) void readUnbacked() { sink = *static_cast<volatile int*>(unbacked); }

int faulter(TASK_ARGS) {
    reinterpret_cast<void (*)()>(a1)();
    return 0;   // never reached
}

int counted = 0;
// Adds one per tick, so the count shows whether other tasks still get to run.
int counter(TASK_ARGS) {
    for (;;) {
        ++counted;
        taskDelay(1);
    }
}

class KernelExceptions : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef DUO_TSAN
        GTEST_SKIP() << "ThreadSanitizer takes the fault signals itself";
#endif
        seen.clear();
        counted = 0;
        kernelInit(KernelClock::Virtual);
    }
    void TearDown() override {
        // The kernel may be down already: a test may have shut it down itself, or SetUp skipped
        // before starting it.
        if (kernelRunning()) kernelShutdown();
    }
};

TEST_F(KernelExceptions, AFaultingTaskReachesTheHooksAndStaysSuspended) {
    // addressIsData marks the faults whose faultAddr must be the memory address read; for the
    // others faultAddr is not compared.
    struct Case {
        const char* name;
        void (*fault)();
        int vecNum;
        int signal;
        bool addressIsData;
    };
    std::vector<Case> cases = {
        {"a bad data address", readBadAddress, EXC_VEC_DATA_ACCESS, SIGSEGV, true},
        {"an illegal instruction", illegalInstruction, EXC_VEC_PROGRAM, SIGILL, false},
        {"a bus error", readUnbacked, EXC_VEC_ALIGNMENT, SIGBUS, true},
    };
#if defined(__x86_64__)
    cases.push_back({"an integer division by zero", divideByZero, EXC_VEC_PROGRAM, SIGFPE, false});
#endif
    char path[] = "/tmp/duo_exc_XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    // The mapping outlives the descriptor and the file's name. With no file contents behind the
    // page, a read of it raises SIGBUS rather than SIGSEGV.
    unbacked = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);   // the file is empty
    ::close(fd);
    ::unlink(path);
    ASSERT_NE(unbacked, MAP_FAILED);

    ASSERT_EQ(excHookAdd(hook), OK);
    TASK_ID other = taskSpawn("tCounter", 100, 0, 8192, counter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        TASK_ID t = taskSpawn("tFaulter", 90, 0, 8192, faulter, reinterpret_cast<long>(c.fault));
        kernelAdvance(2);
        ASSERT_EQ(seen.size(), 1u);
        const Seen& s = seen[0];
        EXPECT_EQ(s.task, t);
        EXPECT_EQ(s.vecNum, c.vecNum);
        EXPECT_EQ(s.info.vecNum, c.vecNum);
        EXPECT_EQ(s.info.signal, c.signal);
        if (c.addressIsData) {
            EXPECT_EQ(s.info.faultAddr, c.fault == readBadAddress ? uintptr_t(badAddress)
                                                                  : reinterpret_cast<uintptr_t>(unbacked));
        }
        // The instruction lies in the faulting function (a short one, even
        // with the sanitizers' checks).
        EXPECT_GE(s.info.pc, reinterpret_cast<uintptr_t>(c.fault));
        // The upper bound is a generous guess at the function's size, since its real end is not
        // known here.
        EXPECT_LT(s.info.pc, reinterpret_cast<uintptr_t>(c.fault) + 512);
        ASSERT_TRUE(s.regsRead);
        EXPECT_EQ(s.regs.pc, s.info.pc);
        // The stack starts at the faulting instruction, then the task's entry.
        ASSERT_GE(s.stack.size(), 2u);
        char first[32];
        std::snprintf(first, sizeof first, "0x%lx :", static_cast<unsigned long>(s.info.pc));
        // A search limited to position 0 tests for a prefix: the line must begin with the faulting
        // pc, whatever follows it.
        EXPECT_EQ(s.stack[0].rfind(first, 0), 0u) << s.stack[0];

        EXPECT_TRUE(taskIsSuspended(t));
        // Resuming succeeds but does not run the faulting instruction again: the task is suspended
        // once more, and seen still holds one record, so the hooks were not called twice.
        EXPECT_EQ(taskResume(t), OK);   // it suspends itself again
        kernelAdvance(1);
        EXPECT_TRUE(taskIsSuspended(t));
        EXPECT_EQ(seen.size(), 1u);
        REG_SET regs;
        EXPECT_EQ(taskRegsGet(t, &regs), OK);
        EXPECT_EQ(regs.pc, s.info.pc);
        EXPECT_EQ(taskDelete(t), OK);
        EXPECT_EQ(taskIdVerify(t), ERROR);
    }
    // The rest of the system ran on throughout.
    int before = counted;
    kernelAdvance(5);
    // tCounter delays one tick per round, so five ticks add exactly five.
    EXPECT_EQ(counted, before + 5);
    REG_SET regs;
    EXPECT_EQ(taskRegsGet(other, &regs), ERROR) << "no exception, no registers";
    ::munmap(unbacked, 4096);
}

TEST_F(KernelExceptions, HooksAreCheckedAndGoWithTheSession) {
    struct Hooks {
        static void h0(TASK_ID, int, const EXC_INFO*) {}
        static void h1(TASK_ID, int, const EXC_INFO*) {}
        static void h2(TASK_ID, int, const EXC_INFO*) {}
        static void h3(TASK_ID, int, const EXC_INFO*) {}
        static void h4(TASK_ID, int, const EXC_INFO*) {}
        static void h5(TASK_ID, int, const EXC_INFO*) {}
        static void h6(TASK_ID, int, const EXC_INFO*) {}
    };
    // Seven distinct hooks and the recording one make eight, which fills the table. Adding hook
    // again still succeeds because it needs no new place, while a different ninth is refused.
    for (EXC_HOOK h : {Hooks::h0, Hooks::h1, Hooks::h2, Hooks::h3, Hooks::h4, Hooks::h5, Hooks::h6, hook})
        EXPECT_EQ(excHookAdd(h), OK);
    EXPECT_EQ(excHookAdd(hook), OK) << "added again: kept once";
    EXPECT_EQ(excHookAdd([](TASK_ID, int, const EXC_INFO*) {}), ERROR) << "a ninth";
    EXPECT_EQ(excHookAdd(nullptr), ERROR);
    kernelShutdown();
    kernelInit(KernelClock::Virtual);
    EXPECT_EQ(excHookAdd(hook), OK);
}

// A faulted task still in its exception when the kernel ends goes with it.
TEST_F(KernelExceptions, AFaultedTaskEndsWithTheKernel) {
    taskSpawn("tFaulter", 90, 0, 8192, faulter, reinterpret_cast<long>(readBadAddress));
    // Lets the task run into its fault, so that the shutdown meets it suspended inside the
    // exception.
    kernelAdvance(1);
    kernelShutdown();
    EXPECT_FALSE(kernelRunning());
}

using KernelExceptionsDeathTest = KernelExceptions;

TEST_F(KernelExceptionsDeathTest, AFaultOutsideATaskEndsTheProgram) {
    // This style starts the test program afresh for each death test, so the child sets up its own
    // kernel; a plain fork would copy only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread host([] { readBadAddress(); });
            host.join();
        },
        "");
    EXPECT_DEATH(readBadAddress(), "");   // tRoot, the test's own thread
}

}  // namespace
