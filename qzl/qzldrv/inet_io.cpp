// The driver's data path: two input buffers of LEX_CHAR words that the
// links fill and the parser reads, and the output ring of commands that the
// parser writes and the reading link runs.  The parser writes ring bytes
// without the entry data mutex, between its fill position and the read
// position it last saw; everything else crosses sides under the mutex.
#include <bit>
#include <cstring>

#include "qzl/qzldrv/inet_internal.h"

namespace {

InetDriver_Handle* entryOf(STREAM* s) { return inet_handleOf(s)->shMemDrvrHandle; }
void lockEntry(InetDriver_Handle* e) { inet_lockMutex(e->qzlDrvrHandle->shMemHndlMutex, 0); }
void unlockEntry(InetDriver_Handle* e) { inet_unlockMutex(e->qzlDrvrHandle->shMemHndlMutex); }

void resetBuffer(Inet_BiStruct* b, Qzl_Int32 size) {
    b->ptr = b->buffer;
    b->room = size;
    b->getChBlocked = false;
}

// The parser may wait on the fill buffer: wake it.
void wakeParserOnFill(InetDriver_Handle* e, bool isDriverProcess) {
    if (!e->biStruct->getChBlocked) return;
    e->biStruct->getChBlocked = false;
    inet_signalDriver(e, isDriverProcess);
}

// ---- output, parser side ---------------------------------------------------------------

void wo2(Inet_Handle* h) {
    InetDriver_Handle* e = h->shMemDrvrHandle;
    inet_report_hap(h, 2);
    lockEntry(e);
    inet_restart_server(e, true);
    unlockEntry(e);
}

// Waits until the server side has read past `empty`.
void wait_output(Inet_Handle* h, const Qzl_UInt8* empty) {
    InetDriver_Handle* e = h->shMemDrvrHandle;
    lockEntry(e);
    if (e->boEmpty != empty) {
        unlockEntry(e);
        return;
    }
    if (inet_mepe(e, MEPE_RF_BLOCKED_SI, true) == MEPE_DEADLOCKED) {
        unlockEntry(e);
        wo2(h);
        return;
    }
    e->putBlocked = true;
    InetServerWakes wakes;
    wakes.take(e, SRV_WAIT_TRANSACTION);
    unlockEntry(e);
    wakes.give();
    inet_waitEvent(e->driverWaitEvent, 0);
    lockEntry(e);
    bool deadlock = e->driverState == INET_STATE_DEADLOCK;
    unlockEntry(e);
    if (deadlock) wo2(h);
}

const Qzl_UInt8* readEmpty(InetDriver_Handle* e) {
    lockEntry(e);
    const Qzl_UInt8* empty = e->boEmpty;
    unlockEntry(e);
    return empty;
}

void Update_Fill_Output_Pointers(Inet_Handle* h) {
    InetDriver_Handle* e = h->shMemDrvrHandle;
    const Qzl_UInt8* empty = readEmpty(e);
    if (e->boFill != e->boTop) {
        while (e->boFill < empty) {
            Qzl_Int32 room = Qzl_Int32(empty - e->boFill - 1);
            if (room > 0) {
                e->boCRoom = room;
                return;
            }
            wait_output(h, empty);
            empty = readEmpty(e);
        }
        e->boCRoom = Qzl_Int32(e->boTop - e->boFill);
        return;
    }
    for (;;) {
        Qzl_Int32 room = Qzl_Int32(empty - e->boBottom - 1);
        if (room > 0) {
            e->boCRoom = room;
            e->boFill = e->boBottom;
            return;
        }
        wait_output(h, empty);
        empty = readEmpty(e);
    }
}

void inet_put_output_byte(Inet_Handle* h, Qzl_UInt8 byte) {
    InetDriver_Handle* e = h->shMemDrvrHandle;
    while (e->boCRoom <= 0) Update_Fill_Output_Pointers(h);
    e->boCRoom--;
    *e->boFill++ = byte;
}

void inet_put_output_long(Inet_Handle* h, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) inet_put_output_byte(h, Qzl_UInt8(value >> (8 * i)));
}

