// Input path: the transport lends received data a block at a time; the core
// hands it out as characters or blocks, turns the block's end-of-message mark
// into LEX_END / LEX_NL_END and driver events into special characters.
#include <initializer_list>
#include <cstring>

#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_core.h"

namespace {

constexpr std::int32_t LONG_BLOCK = 2048;

bool isSeriousReadError(std::int32_t err) {
    switch (DRVR_ERR_NUM(err)) {
    case 0: case 1: case 5: case 6: case 8: case 11: case 12: case 21: case 29:
    case 32: case 33: case 34: case 35: case 36:
        return false;
    default:
        return true;
    }
}

void clearLentBlock(Drvr_Core* h) { drvr_coreForgetInputBlock(h); }

void queueNextChar(Drvr_Core* h, LEX_CHAR c) {
    h->nextGetChar = c;
    h->savedCharFlags |= GET_NEXTCHAR_PENDING;
}

// Decides whether a read must stop in the driver's present state and with
// the error it met (*getErr, merged here); true means stop, with *getChar
// set when the read has a character to return.
bool getDriverStateErrorChk(Drvr_Core* h, std::int32_t* getErr, LEX_CHAR* getChar, std::int32_t op, bool& locked) {
    const char* routine = "getDriverStateErrorChk";
    std::int32_t err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
    if (err) {
        DRVR_REPORT(h, &err, op, getErr, routine);
        if (op == DRVROP_GETCHAR) *getChar = LEX_EOF;
        return true;
    }
    if (*getErr > 0) {
        bool dcasOver = *getErr == DRVR_ERR_DEVICE_CLEAR && !(h->driverState & DRVRSTATE_DCAS) &&
                        (h->driverState & (DRVRSTATE_CLOSE_MASK | DRVRSTATE_DISCONNECT | DRVRSTATE_EOF |
                                           DRVRACT_RESETDRIVER));
        if (dcasOver) {
            *getErr = -*getErr;
        } else {
            std::int32_t first = DRVR_ERR_NONE;
            DRVR_REPORT(h, getErr, op, &first, routine);
        }
    }
    if (DRVR_ERR_NUM(*getErr) == DRVR_ERR_DISCONNECT && !h->getDisconnectReported) {
        if (!(h->driverState & DRVRSTATE_DISCONNECT)) drvr_coreDisconnectDrvr(h, true, &locked);
        h->getDisconnectReported = true;
    }
    LEX_CHAR ch = LEX_INVALID_CHAR;
    std::int32_t loopErr = DRVR_ERR_NONE;
    bool waitedConnect = false, waitedDcas = false, waitedInterr = false, waitedUnterm = false;
    const bool usb = drvr_coreIsUsb(h);
    for (;;) {
        std::uint32_t s = h->driverState;
        if (s & DRVRSTATE_CLOSE_MASK) {
            ch = LEX_EOF;
            loopErr = DRVR_ERR_INVALID_HANDLE;
        } else if (s & DRVRSTATE_DISCONNECT) {
            // A client that has gone gets nothing more done for it: what it
            // sent before going is not read.
            h->getDisconnectReported = true;
            if (!waitedConnect) {
                waitedConnect = true;
                drvr_coreWaitSync(h, h->connectNotifySync, DRVR_LOCK_TIMEOUT_MS, locked);
                continue;
            }
            ch = LEX_EOF;
            loopErr = DRVR_ERR_DISCONNECT;
        } else if (s & DRVRACT_RESETDRIVER) {
            ch = h->abortGetChar;
            loopErr = DRVR_ERR_ABORT_RESET;
        } else if (s & DRVRSTATE_EOF) {
            ch = h->abortGetChar;
            loopErr = DRVR_ERR_ABORT_EOF;
        } else if (s & DRVRSTATE_DCAS) {
            if (!waitedDcas) {
                waitedDcas = true;
                drvr_coreWaitSync(h, h->DCASNotifySync, DRVR_LOCK_TIMEOUT_MS, locked);
                continue;
            }
            ch = LEX_DCAS;
            loopErr = DRVR_ERR_DEVICE_CLEAR;
            if (h->savedRelChar == LEX_INVALID_CHAR) h->savedRelChar = LEX_DCAS;
        } else if (usb && (s & DRVRSTATE_INTERRUPTED)) {
            if (!waitedInterr) {
                waitedInterr = true;
                drvr_coreWaitSync(h, h->interrNotifySync, DRVR_LOCK_TIMEOUT_MS, locked);
                continue;
            }
            DRVR_ASSERT(h->savedRelChar == LEX_INVALID_CHAR || h->savedRelChar == LEX_INTERRUPT);
            ch = h->savedRelChar = LEX_INTERRUPT;
            loopErr = DRVR_ERR_INTERRUPTED;
        } else if (usb && (s & DRVRSTATE_UNTERM)) {
            if (!waitedUnterm) {
                waitedUnterm = true;
                drvr_coreWaitSync(h, h->untermNotifySync, DRVR_LOCK_TIMEOUT_MS, locked);
                continue;
            }
            ch = h->savedRelChar = LEX_UNTERM;
            loopErr = DRVR_ERR_UNTERMINATED;
        } else if ((s & DRVRACT_ABORTINPUT) && !(s & DRVRSTATE_DISCONNECT)) {
            DRVR_ASSERT(!(s & DRVRACT_ABORTINPUT));
            ch = LEX_EOF;
            loopErr = DRVR_ERR_SYSTEM;
        } else if ((s & DRVRSTATE_EOM_PARSED) && !(s & DRVRSTATE_DISCONNECT)) {
            std::int32_t flushErr = drvr_corePutFlush(h, op, true, locked);
            if (flushErr) DRVR_REPORT(h, &flushErr, op, getErr, routine);
            drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
        }
        break;
    }
    if (loopErr) {
        // The error already met and reported is not reported again.
        if (DRVR_ERR_NUM(loopErr) == DRVR_ERR_NUM(*getErr)) loopErr = -loopErr;
        DRVR_REPORT(h, &loopErr, op, getErr, routine);
    }
    bool serious = isSeriousReadError(*getErr);
    if (serious && ch == LEX_INVALID_CHAR) ch = LEX_EOF;
    bool stop = ch != LEX_INVALID_CHAR;
    if (!stop) {
        std::int32_t n = DRVR_ERR_NUM(*getErr);
        if (n >= DRVR_ERR_DEVICE_CLEAR && n <= DRVR_ERR_NOTHING_TO_DO)
            *getErr = DRVR_ERR_NONE;
        else if (n != 0) {
            if (op == DRVROP_GETCHAR) *getChar = LEX_EOF;
            return true;
        }
        return false;
    }
    if (op == DRVROP_GETCHAR || serious) *getChar = ch;
    return true;
}

// Borrows the next block from the transport; false when the read must stop.
bool getInputBuffer(Drvr_Core* h, std::int32_t* getErr, LEX_CHAR* getChar, std::int32_t op, bool& locked) {
    clearLentBlock(h);
    const void* buf = nullptr;
    std::int32_t count = 0;
    bool byteSized = true, endOnLast = false;
    std::int32_t err = h->transport->inputGetBuffer(h, &buf, &count, &byteSized, &endOnLast, locked);
    drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
    if (err) {
        std::int32_t e = err;
        if (getDriverStateErrorChk(h, &e, getChar, op, locked)) {
            *getErr = drvr_returnPriorityError(e, *getErr);
            return false;
        }
        err = h->transport->inputGetBuffer(h, &buf, &count, &byteSized, &endOnLast, locked);
        drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
    }
    if (err == DRVR_ERR_NONE && buf && count > 0 && (h->driverState & DRVRSTATE_DISCONNECT)) {
        // The client went while this read waited: what came is not read.
        h->transport->inputReleaseBuffer(h, buf, count, byteSized, locked);
        drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
        std::int32_t e = DRVR_ERR_NONE;
        getDriverStateErrorChk(h, &e, getChar, op, locked);
        *getErr = drvr_returnPriorityError(e, *getErr);
        return false;
    }
    if (err == DRVR_ERR_NONE && buf && count > 0) {
        h->getBufferStart = buf;
        h->getCountStart = h->getCount = count;
        h->getByteSized = byteSized;
        h->getEndOnLast = endOnLast;
        if (byteSized)
            h->getBuffer8 = static_cast<const std::uint8_t*>(buf);
        else
            h->getBuffer16 = static_cast<const std::uint16_t*>(buf);
        return true;
    }
    std::int32_t e = err ? err : DRVR_ERR_SYSTEM;
    DRVR_REPORT(h, &e, op, getErr, "getInputBuffer");
    *getChar = LEX_EOF;
    return false;
}

// Gives the used-up block back to the transport.
std::int32_t releaseLentBlock(Drvr_Core* h, bool& locked) {
    std::int32_t err = DRVR_ERR_NONE;
    if (h->getBufferStart)
        err = h->transport->inputReleaseBuffer(h, h->getBufferStart, h->getCountStart, h->getByteSized, locked);
    drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
    clearLentBlock(h);
    return err;
}

LEX_CHAR takeUnit(Drvr_Core* h) {
    std::int32_t i = h->getCountStart - h->getCount;
    h->getCount--;
    return h->getByteSized ? static_cast<LEX_CHAR>(h->getBuffer8[i]) : static_cast<LEX_CHAR>(h->getBuffer16[i]);
}

LEX_CHAR peekUnit(Drvr_Core* h) {
    std::int32_t i = h->getCountStart - h->getCount;
    return h->getByteSized ? static_cast<LEX_CHAR>(h->getBuffer8[i]) : static_cast<LEX_CHAR>(h->getBuffer16[i]);
}

// The reader's next read starts where its in-line reads of the lent run
// left off: the block is advanced past the codes it took, and the last of
// them is the one ungetChar gives back.  A read (`reading`: not an unget)
// past lent codes it could have taken and did not says the reader reads
// code by code: nothing more is lent until it asks again.  With the handle
// lock held.
void takeBackRun(Drvr_Core* h, bool reading) {
    STREAMRun& run = h->lentRun;
    std::int32_t taken = static_cast<std::int32_t>(run.next - h->lentCodes);
    if (h->lentFromBlock && taken > 0) {
        h->getCount -= taken;
        h->savedGetChar = run.next[-1];
    } else if (h->lentFromBlock && reading) {
        h->lendAsked = false;
    }
    h->lentFromBlock = false;
    run.lend(h->lentCodes, h->lentCodes, false);
}

// Lends the reader what follows in the block, up to the block's last code
// and the first code out of range, where nothing is pending or breaks reads
// and the handle lock is still the one this read took.
void lendRest(Drvr_Core* h, bool locked) {
    bool quiet = locked && h->savedCharFlags == 0 && !(h->driverExitActions & DRVRSTATE_DISCONNECT) &&
                 !(h->driverState & (DRVRSTATE_READ_BREAK | DRVRSTATE_BLOCK_MASK | DRVRSTATE_DCAS));
    if (!h->lendAsked || !quiet || h->getCount <= 1) return;
    std::int32_t n = h->getCount - 1 < DRVR_LENT_RUN_CODES ? h->getCount - 1 : DRVR_LENT_RUN_CODES;
    std::int32_t from = h->getCountStart - h->getCount;
    std::int32_t i = 0;
    if (h->getByteSized) {
        for (; i < n; ++i) h->lentCodes[i] = static_cast<LEX_CHAR>(h->getBuffer8[from + i]);
    } else {
        for (; i < n && h->getBuffer16[from + i] <= LEX_LAST_CODE; ++i)
            h->lentCodes[i] = static_cast<LEX_CHAR>(h->getBuffer16[from + i]);
    }
    h->lentFromBlock = i > 0;
    h->lentRun.lend(h->lentCodes, h->lentCodes + i, false);
}

}  // namespace

