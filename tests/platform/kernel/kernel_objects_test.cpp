// Semaphores, message queues, watchdogs, partitions and the log task of the
// host kernel, on the virtual clock.
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/kernel_mempart.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// Drives the kernel's objects from a test body that runs as the root task: it creates an object,
// spawns tasks or starts watchdogs, then lets them run with kernelRunUntilIdle or kernelAdvance
// and checks what they recorded. Task entries and watchdog routines are plain functions or lambdas
// without captures, so they reach objects and results through namespace-level variables, function
// statics or a long argument. The fixture gives its tests a fresh kernel on the virtual clock, so
// tick numbers can be compared exactly. Order matters throughout: a task has to run far enough to
// pend before the give, send, flush or delete that is meant to find it waiting.
#define TASK_ARGS long a1, long a2, long, long, long, long, long, long, long, long

namespace {

// Written by tasks in the order they run, so comparing the whole vector checks both what happened
// and the order. Tests that use it more than once clear it between cases.
std::vector<std::string> trace;
SEM_ID sem;

// Tests compare absolute ticks such as "sent at 2", which relies on SetUp starting a new kernel at
// tick 0 for each of them.
class KernelObjects : public ::testing::Test {
protected:
    void SetUp() override {
        trace.clear();
        kernelInit(KernelClock::Virtual);
    }
    void TearDown() override { kernelShutdown(); }
};

// Notes its name only when the take succeeds, so a failed wait shows up as a missing entry.
int waiter(TASK_ARGS) {
    if (semTake(sem, WAIT_FOREVER) == OK) trace.push_back(taskName(0));
    return 0;
}

// The first give goes to the pended task and the second finds nobody waiting, so it fills the
// semaphore. One "woken", one successful take and one failed take account for both gives.
TEST_F(KernelObjects, BinaryGivenTwiceWakesOneWaiterOnceAndStaysFull) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("w", 50, 0, 4000, [](TASK_ARGS) {
        semTake(sem, WAIT_FOREVER);
        trace.push_back("woken");
        return 0;
    });
    // The task has to pend first. Otherwise both gives would fill the same empty semaphore, the
    // task would empty it, and the root's first take would fail.
    kernelRunUntilIdle();
    EXPECT_EQ(semGive(sem), OK);
    EXPECT_EQ(semGive(sem), OK);
    kernelRunUntilIdle();
    EXPECT_EQ(trace, std::vector<std::string>{"woken"});
    EXPECT_EQ(semTake(sem, NO_WAIT), OK);      // the second give left it full
    EXPECT_EQ(semTake(sem, NO_WAIT), ERROR);   // but does not count
}

TEST_F(KernelObjects, CountingSemaphoreCounts) {
    sem = semCCreate(SEM_Q_FIFO, 2);
    semGive(sem);
    // Two initial units plus one give allow three takes; the fourth finds the count at zero.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(semTake(sem, NO_WAIT), OK);
    EXPECT_EQ(semTake(sem, NO_WAIT), ERROR);
    EXPECT_EQ(semCCreate(SEM_Q_FIFO, -1), nullptr);
}

// The root takes twice, so one give still leaves it the owner. tOther runs at depth 2, 1 and 0:
// its give is refused all three times because it never owns the mutex at that point, and its take
// succeeds only at depth 0.
TEST_F(KernelObjects, MutexNestsForItsOwnerAndRefusesOthers) {
    sem = semMCreate(SEM_Q_FIFO);
    ASSERT_EQ(semTake(sem, WAIT_FOREVER), OK);
    ASSERT_EQ(semTake(sem, WAIT_FOREVER), OK);
    auto other = [](TASK_ARGS) {
        trace.push_back(semGive(sem) == OK ? "give ok" : "give refused");
        trace.push_back(semTake(sem, NO_WAIT) == OK ? "took" : "busy");
        // Gives the mutex back before the task ends, so the root's last give fails on a free mutex
        // that it does not own.
        if (trace.back() == "took") semGive(sem);
        return 0;
    };
    taskSpawn("tOther", 50, 0, 4000, other);
    kernelRunUntilIdle();
    EXPECT_EQ(semGive(sem), OK);   // one of two
    taskSpawn("tOther", 50, 0, 4000, other);
    kernelRunUntilIdle();
    EXPECT_EQ(semGive(sem), OK);   // free now
    taskSpawn("tOther", 50, 0, 4000, other);
    kernelRunUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"give refused", "busy", "give refused", "busy", "give refused",
                                               "took"}));
    EXPECT_EQ(semGive(sem), ERROR);   // not the owner any more
}

