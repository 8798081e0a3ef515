// The kernel lock's slow paths (kernel_core.h: a futex word, free, held, or
// held with a sleeper) and the futex wakes a thread holds back until it has
// let the lock go (WakesAfterUnlock), so that a woken thread does not wake
// only to block on the lock its waker still holds.
#include "platform/kernel_core.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kern {

// The lock was not free (`c`, 1 or 2): mark it as slept on and sleep until
// it is let go, then take it as slept on, since others may still sleep.
void KernelMutex::lockSlow(uint32_t c) {
    if (c != 2) c = word_.exchange(2, std::memory_order_acquire);
    while (c != 0) {
        syscall(SYS_futex, &word_, FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
        c = word_.exchange(2, std::memory_order_acquire);
    }
}

void KernelMutex::wakeOne() { syscall(SYS_futex, &word_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

namespace {
thread_local WakesAfterUnlock* tlsWakes = nullptr;   // the innermost open one of this thread
}  // namespace

WakesAfterUnlock::WakesAfterUnlock() : outer_(tlsWakes) { tlsWakes = this; }

WakesAfterUnlock::~WakesAfterUnlock() {
    tlsWakes = outer_;
    flush();
}

bool WakesAfterUnlock::keep(std::atomic<uint32_t>* word) {
    WakesAfterUnlock* w = tlsWakes;
    if (!w) return false;
    for (int i = 0; i < w->count_; ++i)
        if (w->words_[i] == word) return true;   // woken once for both
    if (w->count_ == kKept) return false;
    w->words_[w->count_++] = word;
    return true;
}

void WakesAfterUnlock::flushKept() {
    for (WakesAfterUnlock* w = tlsWakes; w; w = w->outer_) w->flush();
}

void WakesAfterUnlock::flush() {
    for (int i = 0; i < count_; ++i) syscall(SYS_futex, words_[i], FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    count_ = 0;
}

}  // namespace kern
