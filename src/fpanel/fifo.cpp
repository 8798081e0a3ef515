#include "src/fpanel/fifo.h"

#include <cstring>
#include <new>

namespace {

using Guard = std::lock_guard<std::mutex>;

// The steps of one byte, the lock held by the caller.
int put(fifo_buffer* f, char c) {
    if (f->count >= f->fifo_size) return 0;
    f->buffer[f->ptrIn] = c;
    f->ptrIn = (f->ptrIn + 1) % f->fifo_size;
    ++f->count;
    return 1;
}

int take(fifo_buffer* f, char* c) {
    if (f->count <= 0) return 0;
    *c = f->buffer[f->ptrOut];
    f->ptrOut = (f->ptrOut + 1) % f->fifo_size;
    --f->count;
    return 1;
}

int fifo_putIn(fifo_buffer* f, char c) {
    Guard g(f->lock);
    return put(f, c);
}

int fifo_takeOut(fifo_buffer* f, char* c) {
    Guard g(f->lock);
    return take(f, c);
}

// The whole string with its NUL, or nothing when it does not fit.
int fifo_putInStr(fifo_buffer* f, const char* s) {
    const size_t length = std::strlen(s);
    Guard g(f->lock);
    if (length + 1 > size_t(f->fifo_size - f->count)) return 0;
    for (size_t i = 0; i <= length; ++i) put(f, s[i]);
    return 1;
}

// Up to and with the next NUL; what was taken stays in s when the fifo runs
// dry first.  s has room for count bytes at least.
int fifo_takeOutStr(fifo_buffer* f, char* s) {
    Guard g(f->lock);
    if (f->count == 0) return 0;
    for (int n = 0; take(f, &s[n]) == 1; ++n)
        if (s[n] == '\0') return 1;
    return 0;
}

void fifo_clear(fifo_buffer* f) {
    Guard g(f->lock);
    f->ptrIn = f->ptrOut = f->count = 0;
}

void fifo_close(fifo_buffer* f) {
    MemoryHandle m = f->memMgr;
    m->free(m, f->buffer);
    f->~fifo_buffer();
    m->free(m, f);
}

}  // namespace

fifo_buffer* fifo_open(MemoryHandle memMgr, int size) {
    if (memMgr == nullptr || size < 1) return nullptr;
    void* room = memMgr->malloc(memMgr, sizeof(fifo_buffer));
    if (room == nullptr) return nullptr;
    char* b = static_cast<char*>(memMgr->malloc(memMgr, size_t(size)));
    if (b == nullptr) {
        memMgr->free(memMgr, room);
        return nullptr;
    }
    return new (room) fifo_buffer{0, 0, b, 0, size, memMgr, fifo_putIn, fifo_takeOut, fifo_putInStr, fifo_takeOutStr,
                                  fifo_clear, fifo_close, {}};
}
