#include "src/fpanel/keyboard/kbd_drv.h"

#include <atomic>

namespace {

Kbd_Handle* K(STREAM* s) { return reinterpret_cast<Kbd_Handle*>(s); }

STREAM* kbd_openVector(STREAM* s) { return s; }
void kbd_closeVector(STREAM* s) { kbd_close(K(s)); }
LEX_CHAR kbd_getCharVector(STREAM* s) { return kbd_getChar(K(s)); }
void kbd_ungetChar(STREAM*) {}
Qzl_Int32 kbd_getBlock(STREAM*, Qzl_UInt8*, Qzl_Int32) { return 0; }
void kbd_putChar(STREAM*, Qzl_UInt16) {}
void kbd_putBlock(STREAM*, const Qzl_UInt8*, Qzl_Int32) {}
void kbd_putUnbuffBlock(STREAM*, const Qzl_UInt8*, Qzl_Int32) {}
void kbd_putCall(STREAM*, void (*)(void*), void*) {}
void kbd_putWait(STREAM*) {}
constexpr Drvr_IoWord kKnobAlgorithm = 24;
// {24, algorithm} keeps the knob's algorithm; other requests are ignored.
Drvr_IoWord kbd_control(STREAM* s, Drvr_IoWord* io) {
    if (io != nullptr && io[0] == kKnobAlgorithm) K(s)->knobAlgorithm = io[1];
    return 0;
}
Drvr_IoWord kbd_status(STREAM*, Drvr_IoWord*) { return 0; }
void kbd_spollSet(STREAM*, Qzl_UInt8) {}
void kbd_spollClear(STREAM*, Qzl_UInt8) {}
Qzl_UInt8 kbd_spollRead(STREAM*) { return 0; }
void kbd_spollEnSet(STREAM*, Qzl_UInt8) {}
Qzl_UInt8 kbd_spollEnRead(STREAM*) { return 0; }

}  // namespace

const STREAMVectors Kbd_HandleVectors = {
    kbd_openVector, kbd_closeVector, kbd_getCharVector, kbd_ungetChar,  kbd_getBlock,  kbd_putChar,
    kbd_putBlock,   kbd_putUnbuffBlock, kbd_putCall,    kbd_putWait,    kbd_control,   kbd_status,
    kbd_spollSet,   kbd_spollClear,  kbd_spollRead,     kbd_spollEnSet, kbd_spollEnRead,
};

Kbd_Handle* kbd_open(MemoryHandle memMgrHandle) {
    if (memMgrHandle == nullptr) return nullptr;
    auto* h = static_cast<Kbd_Handle*>(memMgrHandle->malloc(memMgrHandle, sizeof(Kbd_Handle)));
    if (h == nullptr) return nullptr;
    h->getChar = kbd_getCharVector;
    h->vectors = &Kbd_HandleVectors;
    h->notifyWhenDone = 0;
    h->commandKey = 0;
    // Empty: a producer that waits for its key is released by the reader's
    // next getChar, the first producer too.
    h->keypressDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    h->keycodeBuffer_sem = semBCreate(SEM_Q_FIFO, SEM_FULL);
    h->keycode_fifo = nullptr;
    h->memMgrHandle = memMgrHandle;
    h->knobAlgorithm = 0;
    return h;
}

void kbd_close(Kbd_Handle* handle) {
    if (handle == nullptr) return;
    MemoryHandle m = handle->memMgrHandle;
    m->free(m, handle);
}

LEX_CHAR kbd_getChar(Kbd_Handle* handle) {
    // A waiting producer that gave up meanwhile has cleared the flag first.
    if (std::atomic_ref<Qzl_Boolean>(handle->notifyWhenDone).exchange(0)) semGive(handle->keypressDone);
    semTake(handle->keycodeBuffer_sem, WAIT_FOREVER);
    char code = 0;
    fifo_buffer* fifo = handle->keycode_fifo;
    const bool taken = fifo != nullptr && fifo->takeOut(fifo, &code) == 1;
    // Whatever was taken, the one-place fifo holds no producer's key now; an
    // emptied fifo gives the waiting producer's key that the end of a hold
    // took out of it.
    const char command = std::atomic_ref<char>(handle->commandKey).exchange(0);
    if (!taken) code = command;
    return code == 0 ? KBD_NO_KEY : LEX_CHAR(static_cast<unsigned char>(code));
}