// The give makes the pended task the owner at once, without waiting for that task to run. A caller
// that releases a contended mutex therefore cannot take it straight back.
TEST_F(KernelObjects, MutexPassesToTheWaiterOnRelease) {
    sem = semMCreate(SEM_Q_FIFO);
    semTake(sem, WAIT_FOREVER);
    taskSpawn("tWait", 50, 0, 4000, [](TASK_ARGS) {
        semTake(sem, WAIT_FOREVER);
        trace.push_back("owner");
        return 0;
    });
    kernelRunUntilIdle();
    semGive(sem);
    EXPECT_EQ(semTake(sem, NO_WAIT), ERROR);   // handed over before it ran
    kernelRunUntilIdle();
    EXPECT_EQ(trace, std::vector<std::string>{"owner"});
}

// One queueing option and the order in which the five waiters are expected to wake under it.
struct QueueCase {
    int options;
    std::vector<std::string> order;
};

// Equal priorities keep their order of arrival in a priority queue.
TEST_F(KernelObjects, WaitersQueueFifoOrByPriority) {
    // A lower number is a higher priority. Both cases use the same arrivals, so only the option
    // changes the result: the three tasks at 50 come first in the priority queue, as a, b, c, then
    // 70, then 100.
    const QueueCase cases[] = {
        {SEM_Q_FIFO, {"p100", "p50a", "p70", "p50b", "p50c"}},
        {SEM_Q_PRIORITY, {"p50a", "p50b", "p50c", "p70", "p100"}},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.options);
        trace.clear();
        sem = semBCreate(c.options, SEM_EMPTY);
        // Array order is arrival order only because the kernel runs after each spawn. Spawned
        // together, the tasks would run and pend by priority, and the two options would give the
        // same result.
        for (auto [name, p] : {std::pair{"p100", 100}, {"p50a", 50}, {"p70", 70}, {"p50b", 50}, {"p50c", 50}}) {
            taskSpawn(name, p, 0, 4000, waiter);
            kernelRunUntilIdle();   // each pends in turn
        }
        // Running after each give lets the woken task note its name before the next one is
        // released. With five gives in a row the ready tasks would run by priority and hide the
        // order of the semaphore's queue.
        for (int i = 0; i < 5; ++i) {
            semGive(sem);
            kernelRunUntilIdle();
        }
        EXPECT_EQ(trace, c.order);
        semDelete(sem);
    }
}

// Each task waits twice on the same semaphore. The flush ends the first wait with OK although
// nothing was given, and the deletion ends the second with ERROR.
TEST_F(KernelObjects, FlushReleasesEveryWaiterAndDeleteFailsThem) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    for (const char* n : {"a", "b"})
        taskSpawn(n, 50, 0, 4000, [](TASK_ARGS) {
            trace.push_back(std::string(taskName(0)) + (semTake(sem, WAIT_FOREVER) == OK ? " ok" : " err"));
            trace.push_back(std::string(taskName(0)) + (semTake(sem, WAIT_FOREVER) == OK ? " ok" : " err"));
            return 0;
        });
    kernelRunUntilIdle();
    EXPECT_EQ(semFlush(sem), OK);
    // Lets both tasks note the flush and pend again, so that the deletion finds them waiting.
    kernelRunUntilIdle();
    EXPECT_EQ(semDelete(sem), OK);
    kernelRunUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"a ok", "b ok", "a err", "b err"}));
    EXPECT_EQ(semGive(sem), ERROR);   // a deleted id is refused
}

