// SCPI status reporter: error/event queue, explanatory-text ring and the
// status register tree.
#include "qzl/core/scpi_status.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qzl/core/mcat.h"
#include "qzl/core/os_wrap.h"
#include "qzl/core/scpi_status_internal.h"
#include "qzl/drivers/stream.h"

// Supplied by the old-model command-language emulation when it is linked in.
extern void cmd_error_65x(int errorClass) __attribute__((weak));

const HrScpi_ErrorAction shr_overflowAction = {{nullptr, HRSCPI_ERROR}, -350, "Queue overflow"};
const HrScpi_ErrorAction shr_noErrorAction = {{nullptr, HRSCPI_ERROR}, 0, "No error"};

static const char notEnoughRoom[] = "(Not enough room for explanatory text)";
static constexpr Qzl_UInt16 QUEUE_NOT_EMPTY_BIT = 1u << 2;
static constexpr Qzl_UInt8 REQUEST_SERVICE = 0x40;  // never enabled, never a summary

static HrScpiHandle* asShr(HrHandle* hr) {
    return static_cast<HrScpiHandle*>(hr);
}

bool shr_lock(HrScpiHandle* shr) {
    return os_lockSemaphore(shr->semaphore) == OS_OK;
}

void shr_unlock(HrScpiHandle* shr) {
    os_unlockSemaphore(shr->semaphore);
}

// ---- actions ------------------------------------------------------------------------
bool shr_isErrorAction(const HrScpi_Action* a) {
    return a != nullptr && (a->theType == HRSCPI_ERROR || a->theType == HRSCPI_ERROR_NO_TEXT ||
                            a->theType == HRSCPI_ERROR_MCAT || a->theType == HRSCPI_ERROR_MCAT_NO_TEXT);
}

static bool isMcatAction(const HrScpi_Action* a) {
    return a->theType == HRSCPI_ERROR_MCAT || a->theType == HRSCPI_ERROR_MCAT_NO_TEXT;
}

static Qzl_Int16 errorNumberOf(const HrScpi_Action* a) {
    if (!shr_isErrorAction(a)) return 0;
    if (isMcatAction(a)) return static_cast<const HrScpi_ErrorActionMcat*>(a)->errorNumber;
    return static_cast<const HrScpi_ErrorAction*>(a)->errorNumber;
}

// The standard text of an error action, or null.
static const char* standardText(HrScpiHandle* shr, const HrScpi_Action* a) {
    if (!shr_isErrorAction(a)) return nullptr;
    if (!isMcatAction(a)) return static_cast<const HrScpi_ErrorAction*>(a)->strMessage;
    if (shr->mcat == nullptr) return nullptr;
    return shr->mcat->getMessage(shr->mcat, static_cast<const HrScpi_ErrorActionMcat*>(a)->mcatMessage);
}

static const HrScpi_Action* findAction(HrScpiHandle* shr, Qzl_Happening hap) {
    return hr_findAction(shr->info->hapList, shr->info->num_of_happenings, hap);
}

static const HrScpi_Action* firstErrorAction(HrScpiHandle* shr, Qzl_Happening hap) {
    const HrScpi_Action* a = findAction(shr, hap);
    while (a != nullptr && !shr_isErrorAction(a)) a = a->next;
    return a;
}

// ---- registers ----------------------------------------------------------------------
HrScpi_RegData* shr_regData(HrScpiHandle* shr, HrScpi_Register reg) {
    if (shr == nullptr || reg == nullptr || reg->regNumber >= shr->info->num_registers) return nullptr;
    HrScpi_RegData* r = shr->registerList[reg->regNumber];
    return r->initialReg == reg ? r : nullptr;
}

static bool isStatusByte(HrScpiHandle* shr, const HrScpi_RegData* r) {
    return r->initialReg == shr->info->statusRegister;
}

static void condSet(HrScpiHandle* shr, HrScpi_RegData* r, Qzl_UInt16 mask);
static void condClear(HrScpiHandle* shr, HrScpi_RegData* r, Qzl_UInt16 mask);

// ---- the status byte ---------------------------------------------------------------------
// Its summary bits are kept in the status byte's condition; the streams that
// show them (the GPIB connection's and the attached ones) hear every change.
template <class Each>
static void forEachStatusStream(HrScpiHandle* shr, Each each) {
    if (shr->stream != nullptr) each(shr->stream);
    for (const HrScpiConnection& c : shr->connections)
        if (c.stream != nullptr) each(c.stream);
}

static void statusByteSet(HrScpiHandle* shr, HrScpi_RegData* r, Qzl_UInt16 mask) {
    const auto bits = static_cast<Qzl_UInt8>(mask);
    r->condition |= static_cast<Qzl_UInt8>(bits & ~REQUEST_SERVICE);
    forEachStatusStream(shr, [bits](STREAM* s) { s->vectors->spollSet(s, bits); });
}

