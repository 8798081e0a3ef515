// Save and recall of a status reporter's state as records of a save/recall
// stream: header, registers, error queue with its texts, status byte, end.
#include <cstring>

#include "qzl/core/scpi_status_internal.h"
#include "qzl/drivers/stream.h"

static const char startText[] = "ShrStart";
static const char endText[] = "ShrEnd";
static constexpr Qzl_UInt32 MAX_MARK_LENGTH = 31;
static constexpr Qzl_UInt32 OVERFLOW_ACTION_REF = 0xFFFFFFFF;

// ---- error-action references ---------------------------------------------------------
// An error action is saved as (row index + 1) << 8 | position in the row's
// chain; the module's overflow action as OVERFLOW_ACTION_REF.  0: unknown.
static Qzl_UInt32 actionRef(const HrScpiHandle* shr, const HrScpi_Action* action) {
    if (action == &shr_overflowAction) return OVERFLOW_ACTION_REF;
    const HrScpi_InfoData* info = shr->info;
    for (Qzl_UInt32 row = 0; row < info->num_of_happenings; ++row) {
        Qzl_UInt32 position = 0;
        for (const HrScpi_Action* a = info->hapList[row]->action; a != nullptr && position <= 0xFF;
             a = a->next, ++position) {
            if (a == action) return (row + 1) << 8 | position;
        }
    }
    return 0;
}

// The error action a saved reference names in this table, or null.
static const HrScpi_Action* actionFromRef(const HrScpiHandle* shr, Qzl_UInt32 ref) {
    if (ref == OVERFLOW_ACTION_REF) return &shr_overflowAction;
    Qzl_UInt32 row = (ref >> 8) - 1;
    Qzl_UInt32 position = ref & 0xFF;
    if ((ref >> 8) == 0 || row >= shr->info->num_of_happenings) return nullptr;
    const HrScpi_Action* a = shr->info->hapList[row]->action;
    for (; a != nullptr && position > 0; --position) a = a->next;
    return shr_isErrorAction(a) ? a : nullptr;
}

// ---- save ----------------------------------------------------------------------------
// One record: its data is written once into the size pass, then for real
// after type and size, followed by the framework checksum over the data.
template <class WriteData>
static void writeRecord(SavRcl_Handle stream, SavRcl_Handle sizeStream, Qzl_UInt16 type, WriteData data) {
    sizeStream->startSizeCalc(sizeStream);
    data(sizeStream);
    Qzl_UInt32 size = sizeStream->endSizeCalc(sizeStream) - 4;
    stream->saveUInt16(stream, type);
    stream->saveUInt32(stream, size);
    stream->resetQzlChecksum(stream);
    data(stream);
    stream->saveQzlChecksum(stream);
}

static void saveHeader(HrScpiHandle* shr, SavRcl_Handle s, SavRcl_Handle z, HrScpi_SaveType what) {
    const HrScpi_InfoData* info = shr->info;
    writeRecord(s, z, HEADER_RECORD, [&](SavRcl_Handle st) {
        st->saveUInt32(st, what);
        st->saveUInt32(st, static_cast<Qzl_UInt32>(info->getRev(info)));
        st->saveUInt32(st, HRSCPI_FORMAT_NUMBER);
        st->saveUInt16(st, info->num_registers);
        st->saveUInt16(st, info->queue_size);
        st->saveUInt32(st, info->stringMaxSize);
        st->saveUInt32(st, info->stringBufferSize);
        st->saveUInt16(st, info->statusRegister != nullptr ? info->statusRegister->regNumber : 0);
        st->saveUInt16(st, info->eventRegister != nullptr ? info->eventRegister->regNumber : 0);
        st->saveBytes(st, startText, sizeof startText);
    });
}

