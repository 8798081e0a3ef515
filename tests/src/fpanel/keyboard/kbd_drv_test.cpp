// The keyboard stream between key producers and the front-panel task.
#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "src/fpanel/fifo.h"
#include "src/fpanel/keyboard/kbd_drv.h"

namespace {

class KeyboardStream : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        kbd = kbd_open(mem);
        ASSERT_NE(kbd, nullptr);
        kbd->keycode_fifo = fifo_open(mem, 1);
        ASSERT_NE(kbd->keycode_fifo, nullptr);
    }
    void TearDown() override {
        kbd->keycode_fifo->close(kbd->keycode_fifo);
        kbd->vectors->close(reinterpret_cast<STREAM*>(kbd));
        mem->close(mem);
        kernelShutdown();
    }

    // A producer as the key sources are: put, then give (also when full).
    void put(char code) {
        kbd->keycode_fifo->putIn(kbd->keycode_fifo, code);
        semGive(kbd->keycodeBuffer_sem);
    }

    MemoryHandle mem = nullptr;
    Kbd_Handle* kbd = nullptr;
};

struct Reader {
    Kbd_Handle* kbd;
    std::vector<int> codes;
};

int readerTask(long a1, long, long, long, long, long, long, long, long, long) {
    auto* r = reinterpret_cast<Reader*>(a1);
    for (;;) r->codes.push_back(r->kbd->getChar(reinterpret_cast<STREAM*>(r->kbd)));
}

struct Producer {
    Kbd_Handle* kbd;
    bool released = false;
};

int waitingProducer(long a1, long, long, long, long, long, long, long, long, long) {
    auto* p = reinterpret_cast<Producer*>(a1);
    p->kbd->keycode_fifo->putIn(p->kbd->keycode_fifo, 'P');
    p->kbd->notifyWhenDone = 1;
    semGive(p->kbd->keycodeBuffer_sem);
    semTake(p->kbd->keypressDone, WAIT_FOREVER);
    p->released = true;
    return 0;
}

}  // namespace

TEST_F(KeyboardStream, TheFirstReadIsNoKeyAtOnceAndTheSecondWaitsForAProducer) {
    Reader r{kbd, {}};
    taskSpawn("tReader", 100, 0, 4000, readerTask, long(&r));
    kernelRunUntilIdle();
    EXPECT_EQ(r.codes, std::vector<int>{255});
    kernelAdvance(50);
    EXPECT_EQ(r.codes.size(), 1u);   // blocked
    put('b');
    kernelRunUntilIdle();
    EXPECT_EQ(r.codes, (std::vector<int>{255, 'b'}));
    // A key code above 127 comes out unsigned.
    put(char(0xC8));
    kernelRunUntilIdle();
    EXPECT_EQ(r.codes.back(), 200);
}

TEST_F(KeyboardStream, AWaitingProducerIsReleasedWhenTheReaderComesBackForTheNextKey) {
    // The front-panel task: handles each key before it reads the next one.
    struct SlowReader {
        Kbd_Handle* kbd;
        SEM_ID handled;
        std::vector<int> codes;
    } r{kbd, semBCreate(SEM_Q_FIFO, SEM_EMPTY), {}};
    taskSpawn("tReader", 100, 0, 4000, [](long a1, long, long, long, long, long, long, long, long, long) -> int {
        auto* sr = reinterpret_cast<SlowReader*>(a1);
        for (;;) {
            sr->codes.push_back(sr->kbd->getChar(reinterpret_cast<STREAM*>(sr->kbd)));
            semTake(sr->handled, WAIT_FOREVER);
        }
    }, long(&r));
    kernelRunUntilIdle();
    semGive(r.handled);   // the start-up 255 is handled; the reader waits for a key
    kernelRunUntilIdle();
    Producer p{kbd};
    taskSpawn("tProducer", 100, 0, 4000, waitingProducer, long(&p));
    kernelRunUntilIdle();
    EXPECT_EQ(r.codes, (std::vector<int>{255, 'P'}));
    EXPECT_FALSE(p.released);   // taken, not yet handled
    semGive(r.handled);         // handled: the reader comes back for the next key
    kernelRunUntilIdle();
    EXPECT_TRUE(p.released);
    EXPECT_EQ(r.codes.size(), 2u);
}

TEST_F(KeyboardStream, ASignalWithoutACodeGivesNoKey) {
    EXPECT_EQ(kbd_getChar(kbd), 255);
    put('x');
    put('y');   // lost: the fifo holds one code
    EXPECT_EQ(kbd_getChar(kbd), 'x');
    semGive(kbd->keycodeBuffer_sem);   // a producer whose put failed still signals
    EXPECT_EQ(kbd_getChar(kbd), 255);
}

TEST_F(KeyboardStream, WritesAreIgnoredAndTheOtherOperationsAnswerZero) {
    STREAM* s = reinterpret_cast<STREAM*>(kbd);
    uint8_t buf[4] = {1, 2, 3, 4};
    Drvr_IoWord io[2] = {6, 0};
    EXPECT_EQ(s->vectors->getBlock(s, buf, 4), 0);
    EXPECT_EQ(s->vectors->control(s, io), 0);
    EXPECT_EQ(s->vectors->status(s, io), 0);
    EXPECT_EQ(s->vectors->spollRead(s), 0);
    EXPECT_EQ(s->vectors->spollEnRead(s), 0);
    s->vectors->putBlock(s, buf, 4);
    s->vectors->putChar(s, 'z');
    EXPECT_EQ(kbd->keycode_fifo->count, 0);
    EXPECT_EQ(s->getChar, s->vectors->getChar);
}

TEST_F(KeyboardStream, ControlKeepsTheKnobAlgorithm) {
    STREAM* s = reinterpret_cast<STREAM*>(kbd);
    struct Case {
        Drvr_IoWord request, value, kept;
    };
    const Case cases[] = {{24, 3, 3}, {6, 9, 3}, {24, 0, 0}, {24, 7, 7}};
    for (const Case& c : cases) {
        Drvr_IoWord io[2] = {c.request, c.value};
        EXPECT_EQ(s->vectors->control(s, io), 0);
        EXPECT_EQ(kbd->knobAlgorithm, c.kept) << c.request << " " << c.value;
    }
}

TEST(KeyboardStreamOpen, ANullMemoryManagerGivesNull) { EXPECT_EQ(kbd_open(nullptr), nullptr); }