static void statusByteClear(HrScpiHandle* shr, HrScpi_RegData* r, Qzl_UInt16 mask) {
    const auto bits = static_cast<Qzl_UInt8>(mask);
    r->condition &= static_cast<Qzl_UInt16>(~bits);
    forEachStatusStream(shr, [bits](STREAM* s) { s->vectors->spollClear(s, bits); });
}

// The stream that holds the calling task's status byte and service-request
// enable: its attached connection's, else the GPIB connection's; null when
// the reporter's own byte answers.  Called under the lock.
static STREAM* callersStatusStream(HrScpiHandle* shr) {
    const OS_Pid self = os_currentPid();
    for (const HrScpiConnection& c : shr->connections)
        if (c.stream != nullptr && c.task == self) return c.stream;
    return shr->stream;
}

// The reporter's own status byte: the summary bits and, when any of them is
// enabled, the master summary in bit 6.
static Qzl_UInt8 keptStatusByte(const HrScpi_RegData* r) {
    const auto bits = static_cast<Qzl_UInt8>(r->condition & ~REQUEST_SERVICE);
    return static_cast<Qzl_UInt8>(bits | ((bits & r->enable) != 0 ? REQUEST_SERVICE : 0));
}

// The register's summary (event & enable) drives its bit in the parent.
static void ripple(HrScpiHandle* shr, HrScpi_RegData* r) {
    HrScpi_RegData* parent = shr_regData(shr, r->initialReg->summaryRegister);
    if (parent == nullptr) return;
    auto mask = static_cast<Qzl_UInt16>(1u << r->initialReg->summaryBitNumber);
    if (r->event & r->enable)
        condSet(shr, parent, mask);
    else
        condClear(shr, parent, mask);
}

static void condSet(HrScpiHandle* shr, HrScpi_RegData* r, Qzl_UInt16 mask) {
    if (isStatusByte(shr, r)) {
        statusByteSet(shr, r, mask);
        return;
    }
    auto delta = static_cast<Qzl_UInt16>(~r->condition & r->rise & mask);
    if (delta != 0) {
        r->event |= delta;
        ripple(shr, r);
    }
    r->condition |= mask;
}

static void condClear(HrScpiHandle* shr, HrScpi_RegData* r, Qzl_UInt16 mask) {
    if (isStatusByte(shr, r)) {
        statusByteClear(shr, r, mask);
        return;
    }
    auto delta = static_cast<Qzl_UInt16>(r->condition & r->fall & mask);
    if (delta != 0) {
        r->event |= delta;
        ripple(shr, r);
    }
    r->condition &= static_cast<Qzl_UInt16>(~mask);
}

static void eventSet(HrScpiHandle* shr, HrScpi_RegData* r, Qzl_UInt16 mask) {
    r->event |= mask;
    ripple(shr, r);
}

static Qzl_UInt16 bitMask(const HrScpi_BitElement* bit) {
    return static_cast<Qzl_UInt16>(1u << bit->bitPosition);
}

static HrScpi_RegData* statusByte(HrScpiHandle* shr) {
    return shr_regData(shr, shr->info->statusRegister);
}

void shr_presetRegisters(HrScpiHandle* shr) {
    for (Qzl_UInt16 i = 0; i < shr->info->num_registers; ++i) {
        HrScpi_RegData* r = shr->registerList[i];
        const HrScpi_RegElement* d = shr->info->initRegList[i];
        r->condition = 0;
        r->event = 0;
        r->rise = d->initialRise;
        r->fall = d->initialFall;
        r->enable = d->initialEnable;
        r->initialReg = d;
    }
}

// ---- explanatory-text ring ----------------------------------------------------------
Qzl_UInt16 shr_storeText(HrScpiHandle* shr, const char* text) {
    if (text == nullptr || text[0] == '\0' || shr->strBuffStart == nullptr) return HRSCPI_TEXT_NONE;
    char* read = shr->strBuffReadPtr;
    char* write = shr->strBuffWritePtr;
    if (read == write && !shr->strBuffEmpty) return HRSCPI_TEXT_NO_ROOM;
    const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(std::strlen(text));
    Qzl_UInt16 flags;
    if (write < read) {
        if (read - write - 1 < length) return HRSCPI_TEXT_NO_ROOM;
        std::memcpy(write, text, length + 1);
        write += length + 1;
        flags = HRSCPI_TEXT_STORED;
    } else {
        const std::ptrdiff_t room = shr->strBuffEnd - write + 1;
        if (room >= length) {
            std::memcpy(write, text, length + 1);  // the terminator may land on the ring's own
            write += length + 1;
            if (write > shr->strBuffEnd) write = shr->strBuffStart;
            flags = HRSCPI_TEXT_STORED;
        } else if (room - 1 + (read - shr->strBuffStart) >= length) {
            std::memcpy(write, text, room);  // the ring's own terminator ends this piece
            const std::ptrdiff_t rest = length - room;
            std::memcpy(shr->strBuffStart, text + room, rest + 1);
            write = shr->strBuffStart + rest + 1;
            flags = HRSCPI_TEXT_WRAPPED;
        } else {
            return HRSCPI_TEXT_NO_ROOM;
        }
    }
    shr->strBuffWritePtr = write;
    shr->strBuffEmpty = 0;
    return flags;
}

