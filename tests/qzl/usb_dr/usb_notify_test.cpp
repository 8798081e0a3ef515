// The notification thread: jobs reach their callbacks in order on the
// thread, a full or deleted queue loses the job with 30, the close ends the
// thread without calling what is still queued.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/hapreporter.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_notify.h"

namespace {

struct Calls {
    std::vector<int> values;
    int plain = 0;
    std::vector<Qzl_Happening> happenings;
};
// The callbacks are plain functions that ignore their context argument, so they find their record
// through this pointer. SetUp points it at the running test's own record before the thread opens.
Calls* calls = nullptr;

void onValue(Qzl_Int32 v, void*) { calls->values.push_back(v); }
void onPlain(void*) { ++calls->plain; }
Qzl_Boolean onHappening(HrHandle*, Qzl_Happening hap) {
    calls->happenings.push_back(hap);
    return 1;
}

bool traced(const char* text) {
    for (const HistItem& i : hist_entries())
        if (std::string(i.str) == text) return true;
    return false;
}

class UsbNotifyTest : public ::testing::Test {
protected:
    std::unique_ptr<Usb_Handle> h = std::make_unique<Usb_Handle>();
    Calls seen;
    HrHandle reporter{};

    // The kernel comes up first because the history and the notification queue are opened on top
    // of it; TearDown undoes the steps in reverse.
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        hist_init();
        calls = &seen;
        reporter.write = onHappening;
        ASSERT_EQ(usb_notifyOpen(h.get()), 0);
    }
    void TearDown() override {
        // The close has to succeed here too, so a test that closes the notification itself must
        // open it again before it ends.
        EXPECT_EQ(usb_notifyClose(h.get()), 0);
        kernelShutdown();
        inet_osLayerReset();
    }
    int queueRlc(int value) {
        // The job lives in this stack frame while the thread reads the queue later, so the
        // expected values can arrive only if queueing copies the job.
        NOTIFY_JOB j = usbNotifyValued(UsbDCcb_RLC, onValue, value, nullptr);
        return usb_queueNotifyMsg(h.get(), &j);
    }
};

TEST_F(UsbNotifyTest, TheTwentyFirstWaitingJobIsLostAndTheRestArriveInOrder) {
    // Nothing in this loop lets the thread run on the virtual clock, so the jobs pile up: 0 to 19
    // fill the 20 places and 99 is the one refused.
    for (int i = 0; i < USB_NOTIFY_QUEUE_JOBS; ++i) ASSERT_EQ(queueRlc(i), 0);
    EXPECT_EQ(queueRlc(99), 30);
    EXPECT_TRUE(traced("usb_queueNotifyMsg error sending msg"));
    kernelRunUntilIdle();
    std::vector<int> want;
    for (int i = 0; i < USB_NOTIFY_QUEUE_JOBS; ++i) want.push_back(i);
    // The refused 99 is missing from the wanted list: a job answered with 30 is dropped and not
    // kept for later.
    EXPECT_EQ(seen.values, want);
    EXPECT_TRUE(traced("too many msgs in notify q"));
}

TEST_F(UsbNotifyTest, EachReasonMakesItsCallOrNoneWithoutAFunction) {
    struct Case {
        NOTIFY_JOB job;
        int plain;
        size_t values;
        size_t happenings;
        const char* trace;
    };
    // A happening carries no function of its own; it goes out through the write function of the
    // reporter that the core points at, here onHappening.
    h->core.hrHandle = &reporter;
    // A reason outside the known ones must not reach onPlain although the job carries it; the
    // trace is the sole sign that the job was taken.
    NOTIFY_JOB invalid = usbNotifyPlain(UsbDCcb_GET, onPlain, nullptr);
    invalid.notifyReason = NOTIFY_REASON(11);
    // Here the reason and the function are valid and the wakeup reason alone differs, which shows
    // that the thread looks at the wakeup reason before it makes a call.
    NOTIFY_JOB notCallback = usbNotifyPlain(UsbDCcb_GET, onPlain, nullptr);
    notCallback.wakeupReason = WakeupReasonIsr;
    const Case cases[] = {
        {usbNotifyPlain(UsbDCcb_GET, nullptr, nullptr), 0, 0, 0, "notify thread, UsbDCcb_GET"},
        {usbNotifyPlain(UsbDCcb_DEADLOCK, onPlain, nullptr), 1, 0, 0, "notify thread, UsbDCcb_DEADLOCK"},
        {usbNotifyValued(UsbDCcb_SRQC, onValue, 0x50, nullptr), 0, 1, 0, "notify thread, UsbDCcb_SRQC"},
        {usbNotifyHappening(-14), 0, 0, 1, "notify thread, UsbDCcb_HAPPENING"},
        {invalid, 0, 0, 0, "notify thread, UsbDCcb_INVALID!!!"},
        {notCallback, 0, 0, 0, "notify thread, WakeupReason default"},
    };
    for (const Case& c : cases) {
        seen = Calls{};
        hist_init();
        ASSERT_EQ(usb_queueNotifyMsg(h.get(), &c.job), 0);
        kernelRunUntilIdle();
        EXPECT_EQ(seen.plain, c.plain) << c.trace;
        EXPECT_EQ(seen.values.size(), c.values) << c.trace;
        EXPECT_EQ(seen.happenings.size(), c.happenings) << c.trace;
        EXPECT_TRUE(traced(c.trace)) << c.trace;
    }
    // The loop ended on the job that calls nothing, so the record is empty. The loop also just
    // counted happenings, so case 3 is queued once more to check that its value -14 arrives.
    EXPECT_EQ(seen.happenings, std::vector<Qzl_Happening>{});
    ASSERT_EQ(usb_queueNotifyMsg(h.get(), &cases[3].job), 0);
    kernelRunUntilIdle();
    EXPECT_EQ(seen.happenings, std::vector<Qzl_Happening>{-14});
}

