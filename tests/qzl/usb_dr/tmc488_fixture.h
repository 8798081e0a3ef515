// The class's interface object opened on a USB-build core handle over the
// chip model, by a task of the parser's priority; the host port is the PC.
#pragma once

#include <functional>
#include <string>

#include "qzl/usb_dr/tmc488_488.h"
#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/tmc488d_tx.h"
#include "qzl/usb_dr/usb_mepe.h"
#include "qzl/usb_dr/usb_notify.h"
#include "tests/qzl/drivers/fake_link.h"
#include "tests/qzl/usb_dr/usb_board.h"

class Tmc488Fixture : public ::testing::Test {
protected:
    UsbBoard board;
    Drvr_Transport transport{};
    Usb_Handle* h = nullptr;
    TMC488_INTERFACE* t = nullptr;
    Usb_ProductSpecific product = boardTestProduct();
    int semaphoresBefore = 0, mutexesBefore = 0;
    KernelClock clock = KernelClock::Virtual;   // a fixture of threads on the real clock sets Real

    void SetUp() override {
        board.up("duo_tmc488", clock);
        transport.build = DRVR_BUILD_USB;
        // The core's close aborts and discards both directions (a test may
        // have wired them to the class already).
        if (!transport.inputAbort) transport.inputAbort = transport.outputAbort = [](Drvr_Core*, std::int32_t, bool&) { return 0; };
        if (!transport.inputDiscard)
            transport.inputDiscard = transport.outputDiscard = [](Drvr_Core*, std::int32_t, bool&) { return 0; };
        std::int32_t st = -1;
        h = usbHandle(drvr_coreOpenInit(nullptr, 6, &transport, sizeof(Usb_Handle), &st));
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(drvr_coreOpenComplete(&h->core, &st), 0);
        usb_mepeInit(h);
        ASSERT_EQ(usb_notifyOpen(h), 0);
        semaphoresBefore = inet_semaphoreCount();
        mutexesBefore = inet_mutexCount();
        // Opened by a task of the parser's priority: the threads take theirs from it.
        int opened = -1;
        opener_.fn = [&] {
            t = tmc488_open(0, h, nullptr);
            IOCTL_ARGS args{&product, int32_t(sizeof product), nullptr, 0, 4096, 4096};
            if (t) opened = tmc488_ioctl(t, TMC488_IOCTL_OPEN_INTERFACE, &args);
        };
        ASSERT_TRUE(runToEnd(opener_, "tOpener", kOpenerPriority));
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(opened, 0);
        h->tmc488Interface = t;
    }
    static constexpr int kOpenerPriority = 100;
    // A parser's turn: reads one whole message (its byte-sized parts into
    // `read`), marks it a query and puts `answer` with the end of message.
    std::function<void()> answerOneQuery(std::string& read, std::string answer) {
        return [this, &read, answer = std::move(answer)] {
            bool locked = false, eom = false;
            while (!eom) {
                const void* buf = nullptr;
                int32_t count = 0;
                bool byteSize = true;
                if (tmc488_qzlGetBufPtrAndCount(t, &buf, &count, &byteSize, &eom, &locked) != 0) break;
                if (byteSize) read.append(static_cast<const char*>(buf), size_t(count));
                tmc488_qzlReleaseBufPtr(t, buf, count, byteSize, &locked);
            }
            for (int s : {MEPE_VALID_QUERY_SI, MEPE_EOM_PARSED_SI}) usb_mepe(h, s, MEPE_PARSER_CTRL_CALL, 0, nullptr, &locked);
            tmc488_qzlPutBlock(t, reinterpret_cast<const uint8_t*>(answer.data()), int32_t(answer.size()), true, &locked);
            if (locked) drvr_coreUnlockHndl(&h->core, locked);
        };
    }
    TaskRun opener_, closer_;
    bool interfaceInUse_ = false;   // a task runToEnd could not delete may still be inside it
    void TearDown() override {
        if (HasFailure()) UsbBoard::printTrace();
        if (interfaceInUse_) {   // left allocated: a task that could not be deleted may still use it
            board.down();
            return;
        }
        if (t) tmc488_close(t);
        usbPortDetach();
        EXPECT_EQ(usb_notifyClose(h), 0);
        closer_.fn = [&] { drvr_coreCloseRoutine(&h->core, nullptr); };
        if (clock == KernelClock::Virtual) {
            closer_.start("tCloser");
            kernelAdvance(100);
        } else {
            EXPECT_TRUE(runToEnd(closer_, "tCloser"));
        }
        board.down();
    }
    // Runs a task to its end; false when it has not ended within the bound.
    // On the real clock the root task waits for a semaphore the task gives
    // last (the task outlives the wait).  A task that has not ended (its test
    // fails) is deleted before anything it uses is freed, so that a failure
    // is reported as one and not as a crash of the tasks left inside the
    // interface; one that cannot be deleted keeps the interface allocated.
    bool runToEnd(TaskRun& task, const char* name, int priority = 100) {
        SEM_ID given = kernelIsVirtual() ? nullptr : semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        task.ended = given;
        task.start(name, priority);
        bool ended = given ? semTake(given, 120 * sysClkRateGet()) == OK   // a bound, far above need
                           : kernelRunUntil([&] { return task.done; });
        if (!ended) stop(task);
        if (given) semDelete(given);
        return ended;
    }
    void stop(TaskRun& task) {
        if (task.tid == 0 || taskIdVerify(task.tid) != OK) return;
        if (taskDelete(task.tid) != OK) interfaceInUse_ = true;
    }
    static bool enumerate(UsbSpeed speed) { return UsbBoard::enumerate(speed); }
    // The host polls interrupt-IN; while nothing is there the clock moves on.
    static std::vector<std::vector<uint8_t>> notifications(size_t n) { return UsbBoard::interruptIn(n); }
    static std::vector<uint64_t> writeTimes() {
        std::vector<uint64_t> v;
        for (const HistItem& i : UsbBoard::traced("intInThread, status byte written"))
            v.push_back(uint64_t(i.timestamp_hi) << 32 | i.timestamp_lo);
        return v;
    }
};