// Copies the text at p up to its terminator (at most room characters into out).
static char* takePiece(const char* p, char*& out, Qzl_UInt32& room) {
    std::size_t length = std::strlen(p);
    if (out != nullptr) {
        std::size_t n = length < room ? length : room;
        std::memcpy(out, p, n);
        out += n;
        *out = '\0';
        room -= static_cast<Qzl_UInt32>(n);
    }
    return const_cast<char*>(p) + length + 1;
}

void shr_takeText(HrScpiHandle* shr, Qzl_UInt16 flags, char* out, Qzl_UInt32 room) {
    if (shr->strBuffStart == nullptr || shr->strBuffEmpty) return;
    if (out != nullptr) *out = '\0';
    char* p = takePiece(shr->strBuffReadPtr, out, room);
    if (flags == HRSCPI_TEXT_WRAPPED) p = takePiece(shr->strBuffStart, out, room);
    if (p > shr->strBuffEnd) p = shr->strBuffStart;
    shr->strBuffReadPtr = p;
    if (shr->strBuffReadPtr == shr->strBuffWritePtr) shr->strBuffEmpty = 1;
}

// ---- queue ----------------------------------------------------------------------------
void shr_emptyQueue(HrScpiHandle* shr) {
    shr->errQueHead = shr->errQueTail = static_cast<Qzl_UInt16>(shr->errQueSize - 1);
    shr->strBuffReadPtr = shr->strBuffWritePtr = shr->strBuffStart;
    shr->strBuffEmpty = 1;
}

static int queueCount(const HrScpiHandle* shr) {
    int count = shr->errQueHead - shr->errQueTail;
    return count < 0 ? count + shr->errQueSize : count;
}

// Standard event bit of an error number's class, -1 for none.
static int eventBitOf(int n) {
    if (n >= -899 && n <= -800) return 0;
    if (n <= -700) return 1;
    if (n <= -600) return 6;
    if (n <= -500) return 7;
    if (n <= -400) return 2;
    if (n <= -300 || n > 0) return 3;
    if (n <= -200) return 4;
    if (n <= -100) return 5;
    return -1;
}

// Class of the old-model emulation: query, device, execution, command error.
static int oldModelClassOf(int eventBit) {
    switch (eventBit) {
        case 2: return 0;
        case 3: return 1;
        case 4: return 2;
        case 5: return 3;
        default: return -1;
    }
}

static void queueError(HrScpiHandle* shr, const HrScpi_Action* a, Qzl_Happening hap, const char* text) {
    int delta = shr->errQueTail - shr->errQueHead;
    if (delta <= 0) delta += shr->errQueSize;
    if (delta != 1) {
        shr->errQueHead = static_cast<Qzl_UInt16>((shr->errQueHead + 1) % shr->errQueSize);
        HrScpiQueueElement& e = shr->errorQueue[shr->errQueHead];
        e.happening = hap;
        if (delta == 2) {
            e.errorAction = &shr_overflowAction;
            e.flags = HRSCPI_TEXT_NONE;
        } else {
            e.errorAction = a;
            e.flags = shr_storeText(shr, text);
        }
    }
    const int n = errorNumberOf(a);
    const int bit = eventBitOf(n);
    HrScpi_RegData* esr = shr_regData(shr, shr->info->eventRegister);
    if (bit >= 0 && esr != nullptr) eventSet(shr, esr, static_cast<Qzl_UInt16>(1u << bit));
    const int oldClass = oldModelClassOf(bit);
    if (oldClass >= 0 && cmd_error_65x != nullptr) cmd_error_65x(oldClass);
    HrScpi_RegData* stb = statusByte(shr);
    if (shr->info->queueStatus && stb != nullptr) condSet(shr, stb, QUEUE_NOT_EMPTY_BIT);
    if (shr->errorNotify != nullptr) shr->errorNotify(shr, static_cast<Qzl_Int16>(n), shr->errorNotifyUserPtr);
}

static void queueEmptied(HrScpiHandle* shr) {
    if (shr->errorNotify != nullptr) shr->errorNotify(shr, hap_OK, shr->errorNotifyUserPtr);
    HrScpi_RegData* stb = statusByte(shr);
    if (shr->info->queueStatus && stb != nullptr) condClear(shr, stb, QUEUE_NOT_EMPTY_BIT);
}

// Appends at most `room` characters of s at out; returns how many.
static Qzl_UInt32 appendCut(char* out, const char* s, Qzl_UInt32 room) {
    Qzl_UInt32 n = static_cast<Qzl_UInt32>(std::strlen(s));
    if (n > room) n = room;
    std::memcpy(out, s, n);
    out[n] = '\0';
    return n;
}