static void saveRegisters(HrScpiHandle* shr, SavRcl_Handle s, SavRcl_Handle z) {
    for (Qzl_UInt16 i = 0; i < shr->info->num_registers; ++i) {
        const HrScpi_RegData* r = shr->registerList[i];
        const bool statusByte = r->initialReg == shr->info->statusRegister;
        writeRecord(s, z, REGISTER_RECORD, [&](SavRcl_Handle st) {
            st->saveUInt16(st, i);
            st->saveUInt16(st, r->rise);
            st->saveUInt16(st, r->fall);
            st->saveUInt16(st, r->condition);
            st->saveUInt16(st, statusByte ? 0 : r->event);
            st->saveUInt16(st, statusByte ? 0 : r->enable);
        });
    }
}

static void saveQueue(HrScpiHandle* shr, SavRcl_Handle s, SavRcl_Handle z) {
    int count = shr->errQueHead - shr->errQueTail;
    if (count < 0) count += shr->errQueSize;
    writeRecord(s, z, QUE_ERR_COUNT_RECORD, [&](SavRcl_Handle st) { st->saveUInt16(st, static_cast<Qzl_UInt16>(count)); });

    char* cursor = shr->strBuffReadPtr;
    for (int n = 0; n < count; ++n) {
        const HrScpiQueueElement& e = shr->errorQueue[(shr->errQueTail + 1 + n) % shr->errQueSize];
        const char* text = nullptr;
        if (e.flags == HRSCPI_TEXT_STORED) {
            text = cursor;
            cursor += std::strlen(cursor) + 1;
            if (cursor > shr->strBuffEnd) cursor = shr->strBuffStart;
        } else if (e.flags == HRSCPI_TEXT_WRAPPED) {
            std::size_t first = std::strlen(cursor);
            std::size_t second = std::strlen(shr->strBuffStart);
            std::size_t room = shr->info->stringMaxSize;
            if (first > room) first = room;
            if (second > room - first) second = room - first;
            std::memcpy(shr->strTempBuff, cursor, first);
            std::memcpy(shr->strTempBuff + first, shr->strBuffStart, second);
            shr->strTempBuff[first + second] = '\0';
            text = shr->strTempBuff;
            cursor = shr->strBuffStart + std::strlen(shr->strBuffStart) + 1;
        }
        const Qzl_UInt32 ref = actionRef(shr, e.errorAction);
        writeRecord(s, z, QUE_ERR_ENTRY_PTR_RECORD, [&](SavRcl_Handle st) {
            st->saveUInt32(st, static_cast<Qzl_UInt32>(n));
            st->saveUInt32(st, ref);
            st->saveUInt16(st, static_cast<Qzl_UInt16>(e.happening));
            if (text != nullptr) {
                const auto length = static_cast<Qzl_UInt32>(std::strlen(text) + 1);
                st->saveUInt16(st, HRSCPI_TEXT_STORED);
                st->saveUInt32(st, length);
                st->saveRawBytes(st, text, length);
            } else {
                st->saveUInt16(st, e.flags);
            }
        });
    }
}

static void saveStatusByte(HrScpiHandle* shr, SavRcl_Handle s, SavRcl_Handle z) {
    const HrScpi_RegData* r = shr_regData(shr, shr->info->statusRegister);
    STREAM* conn = shr->stream;
    writeRecord(s, z, STATUS_REG_RECORD, [&](SavRcl_Handle st) {
        st->saveUInt16(st, r != nullptr ? r->initialReg->regNumber : 0);
        st->saveUInt16(st, r != nullptr ? r->rise : 0);
        st->saveUInt16(st, r != nullptr ? r->fall : 0);
        st->saveUInt16(st, r != nullptr ? r->condition : 0);
        st->saveUInt16(st, conn->vectors->spollRead(conn));
        st->saveUInt16(st, conn->vectors->spollEnRead(conn));
    });
}