void drvr_coreForgetInputBlock(Drvr_Core* h) {
    h->getBufferStart = nullptr;
    h->getBuffer8 = nullptr;
    h->getBuffer16 = nullptr;
    h->getCountStart = h->getCount = -1;
    h->getByteSized = h->getEndOnLast = false;
    h->lentFromBlock = false;
    h->lentRun.cut(h->lentCodes);
}

STREAMRun* drvr_coreLendRun(STREAM* s) {
    Drvr_Core* h = drvr_core(s);
    h->lendAsked = true;
    return &h->lentRun;
}

LEX_CHAR drvr_coreGetChar(STREAM* s) {
    Drvr_Core* h = drvr_core(s);
    const std::int32_t op = DRVROP_GETCHAR;
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(h, DRVRLOCK_READ, op, locked);
    if (first) {
        std::int32_t n = DRVR_ERR_NUM(first);
        if (n == DRVR_ERR_INVALID_HANDLE) return LEX_EOF;
        LEX_CHAR c = (n == DRVR_ERR_ABORT_RESET || n == DRVR_ERR_ABORT_EOF) ? h->abortGetChar : static_cast<LEX_CHAR>(LEX_EOF);
        h->savedGetChar = c;
        return c;
    }
    takeBackRun(h, true);
    LEX_CHAR ch = LEX_INVALID_CHAR;
    bool done = false;
    if (h->driverState & DRVRSTATE_READ_BREAK) done = getDriverStateErrorChk(h, &first, &ch, op, locked);
    if (!done) {
        if (h->savedCharFlags & GET_UNGETCHAR_PENDING) {
            h->savedCharFlags &= ~GET_UNGETCHAR_PENDING;
            ch = h->savedGetChar;
            done = true;
        } else if (h->savedCharFlags & GET_NEXTCHAR_PENDING) {
            h->savedCharFlags &= ~GET_NEXTCHAR_PENDING;
            ch = h->nextGetChar;
            h->nextGetChar = LEX_INVALID_CHAR;
            done = true;
        }
    }
    if (!done && h->getCount <= 0 && !getInputBuffer(h, &first, &ch, op, locked)) done = true;
    if (!done) {
        ch = takeUnit(h);
        if (h->getCount == 0) {
            if (h->getEndOnLast) {
                if (ch == '\n' || ch == LEX_NL_END)
                    ch = LEX_NL_END;
                else if (ch != LEX_END)
                    queueNextChar(h, LEX_END);
            }
            std::int32_t err = releaseLentBlock(h, locked);
            if (err) {
                LEX_CHAR stopChar = ch;
                if (getDriverStateErrorChk(h, &err, &stopChar, op, locked)) ch = stopChar;
                first = drvr_returnPriorityError(err, first);
            }
        }
    }
    if (ch == LEX_INVALID_CHAR) ch = LEX_EOF;
    if (ch < 0 || ch > LEX_LAST_CODE) {
        std::int32_t err = DRVR_ERR_SYSTEM;
        DRVR_REPORT(h, &err, op, &first, "MODULE_GETCHAR");
        ch = LEX_EOF;
    }
    h->savedGetChar = ch;
    if (ch != LEX_EOF) lendRest(h, locked);
    drvr_coreExitDriver(h, DRVRLOCK_READ, op, &first, locked);
    return ch;
}

