// Byte fifo of a fixed number of entries, with its memory from a framework
// memory manager.  Each operation is whole under the fifo's lock: the
// keyboard stream's fifo is put into by several tasks (the driver's key
// callback, the remote keys), emptied by others than its reader (the end of
// a hold of the keys, a Local or Preset displacing a key) and read by the
// front-panel task, any of which may be preempted midway.
#pragma once

#include <mutex>

#include "qzl/core/memmgr.h"

struct fifo_buffer;
struct fifo_buffer {
    int ptrIn;
    int ptrOut;
    char* buffer;
    int count;
    int fifo_size;
    MemoryHandle memMgr;
    int (*putIn)(fifo_buffer* fifo, char c);          // 1 when stored, 0 when full
    int (*takeOut)(fifo_buffer* fifo, char* c);       // 1 when a byte was taken, 0 when empty
    // 1 when the string and its NUL were stored, 0 (nothing stored) when
    // they do not fit in the free room.
    int (*putInStr)(fifo_buffer* fifo, const char* s);
    // 1 when bytes up to and with a NUL were taken into s, 0 when the fifo
    // was empty or ran dry first (the bytes taken stay in s).
    int (*takeOutStr)(fifo_buffer* fifo, char* s);
    void (*clear)(fifo_buffer* fifo);
    void (*close)(fifo_buffer* fifo);
    std::mutex lock;   // guards ptrIn, ptrOut, count and the bytes of buffer
};

// Null without a memory manager, for a size below 1 or without memory.
fifo_buffer* fifo_open(MemoryHandle memMgr, int size);