Qzl_Happening shr_save(HrScpiHandle* shr, SavRcl_Handle stream, SavRcl_Handle sizeStream, HrScpi_SaveType what) {
    if (shr == nullptr || stream == nullptr || sizeStream == nullptr || !shr_lock(shr)) return hap_systemError;
    saveHeader(shr, stream, sizeStream, what);
    if (what & HRSCPI_REGISTERS) saveRegisters(shr, stream, sizeStream);
    if (what & HRSCPI_QUE_WITH_POINTERS) saveQueue(shr, stream, sizeStream);
    if (what & HRSCPI_STATUS_REGISTER) {
        if (shr->stream == nullptr) {
            shr_unlock(shr);
            return hap_systemError;
        }
        saveStatusByte(shr, stream, sizeStream);
    }
    writeRecord(stream, sizeStream, END_RECORD, [](SavRcl_Handle st) { st->saveBytes(st, endText, sizeof endText); });
    shr_unlock(shr);
    return stream->getErrorIndicator(stream);
}

// ---- recall --------------------------------------------------------------------------
struct Recall {
    HrScpiHandle* shr;
    SavRcl_Handle s;
    HrScpi_SaveType what;
    bool countSeen = false;
    int entries = 0;  // queue entries the count record announced
    int filled = 0;   // entries restored so far
};

// Reads a counted mark ("ShrStart", "ShrEnd"); its length is checked before
// any byte of it is read.
static bool readMark(SavRcl_Handle s, const char* expected, std::size_t expectedSize) {
    Qzl_UInt32 length = s->getNextLength(s);
    if (length > MAX_MARK_LENGTH) return false;
    char buffer[MAX_MARK_LENGTH + 1] = {};
    if (s->recallBytes(s, buffer) != length) return false;
    return length == expectedSize && std::memcmp(buffer, expected, expectedSize) == 0;
}

static void skipData(SavRcl_Handle s, Qzl_UInt32 size) {
    Qzl_UInt8 scratch[128];
    while (size > 0 && s->getErrorIndicator(s) == hap_OK) {
        Qzl_UInt32 n = size < sizeof scratch ? size : sizeof scratch;
        s->recallRawBytes(s, scratch, n);
        size -= n;
    }
}

static bool readHeader(Recall& rc) {
    SavRcl_Handle s = rc.s;
    const HrScpi_InfoData* info = rc.shr->info;
    bool ok = true;
    Qzl_UInt32 mode = s->recallUInt32(s);
    ok &= (mode & rc.what) == rc.what;
    ok &= s->recallUInt32(s) == static_cast<Qzl_UInt32>(info->getRev(info));
    ok &= s->recallUInt32(s) / 1000 == 1;
    ok &= s->recallUInt16(s) == info->num_registers;
    ok &= s->recallUInt16(s) == info->queue_size;
    ok &= s->recallUInt32(s) == info->stringMaxSize;
    ok &= s->recallUInt32(s) == info->stringBufferSize;
    ok &= info->statusRegister != nullptr && s->recallUInt16(s) == info->statusRegister->regNumber;
    ok &= info->eventRegister != nullptr && s->recallUInt16(s) == info->eventRegister->regNumber;
    return ok && readMark(s, startText, sizeof startText);
}

static bool readRegister(Recall& rc) {
    SavRcl_Handle s = rc.s;
    HrScpiHandle* shr = rc.shr;
    Qzl_UInt16 number = s->recallUInt16(s);
    Qzl_UInt16 rise = s->recallUInt16(s);
    Qzl_UInt16 fall = s->recallUInt16(s);
    Qzl_UInt16 condition = s->recallUInt16(s);
    Qzl_UInt16 event = s->recallUInt16(s);
    Qzl_UInt16 enable = s->recallUInt16(s);
    if (number >= shr->info->num_registers) return false;
    HrScpi_RegData* r = shr->registerList[number];
    r->rise = rise;
    r->fall = fall;
    r->condition = condition;
    if (r->initialReg != shr->info->statusRegister) {
        r->event = event;
        r->enable = enable;
    }
    return true;
}