void drvr_coreUngetChar(STREAM* s) {
    Drvr_Core* h = drvr_core(s);
    const std::int32_t op = DRVROP_UNGETCHAR;
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(h, DRVRLOCK_READ, op, locked);
    if (first) return;
    takeBackRun(h, false);
    LEX_CHAR ch = LEX_INVALID_CHAR;
    bool stop = (h->driverState & DRVRSTATE_READ_BREAK) && getDriverStateErrorChk(h, &first, &ch, op, locked);
    if (!stop) {
        bool valid = !(h->savedCharFlags & GET_UNGETCHAR_PENDING) && h->savedGetChar != LEX_INVALID_CHAR;
        DRVR_ASSERT(valid);
        if (valid) h->savedCharFlags |= GET_UNGETCHAR_PENDING;
    }
    drvr_coreExitDriver(h, DRVRLOCK_READ, op, &first, locked);
}

Qzl_Int32 drvr_coreGetBlock(STREAM* s, Qzl_UInt8* buffer, Qzl_Int32 count) {
    Drvr_Core* h = drvr_core(s);
    const std::int32_t op = DRVROP_GETBLOCK;
    bool locked = true;
    std::int32_t first = drvr_coreEnterDriver(h, DRVRLOCK_READ, op, locked);
    if (first) return 0;
    takeBackRun(h, true);
    Qzl_Int32 stored = 0;
    auto finish = [&]() {
        if (stored > 0) h->savedGetChar = buffer[stored - 1];
        drvr_coreExitDriver(h, DRVRLOCK_READ, op, &first, locked);
        return stored;
    };
    if (!buffer) {
        std::int32_t err = DRVR_ERR_PARAMETER;
        DRVR_REPORT(h, &err, op, &first, "MODULE_GETBLOCK");
        return finish();
    }
    if (count < 1) return finish();
    if (h->driverState & DRVRSTATE_READ_BREAK) {
        LEX_CHAR ch = LEX_INVALID_CHAR;
        if (getDriverStateErrorChk(h, &first, &ch, op, locked)) {
            if (ch != LEX_INVALID_CHAR) queueNextChar(h, ch);
            return finish();
        }
    }
    // Pending look-ahead first; a special character ends the block at once.
    for (std::uint8_t flag : {GET_UNGETCHAR_PENDING, GET_NEXTCHAR_PENDING}) {
        if (!(h->savedCharFlags & flag) || stored >= count) continue;
        LEX_CHAR c = flag == GET_UNGETCHAR_PENDING ? h->savedGetChar : h->nextGetChar;
        if (!lex_isData(c)) return finish();
        buffer[stored++] = static_cast<Qzl_UInt8>(c);
        h->savedCharFlags &= ~flag;
    }
    bool messageEnd = false;
    while (stored < count && !messageEnd) {
        if (h->getCount <= 0) {
            LEX_CHAR ch = LEX_INVALID_CHAR;
            if (!getInputBuffer(h, &first, &ch, op, locked)) {
                if (ch != LEX_INVALID_CHAR && isSeriousReadError(first)) queueNextChar(h, ch);
                break;
            }
        }
        std::int32_t want = count - stored;
        if (h->getByteSized) {
            std::int32_t n = want < h->getCount ? want : h->getCount;
            const std::uint8_t* from = h->getBuffer8 + (h->getCountStart - h->getCount);
            if (want > LONG_BLOCK) {
                drvr_coreUnlockHndl(h, locked);
                std::memcpy(buffer + stored, from, static_cast<std::size_t>(n));
                drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, locked);
            } else {
                std::memcpy(buffer + stored, from, static_cast<std::size_t>(n));
            }
            stored += n;
            h->getCount -= n;
        } else {
            bool special = false;
            while (stored < count && h->getCount > 0) {
                LEX_CHAR c = peekUnit(h);
                if (!lex_isData(c)) {
                    special = true;  // left for getChar
                    break;
                }
                buffer[stored++] = static_cast<Qzl_UInt8>(takeUnit(h));
            }
            if (special) break;
        }
        if (h->getCount == 0) {
            if (h->getEndOnLast) {
                messageEnd = true;
                if (stored > 0 && buffer[stored - 1] == '\n') {
                    stored--;
                    queueNextChar(h, LEX_NL_END);
                } else {
                    queueNextChar(h, LEX_END);
                }
            }
            std::int32_t err = releaseLentBlock(h, locked);
            if (err) {
                DRVR_REPORT(h, &err, op, &first, "MODULE_GETBLOCK");
                break;
            }
        }
    }
    return finish();
}

