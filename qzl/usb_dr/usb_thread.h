// A driver thread that says when it has ended: its owner deletes the
// queue the thread waits on and then waits, bounded, for the thread's last
// step before it frees what the thread still reads.
#pragma once

#include "platform/kernel.h"

struct UsbThread {
    void (*body)(void* arg);
    void* arg;
    long tid;        // 0 while no thread runs
    SEM_ID ended;    // given once when the body has returned
};

// Starts `body(arg)` at the caller's priority plus `priority`; false (and
// no thread) when the thread or its end signal cannot be made.  `t` must
// stay in place until usbThreadJoin.
bool usbThreadStart(UsbThread* t, void (*body)(void*), void* arg, int priority, int stackSize);
// Waits up to `timeoutMs` for the body's end and forgets the thread; true
// when it ended (or none ran).
bool usbThreadJoin(UsbThread* t, int timeoutMs);

// How long a close waits for one of its threads: far above the few ticks
// a thread needs to see its queue gone.
constexpr int USB_THREAD_END_MS = 5000;