static Qzl_Happening shr_readQueue(HrScpiHandle* shr, Qzl_UInt32 size, Qzl_Int16* errorNumber, char* text,
                                   Qzl_Happening* hap) {
    if (shr == nullptr || !shr_lock(shr)) return hap_fail;
    const bool haveText = text != nullptr && size > 0;
    const Qzl_UInt32 limit = haveText ? size - 1 : 0;
    if (shr->errQueHead == shr->errQueTail) {
        if (errorNumber != nullptr) *errorNumber = 0;
        if (hap != nullptr) *hap = hap_OK;
        if (haveText) appendCut(text, shr_noErrorAction.strMessage, limit);
        shr_unlock(shr);
        return hap_OK;
    }
    shr->errQueTail = static_cast<Qzl_UInt16>((shr->errQueTail + 1) % shr->errQueSize);
    const HrScpiQueueElement& e = shr->errorQueue[shr->errQueTail];
    if (errorNumber != nullptr) *errorNumber = errorNumberOf(e.errorAction);
    if (hap != nullptr) *hap = e.happening;

    Qzl_UInt32 used = 0;
    bool standardCopied = false;
    if (haveText) {
        text[0] = '\0';
        const char* standard = standardText(shr, e.errorAction);
        if (standard != nullptr) used = appendCut(text, standard, limit);
        standardCopied = used > 0;
    }
    const bool hasStored = e.flags == HRSCPI_TEXT_STORED || e.flags == HRSCPI_TEXT_WRAPPED;
    if (haveText && (hasStored || e.flags == HRSCPI_TEXT_NO_ROOM) && standardCopied && used < limit)
        used += appendCut(text + used, ";", limit - used);
    if (hasStored)
        shr_takeText(shr, e.flags, haveText ? text + used : nullptr, limit - used);
    else if (haveText && e.flags == HRSCPI_TEXT_NO_ROOM)
        appendCut(text + used, notEnoughRoom, limit - used);

    if (shr->errQueHead == shr->errQueTail) queueEmptied(shr);
    shr_unlock(shr);
    return hap_OK;
}

static Qzl_Happening shr_readString(HrScpiHandle* shr, Qzl_UInt32 size, Qzl_Int16* errorNumber, char* text) {
    return shr_readQueue(shr, size, errorNumber, text, nullptr);
}

static Qzl_Happening shr_getErrorCount(HrScpiHandle* shr, Qzl_UInt16* count) {
    if (shr == nullptr || !shr_lock(shr)) return hap_fail;
    if (count != nullptr) *count = static_cast<Qzl_UInt16>(queueCount(shr));
    shr_unlock(shr);
    return hap_OK;
}

// The stored text of an entry with `flags` (1 or 2) that starts at p, as
// shr_takeText reads it; p moves to where the next entry's text starts.
static std::string storedText(const HrScpiHandle* shr, Qzl_UInt16 flags, const char*& p) {
    std::string text = p;
    p += text.size() + 1;
    if (flags == HRSCPI_TEXT_WRAPPED) {
        const std::size_t rest = std::strlen(shr->strBuffStart);
        text.append(shr->strBuffStart, rest);
        p = shr->strBuffStart + rest + 1;
    }
    if (p > shr->strBuffEnd) p = shr->strBuffStart;
    return text;
}

static Qzl_Boolean shr_holdsError(HrScpiHandle* shr, Qzl_Happening hap, const char* text) {
    if (shr == nullptr || text == nullptr || !shr_lock(shr)) return 0;
    bool held = false;
    const char* p = shr->strBuffReadPtr;
    for (Qzl_UInt16 i = shr->errQueTail; i != shr->errQueHead && !held;) {
        i = static_cast<Qzl_UInt16>((i + 1) % shr->errQueSize);
        const HrScpiQueueElement& e = shr->errorQueue[i];
        const bool hasStored = e.flags == HRSCPI_TEXT_STORED || e.flags == HRSCPI_TEXT_WRAPPED;
        const std::string stored = hasStored ? storedText(shr, e.flags, p) : std::string();
        held = hasStored && e.happening == hap && e.errorAction != &shr_overflowAction && stored == text;
    }
    shr_unlock(shr);
    return held;
}

