// The notification thread: jobs reach their callbacks in order on the
// thread, a full or deleted queue loses the job with 30, the close ends the
// thread without calling what is still queued.
#include <gtest/gtest.h>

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

    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        hist_init();
        calls = &seen;
        reporter.write = onHappening;
        ASSERT_EQ(usb_notifyOpen(h.get()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(usb_notifyClose(h.get()), 0);
        kernelShutdown();
        inet_osLayerReset();
    }
    int queueRlc(int value) {
        NOTIFY_JOB j = usbNotifyValued(UsbDCcb_RLC, onValue, value, nullptr);
        return usb_queueNotifyMsg(h.get(), &j);
    }
};

TEST_F(UsbNotifyTest, TheTwentyFirstWaitingJobIsLostAndTheRestArriveInOrder) {
    for (int i = 0; i < USB_NOTIFY_QUEUE_JOBS; ++i) ASSERT_EQ(queueRlc(i), 0);
    EXPECT_EQ(queueRlc(99), 30);
    EXPECT_TRUE(traced("usb_queueNotifyMsg error sending msg"));
    kernelRunUntilIdle();
    std::vector<int> want;
    for (int i = 0; i < USB_NOTIFY_QUEUE_JOBS; ++i) want.push_back(i);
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
    h->core.hrHandle = &reporter;
    NOTIFY_JOB invalid = usbNotifyPlain(UsbDCcb_GET, onPlain, nullptr);
    invalid.notifyReason = NOTIFY_REASON(11);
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

}  // namespace