// Addresses go whole into the ring, least significant byte first.
void inet_put_output_pointer(Inet_Handle* h, const void* p) {
    auto value = reinterpret_cast<std::uintptr_t>(p);
    for (unsigned i = 0; i < sizeof value; ++i) inet_put_output_byte(h, Qzl_UInt8(value >> (8 * i)));
}

// A queued call's routine goes into the ring as the bytes of its pointer and
// comes out as the same type: nothing else is ever read from its place.
void put_output_routine(Inet_Handle* h, void (*routine)(void*)) {
    auto value = std::bit_cast<std::uintptr_t>(routine);
    for (unsigned i = 0; i < sizeof value; ++i) inet_put_output_byte(h, Qzl_UInt8(value >> (8 * i)));
}

void inet_put_output_string(Inet_Handle* h, const Qzl_UInt8* data, Qzl_Int32 n) {
    for (Qzl_Int32 i = 0; i < n; ++i) inet_put_output_byte(h, data[i]);
}

void inet_release_buffer(Inet_Handle* h) {
    InetDriver_Handle* e = h->shMemDrvrHandle;
    InetServerWakes wakes;
    lockEntry(e);
    e->boEnd = e->boFill;
    if (e->driverState == INET_STATE_NONE) {
        if ((e->statusImage & 0x10) == 0) inet_isr_spoll_bit_set(e, 0x10, true);
        wakes.take(e, SRV_WAIT_OUTPUT | SRV_WAIT_TRANSACTION);
    } else {
        inet_discard_output(e, true);
    }
    unlockEntry(e);
    wakes.give();
}

// ---- output, server side ----------------------------------------------------------------

// Recomputes the bytes readable without wrapping.
void update_empty_output_pointers(InetDriver_Handle* e) {
    if (e->boCCount != 0 || e->boEmpty == e->boEnd) return;
    if (e->boEmpty == e->boTop) {
        e->boEmpty = e->boBottom;
        e->boCCount = Qzl_Int32(e->boEnd - e->boEmpty);
    } else {
        e->boCCount = Qzl_Int32(e->boEmpty <= e->boEnd ? e->boEnd - e->boEmpty : e->boTop - e->boEmpty);
    }
}

Qzl_UInt8 inet_get_output_byte(InetDriver_Handle* e) {
    update_empty_output_pointers(e);
    if (e->boCCount == 0) return 0;
    e->boCCount--;
    return *e->boEmpty++;
}

std::uint32_t inet_get_output_long(InetDriver_Handle* e) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(inet_get_output_byte(e)) << (8 * i);
    return v;
}

void* inet_get_output_pointer(InetDriver_Handle* e) {
    std::uintptr_t v = 0;
    for (unsigned i = 0; i < sizeof v; ++i) v |= std::uintptr_t(inet_get_output_byte(e)) << (8 * i);
    return reinterpret_cast<void*>(v);
}

void (*get_output_routine(InetDriver_Handle* e))(void*) {
    std::uintptr_t v = 0;
    for (unsigned i = 0; i < sizeof v; ++i) v |= std::uintptr_t(inet_get_output_byte(e)) << (8 * i);
    return std::bit_cast<void (*)(void*)>(v);
}

void skipOutput(InetDriver_Handle* e, Qzl_Int32 n) {
    for (Qzl_Int32 i = 0; i < n; ++i) inet_get_output_byte(e);
}

void wakeBlockedParser(InetDriver_Handle* e) {
    if (!e->putBlocked) return;
    e->putBlocked = false;
    inet_signalDriver(e, false);
}

void output_done(InetDriver_Handle* e) {
    e->boCode = BO_NEXT_COMMAND;
    e->trCode = TR_DISCARD_LOOP;
    wakeBlockedParser(e);
}