// The queue holds three messages of up to four bytes. After the sends it reads "ccc", "a", "bb"
// from the head, because the urgent message passes those already there.
TEST_F(KernelObjects, MessageQueueUrgentGoesToTheHead) {
    MSG_Q_ID q = msgQCreate(3, 4, MSG_Q_FIFO);
    EXPECT_EQ(msgQSend(q, "a", 1, NO_WAIT, MSG_PRI_NORMAL), OK);
    EXPECT_EQ(msgQSend(q, "bb", 2, NO_WAIT, MSG_PRI_NORMAL), OK);
    EXPECT_EQ(msgQSend(q, "ccc", 3, NO_WAIT, MSG_PRI_URGENT), OK);
    EXPECT_EQ(msgQSend(q, "d", 1, NO_WAIT, MSG_PRI_NORMAL), ERROR);   // full
    EXPECT_EQ(msgQSend(q, "eeeee", 5, NO_WAIT, MSG_PRI_NORMAL), ERROR);   // too long
    EXPECT_EQ(msgQNumMsgs(q), 3);
    std::vector<std::string> got;
    char buf[8];
    // With room for two bytes, "ccc" arrives as "cc" and the call returns 2, the count copied. The
    // rest of that message is dropped, since the next receive yields "a". The text has no
    // terminator, so the string is built from the count.
    for (int n; (n = msgQReceive(q, buf, 2, NO_WAIT)) != ERROR;) got.emplace_back(buf, (size_t)n);
    EXPECT_EQ(got, (std::vector<std::string>{"cc", "a", "bb"}));   // cut to the buffer
}

MSG_Q_ID mq;

// "one" fills the single slot, so the sender pends on "two". The receive at tick 2 makes room and
// the sender goes on at that tick; "x" then finds the queue full again and gives up 5 ticks later,
// at tick 7.
TEST_F(KernelObjects, MessageQueueSenderWaitsForRoom) {
    mq = msgQCreate(1, 8, MSG_Q_FIFO);
    taskSpawn("tSend", 50, 0, 4000, [](TASK_ARGS) {
        msgQSend(mq, "one", 3, WAIT_FOREVER, MSG_PRI_NORMAL);
        msgQSend(mq, "two", 3, WAIT_FOREVER, MSG_PRI_NORMAL);
        trace.push_back("sent at " + std::to_string(tickGet()));
        trace.push_back(msgQSend(mq, "x", 1, 5, MSG_PRI_NORMAL) == ERROR ? "timeout" : "sent x");
        trace.push_back("at " + std::to_string(tickGet()));
        return 0;
    });
    // Runs the sender until it pends and brings the clock to tick 2. The empty trace shows that
    // the second send has not returned.
    kernelAdvance(2);
    EXPECT_TRUE(trace.empty());
    char buf[8];
    EXPECT_EQ(msgQReceive(mq, buf, sizeof buf, WAIT_FOREVER), 3);
    EXPECT_EQ(std::string(buf, 3), "one");
    // Goes past the 5-tick limit while "two" still occupies the slot, so the send of "x" has to
    // time out.
    kernelAdvance(10);
    EXPECT_EQ(msgQReceive(mq, buf, sizeof buf, NO_WAIT), 3);
    EXPECT_EQ(std::string(buf, 3), "two");
    EXPECT_EQ(trace, (std::vector<std::string>{"sent at 2", "timeout", "at 7"}));
}

// A sender finds a receiver waiting: the message goes to it directly (the
// queue stays empty); urgent or not, waiting receivers are served in order.
std::vector<std::string> received;

// Receives a single message and ends, so each spawned receiver accounts for one entry, either its
// message or an error.
int receiveOne(TASK_ARGS) {
    char buf[8];
    int n = msgQReceive(mq, buf, sizeof buf, WAIT_FOREVER);
    // The error check has to come before the string is built: ERROR converted to size_t would be
    // an enormous length.
    received.push_back(std::string(taskName(0)) + ":" + (n == ERROR ? "error" : std::string(buf, (size_t)n)));
    return 0;
}