std::int32_t drvr_coreAbortInput(Drvr_Core* h, std::int32_t abortError, bool waitInputAborted,
                                 std::int32_t currentOp, bool& handleLocked) {
    const char* routine = "MODULE_ABORT_INPUT";
    std::int32_t first = DRVR_ERR_NONE;
    h->driverState |= DRVRACT_ABORTINPUT;
    bool needWait = false;
    if (waitInputAborted && drvrop_isRead(h->readCurrentOp)) {
        h->sigInputDone = true;
        needWait = true;
    }
    std::int32_t err = h->transport->inputAbort(h, abortError, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, routine);
    if (needWait) {
        drvr_coreUnlockHndl(h, handleLocked);
        err = drvr_coreWaitSemaphore(h->inputBlockedSem, DRVR_LOCK_TIMEOUT_MS);
        if (err) DRVR_REPORT(h, &err, currentOp, &first, routine);
    }
    err = drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, routine);
    return first;
}

std::int32_t drvr_coreClearAbortInput(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked) {
    if (!(h->driverState & DRVRACT_ABORTINPUT)) return DRVR_ERR_NOTHING_TO_DO;
    std::int32_t first = DRVR_ERR_NONE;
    std::int32_t err = h->transport->inputAbortClear(h, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, "MODULE_CLEAR_ABORT_INPUT");
    drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    h->driverState &= ~DRVRACT_ABORTINPUT;
    return first;
}

