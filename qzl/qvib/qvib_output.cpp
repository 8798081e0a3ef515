// The GPIB output: one circular buffer of output commands (a code byte and
// its operands), written by the parser's put entries and read at interrupt
// level on each byte request of the controller.  A multi-byte operand is a
// pointer-wide word, least significant byte first.
#include <bit>
#include <cstring>

#include "qzl/qvib/qvib_internal.h"

namespace qvib {

namespace {

enum Code : Qzl_UInt8 {
    END_OF_BUFFER = 0,
    SEND_STRING_BUFFERRED = 1,
    SEND_WORD = 2,
    SEND_END = 3,
    SEND_STRING_UNBUFFERRED = 4,
    CALL_ROUTINE = 5,
    SEND_SIGNAL = 6,
};
constexpr int kLong = sizeof(std::uintptr_t);
constexpr Qzl_Int32 kPieceReserve = 20;

// ---- writer -----------------------------------------------------------------------------------
void wait_output(Qvib_Handle* h, const Qzl_UInt8* seen) {
    maskChip(h);
    if (h->boEmpty != seen) {
        unmaskChip(h);
        return;
    }
    if (mepe(h, MEPE_RF_BLOCKED_SI) != MEPE_DEADLOCKED) {
        h->putBlocked = 1;
        unmaskChip(h);
        os_wait(h->parserPid, SIG_OUTPUT_ROOM);
        if (h->driverState != QVIB_STATE_DEADLOCK) return;
    } else {
        unmaskChip(h);
    }
    qvib_report_hap(h->hrHandle, hap_deadlocked);
    bus_poll(h);
}

void Update_Fill_Output_Pointers(Qvib_Handle* h) {
    for (;;) {
        Qzl_UInt8* reader = h->boEmpty;
        if (h->boFill != h->boTop) {
            if (h->boFill < reader) {
                Qzl_Int32 room = Qzl_Int32(reader - h->boFill) - 1;
                if (room > 0) {
                    h->boCRoom = static_cast<Qzl_Int16>(room);
                    return;
                }
            } else {
                h->boCRoom = static_cast<Qzl_Int16>(h->boTop - h->boFill);
                return;
            }
        } else {
            Qzl_Int32 room = Qzl_Int32(reader - h->boBottom) - 1;
            if (room > 0) {
                h->boCRoom = static_cast<Qzl_Int16>(room);
                h->boFill = h->boBottom;
                return;
            }
        }
        wait_output(h, reader);
        if (h->driverState != QVIB_STATE_NORMAL) return;
    }
}

void put_output_byte(Qvib_Handle* h, Qzl_UInt8 b) {
    if (h->driverState != QVIB_STATE_NORMAL) return;
    if (h->boCRoom < 1) {
        Update_Fill_Output_Pointers(h);
        if (h->driverState != QVIB_STATE_NORMAL) return;
    }
    --h->boCRoom;
    *h->boFill++ = b;
}

void put_output_long(Qvib_Handle* h, std::uintptr_t v) {
    for (int i = 0; i < kLong; ++i) put_output_byte(h, static_cast<Qzl_UInt8>(v >> (8 * i)));
}

void put_output_string(Qvib_Handle* h, const Qzl_UInt8* s, Qzl_Int32 n) {
    for (Qzl_Int32 i = 0; i < n; ++i) put_output_byte(h, s[i]);
}

void release_buffer(Qvib_Handle* h) {
    maskChip(h);
    h->boEnd = h->boFill;
    if (h->driverState == QVIB_STATE_NORMAL) {
        if (!(h->statusImage & SPOLL_MAV)) qvib_spoll_set_noints(h, SPOLL_MAV);
        if (!(h->mask0 & INT0_BO) || (h->int0 & INT0_BO)) {
            h->mask0 |= INT0_BO;
            bus_srvc(h);
        }
    } else {
        discard_output(h);
    }
    unmaskChip(h);
}

// ---- reader -----------------------------------------------------------------------------------
// False when nothing committed is left (the position is kept).
bool readable(Qvib_Handle* h) {
    if (h->boCCount > 0) return true;
    Qzl_UInt8* end = h->boEnd;
    if (h->boEmpty == end) return false;
    if (h->boEmpty == h->boTop) {
        h->boEmpty = h->boBottom;
        if (h->boEmpty == end) return false;
    }
    h->boCCount = static_cast<Qzl_Int16>(end > h->boEmpty ? end - h->boEmpty : h->boTop - h->boEmpty);
    return true;
}

Qzl_UInt8 get_output_byte(Qvib_Handle* h) {
    if (!readable(h)) return END_OF_BUFFER;
    --h->boCCount;
    return *h->boEmpty++;
}

std::uintptr_t get_output_long(Qvib_Handle* h) {
    std::uintptr_t v = 0;
    for (int i = 0; i < kLong; ++i) v |= std::uintptr_t(get_output_byte(h)) << (8 * i);
    return v;
}

Qzl_Int32 get_length(Qvib_Handle* h) {
    Qzl_UInt8 n = get_output_byte(h);
    return n != 0 ? n : static_cast<Qzl_Int32>(get_output_long(h));
}

void wake_writer(Qvib_Handle* h) {
    if (!h->putBlocked) return;
    h->putBlocked = 0;
    signal(h, SIG_OUTPUT_ROOM);
}

bool Bo_Dwell(Qvib_Handle* h) {
    for (int i = 0; i < 4 + h->boDwell + 1; ++i) {
        h->int0 |= chipRead(h, R_INT0);
        if (h->int0 & INT0_BO) return true;
    }
    return false;
}

bool boReady(Qvib_Handle* h) { return (h->int0 & INT0_BO) || Bo_Dwell(h); }

void disableBo(Qvib_Handle* h) { h->mask0 &= static_cast<Qzl_UInt8>(~INT0_BO); }

void sendByte(Qvib_Handle* h, Qzl_UInt8 b) {
    chipWrite(h, W_DATA_OUT, b);
    h->int0 &= static_cast<Qzl_UInt8>(~INT0_BO);
}

Qzl_Boolean Qvbo_Done(Qvib_Handle* h) {
    restore_output_routines(h);
    wake_writer(h);
    return 1;
}

// The rest of the current command, thrown away.
Qzl_Boolean TRASH_OUTPUT_BUFFERRED(Qvib_Handle* h) {
    for (; h->boSCount > 0 && readable(h); --h->boSCount) get_output_byte(h);
    return 0;
}
Qzl_Boolean TRASH_OUTPUT_WORD(Qvib_Handle* h) {
    get_output_byte(h);
    return 0;
}
Qzl_Boolean TRASH_NOTHING(Qvib_Handle*) { return 0; }

// ---- the commands -----------------------------------------------------------------------------
Qzl_Boolean output_buffered_entry(Qvib_Handle* h) {
    for (;;) {
        if (!readable(h)) {
            disableBo(h);
            wake_writer(h);
            return 0;
        }
        sendByte(h, get_output_byte(h));
        if (--h->boSCount <= 0) return Qvbo_Done(h);
        if (!Bo_Dwell(h)) {
            wake_writer(h);
            return 0;
        }
    }
}

Qzl_Boolean output_unbufferred_entry(Qvib_Handle* h) {
    for (;;) {
        sendByte(h, *h->boSource++);
        if (--h->boSCount <= 0) return Qvbo_Done(h);
        if (!Bo_Dwell(h)) {
            wake_writer(h);
            return 0;
        }
    }
}

Qzl_Boolean OUTPUT_WORD(Qvib_Handle* h) {
    sendByte(h, get_output_byte(h));
    return Qvbo_Done(h);
}

Qzl_Boolean OUTPUT_END(Qvib_Handle* h) {
    aux(h, AUX_FEOI);
    h->mepeState.brqReq = MEPE_BRQ_RMT;
    h->int0 &= static_cast<Qzl_UInt8>(~INT0_BO);
    restore_output_routines(h);
    chipWrite(h, W_DATA_OUT, '\n');
    return 0;
}

Qzl_Boolean start_string(Qvib_Handle* h) {
    h->boSCount = get_length(h);
    h->boCode = output_buffered_entry;
    h->trCode = TRASH_OUTPUT_BUFFERRED;
    return boReady(h);
}
Qzl_Boolean start_word(Qvib_Handle* h) {
    h->boCode = OUTPUT_WORD;
    h->trCode = TRASH_OUTPUT_WORD;
    return boReady(h);
}
Qzl_Boolean start_end(Qvib_Handle* h) {
    h->boCode = OUTPUT_END;
    h->trCode = TRASH_NOTHING;
    return boReady(h);
}
Qzl_Boolean start_unbuffered(Qvib_Handle* h) {
    h->boSource = reinterpret_cast<const Qzl_UInt8*>(get_output_long(h));
    h->boSCount = static_cast<Qzl_Int32>(get_output_long(h));
    h->boCode = output_unbufferred_entry;
    h->trCode = TRASH_NOTHING;
    return boReady(h);
}
Qzl_Boolean start_call(Qvib_Handle* h) {
    // The routine comes out of the ring as the type it went in with.
    auto f = std::bit_cast<void (*)(void*)>(get_output_long(h));
    void* arg = reinterpret_cast<void*>(get_output_long(h));
    if (f != nullptr) f(arg);
    return Qvbo_Done(h);
}
Qzl_Boolean start_signal(Qvib_Handle* h) {
    signal(h, static_cast<int>(get_output_long(h)));
    return Qvbo_Done(h);
}

const Qvib_Routine cmd_fun[7] = {nullptr,   start_string, start_word, start_end,
                                 start_unbuffered, start_call, start_signal};

// The discard twins: operands read, calls and wake-ups still made.
void discard_command(Qvib_Handle* h, Qzl_UInt8 code) {
    switch (code) {
    case SEND_STRING_BUFFERRED:
        for (Qzl_Int32 n = get_length(h); n > 0 && readable(h); --n) get_output_byte(h);
        break;
    case SEND_WORD: get_output_byte(h); break;
    case SEND_STRING_UNBUFFERRED:
        get_output_long(h);
        get_output_long(h);
        break;
    case CALL_ROUTINE: start_call(h); break;
    case SEND_SIGNAL: start_signal(h); break;
    default: break;
    }
}

void put_command(Qvib_Handle* h, Qzl_UInt8 code) { put_output_byte(h, code); }

// ---- old-model output ------------------------------------------------------------------------
struct OldModelOutput {
    bool (*bytesLeft)();
    Qzl_UInt8 (*next)();
    Qvib_Routine nextCommand, entry, end;
    bool is651;
};
Qzl_Boolean output_buffered_entry_65X(Qvib_Handle* h);
Qzl_Boolean output_buffered_entry_651(Qvib_Handle* h);
Qzl_Boolean OUTPUT_END_65X(Qvib_Handle* h);
Qzl_Boolean OUTPUT_END_651(Qvib_Handle* h);
bool left65x() { return lang().byteOutEmpty65x(); }
bool left651() { return lang().byteOutEnd651(); }
Qzl_UInt8 next65x() { return lang().byteOut65x(); }
Qzl_UInt8 next651() { return lang().byteOut651(); }
const OldModelOutput out65x = {left65x, next65x, NEXT_COMMAND_65X, output_buffered_entry_65X, OUTPUT_END_65X, false};
const OldModelOutput out651 = {left651, next651, NEXT_COMMAND_651, output_buffered_entry_651, OUTPUT_END_651, true};

// A 652/653 response that ends with its own line feed has sent it with END
// (the bus layer asks for it with that byte): no terminator of the driver's
// follows it.
bool endedByItsLineFeed(const OldModelOutput& o, Qzl_UInt8 sent) {
    return !o.is651 && sent == '\n' && lang().asciiTransfer() && !o.bytesLeft();
}

Qzl_Boolean oldNextCommand(Qvib_Handle* h, const OldModelOutput& o) {
    if (!o.bytesLeft()) {
        h->boCode = o.end;
        return 1;
    }
    Qzl_UInt8 b = o.next();
    sendByte(h, b);
    if (endedByItsLineFeed(o, b)) return 0;
    h->boCode = o.entry;
    return 1;
}

// The next byte of the response: false at its end.
bool oldNextByte(Qvib_Handle* h, const OldModelOutput& o, Qzl_UInt8* b) {
    if (h->boHeld >= 0) {
        *b = static_cast<Qzl_UInt8>(h->boHeld);
        return true;
    }
    if (o.is651 || lang().asciiTransfer()) {
        *b = o.next();
        return *b != 0;
    }
    if (!o.bytesLeft() && lang().binBufLen65x() <= 0) return false;
    *b = o.next();
    return true;
}

// Each byte goes out only after the byte before it has been taken; when the
// controller is slower than the dwell, the byte waits for its byte-out.
Qzl_Boolean oldEntry(Qvib_Handle* h, const OldModelOutput& o) {
    for (;;) {
        Qzl_UInt8 b = 0;
        if (!oldNextByte(h, o, &b)) {
            h->boHeld = -1;
            h->boCode = o.end;
            return boReady(h);
        }
        bool ready = (h->int0 & INT0_BO) != 0;
        for (int round = 0; !ready && round < 1000; ++round) ready = Bo_Dwell(h);
        if (!ready) {
            h->boHeld = b;
            return 0;
        }
        h->boHeld = -1;
        if (o.is651 && !o.bytesLeft()) {
            // A 651 response carries its own line feed: its last byte ends
            // the message, with no terminator of the driver's after it.
            aux(h, AUX_FEOI);
            sendByte(h, b);
            h->boCode = o.nextCommand;
            lang().outputClear651();
            return 0;
        }
        sendByte(h, b);
        if (endedByItsLineFeed(o, b)) {
            h->boCode = o.nextCommand;
            return 0;
        }
    }
}

Qzl_Boolean oldEnd(Qvib_Handle* h, const OldModelOutput& o) {
    if (!boReady(h)) return 0;   // the terminator too waits for its byte-out
    OUTPUT_END(h);
    h->boCode = o.nextCommand;
    if (o.is651) lang().outputClear651();
    return 0;
}

Qzl_Boolean output_buffered_entry_65X(Qvib_Handle* h) { return oldEntry(h, out65x); }
Qzl_Boolean output_buffered_entry_651(Qvib_Handle* h) { return oldEntry(h, out651); }
Qzl_Boolean OUTPUT_END_65X(Qvib_Handle* h) { return oldEnd(h, out65x); }
Qzl_Boolean OUTPUT_END_651(Qvib_Handle* h) { return oldEnd(h, out651); }

}  // namespace

Qzl_Boolean NEXT_COMMAND(Qvib_Handle* h) {
    Qzl_UInt8 code = get_output_byte(h);
    if (code == END_OF_BUFFER) {
        h->int0 |= chipRead(h, R_INT0);
        if (h->int0 & INT0_BO) disableBo(h);
        return 0;
    }
    if (code > SEND_SIGNAL) return 1;
    h->boCode = cmd_fun[code];
    return 1;
}

Qzl_Boolean NEXT_COMMAND_65X(Qvib_Handle* h) { return oldNextCommand(h, out65x); }
Qzl_Boolean NEXT_COMMAND_651(Qvib_Handle* h) { return oldNextCommand(h, out651); }

Qzl_Boolean DISCARD_LOOP(Qvib_Handle* h) {
    for (;;) {
        if (h->mepeState.brqReq == MEPE_BRQ_NONE) disableBo(h);
        Qzl_UInt8 code = get_output_byte(h);
        if (code == END_OF_BUFFER || code > SEND_SIGNAL) return 0;
        discard_command(h, code);
    }
}

Qzl_Boolean discard_output(Qvib_Handle* h) {
    isr_spoll_bit_clear(h, SPOLL_MAV);
    Qvib_Routine trash = h->trCode;
    h->trCode = DISCARD_LOOP;
    if (trash != nullptr) trash(h);
    DISCARD_LOOP(h);
    pause2(h);
    aux(h, AUX_NBAF);
    wake_writer(h);
    return 0;
}

void restore_output_routines(Qvib_Handle* h) {
    h->boCode = NEXT_COMMAND;
    h->trCode = DISCARD_LOOP;
}

void enter_discarding(Qvib_Handle* h) {
    discard_output(h);
    h->boCode = discard_output;
    h->trCode = DISCARD_LOOP;
}

void reset_output(Qvib_Handle* h, Qzl_Int32 outputSize) {
    h->boTop = h->boBottom + outputSize;
    h->boEmpty = h->boEnd = h->boFill = h->boBottom;
    h->boSCount = 0;
    h->boCCount = 0;
    h->boCRoom = static_cast<Qzl_Int16>(outputSize - 1);
    h->boHeld = -1;
    restore_output_routines(h);
}

void qvbo_handle(Qvib_Handle* h) {
    while (h->boCode != nullptr && h->boCode(h)) {
    }
}
void qvbo_handle_65X(Qvib_Handle* h) { qvbo_handle(h); }
void qvbo_handle_651(Qvib_Handle* h) { qvbo_handle(h); }

// ---- the parser's put entries -----------------------------------------------------------------
void qvib_put_char(STREAM* s, Qzl_UInt16 word) {
    Qvib_Handle* h = of(s);
    if (word < 256) {
        put_command(h, SEND_WORD);
        put_output_byte(h, static_cast<Qzl_UInt8>(word));
    } else {
        put_command(h, SEND_END);
    }
    release_buffer(h);
}

void qvib_put_block(STREAM* s, const Qzl_UInt8* string, Qzl_Int32 length) {
    Qvib_Handle* h = of(s);
    const Qzl_Int32 piece = h->outputSize - kPieceReserve;
    while (length > 0) {
        Qzl_Int32 n = length > piece ? piece : length;
        put_command(h, SEND_STRING_BUFFERRED);
        if (n < 256) {
            put_output_byte(h, static_cast<Qzl_UInt8>(n));
        } else {
            put_output_byte(h, 0);
            put_output_long(h, std::uintptr_t(n));
        }
        put_output_string(h, string, n);
        release_buffer(h);
        string += n;
        length -= n;
    }
}

void qvib_put_unbuff_block(STREAM* s, const Qzl_UInt8* string, Qzl_Int32 length) {
    if (length <= 0) return;
    Qvib_Handle* h = of(s);
    put_command(h, SEND_STRING_UNBUFFERRED);
    put_output_long(h, reinterpret_cast<std::uintptr_t>(string));
    put_output_long(h, std::uintptr_t(length));
    release_buffer(h);
}

void qvib_put_call(STREAM* s, void (*function)(void*), void* pointer) {
    Qvib_Handle* h = of(s);
    put_command(h, CALL_ROUTINE);
    put_output_long(h, std::bit_cast<std::uintptr_t>(function));
    put_output_long(h, reinterpret_cast<std::uintptr_t>(pointer));
    release_buffer(h);
}

void qvib_put_wait(STREAM* s) {
    Qvib_Handle* h = of(s);
    put_command(h, SEND_SIGNAL);
    put_output_long(h, SIG_PUT_WAIT);
    release_buffer(h);
    bus_poll(h);
    if (h->driverState == QVIB_STATE_NORMAL) os_wait(h->parserPid, SIG_PUT_WAIT);
}

}  // namespace qvib