// The queue serves waiters by priority, so r40 is first although it was spawned second, and r60
// precedes r60b by arrival. Hence n1 goes to r40, u1 to r60 and n2 to r60b; n3 is the first
// message that stays in the queue.
TEST_F(KernelObjects, MessageQueueHandsMessagesToWaitingReceiversInOrder) {
    received.clear();
    mq = msgQCreate(2, 8, MSG_Q_PRIORITY);
    for (auto [name, p] : {std::pair{"r60", 60}, {"r40", 40}, {"r60b", 60}}) taskSpawn(name, p, 0, 4000, receiveOne);
    kernelRunUntilIdle();
    EXPECT_EQ(msgQSend(mq, "n1", 2, NO_WAIT, MSG_PRI_NORMAL), OK);
    EXPECT_EQ(msgQNumMsgs(mq), 0);   // in the receiver's buffer already
    EXPECT_EQ(msgQSend(mq, "u1", 2, NO_WAIT, MSG_PRI_URGENT), OK);
    EXPECT_EQ(msgQSend(mq, "n2", 2, NO_WAIT, MSG_PRI_NORMAL), OK);
    EXPECT_EQ(msgQNumMsgs(mq), 0);
    EXPECT_EQ(msgQSend(mq, "n3", 2, NO_WAIT, MSG_PRI_NORMAL), OK);   // nobody waits any more
    EXPECT_EQ(msgQNumMsgs(mq), 1);
    kernelRunUntilIdle();
    EXPECT_EQ(received, (std::vector<std::string>{"r40:n1", "r60:u1", "r60b:n2"}));
}

// Senders wait on a full queue; each message received makes room for the
// first of them, and an urgent one goes to the head when its turn comes.
TEST_F(KernelObjects, MessageQueueSendersWaitInOrderAndUrgentGoesToTheHead) {
    // The contents run as follows: [a, b] with n and u waiting; receiving a lets n in, giving [b,
    // n]; receiving b lets u in at the head, giving [u, n]. The urgent message overtakes n but
    // could not overtake b, because it was not yet in the queue.
    mq = msgQCreate(2, 8, MSG_Q_FIFO);
    ASSERT_EQ(msgQSend(mq, "a", 1, NO_WAIT, MSG_PRI_NORMAL), OK);
    ASSERT_EQ(msgQSend(mq, "b", 1, NO_WAIT, MSG_PRI_NORMAL), OK);
    static const char* const kMsgs[] = {"n", "u"};
    // The index travels as the first spawn argument, where it selects both the message text and
    // its priority.
    for (long i : {0L, 1L}) {
        taskSpawn(i ? "tUrgent" : "tNormal", 50, 0, 4000, [](TASK_ARGS) {
            msgQSend(mq, kMsgs[a1], 1, WAIT_FOREVER, a1 ? MSG_PRI_URGENT : MSG_PRI_NORMAL);
            return 0;
        }, i);
        kernelRunUntilIdle();   // each waits in turn
    }
    std::vector<std::string> got;
    char buf[8];
    for (int i = 0; i < 4; ++i) {
        int n = msgQReceive(mq, buf, sizeof buf, NO_WAIT);
        got.emplace_back(n == ERROR ? "none" : std::string(buf, (size_t)n));
        kernelRunUntilIdle();
    }
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "u", "n"}));
    EXPECT_EQ(msgQReceive(mq, buf, sizeof buf, NO_WAIT), ERROR);
    EXPECT_EQ(errnoGet(), S_objLib_OBJ_UNAVAILABLE);
}

// One queue is left empty with a receiver waiting, the other full with a sender waiting, so
// deletion is checked from both sides. A call that was already waiting fails with OBJ_DELETED; a
// call made afterwards with the old id fails with OBJ_ID_ERROR.
TEST_F(KernelObjects, DeletingAQueueFailsItsWaitingReceiversAndSenders) {
    received.clear();
    mq = msgQCreate(1, 8, MSG_Q_FIFO);
    taskSpawn("r", 50, 0, 4000, receiveOne);
    kernelRunUntilIdle();
    // Static so that the lambda below can name it without a capture. The assignment stands apart
    // because a static's initializer would run once per program, even if the test is repeated.
    static MSG_Q_ID full;
    full = msgQCreate(1, 8, MSG_Q_FIFO);
    msgQSend(full, "x", 1, NO_WAIT, MSG_PRI_NORMAL);
    taskSpawn("s", 50, 0, 4000, [](TASK_ARGS) {
        STATUS st = msgQSend(full, "y", 1, WAIT_FOREVER, MSG_PRI_NORMAL);
        received.push_back(st == ERROR && errnoGet() == S_objLib_OBJ_DELETED ? "s:deleted" : "s:?");
        return 0;
    });
    kernelRunUntilIdle();
    EXPECT_EQ(msgQDelete(mq), OK);
    EXPECT_EQ(msgQDelete(full), OK);
    kernelRunUntilIdle();
    EXPECT_EQ(received, (std::vector<std::string>{"r:error", "s:deleted"}));
    EXPECT_EQ(msgQSend(mq, "z", 1, NO_WAIT, MSG_PRI_NORMAL), ERROR);
    EXPECT_EQ(errnoGet(), S_objLib_OBJ_ID_ERROR);
}