// ---- reporting --------------------------------------------------------------------------
// Carries out the happening's chain of actions; `text` goes with the errors that keep it.
static void process(HrScpiHandle* shr, Qzl_Happening hap, const char* text) {
    for (const HrScpi_Action* a = findAction(shr, hap); a != nullptr; a = a->next) {
        switch (a->theType) {
            case HRSCPI_EVENT_SET:
            case HRSCPI_COND_SET:
            case HRSCPI_COND_CLEAR: {
                const HrScpi_BitElement* bit = static_cast<const HrScpi_RegAction*>(a)->theReg;
                HrScpi_RegData* r = bit != nullptr ? shr_regData(shr, bit->theRegister) : nullptr;
                if (r == nullptr) break;
                if (a->theType == HRSCPI_EVENT_SET)
                    eventSet(shr, r, bitMask(bit));
                else if (a->theType == HRSCPI_COND_SET)
                    condSet(shr, r, bitMask(bit));
                else
                    condClear(shr, r, bitMask(bit));
                break;
            }
            case HRSCPI_ERROR:
            case HRSCPI_ERROR_MCAT:
                queueError(shr, a, hap, text);
                break;
            case HRSCPI_ERROR_NO_TEXT:
            case HRSCPI_ERROR_MCAT_NO_TEXT:
                queueError(shr, a, hap, nullptr);
                break;
            default:
                break;
        }
    }
}

static Qzl_Boolean shr_write(HrHandle* hr, Qzl_Happening hap) {
    HrScpiHandle* shr = asShr(hr);
    if (shr == nullptr || !shr_lock(shr)) return 1;
    process(shr, hap, nullptr);
    shr_unlock(shr);
    return 0;
}

