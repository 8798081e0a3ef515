// The USB sensor path's exception report: a task that faults has its stack
// and registers printed, and the system restarts a second later.
#include "bsp/usb/usbTmc488Exc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/kernel.h"
#include "platform/sys_lib.h"
#include "tests/support/output_capture.h"

#if defined(__SANITIZE_THREAD__)
#define DUO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang reports the sanitizer through __has_feature. The test is nested because a preprocessor
// without __has_feature could not parse the call in the same condition.
#define DUO_TSAN 1
#endif
#endif

namespace {

// Volatile, so the compiler can neither fold the address into the load nor assume its value. An
// address this low is normally unmapped, and reading it raises the fault.
volatile uintptr_t badAddress = 0x20;
volatile int sink = 0;

__attribute__((noinline)) void faultNow() { sink = *reinterpret_cast<volatile int*>(badAddress); }

int faulter(long, long, long, long, long, long, long, long, long, long) {
    faultNow();
    return 0;
}

class UsbTmcExceptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        capture_ = std::make_unique<OutputCapture>();
        ASSERT_EQ(createUsbTmc488ExceptionHandling(), OK);
        ASSERT_EQ(createUsbTmc488ExceptionHandling(), OK);   // once only
    }
    void TearDown() override {
        capture_.reset();
        kernelShutdown();
    }
    std::unique_ptr<OutputCapture> capture_;
};

TEST_F(UsbTmcExceptionTest, AFaultingTaskIsReportedAndTheSystemRestartsASecondLater) {
#ifdef DUO_TSAN
    GTEST_SKIP() << "ThreadSanitizer takes the fault signals itself";
#endif
    int reboots = sysRebootCount();
    taskSpawn("tFaulter", 90, 0, 8192, faulter);
    // Stops one tick short of a second, when the report must be printed but the restart not yet
    // made. The single tick further down then brings it, which fixes the delay to the tick.
    kernelAdvance(sysClkRateGet() - 1);
    EXPECT_EQ(sysRebootCount(), reboots);
    std::string console = capture_->console();
    EXPECT_EQ(console.find("0x"), 0u) << "the stack first: " << console;
    EXPECT_NE(console.find(" : "), std::string::npos) << console;
    EXPECT_NE(console.find("\npc  = "), std::string::npos) << console;
    EXPECT_EQ(console.find("no valid task"), std::string::npos);
    kernelAdvance(1);
    EXPECT_EQ(sysRebootCount(), reboots + 1);
    EXPECT_EQ(sysRebootLastStartType(), 1);
}

TEST_F(UsbTmcExceptionTest, ATaskWithoutAnExceptionRecordIsNotShown) {
    int reboots = sysRebootCount();
    // Called directly from the test's own task with a null record. The exact comparison below
    // shows that no stack or registers are printed, and the restart has still taken place by the
    // time the call returns.
    UsbTmc488ExceptionHandler(taskIdSelf(), EXC_VEC_DATA_ACCESS, nullptr);
    EXPECT_EQ(capture_->console(), "bootExcHandler: exception caught but no valid task.\n");
    EXPECT_EQ(sysRebootCount(), reboots + 1);
    EXPECT_EQ(sysRebootLastStartType(), 1);
}

}  // namespace