bool copyBytes(InetDriver_Handle* e, const Qzl_UInt8* p, Qzl_Int32 n, bool end) {
    e->outputRequested = qzlinet_readBytes(e, &p, &n, end);
    return e->outputRequested;
}

// The output routines; each returns whether to go on.
bool next_command(InetDriver_Handle* e) {
    Qzl_UInt8 b = inet_get_output_byte(e);
    if (b == 0) return false;
    if (b <= OUT_SEND_SIGNAL) e->boCode = b;
    return true;
}

bool send_string_buffered(InetDriver_Handle* e) {
    e->boCode = BO_OUTPUT_BUFFERED;
    e->trCode = TR_BUFFERED;
    Qzl_UInt8 n = inet_get_output_byte(e);
    e->boSCount = n != 0 ? Qzl_Int32(n) : Qzl_Int32(inet_get_output_long(e));
    return e->outputRequested;
}

bool output_buffered(InetDriver_Handle* e) {
    for (;;) {
        if (e->boSCount == 0) {
            output_done(e);
            return true;
        }
        update_empty_output_pointers(e);
        if (e->boCCount == 0) {
            wakeBlockedParser(e);
            return false;
        }
        Qzl_Int32 take = e->boCCount < e->boSCount ? e->boCCount : e->boSCount;
        const Qzl_UInt8* p = e->boEmpty;
        Qzl_Int32 left = take;
        e->outputRequested = qzlinet_readBytes(e, &p, &left, false);
        Qzl_Int32 taken = take - left;
        e->boCCount -= taken;
        e->boSCount -= taken;
        e->boEmpty += taken;
        if (e->boSCount == 0) {
            output_done(e);
            return true;
        }
        if (!e->outputRequested) {
            wakeBlockedParser(e);
            return false;
        }
    }
}

bool send_word(InetDriver_Handle* e) {
    e->boCode = BO_OUTPUT_WORD;
    e->trCode = TR_WORD;
    return e->outputRequested;
}

bool output_word(InetDriver_Handle* e) {
    Qzl_UInt8 b = inet_get_output_byte(e);
    copyBytes(e, &b, 1, false);
    output_done(e);
    return true;
}

bool send_end(InetDriver_Handle* e) {
    e->boCode = BO_OUTPUT_END;
    e->trCode = TR_END;
    return e->outputRequested;
}

bool output_end(InetDriver_Handle* e) {
    e->mx.brqReq = MEPE_BRQ_RMT;
    const Qzl_UInt8 nl = '\n';
    copyBytes(e, &nl, 1, true);
    output_done(e);
    return false;
}

bool send_string_unbuffered(InetDriver_Handle* e) {
    e->boCode = BO_OUTPUT_UNBUFFERED;
    e->trCode = TR_UNBUFFERED;
    e->boSource = static_cast<const Qzl_UInt8*>(inet_get_output_pointer(e));
    e->boSCount = Qzl_Int32(inet_get_output_long(e));
    return e->outputRequested;
}

bool output_unbuffered(InetDriver_Handle* e) {
    const Qzl_UInt8* p = e->boSource;
    Qzl_Int32 left = e->boSCount;
    e->outputRequested = qzlinet_readBytes(e, &p, &left, false);
    e->boSource = p;
    e->boSCount = left;
    if (left > 0) {
        wakeBlockedParser(e);
        return false;
    }
    output_done(e);
    return true;
}

bool call_routine(InetDriver_Handle* e) {
    void (*routine)(void*) = get_output_routine(e);
    void* user = inet_get_output_pointer(e);
    inet_putCallRoutine(e, routine, user, false);
    output_done(e);
    return true;
}

bool send_signal(InetDriver_Handle* e) {
    inet_get_output_long(e);
    inet_signalDriver(e, false);
    output_done(e);
    return true;
}

bool discard_routine(InetDriver_Handle* e) {
    inet_discard_output(e, false);
    return false;
}

using OutputRoutine = bool (*)(InetDriver_Handle*);
const OutputRoutine BOCODE_TABLE[] = {
    nullptr,         send_string_buffered, send_word,   send_end,      send_string_unbuffered,
    call_routine,    send_signal,          output_buffered, output_word, output_end,
    output_unbuffered, next_command,       discard_routine,
};

