#include "src/fpanel/fifo.h"

namespace {

int fifo_putIn(fifo_buffer* f, char c) {
    if (f->count >= f->fifo_size) return 0;
    f->buffer[f->ptrIn] = c;
    f->ptrIn = (f->ptrIn + 1) % f->fifo_size;
    ++f->count;
    return 1;
}

int fifo_takeOut(fifo_buffer* f, char* c) {
    if (f->count <= 0) return 0;
    *c = f->buffer[f->ptrOut];
    f->ptrOut = (f->ptrOut + 1) % f->fifo_size;
    --f->count;
    return 1;
}

int fifo_putInStr(fifo_buffer* f, const char* s) {
    int n = 0;
    while (s[n] != '\0' && fifo_putIn(f, s[n]) == 1) ++n;
    return n;
}

int fifo_takeOutStr(fifo_buffer* f, char* s, int max) {
    int n = 0;
    while (n < max && fifo_takeOut(f, &s[n]) == 1) ++n;
    return n;
}

void fifo_clear(fifo_buffer* f) { f->ptrIn = f->ptrOut = f->count = 0; }

void fifo_close(fifo_buffer* f) {
    MemoryHandle m = f->memMgr;
    m->free(m, f->buffer);
    m->free(m, f);
}

}  // namespace

fifo_buffer* fifo_open(MemoryHandle memMgr, int size) {
    if (memMgr == nullptr || size < 1) return nullptr;
    auto* f = static_cast<fifo_buffer*>(memMgr->malloc(memMgr, sizeof(fifo_buffer)));
    if (f == nullptr) return nullptr;
    char* b = static_cast<char*>(memMgr->malloc(memMgr, size_t(size)));
    if (b == nullptr) {
        memMgr->free(memMgr, f);
        return nullptr;
    }
    *f = fifo_buffer{0, 0, b, 0, size, memMgr, fifo_putIn, fifo_takeOut, fifo_putInStr, fifo_takeOutStr,
                     fifo_clear, fifo_close};
    return f;
}