// Zero stands for "not fired", which works because the watchdogs here come due at later ticks than
// 0.
uint64_t firedAt;
bool firedInIsr;

// Started at tick 0 with a delay of 5, the routine must be silent at tick 4 and run at tick 5. The
// semaphore it gives arrives as the long parameter.
TEST_F(KernelObjects, WatchdogFiresAtItsTickInInterruptContext) {
    WDOG_ID wd = wdCreate();
    firedAt = 0;
    auto routine = [](long p) {
        firedAt = tickGet64();
        firedInIsr = intContext();
        semGive(reinterpret_cast<SEM_ID>(p));
    };
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    EXPECT_EQ(wdStart(wd, 5, routine, reinterpret_cast<long>(sem)), OK);
    kernelAdvance(4);
    EXPECT_EQ(firedAt, 0u);
    kernelAdvance(1);
    EXPECT_EQ(firedAt, 5u);
    EXPECT_TRUE(firedInIsr);
    EXPECT_EQ(semTake(sem, NO_WAIT), OK);
    firedAt = 0;
    // Armed at tick 5, this would come due at tick 8. The clock then goes to tick 10, so a cancel
    // that had no effect would show.
    wdStart(wd, 3, routine, reinterpret_cast<long>(sem));
    EXPECT_EQ(wdCancel(wd), OK);
    kernelAdvance(5);
    EXPECT_EQ(firedAt, 0u);
    EXPECT_EQ(wdDelete(wd), OK);
}

std::vector<std::string> fired;
WDOG_ID wdA, wdB, wdC;

// The parameter is a pointer to the name, read when the watchdog fires. It has to outlive the
// wdStart call, as the string literals passed here do.
void noteFire(long name) { fired.push_back(reinterpret_cast<const char*>(name) + std::string("@") + std::to_string(tickGet())); }

int periods;

// Notes "P" and starts its own watchdog again until it has fired three times: at ticks 2, 5 and 8
// when first due at tick 2. The counter has to be reset before the first start.
void periodic(long) {
    noteFire(reinterpret_cast<long>("P"));
    if (++periods < 3) wdStart(wdA, 3, periodic, 0);
}

// Watchdogs due at one tick fire in the order they were started; starting an
// armed one moves it; a routine may start its own watchdog again, which then
// fires one period later, not at the same tick.
TEST_F(KernelObjects, WatchdogsRearmAndFireInTheOrderTheyWereStarted) {
    fired.clear();
    wdA = wdCreate();
    wdB = wdCreate();
    wdC = wdCreate();
    wdStart(wdB, 2, noteFire, reinterpret_cast<long>("B"));
    wdStart(wdA, 2, noteFire, reinterpret_cast<long>("A"));
    wdStart(wdC, 1, noteFire, reinterpret_cast<long>("C"));
    // Only "C@4" may appear. A "C@1" would mean that the second start added an expiry instead of
    // replacing the first.
    wdStart(wdC, 4, noteFire, reinterpret_cast<long>("C"));   // moved
    periods = 0;
    wdStart(wdA, 2, periodic, 0);   // A restarted: now behind B at tick 2, then every 3 ticks
    kernelAdvance(10);
    EXPECT_EQ(fired, (std::vector<std::string>{"B@2", "P@2", "C@4", "P@5", "P@8"}));
    wdStart(wdB, 0, noteFire, reinterpret_cast<long>("Z"));   // no delay: the next tick
    kernelAdvance(1);
    EXPECT_EQ(fired.back(), "Z@11");
}

// ---- errno ---------------------------------------------------------------------------

SEM_ID gone;

