// The GPIB input: two buffers of 16-bit characters, one filled at interrupt
// level while the parser reads the other, and the parser's character entries.
#include <cstring>

#include "qzl/qvib/qvib_internal.h"

namespace qvib {

namespace {

void resetBuffer(Qvib_BiStruct* b, Qzl_Int32 room) {
    b->ptr = b->buffer;
    b->room = static_cast<Qzl_Int16>(room);
}

void store(Qvib_BiStruct* b, Qzl_UInt16 c) { *b->ptr++ = c; }

// A byte received with END: a line feed becomes LEX_NL_END, any other byte
// is stored followed by LEX_END.
void qvbi_end(Qvib_Handle* h, Qzl_UInt8 byte) {
    Qvib_BiStruct* b = h->biStruct;
    --b->room;
    h->int0 &= static_cast<Qzl_UInt8>(~(INT0_BI | INT0_END));
    if (byte == '\n') {
        store(b, LEX_NL_END);
    } else {
        store(b, byte);
        store(b, LEX_END);
        --b->room;
    }
    if (b->room < 1) b->room = 0;
    wake_reader(h, b);
}

// Polls the chip up to `dwell` times for a further byte.
bool qvbi_dwell(Qvib_Handle* h) {
    for (Qzl_UInt16 i = 0; i < h->biDwell; ++i) {
        h->int0 |= chipRead(h, R_INT0);
        if (h->int0 & INT0_BI) return true;
    }
    return false;
}

}  // namespace

void wake_reader(Qvib_Handle* h, Qvib_BiStruct* b) {
    if (!b->getChBlocked) return;
    b->getChBlocked = 0;
    FgetChStruct = 0;
    signal(h, SIG_INPUT);
}

void end_block_read(Qvib_Handle* h) {
    if (!h->getBlkActive) return;
    h->getBlkActive = 0;
    h->biCode = qvbi_buff;
    signal(h, SIG_BLOCK_END);
}

void reset_input(Qvib_Handle* h, Qzl_Int32 inputSize) {
    h->inBuffSize = static_cast<Qzl_UInt16>(inputSize);
    h->biStruct1 = {h->biBuf1, h->biBuf1, static_cast<Qzl_Int16>(inputSize), 0};
    h->biStruct2 = {h->biBuf2, h->biBuf2, static_cast<Qzl_Int16>(inputSize), 0};
    h->biStruct = &h->biStruct1;
    h->getChStruct = &h->biStruct2;
    h->getChPtr = h->biBuf2;
    h->getChCount = 0;
    h->getBlkActive = 0;
}

void qvbi_buff(Qvib_Handle* h) {
    Qvib_BiStruct* b = h->biStruct;
    if (b->room < 1) {
        h->mask0 &= static_cast<Qzl_UInt8>(~INT0_BI);
        mepe(h, MEPE_IB_OVERFLOW_SI);
        return;   // the byte waits in the chip, held off
    }
    Qzl_UInt8 byte = chipRead(h, R_DATA_IN);
    if (h->int0 & INT0_END) return qvbi_end(h, byte);
    store(b, byte);
    h->int0 &= static_cast<Qzl_UInt8>(~INT0_BI);
    for (;;) {
        if (--b->room < 1) break;
        h->int0 |= chipRead(h, R_INT0);
        if (!(h->int0 & INT0_BI) && !qvbi_dwell(h)) break;
        byte = chipRead(h, R_DATA_IN);
        if (h->int0 & INT0_END) return qvbi_end(h, byte);
        store(b, byte);
        h->int0 &= static_cast<Qzl_UInt8>(~INT0_BI);
    }
    wake_reader(h, b);
}

void put_and_clear_input(Qvib_Handle* h, Qzl_UInt16 code) {
    end_block_read(h);
    h->getsToNotify = 0;   // the triggers go with the input they were in
    Qvib_BiStruct* r = h->getChStruct;
    for (Qzl_UInt32 i = 0; i <= h->inBuffSize; ++i) r->buffer[i] = code;
    Qvib_BiStruct* f = h->biStruct;
    resetBuffer(f, h->inBuffSize - 1);
    store(f, code);
    if (f->getChBlocked) {
        f->getChBlocked = 0;
        FgetChStruct = 0;
        if (lang().currentLang() == 0) signal(h, SIG_INPUT);
    }
}

void clear_input(Qvib_Handle* h) {
    Qvib_BiStruct* r = h->getChStruct;
    resetBuffer(r, h->inBuffSize);
    std::swap(h->biStruct, h->getChStruct);
    resetBuffer(h->getChStruct, h->inBuffSize);
    h->getChPtr = h->getChStruct->buffer;
    h->getChCount = 0;
}

namespace {

LEX_CHAR nextChar(Qvib_Handle* h) {
    if (h->getChCount - 1 >= 0) {
        --h->getChCount;
        return *h->getChPtr++;
    }
    maskChip(h);
    for (;;) {
        // Swap: the parser's buffer, emptied, becomes the one filled.
        Qvib_BiStruct* r = h->getChStruct;
        resetBuffer(r, h->inBuffSize);
        r->getChBlocked = 1;
        FgetChStruct = 1;
        h->getChStruct = h->biStruct;
        h->biStruct = r;
        Qvib_BiStruct* now = h->getChStruct;
        Qzl_Int32 count = Qzl_Int32(now->ptr - now->buffer);
        if (count > 0) {
            now->getChBlocked = 0;
            r->getChBlocked = 0;
            FgetChStruct = 0;
            h->getChPtr = now->buffer;
            h->getChCount = static_cast<Qzl_Int16>(count - 1);
            if (!(h->mask0 & INT0_BI)) {
                h->mask0 |= INT0_BI;
                bus_srvc(h);
            }
            unmaskChip(h);
            return *h->getChPtr++;
        }
        now->getChBlocked = 1;
        mepe(h, MEPE_GET_BLOCKED_SI);
        unmaskChip(h);
        // Also after an injected message (its parse complete): waiting hands
        // the bus back to the bridge, which waits for exactly this, and the
        // wait stays one that input and a stop can end.
        if (lang().scpiString()) lang().langSwitchSem(2);
        os_wait(h->parserPid, SIG_INPUT);
        if (lang().parseComplete()) return LEX_EOF;
        maskChip(h);
    }
}

}  // namespace

// A trigger's code read for the first time (a code read again after an
// unget finds none left to tell) runs the group execute trigger actions
// here, in the reader's task, before the parser sees the code.
LEX_CHAR qvib_get_char(STREAM* s) {
    Qvib_Handle* h = of(s);
    LEX_CHAR c = nextChar(h);
    if (c != LEX_GET) return c;
    int key = intLock();
    bool tell = h->getsToNotify > 0;
    if (tell) h->getsToNotify = Qzl_UInt8(h->getsToNotify - 1);
    intUnlock(key);
    if (tell) notify(h->GETNotify);
    return c;
}

void qvib_unget_char(STREAM* s) {
    Qvib_Handle* h = of(s);
    ++h->getChCount;
    --h->getChPtr;
}

Qzl_Int32 qvib_get_block(STREAM* s, Qzl_UInt8* dptr, Qzl_Int32 count) {
    Qzl_Int32 n = 0;
    while (n < count) {
        LEX_CHAR c = qvib_get_char(s);
        if (c > 255) {
            qvib_unget_char(s);
            break;
        }
        dptr[n++] = static_cast<Qzl_UInt8>(c);
    }
    return n;
}

// ---- old-model input --------------------------------------------------------------------------
void qvbi_buff_65X(Qvib_Handle* h) {
    Qzl_UInt8 byte = readHeldByte(h);
    auto endMessage = [h] {
        h->int0 &= static_cast<Qzl_UInt8>(~(INT0_BI | INT0_END));
        Qvib_BiStruct* b = h->biStruct;
        if (b->getChBlocked || FgetChStruct) {
            b->getChBlocked = 0;
            FgetChStruct = 0;
            lang().commandReceived65x();
        }
    };
    // The bus layer collects the message in its request buffer, cleared
    // where a message starts: one that comes in several bursts stays whole.
    // A byte with END is the last of its message.  A line feed with END and
    // no message begun is an empty message: ignored, and the byte's holdoff
    // released here, as no parser will take it.
    if (h->int0 & INT0_END) {
        if (byte == '\n' && !lang().receivingData()) aux(h, AUX_RHDF);
        else lang().lastByteIn65x(h, byte);
        return endMessage();
    }
    lang().byteIn65x(h, byte);
    h->int0 &= static_cast<Qzl_UInt8>(~INT0_BI);
    for (;;) {
        h->int0 |= chipRead(h, R_INT0);
        if (!(h->int0 & INT0_BI) && !qvbi_dwell(h)) return;
        byte = readHeldByte(h);
        if (h->int0 & INT0_END) {
            lang().lastByteIn65x(h, byte);
            return endMessage();
        }
        h->int0 &= static_cast<Qzl_UInt8>(~(INT0_BI | INT0_END));
        lang().byteIn65x(h, byte);
    }
}

void qvbi_buff_651(Qvib_Handle* h) {
    if (h->biStruct->room < 1) {
        h->mask0 &= static_cast<Qzl_UInt8>(~INT0_BI);
        return;
    }
    Qzl_UInt8 byte = chipRead(h, R_DATA_IN);
    if (byte == 0 && (h->int0 & INT0_END)) {
        h->int0 &= static_cast<Qzl_UInt8>(~(INT0_BI | INT0_END));
        return;
    }
    lang().byteIn651(h, byte);
    h->int0 &= static_cast<Qzl_UInt8>(~INT0_BI);
}

}  // namespace qvib
