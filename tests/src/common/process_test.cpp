/*
 * Checks the process object that wraps a kernel task, from creation through spawn, suspend, resume
 * and events to the end of its run function, and the small observer and subject objects. Tasks run
 * on the virtual clock, so a spawned one gets on only when the test lets the kernel run.
 */
#include "src/common/process.h"

#include <gtest/gtest.h>

#include "src/common/observer.h"

namespace {

struct Seen {
    void* userPtr = nullptr;
    uint32_t events = 0;
    int runs = 0;
};
// Shared with the spawned task, and reset in SetUp() because it outlives each test.
Seen seen;

int recordingRun(void* userPtr) {
    seen.userPtr = userPtr;
    seen.runs++;
    // Waits here so that the task stays alive for suspend, resume and sendEvent; the first event
    // ends the wait and, with the return, the task.
    eventReceive(0xff, EVENTS_WAIT_ANY, WAIT_FOREVER, &seen.events);
    return 0;
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        seen = Seen{};
        kernelInit(KernelClock::Virtual);
    }
    void TearDown() override { kernelShutdown(); }
};

TEST_F(ProcessTest, SpawnRunsTheRunMemberWithTheUserPointer) {
    ProcessInst_t* p = process_create();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "");
    EXPECT_EQ(p->pid, 0);
    p->run = recordingRun;
    int data = 0;
    EXPECT_EQ(p->spawn(p, "CALCULATE", 130, 4000, &data), 0u);
    // The name is cut to four characters, and the task carries the same short name.
    EXPECT_STREQ(p->name, "CALC");
    EXPECT_STREQ(taskName(p->pid), "CALC");
    int priority = 0;
    taskPriorityGet(p->pid, &priority);
    EXPECT_EQ(priority, 130);

    kernelRunUntilIdle();
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.userPtr, &data);

    EXPECT_EQ(p->suspend(p), uint32_t(OK));
    EXPECT_TRUE(taskIsSuspended(p->pid));
    EXPECT_EQ(p->resume(p), uint32_t(OK));
    EXPECT_EQ(p->sendEvent(p, 0x4), uint32_t(OK));
    kernelRunUntilIdle();
    EXPECT_EQ(seen.events, 0x4u);
    EXPECT_EQ(taskIdVerify(p->pid), ERROR);  // its run returned
    process_delete(p);
}

// An unspawned process has pid 0, which VxWorks task calls take as the calling task. Passed on, it
// would suspend the test itself, so the members must refuse first.
TEST_F(ProcessTest, AnUnspawnedProcessTouchesNoTask) {
    ProcessInst_t* p = process_create();
    EXPECT_NE(p->delete_proc(p), uint32_t(OK));
    EXPECT_NE(p->suspend(p), uint32_t(OK));
    EXPECT_NE(p->resume(p), uint32_t(OK));
    EXPECT_NE(p->sendEvent(p, 1), uint32_t(OK));
    EXPECT_FALSE(taskIsSuspended(taskIdSelf()));
    process_delete(p);
}

TEST_F(ProcessTest, SubjectsAndObserversCarryTheirAggregator) {
    int owner = 0;
    ObserverInst_t* o = observer_create(&owner);
    SubjectInst_t* s = subject_create(&owner);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(o->aggregator, &owner);
    EXPECT_EQ(s->aggregator, &owner);
    EXPECT_EQ(o->update, rom_observer.update);
    EXPECT_EQ(s->notify, rom_subject.notify);
    // Users store their own members over the placeholders.
    static Topic_t last{};
    // Only a lambda without captures converts to a plain function pointer; it can reach last
    // because that is static.
    o->update = [](ObserverInst_t*, Topic_t t) { last = t; };
    o->update(o, Topic_t{7, &owner});
    EXPECT_EQ(last.id, 7);
    EXPECT_EQ(last.ptr, &owner);
    observer_delete(o);
    subject_delete(s);
}

}  // namespace