// ---- discarding ----------------------------------------------------------------------

void dump_command(InetDriver_Handle* e, Qzl_UInt8 code) {
    switch (code) {
        case OUT_SEND_STRING_BUFFERRED: {
            Qzl_UInt8 n = inet_get_output_byte(e);
            skipOutput(e, n != 0 ? Qzl_Int32(n) : Qzl_Int32(inet_get_output_long(e)));
            break;
        }
        case OUT_SEND_WORD:
            skipOutput(e, 1);
            break;
        case OUT_SEND_STRING_UNBUFFERRED:
            inet_get_output_pointer(e);
            inet_get_output_long(e);
            break;
        case OUT_CALL_ROUTINE: {
            void (*routine)(void*) = get_output_routine(e);
            void* user = inet_get_output_pointer(e);
            inet_putCallRoutine(e, routine, user, e->mepeDriverSide);
            break;
        }
        case OUT_SEND_SIGNAL:
            inet_get_output_long(e);
            inet_signalDriver(e, e->mepeDriverSide);
            break;
        default:
            break;
    }
}

void discard_loop(InetDriver_Handle* e) {
    for (;;) {
        Qzl_UInt8 b = inet_get_output_byte(e);
        if (b == 0 || b > OUT_SEND_SIGNAL) return;
        dump_command(e, b);
    }
}

}  // namespace

// ---- input, parser side ----------------------------------------------------------------

LEX_CHAR inet_get_char(STREAM* s) {
    InetDriver_Handle* e = entryOf(s);
    InetServerWakes wakes;
    lockEntry(e);
    for (;;) {
        if (e->getChCount > 0) {
            e->getChCount--;
            LEX_CHAR c = LEX_CHAR(*e->getChPtr++);
            unlockEntry(e);
            wakes.give();
            return c;
        }
        e->getChCount = 0;
        resetBuffer(e->getChStruct, e->inBuffSize);
        Inet_BiStruct* read = e->biStruct;
        e->biStruct = e->getChStruct;
        e->getChStruct = read;
        Qzl_Int32 words = Qzl_Int32(read->ptr - read->buffer);
        if (words > 0) {
            read->getChBlocked = false;
            e->getChPtr = read->buffer;
            e->getChCount = words;
            wakes.take(e, SRV_WAIT_INPUT_ROOM | SRV_WAIT_TRANSACTION);
            continue;
        }
        e->biStruct1.getChBlocked = e->biStruct2.getChBlocked = true;
        inet_mepe(e, MEPE_GET_BLOCKED_SI, true);
        wakes.take(e, SRV_WAIT_INPUT_ROOM | SRV_WAIT_TRANSACTION);
        named_event* wake = e->driverWaitEvent;
        unlockEntry(e);
        wakes.give();
        inet_waitEvent(wake, 0);
        lockEntry(e);
    }
}

void inet_unget_char(STREAM* s) {
    InetDriver_Handle* e = entryOf(s);
    lockEntry(e);
    if (e->getChPtr > e->getChStruct->buffer) {
        e->getChPtr--;
        e->getChCount++;
    }
    unlockEntry(e);
}

Qzl_Int32 inet_get_block(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 max) {
    Qzl_Int32 n = 0;
    while (n < max) {
        LEX_CHAR c = inet_get_char(s);
        if (c < 0 || c > 255) {
            inet_unget_char(s);
            break;
        }
        buffer[n++] = Qzl_UInt8(c);
    }
    return n;
}

// ---- output, parser side ---------------------------------------------------------------------

void inet_put_char(STREAM* s, Qzl_UInt16 c) {
    Inet_Handle* h = inet_handleOf(s);
    if (c < 256) {
        inet_put_output_byte(h, OUT_SEND_WORD);
        inet_put_output_byte(h, Qzl_UInt8(c));
    } else {
        inet_put_output_byte(h, OUT_SEND_END);
    }
    inet_release_buffer(h);
}