// Error texts go out in IEEE 488.2 string responses, which are 7-bit ASCII:
// a byte outside printable ASCII (received input quoted in a text, for one)
// is written as \xHH, upper-case hex (chosen form).  A text that grows past
// `maxSize` so is cut before the escape that would not fit.
// The line ends a text was written with (a log line's) are not part of it.
static void escapeText(char* text, Qzl_UInt32 maxSize) {
    auto printable = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
    std::size_t plain = 0;
    while (plain < length && printable(static_cast<unsigned char>(text[plain]))) ++plain;
    if (plain == length) return;
    static const char hex[] = "0123456789ABCDEF";
    std::string out(text, plain);
    for (std::size_t i = plain; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (printable(c)) {
            if (out.size() + 1 > maxSize) break;
            out += static_cast<char>(c);
        } else {
            if (out.size() + 4 > maxSize) break;
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    std::memcpy(text, out.c_str(), out.size() + 1);
}

static Qzl_Boolean shr_vWriteString(HrHandle* hr, Qzl_Happening hap, const char* format, va_list args) {
    HrScpiHandle* shr = asShr(hr);
    if (format == nullptr) return shr_write(hr, hap);
    if (shr == nullptr || !shr_lock(shr)) return 1;
    Qzl_Boolean result = 0;
    if (shr->strTempBuff == nullptr) {
        process(shr, hap, nullptr);
    } else {
        const Qzl_UInt32 maxSize = shr->info->stringMaxSize;
        int length = std::vsnprintf(shr->strTempBuff, maxSize + 1, format, args);
        if (length < 0) {
            process(shr, hap, nullptr);
        } else if (static_cast<Qzl_UInt32>(length) <= maxSize) {
            escapeText(shr->strTempBuff, maxSize);
            process(shr, hap, shr->strTempBuff);
        } else {
            // Too long: every stored text goes, the happening is kept without one.
            shr->strBuffReadPtr = shr->strBuffWritePtr = shr->strBuffStart;
            shr->strBuffEmpty = 1;
            for (Qzl_UInt16 i = 0; i < shr->errQueSize; ++i) shr->errorQueue[i].flags = HRSCPI_TEXT_NONE;
            process(shr, hap, nullptr);
            result = 1;
        }
    }
    shr_unlock(shr);
    return result;
}

static Qzl_Boolean shr_vWriteMcatString(HrHandle* hr, Qzl_Happening hap, Mcat_Message message, va_list args) {
    HrScpiHandle* shr = asShr(hr);
    if (shr == nullptr || shr->mcat == nullptr) return shr_write(hr, hap);
    return shr_vWriteString(hr, hap, shr->mcat->getMessage(shr->mcat, message), args);
}

// ---- queries ------------------------------------------------------------------------------
static const char* shr_getHapErrorText(HrScpiHandle* shr, Qzl_Happening hap) {
    if (shr == nullptr) return nullptr;
    if (hap == hap_OK) return shr_noErrorAction.strMessage;
    return standardText(shr, firstErrorAction(shr, hap));
}

static Qzl_Int16 shr_convertHap(HrScpiHandle* shr, Qzl_Happening hap) {
    if (shr == nullptr) return 0;
    return errorNumberOf(firstErrorAction(shr, hap));
}

static Qzl_Boolean shr_cmdErrorChk(HrScpiHandle* shr, Qzl_Happening hap) {
    if (shr == nullptr || hap >= 0) return 0;
    const HrScpi_Action* a = findAction(shr, hap);
    if (!shr_isErrorAction(a)) return 0;
    Qzl_Int16 n = errorNumberOf(a);
    return n >= -199 && n <= -100;
}

static Qzl_Boolean shr_specialAction(HrScpiHandle* shr, Qzl_Happening hap) {
    return shr != nullptr && qzl_isControlHappening(hap);
}

static Qzl_Happening shr_readHapCond(HrScpiHandle* shr, Qzl_Happening hap, Qzl_UInt16* value) {
    if (shr == nullptr) return hap_fail;
    Qzl_UInt16 v = 0;
    const HrScpi_Action* a = findAction(shr, hap);
    if (a != nullptr && (a->theType == HRSCPI_COND_SET || a->theType == HRSCPI_COND_CLEAR)) {
        const HrScpi_BitElement* bit = static_cast<const HrScpi_RegAction*>(a)->theReg;
        const HrScpi_RegData* r = bit != nullptr ? shr_regData(shr, bit->theRegister) : nullptr;
        if (r != nullptr) {
            bool set = (r->condition & bitMask(bit)) != 0;
            v = (a->theType == HRSCPI_COND_SET) == set ? 1 : 0;
        }
    }
    if (value != nullptr) *value = v;
    return hap_OK;
}

// ---- register access --------------------------------------------------------------------------
static Qzl_Happening shr_enable(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16 value) {
    HrScpi_RegData* r = shr_regData(shr, reg);
    if (r == nullptr || !shr_lock(shr)) return hap_fail;
    if (isStatusByte(shr, r)) {
        const auto enable = static_cast<Qzl_UInt8>(value & ~REQUEST_SERVICE);
        if (STREAM* s = callersStatusStream(shr))
            s->vectors->spollEnSet(s, enable);
        else
            r->enable = enable;
        shr_unlock(shr);
        return hap_OK;
    }
    r->enable = value;
    ripple(shr, r);
    shr_unlock(shr);
    return hap_OK;
}

static Qzl_Happening shr_readEnable(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16* value) {
    HrScpi_RegData* r = shr_regData(shr, reg);
    if (r == nullptr) return hap_fail;
    Qzl_UInt16 v = r->enable;
    if (isStatusByte(shr, r)) {
        if (!shr_lock(shr)) return hap_fail;
        if (STREAM* s = callersStatusStream(shr)) v = s->vectors->spollEnRead(s);
        shr_unlock(shr);
    }
    if (value != nullptr) *value = v;
    return hap_OK;
}

static Qzl_Happening shr_readEvent(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16* value) {
    HrScpi_RegData* r = shr_regData(shr, reg);
    if (r == nullptr) return hap_fail;
    if (!shr_lock(shr)) return hap_fail;
    Qzl_UInt16 v;
    if (isStatusByte(shr, r)) {
        STREAM* s = callersStatusStream(shr);
        v = s != nullptr ? s->vectors->spollRead(s) : keptStatusByte(r);
    } else {
        v = r->event;
        r->event = 0;
        ripple(shr, r);
    }
    shr_unlock(shr);
    if (value != nullptr) *value = v;
    return hap_OK;
}

static Qzl_Happening shr_readCond(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16* value) {
    HrScpi_RegData* r = shr_regData(shr, reg);
    if (r == nullptr) return hap_fail;
    if (value != nullptr) *value = r->condition;
    return hap_OK;
}

static Qzl_Happening setFilter(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16 value, bool rising) {
    HrScpi_RegData* r = shr_regData(shr, reg);
    if (r == nullptr || !shr_lock(shr)) return hap_fail;
    (rising ? r->rise : r->fall) = value;
    shr_unlock(shr);
    return hap_OK;
}

static Qzl_Happening shr_rise(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16 value) {
    return setFilter(shr, reg, value, true);
}

static Qzl_Happening shr_fall(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16 value) {
    return setFilter(shr, reg, value, false);
}

static Qzl_Happening shr_readRise(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16* value) {
    HrScpi_RegData* r = shr_regData(shr, reg);
    if (r == nullptr) return hap_fail;
    if (value != nullptr) *value = r->rise;
    return hap_OK;
}

static Qzl_Happening shr_readFall(HrScpiHandle* shr, HrScpi_Register reg, Qzl_UInt16* value) {
    HrScpi_RegData* r = shr_regData(shr, reg);
    if (r == nullptr) return hap_fail;
    if (value != nullptr) *value = r->fall;
    return hap_OK;
}

// Clear status: the queue and every event register; enables and filters stay.
static Qzl_Happening shr_cls(HrScpiHandle* shr) {
    if (shr == nullptr || !shr_lock(shr)) return hap_fail;
    if (shr->errQueHead != shr->errQueTail) {
        shr_emptyQueue(shr);
        queueEmptied(shr);
    }
    for (int i = shr->info->num_registers - 1; i >= 1; --i) {
        Qzl_UInt16 ignored;
        shr_readEvent(shr, shr->registerList[i]->initialReg, &ignored);
    }
    if (shr->stream != nullptr) shr->stream->vectors->spollClear(shr->stream, 0xFF);
    // What is left of the summary bits (set on the status byte directly); an
    // attached stream keeps its message-available bit.
    if (HrScpi_RegData* stb = statusByte(shr); stb != nullptr && stb->condition != 0) {
        const auto bits = static_cast<Qzl_UInt8>(stb->condition);
        stb->condition = 0;
        for (const HrScpiConnection& c : shr->connections)
            if (c.stream != nullptr) c.stream->vectors->spollClear(c.stream, bits);
    }
    shr_unlock(shr);
    return hap_OK;
}

// ---- connections ------------------------------------------------------------------------------
static bool offersSerialPoll(const STREAM* s) {
    const STREAMVectors* v = s != nullptr ? s->vectors : nullptr;
    return v != nullptr && v->spollSet != nullptr && v->spollClear != nullptr && v->spollRead != nullptr &&
           v->spollEnSet != nullptr && v->spollEnRead != nullptr;
}

static Qzl_Happening shr_attachConnection(HrScpiHandle* shr, STREAM* stream) {
    if (shr == nullptr || !offersSerialPoll(stream) || !shr_lock(shr)) return hap_fail;
    const OS_Pid self = os_currentPid();
    HrScpiConnection* place = nullptr;
    for (HrScpiConnection& c : shr->connections) {
        if (c.stream != nullptr && c.task == self) c.stream = nullptr;  // the task's earlier stream
        if (c.stream == nullptr && place == nullptr) place = &c;
    }
    if (place != nullptr) {
        *place = {self, stream};
        HrScpi_RegData* stb = statusByte(shr);
        if (stb != nullptr && stb->condition != 0) stream->vectors->spollSet(stream, static_cast<Qzl_UInt8>(stb->condition));
    }
    shr_unlock(shr);
    return place != nullptr ? hap_OK : hap_fail;
}

static Qzl_Happening shr_detachConnection(HrScpiHandle* shr, STREAM* stream) {
    if (shr == nullptr || !shr_lock(shr)) return hap_fail;
    for (HrScpiConnection& c : shr->connections)
        if (c.stream == stream) c = {};
    shr_unlock(shr);
    return hap_OK;
}

// ---- registries -------------------------------------------------------------------------------
static Qzl_Happening shr_registerHandle(HrScpiHandle* shr, const char* name, void* handle) {
    if (shr == nullptr || name == nullptr) return hap_fail;
    if (std::strcmp(name, "stream") == 0) {
        shr->stream = static_cast<STREAM*>(handle);
    } else if (std::strcmp(name, "mcat") == 0) {
        shr->mcat = static_cast<Mcat_Handle*>(handle);
    } else {
        return hap_fail;
    }
    return hap_OK;
}

static void* shr_getHandle(HrScpiHandle* shr, const char* name) {
    if (shr == nullptr || name == nullptr) return nullptr;
    if (std::strcmp(name, "stream") == 0) return shr->stream;
    if (std::strcmp(name, "mcat") == 0) return shr->mcat;
    return nullptr;
}

static Qzl_Happening shr_registerFunction(HrScpiHandle* shr, const char* name, const Qzl_Callback& function,
                                         void* userPtr) {
    if (shr == nullptr || name == nullptr || std::strcmp(name, "errorNotify") != 0) return hap_fail;
    HrScpi_ErrorNotify notify = nullptr;
    if (!function.assignTo(notify)) return hap_fail;
    if (!shr_lock(shr)) return hap_fail;
    shr->errorNotify = notify;
    shr->errorNotifyUserPtr = userPtr;
    shr_unlock(shr);
    return hap_OK;
}

static Qzl_Callback shr_getFunction(HrScpiHandle* shr, const char* name, void** userPtr) {
    if (shr == nullptr || name == nullptr || std::strcmp(name, "errorNotify") != 0) return nullptr;
    if (userPtr != nullptr) *userPtr = shr->errorNotifyUserPtr;
    return shr->errorNotify;
}

// ---- open and close -------------------------------------------------------------------------------
static Qzl_Int32 shr_getRev(HrHandle*) {
    return qzl_revisionFromText(SHR_REVISION_TEXT);
}

static void shr_close(HrHandle* hr) {
    HrScpiHandle* shr = asShr(hr);
    if (shr == nullptr) return;
    MemoryHandle mgr = shr->memmgr;
    if (shr->semaphore != nullptr) os_deleteSemaphore(mgr, shr->semaphore);
    if (shr->errorQueue != nullptr) mgr->free(mgr, shr->errorQueue);
    if (shr->strTempBuff != nullptr) mgr->free(mgr, shr->strTempBuff);
    if (shr->registerList != nullptr) {
        for (Qzl_UInt16 i = 0; i < shr->info->num_registers; ++i) {
            if (shr->registerList[i] != nullptr) mgr->free(mgr, shr->registerList[i]);
        }
        mgr->free(mgr, shr->registerList);
    }
    mgr->free(mgr, shr);
}

static constexpr HrScpiHandle makeRomShr() {
    HrScpiHandle h{};
    h.getRev = shr_getRev;
    h.close = shr_close;
    h._pOlYsPaRe1_ = h._pOlYsPaRe2_ = h._pOlYsPaRe3_ = h._pOlYsPaRe4_ = qzl_spareSlot;
    h.write = shr_write;
    h.writeString = hr_writeString;
    h.vWriteString = shr_vWriteString;
    h.writeMcatString = hr_writeMcatString;
    h.vWriteMcatString = shr_vWriteMcatString;
    h._mOdUlEsPaRe1_ = h._mOdUlEsPaRe2_ = h._mOdUlEsPaRe3_ = h._mOdUlEsPaRe4_ = qzl_spareSlot;
    h._mOdUlEsPaRe5_ = h._mOdUlEsPaRe6_ = h._mOdUlEsPaRe7_ = h._mOdUlEsPaRe8_ = qzl_spareSlot;
    h.getHapErrorText = shr_getHapErrorText;
    h.convertHap = shr_convertHap;
    h.cmdErrorChk = shr_cmdErrorChk;
    h.specialAction = shr_specialAction;
    h.readQueue = shr_readQueue;
    h.readString = shr_readString;
    h.readHapCond = shr_readHapCond;
    h.enable = shr_enable;
    h.readEnable = shr_readEnable;
    h.cls = shr_cls;
    h.readCond = shr_readCond;
    h.readEvent = shr_readEvent;
    h.rise = shr_rise;
    h.readRise = shr_readRise;
    h.fall = shr_fall;
    h.readFall = shr_readFall;
    h.registerHandle = shr_registerHandle;
    h.getHandle = shr_getHandle;
    h.registerFunction = shr_registerFunction;
    h.getFunction = shr_getFunction;
    h.getErrorCount = shr_getErrorCount;
    h.save = shr_save;
    h.recall = shr_recall;
    h.attachConnection = shr_attachConnection;
    h.detachConnection = shr_detachConnection;
    h.holdsError = shr_holdsError;
    h._mOdUlEsPaRe12_ = qzl_spareSlot;
    h._mOdUlEsPaRe13_ = h._mOdUlEsPaRe14_ = h._mOdUlEsPaRe15_ = h._mOdUlEsPaRe16_ = qzl_spareSlot;
    return h;
}
HrScpiHandle* hrScpiHandle = nullptr;

static constexpr HrScpiHandle rom_HrScpiHandle = makeRomShr();

template <class T>
static T* allocZeroed(MemoryHandle mgr, std::size_t bytes) {
    void* p = mgr->malloc(mgr, bytes);
    if (p != nullptr) std::memset(p, 0, bytes);
    return static_cast<T*>(p);
}

HrScpiHandle* shr_open(MemoryHandle mgr, const HrScpi_InfoData* table) {
    if (mgr == nullptr || table == nullptr || table->getRev == nullptr) return nullptr;
    if (!qzl_sameMajorRevision(table->getRev(table), qzl_revisionFromText(SHR_REVISION_TEXT))) return nullptr;
    auto* shr = allocZeroed<HrScpiHandle>(mgr, sizeof(HrScpiHandle));
    if (shr == nullptr) return nullptr;
    *shr = rom_HrScpiHandle;
    shr->memmgr = mgr;
    shr->info = table;
    shr->semaphore = os_createLockingSemaphore(mgr, "shrLk");
    shr->errQueSize = static_cast<Qzl_UInt16>(table->queue_size + 1);
    shr->errorQueue = allocZeroed<HrScpiQueueElement>(mgr, shr->errQueSize * sizeof(HrScpiQueueElement));
    bool ok = shr->semaphore != nullptr && shr->errorQueue != nullptr;
    if (ok && table->stringMaxSize > 0 && table->stringBufferSize >= 2) {
        shr->strTempBuff = allocZeroed<char>(mgr, table->stringMaxSize + table->stringBufferSize + 1);
        ok = shr->strTempBuff != nullptr;
        if (ok) {
            shr->strBuffStart = shr->strTempBuff + table->stringMaxSize + 1;
            shr->strBuffEnd = shr->strBuffStart + table->stringBufferSize - 2;
        }
    }
    if (ok && table->num_registers > 0) {
        shr->registerList = allocZeroed<HrScpi_RegData*>(mgr, table->num_registers * sizeof(HrScpi_RegData*));
        ok = shr->registerList != nullptr;
        for (Qzl_UInt16 i = 0; ok && i < table->num_registers; ++i) {
            shr->registerList[i] = allocZeroed<HrScpi_RegData>(mgr, sizeof(HrScpi_RegData));
            ok = shr->registerList[i] != nullptr;
        }
    }
    if (!ok) {
        shr_close(shr);
        return nullptr;
    }
    shr_emptyQueue(shr);
    shr_presetRegisters(shr);
    return shr;
}
