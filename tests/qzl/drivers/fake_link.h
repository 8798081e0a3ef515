// A scripted transport for the driver core: lends the blocks pushed by the
// test (each with its end-of-message flag), captures output and flushes, and
// records the begin/end calls.  Plus a parser task that reads through the
// stream on the host kernel, and helpers to run driver calls in a task.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_core.h"
#include "qzl/drivers/drvr_os.h"

struct SentMessage {
    std::string data;
    bool eom;
};

struct ErrorReport {
    int error;
    int op;
    std::string text;
};

struct FakeLink {
    struct Block {
        std::string bytes;
        bool eom;
    };
    std::deque<Block> pending;
    // Holds the bytes the core is reading through a raw pointer, since their block has already
    // left the queue. The next lend overwrites it, so one block is out at a time.
    std::string lent;
    bool lentNow = false;
    // Has to be set before a read can block or inputAbort is called. Whoever pushes a block or
    // sets `gone` must release it to wake a sleeping reader.
    named_csem* dataSem = nullptr;
    std::int32_t inputAbortCode = 0;
    std::int32_t outputAbortCode = 0;
    bool gone = false;
    bool holdWrites = false;  // block writes as a full socket would
    // Needed when holdWrites is set; otherwise it may stay null.
    named_csem* writeSem = nullptr;

    std::string buffered;  // written, not yet flushed
    std::vector<SentMessage> sent;
    std::vector<int> srqBytes;
    bool pollOnSrq = false;
    int closeBegins = 0, closeEnds = 0;
    int devclrBegins = 0, devclrEnds = 0;
    int resetBegins = 0, resetEnds = 0;
    int released = 0;
};

// The handle: the core's fields, then the transport's.
struct FakeLinkHandle {
    // Must stay the first member: fakeLink casts a pointer to the core straight to the whole
    // handle.
    Drvr_Core core;
    FakeLink* link;
};

inline FakeLink* fakeLink(Drvr_Core* h) { return reinterpret_cast<FakeLinkHandle*>(h)->link; }

namespace fake {

inline std::int32_t closeDriver(Drvr_Core* h, bool begin, bool&) {
    (begin ? fakeLink(h)->closeBegins : fakeLink(h)->closeEnds)++;
    return 0;
}
inline std::int32_t deviceClearExt(Drvr_Core* h, bool begin, bool&) {
    (begin ? fakeLink(h)->devclrBegins : fakeLink(h)->devclrEnds)++;
    return 0;
}
inline std::int32_t resetDriverExt(Drvr_Core* h, bool begin, bool&) {
    FakeLink* l = fakeLink(h);
    (begin ? l->resetBegins : l->resetEnds)++;
    // The abort codes are dropped at the end call, so reads and writes that meet them while the
    // reset is under way still fail.
    if (!begin) l->inputAbortCode = l->outputAbortCode = 0;
    return 0;
}
inline std::int32_t outputWord(Drvr_Core* h, std::uint16_t w, bool&) {
    FakeLink* l = fakeLink(h);
    if (l->outputAbortCode) return l->outputAbortCode;
    if (l->gone) return DRVR_ERR_DISCONNECT;
    // A word too big for a byte is recorded as a newline: 65 is stored as 'A', 256 as '\n'.
    l->buffered += w > 255 ? '\n' : static_cast<char>(w);
    return 0;
}
inline std::int32_t outputBuff(Drvr_Core* h, const std::uint8_t* b, std::int32_t n, bool& locked) {
    FakeLink* l = fakeLink(h);
    // A wakeup alone does not let the write through: the test must clear holdWrites before it
    // releases writeSem, or the loop waits again. An abort code ends the loop too, and the bytes
    // are then not buffered.
    while (l->holdWrites && !l->outputAbortCode) {
        drvr_coreUnlockHndl(h, locked);
        inet_waitSemaphore(l->writeSem, 0);
    }
    if (l->outputAbortCode) return l->outputAbortCode;
    l->buffered.append(reinterpret_cast<const char*>(b), static_cast<std::size_t>(n));
    return 0;
}
inline std::int32_t outputFlush(Drvr_Core* h, bool eom, bool&) {
    FakeLink* l = fakeLink(h);
    // An entry is added even when nothing was written, so a bare end of message shows up as an
    // empty string with eom set.
    l->sent.push_back({l->buffered, eom});
    l->buffered.clear();
    return 0;
}
inline std::int32_t outputDiscard(Drvr_Core* h, std::int32_t, bool&) {
    fakeLink(h)->buffered.clear();
    return 0;
}
inline std::int32_t outputAbort(Drvr_Core* h, std::int32_t code, bool&) {
    // The code is stored before the release, so that a writer woken by it finds the code and
    // leaves its loop.
    fakeLink(h)->outputAbortCode = code;
    if (fakeLink(h)->writeSem) inet_releaseSemaphore(fakeLink(h)->writeSem, 1);
    return 0;
}
inline std::int32_t outputAbortClear(Drvr_Core* h, bool&) {
    fakeLink(h)->outputAbortCode = 0;
    return 0;
}
inline std::int32_t inputGetBuffer(Drvr_Core* h, const void** buf, std::int32_t* count, bool* byteSized,
                                   bool* endOnLast, bool& locked) {
    FakeLink* l = fakeLink(h);
    for (;;) {
        // Queued blocks go out before an abort or a lost link is reported: with one block pending
        // and `gone` set, this call lends the block and the next returns DRVR_ERR_DISCONNECT.
        if (!l->pending.empty()) {
            l->lent = l->pending.front().bytes;
            *endOnLast = l->pending.front().eom;
            l->pending.pop_front();
            l->lentNow = true;
            *buf = l->lent.data();
            *count = static_cast<std::int32_t>(l->lent.size());
            *byteSized = true;
            return 0;
        }
        if (l->inputAbortCode) return l->inputAbortCode;
        if (l->gone) return DRVR_ERR_DISCONNECT;
        // The handle is unlocked for the sleep so that other tasks can use the driver meanwhile,
        // and locked again before the queue is looked at. A release left over from earlier only
        // costs one more turn of the loop.
        drvr_coreUnlockHndl(h, locked);
        inet_waitSemaphore(l->dataSem, 0);
        drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
    }
}
inline std::int32_t inputReleaseBuffer(Drvr_Core* h, const void*, std::int32_t, bool, bool&) {
    fakeLink(h)->lentNow = false;
    fakeLink(h)->released++;
    return 0;
}
inline std::int32_t inputDiscard(Drvr_Core* h, std::int32_t, bool&) {
    // A block already lent is not touched, as the core may still be reading it.
    fakeLink(h)->pending.clear();
    return 0;
}
inline std::int32_t inputBufCount(Drvr_Core* h, std::int32_t* count, bool&) {
    FakeLink* l = fakeLink(h);
    // On entry *count is the part of the lent block to leave out; on return it is the total. With
    // 8 bytes lent, 3 passed in and blocks of 5 and 2 queued, the result is 5 + 7 = 12. With
    // nothing lent, the value passed in is ignored.
    std::int32_t n = l->lentNow ? static_cast<std::int32_t>(l->lent.size()) - *count : 0;
    for (const auto& b : l->pending) n += static_cast<std::int32_t>(b.bytes.size());
    *count = n;
    return 0;
}
inline std::int32_t inputAbort(Drvr_Core* h, std::int32_t code, bool&) {
    // The code stays until inputAbortClear or the end of a reset, so later reads fail as well once
    // the queue is empty.
    fakeLink(h)->inputAbortCode = code;
    inet_releaseSemaphore(fakeLink(h)->dataSem, 1);
    return 0;
}
inline std::int32_t inputAbortClear(Drvr_Core* h, bool&) {
    fakeLink(h)->inputAbortCode = 0;
    return 0;
}
inline std::int32_t serviceRequest(Drvr_Core* h, std::uint8_t sb, std::int32_t, bool& locked) {
    FakeLink* l = fakeLink(h);
    l->srqBytes.push_back(sb);
    // Answers the request with a serial poll from inside the callback, so the core is entered
    // again on the same handle and lock state. The polled byte is dropped; srqBytes keeps the one
    // that was sent.
    if (l->pollOnSrq) {
        std::uint8_t polled = 0;
        drvr_coreSpollRequest(h, &polled, true, locked);
    }
    return 0;
}

}  // namespace fake