void inet_put_block(STREAM* s, const Qzl_UInt8* data, Qzl_Int32 count) {
    Inet_Handle* h = inet_handleOf(s);
    InetDriver_Handle* e = h->shMemDrvrHandle;
    const Qzl_Int32 piece = Qzl_Int32(e->boTop - e->boBottom) - 20;
    while (count > 0) {
        Qzl_Int32 n = count < piece ? count : piece;
        inet_put_output_byte(h, OUT_SEND_STRING_BUFFERRED);
        if (n < 256) {
            inet_put_output_byte(h, Qzl_UInt8(n));
        } else {
            inet_put_output_byte(h, 0);
            inet_put_output_long(h, std::uint32_t(n));
        }
        inet_put_output_string(h, data, n);
        inet_release_buffer(h);
        data += n;
        count -= n;
    }
}

void inet_put_unbuff_block(STREAM* s, const Qzl_UInt8* data, Qzl_Int32 count) { inet_put_block(s, data, count); }

void inet_put_call(STREAM* s, void (*routine)(void*), void* userPtr) {
    Inet_Handle* h = inet_handleOf(s);
    inet_put_output_byte(h, OUT_CALL_ROUTINE);
    put_output_routine(h, routine);
    inet_put_output_pointer(h, userPtr);
    inet_release_buffer(h);
}

void inet_put_wait(STREAM* s) {
    Inet_Handle* h = inet_handleOf(s);
    InetDriver_Handle* e = h->shMemDrvrHandle;
    inet_put_output_byte(h, OUT_SEND_SIGNAL);
    inet_put_output_long(h, 0);
    inet_release_buffer(h);
    lockEntry(e);
    inet_restart_server(e, true);
    unlockEntry(e);
    inet_waitEvent(e->driverWaitEvent, 0);
}

// ---- server side ----------------------------------------------------------------------------

void inet_process_output(InetDriver_Handle* e) {
    while (e->boCode >= 1 && e->boCode <= BO_DISCARD_OUTPUT && BOCODE_TABLE[e->boCode](e)) {
    }
}

bool test_output_available(InetDriver_Handle* e) {
    update_empty_output_pointers(e);
    return e->boCCount > 0;
}

void inet_discard_output(InetDriver_Handle* e, bool isDriverProcess) {
    bool savedSide = e->mepeDriverSide;
    e->mepeDriverSide = isDriverProcess;
    e->statusImage &= Qzl_UInt8(~0x10);
    if (e->putBlocked) {
        e->putBlocked = false;
        inet_signalDriver(e, isDriverProcess);
    }
    switch (e->trCode) {
        case TR_BUFFERED:
            skipOutput(e, e->boSCount);
            e->boSCount = 0;
            break;
        case TR_WORD:
            skipOutput(e, 1);
            break;
        default:
            break;
    }
    discard_loop(e);
    e->trCode = TR_DISCARD_LOOP;
    e->mepeDriverSide = savedSide;
}

void inet_put_and_clear_input(InetDriver_Handle* e, Qzl_UInt16 code, bool isDriverProcess) {
    Qzl_UInt16* r = e->getChStruct->buffer;
    for (Qzl_Int32 i = 0; i <= e->inBuffSize; ++i) r[i] = code;
    Inet_BiStruct* f = e->biStruct;
    f->ptr = f->buffer;
    *f->ptr++ = code;
    f->room = e->inBuffSize - 1;
    wakeParserOnFill(e, isDriverProcess);
}

void inet_clear_input(InetDriver_Handle* e) {
    resetBuffer(e->biStruct, e->inBuffSize);
    resetBuffer(e->getChStruct, e->inBuffSize);
    Inet_BiStruct* read = e->getChStruct;
    e->getChStruct = e->biStruct;
    e->biStruct = read;
    e->getChCount = 0;
    e->getChPtr = e->getChStruct->buffer;
}