TEST_F(UsbNotifyTest, CloseEndsTheThreadWithoutCallingWhatWaits) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(queueRlc(i), 0);
    EXPECT_EQ(usb_notifyClose(h.get()), 0);
    EXPECT_EQ(h->notifyThread.tid, 0);
    EXPECT_TRUE(seen.values.empty());
    EXPECT_EQ(queueRlc(7), 30);   // the queue is gone
    kernelRunUntilIdle();
    EXPECT_TRUE(seen.values.empty());
    EXPECT_EQ(usb_notifyOpen(h.get()), 0);   // for the tear-down's close
}

// On the real clock, producers in several tasks against the thread: every
// job is either called once or refused with 30, and the close ends the
// thread while nothing waits.
constexpr int kTasks = 3, kJobs = 300;
std::atomic<int> accounted{0};   // jobs called or refused
SEM_ID allAccounted = nullptr;
void account() {
    // The atomic increment gives every caller a different total, so exactly one of them sees 3 *
    // 300 = 900 and gives the semaphore.
    if (++accounted == kTasks * kJobs) semGive(allAccounted);
}
std::atomic<int> delivered{0};
void onDelivered(Qzl_Int32, void*) {
    // Counted before account(), so that when the last job releases the waiting test its delivery
    // is already in the total.
    ++delivered;
    account();
}

TEST(UsbNotifyRealClock, ProducersAndTheThreadAgreeOnEveryJob) {
    kernelInit(KernelClock::Real);
    hist_init();
    allAccounted = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    accounted = 0;
    delivered = 0;
    auto h = std::make_unique<Usb_Handle>();
    ASSERT_EQ(usb_notifyOpen(h.get()), 0);
    // The lambda captures nothing, as it has to become a plain task entry; the handle travels as
    // the first of the ten long arguments.
    auto body = [](long arg, long, long, long, long, long, long, long, long, long) -> int {
        auto* handle = reinterpret_cast<Usb_Handle*>(arg);
        for (int i = 0; i < kJobs; ++i) {
            NOTIFY_JOB j = usbNotifyValued(UsbDCcb_SRQC, onDelivered, i, nullptr);
            // No callback will run for a refused job, so the producer accounts for it here.
            // Otherwise the total would stay below 900 and the wait would time out.
            if (usb_queueNotifyMsg(handle, &j) != 0) account();
            if (i % 16 == 0) taskDelay(0);
        }
        return 0;
    };
    for (int i = 0; i < kTasks; ++i)
        ASSERT_NE(taskSpawn("tProducer", 120, 0, 16384, body, reinterpret_cast<long>(h.get())), ERROR);
    EXPECT_EQ(semTake(allAccounted, 60 * sysClkRateGet()), OK);   // a bound, far above need
    EXPECT_EQ(accounted, kTasks * kJobs);
    EXPECT_GT(delivered, 0);
    // The close drops what is still queued without calling it, so it may come only after every job
    // is accounted for.
    EXPECT_EQ(usb_notifyClose(h.get()), 0);
    kernelShutdown();
    inet_osLayerReset();
}

}  // namespace
