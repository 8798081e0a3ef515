// The USB binding of the message exchange on a USB-build core handle: the
// cells that differ, the dispatch by call origin, the report of a protocol
// error as a driver action (aborts, discards, notification) and its
// release.  A small transport records what the actions do to each
// direction.
#include <gtest/gtest.h>

#include <cstring>

#include "qzl/usb_dr/usb_cbuf.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_mepe.h"
#include "qzl/usb_dr/usb_notify.h"
#include "qzl/usb_dr/usbll_sx2.h"
#include "tests/qzl/drivers/fake_link.h"

namespace {

// Drives the message exchange on a core handle whose transport only counts calls. A signal goes in
// through usb_mepe, from the test body for interrupt level or from a task through fromTask. A
// protocol error found at interrupt level is only recorded; at task level it becomes a driver
// action that calls the transport's aborts and discards, sets a condition bit and notifies. The
// bit stays until usb_releaseMepeCond takes it away, and while it stands a further report answers
// the recorded error. Counters are reached through dirs and notified, which SetUp points at the
// current test's members.
struct Directions {
    int inputAborts = 0, inputDiscards = 0, inputClears = 0;
    int outputAborts = 0, outputDiscards = 0, outputClears = 0;
};
// The transport functions are given the core and no test context, so they count through this
// pointer.
Directions* dirs = nullptr;

// Counts the call and returns 0 for success. The lock flag passed by reference stays untouched, so
// the caller's view of the handle lock does not change.
std::int32_t inAbort(Drvr_Core*, std::int32_t, bool&) { return ++dirs->inputAborts, 0; }
std::int32_t inDiscard(Drvr_Core*, std::int32_t, bool&) { return ++dirs->inputDiscards, 0; }
std::int32_t inClear(Drvr_Core*, bool&) { return ++dirs->inputClears, 0; }
std::int32_t outAbort(Drvr_Core*, std::int32_t, bool&) { return ++dirs->outputAborts, 0; }
std::int32_t outDiscard(Drvr_Core*, std::int32_t, bool&) { return ++dirs->outputDiscards, 0; }
std::int32_t outClear(Drvr_Core*, bool&) { return ++dirs->outputClears, 0; }

struct Notified {
    int unterm = 0, interr = 0, deadlock = 0;
};
// The notifications are registered with a null context and count through this pointer instead.
Notified* notified = nullptr;
void onUnterm(void*) { ++notified->unterm; }
void onInterr(void*) { ++notified->interr; }
void onDeadlock(void*) { ++notified->deadlock; }

class UsbMepeTest : public ::testing::Test {
protected:
    Drvr_Transport transport{};
    Usb_Handle* h = nullptr;
    TMC488_INTERFACE intf{};
    Directions seen;
    Notified calls;

    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        // TearDown expects a count of zero, so asserts left over from an earlier test must not be
        // carried in.
        drvr_assertCountReset();
        hist_init();
        dirs = &seen;
        notified = &calls;
        transport.build = DRVR_BUILD_USB;
        transport.inputAbort = inAbort;
        transport.inputDiscard = inDiscard;
        transport.inputAbortClear = inClear;
        transport.outputAbort = outAbort;
        transport.outputDiscard = outDiscard;
        transport.outputAbortClear = outClear;
        std::int32_t st = -1;
        // The size passed is that of the whole Usb_Handle, not of the core alone, so that the USB
        // fields reached through usbHandle have room.
        h = usbHandle(drvr_coreOpenInit(nullptr, 6, &transport, sizeof(Usb_Handle), &st));
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(drvr_coreOpenComplete(&h->core, &st), 0);
        usb_mepeInit(h);
        intf.rxBuf = cbuf_init(nullptr, 256, nullptr, nullptr);
        intf.drvrCoreHandle = h;
        h->tmc488Interface = &intf;
        ASSERT_EQ(usb_notifyOpen(h), 0);
        Drvr_Handle* d = &h->core.drvr;
        d->registerFunction(d, "UntermNotify", onUnterm, nullptr);
        d->registerFunction(d, "InterrNotify", onInterr, nullptr);
        d->registerFunction(d, "DeadlockNotify", onDeadlock, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(usb_notifyClose(h), 0);
        // The close runs in its own task while the test body moves the clock; done shows that it
        // ended within the 100 ticks.
        TaskRun closer;
        closer.fn = [&] { drvr_coreCloseRoutine(&h->core, nullptr); };
        closer.start("tCloser");
        kernelAdvance(100);
        EXPECT_TRUE(closer.done);
        std::free(intf.rxBuf->inputBufferAllocated);
        std::free(intf.rxBuf);
        kernelShutdown();
        inet_osLayerReset();
        // A test that provokes asserts on purpose has to reset the count itself before it ends.
        EXPECT_EQ(drvr_assertCount(), 0);
    }
    // A task-level dispatch as the parser or a thread makes it.
    int fromTask(int signal, MepeCallOrigin origin, int error = 0) {
        int result = -1;
        TaskRun t;
        t.fn = [&] {
            bool locked = false;
            result = usb_mepe(h, signal, origin, error, nullptr, &locked);
            // Whatever locking the dispatch did on the handle, it must be undone on return.
            EXPECT_FALSE(locked);
        };
        t.start("tCaller");
        EXPECT_TRUE(kernelRunUntil([&] { return t.done; }));
        kernelRunUntilIdle();   // the notification thread
        return result;
    }
    void holdInput() {
        const uint8_t b[4] = {'*', 'I', 'D', 'N'};
        uint32_t taken = 0;
        cbuf_fill(intf.rxBuf, b, 4, CbufFillAllWordAligned, &taken, nullptr);
    }
};

TEST_F(UsbMepeTest, UnterminatedIsRecordedAtInterruptLevelAndReportedByTheThread) {
    // Interrupt level has no lock state to lend, hence the two null pointers.
    EXPECT_EQ(usb_mepe(h, MEPE_BRQ_SI, MEPE_ISR_CALL, 0, nullptr, nullptr), DRVR_ERR_UNTERMINATED);
    EXPECT_EQ(tmc488Driver.tmc488_DriverState, DRVR_ERR_UNTERMINATED);
    EXPECT_EQ(h->mepe.state, MEPE_DONE_STATE);
    EXPECT_EQ(h->core.driverState & DRVRSTATE_MEPECOND, 0u);   // nothing reported yet
    EXPECT_EQ(seen.inputAborts + seen.outputAborts, 0);
    h->mepe.state = MEPE_READ_STATE;   // the thread's completion leaves the state alone
    // The error is passed as the code negated, while the result is the code itself.
    EXPECT_EQ(fromTask(MEPE_BRQ_SI, MEPE_THREAD_CALL, -DRVR_ERR_UNTERMINATED), DRVR_ERR_UNTERMINATED);
    EXPECT_EQ(h->mepe.state, MEPE_READ_STATE);
    EXPECT_TRUE(h->core.driverState & DRVRSTATE_UNTERM);
    EXPECT_EQ(seen.inputAborts, 1);
    EXPECT_EQ(seen.inputDiscards, 1);
    EXPECT_EQ(seen.outputAborts, 1);
    EXPECT_EQ(seen.outputDiscards, 1);
    EXPECT_EQ(seen.inputClears + seen.outputClears, 0);
    EXPECT_EQ(calls.unterm, 1);
    // A second report while one is recorded answers the recorded one.
    bool locked = false;
    EXPECT_EQ(usb_reportMepeCond(h, DRVR_ERR_DEADLOCK, false, false, &locked), DRVR_ERR_UNTERMINATED);
    // The report may return with the handle lock held; locked says whether there is anything to
    // give back.
    drvr_coreUnlockHndl(&h->core, locked);
    kernelRunUntilIdle();
    EXPECT_EQ(calls.deadlock, 0);
}

TEST_F(UsbMepeTest, TaskLevelConditionsReportAsTheirCellsSay) {
    // The fields up to txWaiting set the scene; the rest is what must be seen afterwards.
    struct Case {
        const char* name;
        int state;
        int signal;
        MepeCallOrigin origin;
        bool input, serverBlocked, txWaiting;
        int result;
        int stateAfter;
        std::uint32_t driverState;
        int inputAborts, outputAborts;
        int interr, deadlock;
    };
    // A deadlock takes both sides stuck: MEPE_RF_BLOCKED_SI with serverBlocked and txWaiting set
    // reports it, but with serverBlocked false the same signal leaves QUERY as it was. An
    // interruption found at the end of a parsed message aborts output only, whereas new data in
    // RESPONSE aborts both directions. The row leaving the deadlock returns the error yet expects
    // no bit, abort or notification, since nothing is reported anew.
    const Case cases[] = {
        {"new message while an answer waits", MEPE_QUERY_STATE, MEPE_EOM_PARSED_SI, MEPE_PARSER_CTRL_CALL, true, false,
         false, DRVR_ERR_INTERRUPTED, MEPE_READ_STATE, DRVRSTATE_INTERRUPTED, 0, 1, 1, 0},
        {"answer done, no input", MEPE_QUERY_STATE, MEPE_EOM_PARSED_SI, MEPE_PARSER_CTRL_CALL, false, false, false, 0,
         MEPE_RESPONSE_STATE, 0, 0, 0, 0, 0},
        {"output full while input overflows", MEPE_QUERY_STATE, MEPE_RF_BLOCKED_SI, MEPE_PARSER_PUT_CALL, false, true,
         true, DRVR_ERR_DEADLOCK, MEPE_DEADLOCK_STATE, DRVRSTATE_DEADLOCK, 0, 1, 0, 1},
        {"output full, input flows", MEPE_QUERY_STATE, MEPE_RF_BLOCKED_SI, MEPE_PARSER_PUT_CALL, false, false, true, 0,
         MEPE_QUERY_STATE, 0, 0, 0, 0, 0},
        {"input overflows while output waits", MEPE_QUERY_STATE, MEPE_IB_OVERFLOW_SI, MEPE_THREAD_CALL, false, true,
         true, DRVR_ERR_DEADLOCK, MEPE_DEADLOCK_STATE, DRVRSTATE_DEADLOCK, 0, 1, 0, 1},
        {"end of message leaves the deadlock", MEPE_DEADLOCK_STATE, MEPE_EOM_PARSED_SI, MEPE_PARSER_CTRL_CALL, false,
         false, false, DRVR_ERR_DEADLOCK, MEPE_IDLE_STATE, 0, 0, 0, 0, 0},
        {"new data in RESPONSE", MEPE_RESPONSE_STATE, MEPE_NEW_DATA_SI, MEPE_THREAD_CALL, false, false, false,
         DRVR_ERR_INTERRUPTED, MEPE_READ_STATE, DRVRSTATE_INTERRUPTED, 1, 1, 1, 0},
        {"new data in DONE", MEPE_DONE_STATE, MEPE_NEW_DATA_SI, MEPE_THREAD_CALL, false, false, false, 0,
         MEPE_READ_STATE, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        usb_mepeInit(h);
        // Rows share one handle. A condition left from the row before would be answered in place
        // of this row's own.
        h->core.driverState &= ~DRVRSTATE_MEPECOND;
        seen = Directions{};
        calls = Notified{};
        cbuf_reset(intf.rxBuf);
        if (c.input) holdInput();
        intf.serverBlocked = c.serverBlocked;
        intf.appWaitingTxToCopyData = c.txWaiting;
        h->mepe.state = c.state;
        EXPECT_EQ(fromTask(c.signal, c.origin), c.result);
        EXPECT_EQ(h->mepe.state, c.stateAfter);
        EXPECT_EQ(h->core.driverState & DRVRSTATE_MEPECOND, c.driverState);
        EXPECT_EQ(seen.inputAborts, c.inputAborts);
        EXPECT_EQ(seen.outputAborts, c.outputAborts);
        EXPECT_EQ(calls.interr, c.interr);
        EXPECT_EQ(calls.deadlock, c.deadlock);
    }
    h->core.driverState &= ~DRVRSTATE_MEPECOND;
    intf.serverBlocked = false;
    intf.appWaitingTxToCopyData = false;
}

TEST_F(UsbMepeTest, ReleaseClearsTheConditionAndTheNextQueryAnswers) {
    // Held input is what turns the end of the parsed message into an interruption; with an empty
    // buffer the same signal would go to RESPONSE and return 0.
    holdInput();
    h->mepe.state = MEPE_QUERY_STATE;
    ASSERT_EQ(fromTask(MEPE_EOM_PARSED_SI, MEPE_PARSER_CTRL_CALL), DRVR_ERR_INTERRUPTED);
    // Without this, the end of message in the second query below would find input again and be
    // interrupted once more.
    cbuf_reset(intf.rxBuf);
    // A header held back while the error stood is taken up by the release.
    usbll.uncopiedBulkOutHeader = UsbTmcBulkOutHdr{};
    usbll.uncopiedBulkOutHeader.bytes[0] = MSGID_VENDOR_SPECIFIC_OUT;
    usbll.needToCopyHeader = true;
    int released = -1;
    TaskRun t;
    t.fn = [&] {
        bool locked = false;
        released = usb_releaseMepeCond(h, DRVR_ERR_INTERRUPTED, MEPE_PARSER_CTRL_CALL, false, false, &locked);
        drvr_coreUnlockHndl(&h->core, locked);
    };
    t.start("tRelease");
    ASSERT_TRUE(kernelRunUntil([&] { return t.done; }));
    EXPECT_EQ(released, 0);
    EXPECT_EQ(h->core.driverState & DRVRSTATE_MEPECOND, 0u);
    EXPECT_EQ(tmc488Driver.tmc488_DriverState, 0);
    // Matches the single output abort made by the interruption; input was not aborted.
    EXPECT_EQ(seen.outputClears, 1);
    EXPECT_FALSE(usbll.needToCopyHeader);
    // The next query: READ, valid query, end of message, request, sent.
    for (int signal : {MEPE_VALID_QUERY_SI, MEPE_EOM_PARSED_SI}) EXPECT_EQ(fromTask(signal, MEPE_PARSER_CTRL_CALL), 0);
    // The request and the sent signal come at interrupt level, as opposed to the parser's two
    // signals before them.
    EXPECT_EQ(usb_mepe(h, MEPE_BRQ_SI, MEPE_ISR_CALL, 0, nullptr, nullptr), 0);
    EXPECT_EQ(usb_mepe(h, MEPE_RMT_SENT_SI, MEPE_ISR_CALL, 0, nullptr, nullptr), 0);
    EXPECT_EQ(h->mepe.state, MEPE_DONE_STATE);
    // Releasing what is not recorded changes nothing.
    bool locked = false;
    EXPECT_EQ(usb_releaseMepeCond(h, DRVR_ERR_DEADLOCK, MEPE_PARSER_CTRL_CALL, false, false, &locked), 0);
    drvr_coreUnlockHndl(&h->core, locked);
    EXPECT_EQ(seen.outputClears, 1);
}

TEST_F(UsbMepeTest, DispatchRefusesWhatItCannotRun) {
    struct Case {
        int signal;
        MepeCallOrigin origin;
        int error;
    };
    // The first two cases have a signal that is refused, the last two an error number that is
    // refused. Both call origins are covered for each kind.
    const Case cases[] = {{8, MEPE_PARSER_CTRL_CALL, 0}, {-1, MEPE_ISR_CALL, 0}, {0, MEPE_ISR_CALL, 34},
                          {0, MEPE_THREAD_CALL, 31}};
    for (const Case& c : cases) {
        drvr_assertCountReset();
        int r = c.origin == MEPE_ISR_CALL ? usb_mepe(h, c.signal, c.origin, c.error, nullptr, nullptr)
                                           : fromTask(c.signal, c.origin, c.error);
        EXPECT_EQ(r, DRVR_ERR_PARAMETER);
        EXPECT_GE(drvr_assertCount(), 1);
        // A refused call must not touch the state, which is still the one usb_mepeInit set.
        EXPECT_EQ(h->mepe.state, MEPE_IDLE_STATE);
    }
    // The asserts were expected here, and TearDown fails on a count other than zero.
    drvr_assertCountReset();
}

TEST_F(UsbMepeTest, ABorrowedInterruptLockGoesBackToTheCaller) {
    bool stillLocked = false;
    TaskRun t;
    t.fn = [&] {
        bool locked = false;
        int key = intLock();
        usb_mepe(h, MEPE_NEW_DATA_SI, MEPE_PARSER_GET_CALL, 0, &key, &locked);
        // Read before intUnlock. The key is a local of this task, so a pointer to it kept in the
        // handle would dangle once the task ends.
        stillLocked = !h->mepeIntsDisabled && h->mepePtrIntLockKey == nullptr;
        intUnlock(key);
    };
    t.start("tBorrow");
    ASSERT_TRUE(kernelRunUntil([&] { return t.done; }));
    EXPECT_TRUE(stillLocked);
    EXPECT_EQ(h->mepe.state, MEPE_READ_STATE);
}

TEST_F(UsbMepeTest, ADeviceClearWaitsBehindADeadlockReport) {
    bool locked = false;
    // Starts the deadlock action by hand and leaves it open, so that there is something for the
    // device clear to wait behind.
    ASSERT_EQ(drvr_coreStartDrvrAction(&h->core, DRVRACT_DEADLOCK, 0x1F810, 0x707, false, DRVROP_MEPE_DEADLOCKED,
                                       locked), 0);
    // The lock is given back while the action stays open: the clear is then held up by the action
    // and not by the handle lock.
    drvr_coreUnlockHndl(&h->core, locked);
    TaskRun clear;
    clear.fn = [&] { drvr_coreDevclrReport(&h->core, true); };
    clear.start("tClear");
    kernelRunUntilIdle();
    EXPECT_FALSE(clear.done);
    // The clear has not begun its work either: its input abort shows up only after the action has
    // ended.
    EXPECT_EQ(seen.inputAborts, 0);
    drvr_coreEndDrvrAction(&h->core, DRVRACT_DEADLOCK, DRVROP_MEPE_DEADLOCKED, locked);
    drvr_coreUnlockHndl(&h->core, locked);
    ASSERT_TRUE(kernelRunUntil([&] { return clear.done; }));
    EXPECT_EQ(seen.inputAborts, 1);
    // Takes away the device clear's own state bit before TearDown closes the core.
    h->core.driverState &= ~DRVRSTATE_DCAS;
}

}  // namespace