// A call that must return ERROR, and the errno it must leave. The calls are plain function
// pointers, so they work on the namespace-level objects.
struct ErrnoCase {
    const char* name;
    STATUS (*call)();
    int err;
};

// The rows rely on the test's setup: an empty semaphore, an empty queue for messages of up to 4
// bytes, and no events pending for the root. No row gives or sends anything successfully, so none
// changes the state for the next. The 8-byte message is refused for its length, since the queue
// has room. Receives return a byte count, which is folded into OK or ERROR to fit the common
// signature.
const ErrnoCase kErrnoCases[] = {
    {"take, no wait", [] { return semTake(sem, NO_WAIT); }, S_objLib_OBJ_UNAVAILABLE},
    {"take times out", [] { return semTake(sem, 2); }, S_objLib_OBJ_TIMEOUT},
    {"receive, no wait",
     [] {
         char b;
         return msgQReceive(mq, &b, 1, NO_WAIT) == ERROR ? ERROR : OK;
     },
     S_objLib_OBJ_UNAVAILABLE},
    {"receive times out",
     [] {
         char b;
         return msgQReceive(mq, &b, 1, 2) == ERROR ? ERROR : OK;
     },
     S_objLib_OBJ_TIMEOUT},
    {"events, no wait", [] { return eventReceive(0x1, EVENTS_WAIT_ANY, NO_WAIT, nullptr); }, S_objLib_OBJ_UNAVAILABLE},
    {"events time out", [] { return eventReceive(0x1, EVENTS_WAIT_ANY, 2, nullptr); }, S_objLib_OBJ_TIMEOUT},
    {"give of a deleted semaphore", [] { return semGive(gone); }, S_objLib_OBJ_ID_ERROR},
    {"give of a mutex nobody owns", [] { return semGive(semMCreate(SEM_Q_FIFO)); },
     S_semLib_INVALID_OPERATION},
    {"delete of an unknown task", [] { return taskDelete(0x7fffff); }, S_objLib_OBJ_ID_ERROR},
    {"message too long", [] { return msgQSend(mq, "too long", 8, NO_WAIT, MSG_PRI_NORMAL); }, EINVAL},
};

TEST_F(KernelObjects, ErrnoTellsTimeoutsFromOtherFailures) {
    sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    mq = msgQCreate(1, 4, MSG_Q_FIFO);
    gone = semBCreate(SEM_Q_FIFO, SEM_FULL);
    semDelete(gone);
    for (const ErrnoCase& c : kErrnoCases) {
        SCOPED_TRACE(c.name);
        // Clears the value left by the row before, so that a call which fails without setting
        // errno is noticed.
        errnoSet(0);
        EXPECT_EQ(c.call(), ERROR);
        EXPECT_EQ(errnoGet(), c.err);
    }
}

// ---- partitions -------------------------------------------------------------------------

struct Walk {
    int used = 0, free = 0;
    unsigned freeBytes = 0;
};

// Totals the used and free blocks of a partition. The callback has no captures and gets its totals
// through the context pointer. The walk must return OK, so each use also checks that the block
// chain is intact.
Walk walk(PART_ID p) {
    Walk w;
    EXPECT_EQ(memPartWalk(
                  p,
                  [](void* c, void*, unsigned size, bool isFree) {
                      auto* w = static_cast<Walk*>(c);
                      (isFree ? w->free : w->used)++;
                      if (isFree) w->freeBytes += size;
                      return true;
                  },
                  &w),
              OK);
    return w;
}