void drvr_coreCheckAbortedRead(Drvr_Core* h) {
    if (!h->sigInputDone) return;
    h->sigInputDone = false;
    drvr_coreReleaseSemaphore(h->inputBlockedSem, 1);
}

std::int32_t drvr_coreDiscardInput(Drvr_Core* h, std::int32_t currentOp, bool& handleLocked) {
    const char* routine = "MODULE_DISCARDINPUT";
    std::int32_t first = DRVR_ERR_NONE;
    h->savedCharFlags = 0;
    h->savedGetChar = h->nextGetChar = LEX_INVALID_CHAR;
    std::int32_t err = releaseLentBlock(h, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, routine);
    err = h->transport->inputDiscard(h, currentOp, handleLocked);
    if (err) DRVR_REPORT(h, &err, currentOp, &first, routine);
    drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    return first;
}

std::int32_t drvr_coreInputCount(Drvr_Core* h, std::int32_t* count, bool& handleLocked) {
    std::int32_t first = DRVR_ERR_NONE;
    if (drvr_coreIsUsb(h)) {
        // The bytes left in the block lent now; nothing counts what is queued.
        std::int32_t n = h->getCount > 0 ? h->getCount : 0;
        if (h->savedCharFlags & GET_UNGETCHAR_PENDING) n++;
        if (h->savedCharFlags & GET_NEXTCHAR_PENDING) n++;
        *count = n;
        return first;
    }
    std::int32_t n = h->getBufferStart ? h->getCountStart - h->getCount : 0;
    std::int32_t err = h->transport->inputBufCount ? h->transport->inputBufCount(h, &n, handleLocked) : 0;
    drvr_coreLockHndl(h, DRVR_LOCK_TIMEOUT_MS, handleLocked);
    if (err) DRVR_REPORT(h, &err, DRVROP_IOS_FIRST, &first, "ios_inbuff_count");
    if (n < 0) {
        std::int32_t e = DRVR_ERR_SYSTEM;
        DRVR_REPORT(h, &e, DRVROP_IOS_FIRST, &first, "ios_inbuff_count");
        n = 0;
    }
    if (h->savedCharFlags & GET_UNGETCHAR_PENDING) n++;
    if (h->savedCharFlags & GET_NEXTCHAR_PENDING) n++;
    *count = n;
    return first;
}