inline Drvr_Transport fakeTransport(DrvrBuild build) {
    // Value-initialised, so that a member not set below is zero or null rather than garbage.
    Drvr_Transport t{};
    t.build = build;
    t.closeDriver = fake::closeDriver;
    t.deviceClearExt = fake::deviceClearExt;
    t.resetDriverExt = fake::resetDriverExt;
    t.outputWord = fake::outputWord;
    t.outputBuff = fake::outputBuff;
    t.outputFlush = fake::outputFlush;
    t.outputDiscard = fake::outputDiscard;
    t.outputAbort = fake::outputAbort;
    t.outputAbortClear = fake::outputAbortClear;
    t.inputGetBuffer = fake::inputGetBuffer;
    t.inputReleaseBuffer = fake::inputReleaseBuffer;
    t.inputDiscard = fake::inputDiscard;
    t.inputBufCount = fake::inputBufCount;
    t.inputAbort = fake::inputAbort;
    t.inputAbortClear = fake::inputAbortClear;
    t.serviceRequest = fake::serviceRequest;
    return t;
}

// Runs a function as a kernel task (so that it may block and sleep while the
// test drives the clock).  `ended`, when set, is given once the task no
// longer touches the record: a test waiting on it may end and free the
// record at once.
struct TaskRun {
    std::function<void()> fn;
    bool done = false;
    TASK_ID tid = 0;
    SEM_ID ended = nullptr;

    static int entry(long self, long, long, long, long, long, long, long, long, long) {
        auto* r = reinterpret_cast<TaskRun*>(self);
        r->fn();
        // Read before `done` is set, because a test that sees `done` may free the record; from
        // then on only this local copy is used.
        SEM_ID ended = r->ended;
        r->done = true;
        if (ended != nullptr) semGive(ended);
        return 0;
    }
    // The task gets the record's address, so the record must neither move nor end before the task
    // is through with it. `done` is not cleared here, so a second start needs that done first.
    void start(const char* name, int priority = 100) {
        tid = taskSpawn(name, priority, 0, 64 * 1024, entry, reinterpret_cast<long>(this));
    }
};

// The connection's parser: reads characters until it has `max` of them or
// meets LEX_EOF.
struct Reader : TaskRun {
    std::vector<int> chars;
    int max = 1000;
    STREAM* s = nullptr;
    void startReading(STREAM* stream, int count, int priority = 100) {
        s = stream;
        // This is a total, not an addition: with 5 entries already in `chars`, a count of 8 reads
        // 3 more. LEX_EOF is stored too and counts as an entry.
        max = count;
        fn = [this]() {
            while (static_cast<int>(chars.size()) < max) {
                int c = s->getChar(s);
                chars.push_back(c);
                if (c == LEX_EOF) break;
            }
        };
        start("tParser", priority);
    }
};
