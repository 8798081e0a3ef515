// Where a latency benchmark's parties run.  Two servers compared in turns
// (a bare one and the meter) are only comparable on the same processor:
// left to the PC's scheduler, a server's thread lands on a core of its own,
// or its client's, or moves between them, and two identical echo servers
// then differ by up to a tenth from one repetition to the next.  So the
// client runs on the first processor the benchmark may use and every server
// on the second, the meter's process whole (all its threads) as a real
// instrument has one processor.
#pragma once

#include <sched.h>

namespace benchsupport {

struct Cores {
    int client = -1;   // -1: left to the scheduler (fewer than two processors)
    int server = -1;
};

// The first two processors of the benchmark's own set, as it was at start.
inline Cores latencyCores() {
    static const Cores cores = [] {
        Cores c;
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2) return c;
        for (int i = 0; i < CPU_SETSIZE && c.server < 0; ++i) {
            if (!CPU_ISSET(i, &set)) continue;
            (c.client < 0 ? c.client : c.server) = i;
        }
        return c;
    }();
    return cores;
}

// Puts the calling thread (0) or process on `core`; nothing for -1.
inline void pinTo(int core) {
    if (core < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// The calling thread on `core` while it lives, then back on its own set.
class PinnedThread {
public:
    explicit PinnedThread(int core) : pinned_(core >= 0 && sched_getaffinity(0, sizeof saved_, &saved_) == 0) {
        if (pinned_) pinTo(core);
    }
    ~PinnedThread() {
        if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;

private:
    cpu_set_t saved_;
    bool pinned_;
};

}  // namespace benchsupport
