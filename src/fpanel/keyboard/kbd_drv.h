// The keyboard stream: the framework's character-stream interface over the
// front panel's key codes.  Producers (the driver's key callback, the web
// server's remote keyboard) put a code into keycode_fifo and give
// keycodeBuffer_sem (also when the put failed); the front-panel task's
// getChar waits for that signal and takes the code, 255 when the fifo was
// empty.  A producer that must wait until its key has been handled sets
// notifyWhenDone before it gives the semaphore and then waits for
// keypressDone, which the reader gives when it comes back for the next key.
// A hold of the keys empties the fifo as it ends (the keys pressed meanwhile
// are dropped); a waiting producer's key is no such key, so it also leaves
// its code in commandKey until the reader takes a key, and a reader that
// finds the fifo emptied takes that code.  notifyWhenDone and commandKey are
// shared by the reader and a waiting producer: accessed atomically.  Only
// reading and the knob algorithm's control are implemented; the other
// operations do nothing.
#pragma once

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/drivers/stream.h"
#include "src/fpanel/fifo.h"

struct Kbd_Handle {
    LEX_CHAR (*getChar)(STREAM* s);
    const STREAMVectors* vectors;
    Qzl_Boolean notifyWhenDone;
    char commandKey;            // a waiting producer's key not read yet, 0 none
    SEM_ID keypressDone;        // signal: the reader is back for the next key
    SEM_ID keycodeBuffer_sem;   // signal: a key code was put (see the top)
    fifo_buffer* keycode_fifo;
    MemoryHandle memMgrHandle;
    Drvr_IoWord knobAlgorithm;   // the last control {24, algorithm}; 0 none
};

extern const STREAMVectors Kbd_HandleVectors;

// What getChar gives for an empty fifo: no key (the first read at start-up
// finds one, as the signal is given once at the stream's making).
constexpr LEX_CHAR KBD_NO_KEY = 255;

// Null without a memory manager or memory.  The caller sets keycode_fifo.
Kbd_Handle* kbd_open(MemoryHandle memMgrHandle);
void kbd_close(Kbd_Handle* handle);
LEX_CHAR kbd_getChar(Kbd_Handle* handle);