TEST_F(KernelObjects, PartitionAllocFreeMergeAndWalk) {
    alignas(16) static char pool[4096];
    PART_ID p = memPartCreate(pool, sizeof pool);
    ASSERT_NE(p, nullptr);
    MemPartInfo all;
    // Taken while nothing is allocated, as the figure the free bytes must return to once all the
    // blocks are freed.
    ASSERT_EQ(memPartInfoGet(p, &all), OK);
    void* a = memPartAlloc(p, 100);
    void* b = memPartAlloc(p, 200);
    void* c = memPartAlloc(p, 300);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % MEM_BLOCK_ALIGN, 0u);
    EXPECT_GT(a, b);   // carved from the top
    EXPECT_EQ(memPartFree(p, b), OK);
    Walk w = walk(p);
    // Blocks a and c are still in use. The two free blocks are the hole left by b and the
    // remainder of the pool below c.
    EXPECT_EQ(w.used, 2);
    EXPECT_EQ(w.free, 2);
    EXPECT_EQ(memPartFree(p, b), ERROR);   // twice
    EXPECT_EQ(memPartFree(p, pool + 7), ERROR);
    EXPECT_EQ(memPartAlloc(p, 8192), nullptr);
    // From the top the pool holds a, the hole of b, c and the free remainder. Freeing a joins it
    // to the hole, and freeing c then has to merge with free neighbours on both sides to leave one
    // block.
    memPartFree(p, a);
    memPartFree(p, c);
    w = walk(p);
    EXPECT_EQ(w.used, 0);
    EXPECT_EQ(w.free, 1);   // merged again
    EXPECT_EQ(w.freeBytes, all.freeBytes);
    // Free list and headers as the heap check sees them.
    EXPECT_EQ(p->freeFirst, p->freeLast);
    // With everything freed, the single free block is also the first block, and the end block
    // points back to it. Allocation has left no other header in the chain.
    EXPECT_EQ(memNodeBlock(p->freeFirst), p->firstBlock);
    EXPECT_EQ(memBlockSize(p->endBlock), MEM_END_BLOCK_SIZE);
    EXPECT_EQ(p->endBlock->prevHdr, p->firstBlock);
    // A broken chain is reported.
    void* d = memPartAlloc(p, 64);
    memDataBlock(d)->prevHdr = nullptr;
    EXPECT_EQ(memPartWalk(p, nullptr, nullptr), ERROR);
}

// Keeping data across a re-creation depends on three things: the same pool and size, the same
// sequence of allocation sizes, and neither creation nor allocation overwriting the bytes handed
// out.
TEST_F(KernelObjects, PartitionGivesTheSameAddressesAndKeepsContentsAfterRecreation) {
    alignas(16) static char pool[8192];
    const unsigned sizes[] = {40, 16, 300, 1};
    std::vector<void*> first;
    PART_ID p = memPartCreate(pool, sizeof pool);
    for (unsigned n : sizes) {
        first.push_back(memPartAlloc(p, n));
        // Fills each block with its own size as a byte value, so that mixed-up blocks show. Only
        // the low byte counts: 300 is stored as 44, which is why the later comparison casts in the
        // same way.
        memset(first.back(), (int)n, n);
    }
    PART_ID again = memPartCreate(pool, sizeof pool);   // as after a restart
    for (size_t i = 0; i < 4; ++i) {
        auto* b = static_cast<unsigned char*>(memPartAlloc(again, sizes[i]));
        EXPECT_EQ(b, first[i]);
        for (unsigned k = 0; k < sizes[i]; ++k) ASSERT_EQ(b[k], (unsigned char)sizes[i]);
    }
}

TEST_F(KernelObjects, SystemPartitionServes) {
    PART_ID sys = memSysPartId();
    ASSERT_NE(sys, nullptr);
    void* a = memPartAlloc(sys, 1000);
    ASSERT_NE(a, nullptr);
    MemPartInfo info;
    EXPECT_EQ(memPartInfoGet(sys, &info), OK);
    // Counts the block just allocated and no other, so the system partition has to start without
    // allocated blocks in a new kernel.
    EXPECT_EQ(info.allocBlocks, 1u);
    EXPECT_EQ(memPartFree(sys, a), OK);
}

// ---- log task and standard I/O ----------------------------------------------------------

std::string readAll(int fd) {
    std::string s;
    char buf[256];
    // A pipe reports its end only when no write end is open. Callers close theirs first, or this
    // loop would block after the last byte.
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, (size_t)n);
    return s;
}

