// Where the kernel's waits spin in host time before they sleep
// (kernelWaitsSpin: a receive waiting for a quick client's next message, a
// ready task waiting for the CPU).  A spin takes a host core, so it is
// allowed where the clock leaves the cores it needs: the real clock always;
// the simulated clock with four cores, or three at a pace no faster than the
// host's time, whose thread sleeps between its steps; the virtual clock of
// the tests never.  The host's cores are those the process may run on at
// kernelInit, set here through the thread's affinity.
#include "platform/kernel.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <string>

namespace {

// The calling thread on its first `n` processors while it lives, then back
// on its own set; `ok` false where it has fewer.
class OnCores {
public:
    explicit OnCores(int n) {
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0, taken = 0; i < CPU_SETSIZE && taken < n; ++i)
            if (CPU_ISSET(i, &saved_)) CPU_SET(i, &set), ++taken;
        ok = CPU_COUNT(&set) == n && sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~OnCores() { sched_setaffinity(0, sizeof saved_, &saved_); }
    OnCores(const OnCores&) = delete;
    OnCores& operator=(const OnCores&) = delete;
    bool ok = false;

private:
    cpu_set_t saved_;
};

struct Case {
    KernelClock clock;
    double pace;
    int cores;
    bool spins;
};

std::string nameOf(const Case& c) {
    const char* clock = c.clock == KernelClock::Real ? "real" : c.clock == KernelClock::Simulated ? "simulated" : "virtual";
    return std::string(clock) + " clock at pace " + std::to_string(c.pace) + " on " + std::to_string(c.cores) + " cores";
}

// The rows with more cores than the test may use are left out.
TEST(KernelSpins, WhereTheClockLeavesTheCoresASpinNeeds) {
    const Case cases[] = {
        // At the host's pace or slower the clock's thread needs no core.
        {KernelClock::Simulated, 1, 3, true},
        {KernelClock::Simulated, 0.5, 3, true},
        {KernelClock::Simulated, 1, 2, false},
        // Faster, its steps want a core of their own.
        {KernelClock::Simulated, 50, 3, false},
        {KernelClock::Simulated, 1000, 3, false},
        {KernelClock::Simulated, 1000, 4, true},
        {KernelClock::Real, 1000, 1, true},
        {KernelClock::Virtual, 1, 4, false},
    };
    for (const Case& c : cases) {
        OnCores cores(c.cores);
        if (!cores.ok) continue;
        SCOPED_TRACE(nameOf(c));
        ASSERT_EQ(kernelSimulatedPaceSet(c.pace), OK);
        kernelInit(c.clock);
        EXPECT_EQ(kernelWaitsSpin(), c.spins);
        kernelShutdown();
    }
    kernelSimulatedPaceSet(1);
}

// The pace may change while the kernel runs; the waits follow it.
TEST(KernelSpins, WaitsSpinOnceThePaceIsSetBackToTheHostsTime) {
    OnCores three(3);
    if (!three.ok) GTEST_SKIP() << "fewer than three processors";
    ASSERT_EQ(kernelSimulatedPaceSet(1000), OK);
    kernelInit(KernelClock::Simulated);
    EXPECT_FALSE(kernelWaitsSpin());
    ASSERT_EQ(kernelSimulatedPaceSet(1), OK);
    EXPECT_TRUE(kernelWaitsSpin());
    ASSERT_EQ(kernelSimulatedPaceSet(2), OK);
    EXPECT_FALSE(kernelWaitsSpin());
    kernelShutdown();
    kernelSimulatedPaceSet(1);
}

}  // namespace