static bool readCount(Recall& rc) {
    HrScpiHandle* shr = rc.shr;
    Qzl_UInt16 count = rc.s->recallUInt16(rc.s);
    if (rc.countSeen || count > shr->info->queue_size) return false;
    rc.countSeen = true;
    rc.entries = count;
    if (count > 0) shr->errQueHead = static_cast<Qzl_UInt16>(count - 1);
    return true;
}

// Entries come oldest first with indices 0, 1, ...; a text's declared length
// is checked against the formatting buffer before it is read.
static bool readEntry(Recall& rc) {
    SavRcl_Handle s = rc.s;
    HrScpiHandle* shr = rc.shr;
    Qzl_UInt32 index = s->recallUInt32(s);
    Qzl_UInt32 ref = s->recallUInt32(s);
    auto hap = static_cast<Qzl_Happening>(s->recallUInt16(s));
    Qzl_UInt16 flag = s->recallUInt16(s);
    const HrScpi_Action* action = actionFromRef(shr, ref);
    if (index != static_cast<Qzl_UInt32>(rc.filled) || rc.filled >= rc.entries || action == nullptr) return false;
    Qzl_UInt16 flags;
    if (flag == HRSCPI_TEXT_STORED) {
        Qzl_UInt32 length = s->recallUInt32(s);
        if (shr->strTempBuff == nullptr || length < 1 || length > shr->info->stringMaxSize + 1) return false;
        if (s->recallRawBytes(s, shr->strTempBuff, length) != length) return false;
        if (shr->strTempBuff[length - 1] != '\0' || std::strlen(shr->strTempBuff) + 1 != length) return false;
        flags = shr_storeText(shr, shr->strTempBuff);
    } else if (flag == HRSCPI_TEXT_NONE || flag == HRSCPI_TEXT_NO_ROOM) {
        flags = flag;
    } else {
        return false;
    }
    HrScpiQueueElement& e = shr->errorQueue[index];
    e.errorAction = action;
    e.happening = hap;
    e.flags = flags;
    ++rc.filled;
    return true;
}

static Qzl_Happening recallRecords(Recall& rc) {
    SavRcl_Handle s = rc.s;
    for (bool first = true;; first = false) {
        Qzl_UInt16 type = s->recallUInt16(s);
        Qzl_UInt32 size = s->recallUInt32(s);
        if (first && type != HEADER_RECORD) return hap_fail;
        s->resetQzlChecksum(s);
        bool ok = true;
        const bool registers = rc.what & HRSCPI_REGISTERS;
        const bool queue = rc.what & HRSCPI_QUE_WITH_POINTERS;
        switch (type) {
            case HEADER_RECORD: ok = readHeader(rc); break;
            case REGISTER_RECORD: registers ? (void)(ok = readRegister(rc)) : skipData(s, size); break;
            case QUE_ERR_COUNT_RECORD: queue ? (void)(ok = readCount(rc)) : skipData(s, size); break;
            case QUE_ERR_ENTRY_PTR_RECORD: queue ? (void)(ok = readEntry(rc)) : skipData(s, size); break;
            case END_RECORD: ok = readMark(s, endText, sizeof endText); break;
            default: skipData(s, size); break;
        }
        if (!ok || s->verifyQzlChecksum(s) != hap_OK) return hap_fail;
        Qzl_Happening indicator = s->getErrorIndicator(s);
        if (indicator != hap_OK) return indicator;
        if (type == END_RECORD) break;
    }
    return rc.filled == rc.entries ? hap_OK : hap_fail;
}

Qzl_Happening shr_recall(HrScpiHandle* shr, SavRcl_Handle stream, HrScpi_SaveType what) {
    if (shr == nullptr || stream == nullptr || !shr_lock(shr)) return hap_systemError;
    shr_emptyQueue(shr);
    shr_presetRegisters(shr);
    Recall rc{shr, stream, what};
    Qzl_Happening result = recallRecords(rc);
    if (result != hap_OK) {
        shr_emptyQueue(shr);
        shr_presetRegisters(shr);
    }
    shr_unlock(shr);
    return result;
}