TEST_F(KernelObjects, LogTaskPrintsWithTheSendersPrefix) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    logFdSet(fds[1]);
    taskSpawn("tTalk", 50, 0, 4000, [](TASK_ARGS) {
        // Arguments are passed as longs, including the string's address. The text has to remain
        // valid until the log task formats it, which a literal does.
        logMsg("n=%d s=%s x=%lx c=%c\n", -5, reinterpret_cast<long>("txt"), 0xabcL, 'q');
        return 0;
    });
    // Looked up before the task runs, because the name no longer leads to an id once the task has
    // ended.
    TASK_ID talker = taskNameToId("tTalk");
    // Lets both the sender and the log task finish. Closing the pipe's write end any earlier could
    // lose the line.
    kernelRunUntilIdle();
    close(fds[1]);
    char expected[128];
    snprintf(expected, sizeof expected, "0x%lx (tTalk): n=-5 s=txt x=abc c=q\n", (unsigned long)talker);
    EXPECT_EQ(readAll(fds[0]), expected);
    close(fds[0]);
}

TEST_F(KernelObjects, NullDeviceAndStandardIoRedirection) {
    int nul = ioOpen(NULL_DEVICE_NAME, 1 /* O_WRONLY */);
    ASSERT_GE(nul, 0);
    EXPECT_EQ(write(nul, "gone", 4), 4);
    close(nul);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Task 0 means the caller. With nothing redirected, descriptor 1 maps to itself.
    EXPECT_EQ(ioTaskStdGet(0, 1), 1);
    ioGlobalStdSet(2, fds[1]);
    EXPECT_EQ(ioTaskStdGet(0, 2), fds[1]);
    // Redirects output for this task alone, whereas the error stream above was changed globally.
    // Both lead to the same pipe, so the two texts arrive in the order they were printed.
    ioTaskStdSet(0, 1, fds[1]);
    stdPrintf(1, "to %s\n", "pipe");
    stdPrintf(2, "err\n");
    // A value of -1 removes the task's own setting, and the lookup falls back to the global one,
    // still 1.
    ioTaskStdSet(0, 1, -1);
    EXPECT_EQ(ioTaskStdGet(0, 1), 1);
    close(fds[1]);
    EXPECT_EQ(readAll(fds[0]), "to pipe\nerr\n");
    close(fds[0]);
}

}  // namespace

// An object kept past the end of its session (a firmware object that outlives
// a test's kernel) is unknown to every later session: deleting it fails and
// never reaches an object of the new session, whatever the allocator reuses.
TEST(KernelSessions, AnIdOfAnEndedSessionNamesNoObjectOfTheNext) {
    // Runs outside the fixture because it needs two kernel sessions in one test, so it pairs
    // kernelInit and kernelShutdown itself.
    kernelInit(KernelClock::Virtual);
    SEM_ID oldSem = semBCreate(SEM_Q_FIFO, SEM_FULL);
    MSG_Q_ID oldQ = msgQCreate(4, 16, MSG_Q_FIFO);
    WDOG_ID oldWd = wdCreate();
    kernelShutdown();

    EXPECT_EQ(semDelete(oldSem), ERROR);   // no kernel running

    kernelInit(KernelClock::Virtual);
    std::vector<SEM_ID> sems;
    std::vector<MSG_Q_ID> queues;
    std::vector<WDOG_ID> wds;
    // Creating many objects of each kind makes it likely that some reuse the memory of the old
    // ones, which is the case where a stale id could be mistaken for a new object.
    for (int i = 0; i < 200; ++i) {
        sems.push_back(semBCreate(SEM_Q_FIFO, SEM_FULL));
        queues.push_back(msgQCreate(4, 16, MSG_Q_FIFO));
        wds.push_back(wdCreate());
    }
    EXPECT_EQ(semDelete(oldSem), ERROR);
    EXPECT_EQ(errnoGet(), S_objLib_OBJ_ID_ERROR);
    EXPECT_EQ(msgQDelete(oldQ), ERROR);
    EXPECT_EQ(wdDelete(oldWd), ERROR);
    // The failed deletions must have left the new session untouched: the semaphores are still
    // full, the queues accept a message and the watchdogs can still be deleted.
    for (SEM_ID s : sems) EXPECT_EQ(semTake(s, NO_WAIT), OK);
    for (MSG_Q_ID q : queues) EXPECT_EQ(msgQSend(q, "x", 1, NO_WAIT, MSG_PRI_NORMAL), OK);
    for (WDOG_ID w : wds) EXPECT_EQ(wdDelete(w), OK);
    kernelShutdown();
}
