// The driver's IEEE 488.2 message exchange on the framework's table, with
// this driver's own handlers acting on the entry from either side, and the
// stream's control, status and serial-poll operations.
#include "qzl/core/hapreporter.h"
#include "qzl/qzldrv/inet_internal.h"

namespace {

InetDriver_Handle* entryOf(Mepe* m) { return static_cast<InetDriver_Handle*>(m->context); }
InetDriver_Handle* entryOf(STREAM* s) { return inet_handleOf(s)->shMemDrvrHandle; }
void lockEntry(InetDriver_Handle* e) { inet_lockMutex(e->qzlDrvrHandle->shMemHndlMutex, 0); }
void unlockEntry(InetDriver_Handle* e) { inet_unlockMutex(e->qzlDrvrHandle->shMemHndlMutex); }

bool input_avail(Mepe* m) {
    InetDriver_Handle* e = entryOf(m);
    return e->driverState == INET_STATE_NONE && (e->getChCount != 0 || e->inBuffSize - e->biStruct->room > 0);
}
bool getch_blocked(Mepe* m) {
    InetDriver_Handle* e = entryOf(m);
    return e->biStruct1.getChBlocked && e->biStruct2.getChBlocked;
}
bool not_input_of(Mepe* m) { return (inet_serverBlocked(entryOf(m)) & SRV_WAIT_INPUT_ROOM) == 0; }
bool rf_blocked(Mepe* m) { return entryOf(m)->putBlocked; }

// Output thrown away until the special state ends.
void discardFromNowOn(InetDriver_Handle* e) {
    inet_discard_output(e, e->mepeDriverSide);
    e->boCode = BO_DISCARD_OUTPUT;
    e->trCode = TR_DISCARD_LOOP;
}

std::int32_t unterm(Mepe* m) {
    InetDriver_Handle* e = entryOf(m);
    inet_put_and_clear_input(e, LEX_UNTERM, e->mepeDriverSide);
    mepe_enterUnterm(m);
    discardFromNowOn(e);
    e->driverState = INET_STATE_INTERRUPTED;
    inet_UntermNotify(e, e->mepeDriverSide);
    return MEPE_UNTERMINATED;
}

std::int32_t interrupted(Mepe* m) {
    InetDriver_Handle* e = entryOf(m);
    e->driverState = INET_STATE_INTERRUPTED;
    mepe_enterInterrupted(m);
    discardFromNowOn(e);
    inet_InterrNotify(e, e->mepeDriverSide);
    return MEPE_INTERRUPTED;
}

std::int32_t isr_inter(Mepe* m) {
    inet_put_and_clear_input(entryOf(m), LEX_INTERRUPT, entryOf(m)->mepeDriverSide);
    return interrupted(m);
}

std::int32_t deadlocked(Mepe* m) {
    InetDriver_Handle* e = entryOf(m);
    e->driverState = INET_STATE_DEADLOCK;
    mepe_enterDeadlock(m);
    discardFromNowOn(e);
    inet_DeadlockNotify(e, e->mepeDriverSide);
    return MEPE_DEADLOCKED;
}

void leaveDeadlock(Mepe* m) {
    InetDriver_Handle* e = entryOf(m);
    e->boCode = BO_NEXT_COMMAND;
    e->trCode = TR_DISCARD_LOOP;
    e->driverState = INET_STATE_NONE;
}

const MepeBinding inetBinding = {
    input_avail, getch_blocked, not_input_of, rf_blocked, nullptr, unterm, isr_inter, interrupted, deadlocked,
    nullptr,     leaveDeadlock, nullptr,
};

void resumeOutput(InetDriver_Handle* e) {
    e->boCode = BO_NEXT_COMMAND;
    e->trCode = TR_DISCARD_LOOP;
}

void clearOutput(InetDriver_Handle* e) {
    inet_discard_output(e, true);
    resumeOutput(e);
}

void releaseError(InetDriver_Handle* e) {
    switch (e->driverState) {
        case INET_STATE_DCAS:
            inet_clear_input(e);
            clearOutput(e);
            e->mx.state = MEPE_IDLE_STATE;
            e->mx.brqReq = MEPE_BRQ_ARMED;
            e->driverState = INET_STATE_NONE;
            inet_restart_server(e, true);
            break;
        case INET_STATE_DEADLOCK:
            inet_restart_server(e, true);
            break;
        case INET_STATE_INTERRUPTED:
            inet_clear_input(e);
            resumeOutput(e);
            e->driverState = INET_STATE_NONE;
            inet_restart_server(e, true);
            break;
        default:
            break;
    }
}

// Requests service: the status byte's bit and the links that enabled it.
void inet_requestService(InetDriver_Handle* e) {
    e->statusImage |= 0x40;
    inet_srvSRQintr(e, true);
}

}  // namespace

Qzl_Int32 inet_mepe(InetDriver_Handle* e, Qzl_Int32 event, bool isDriverProcess) {
    if (event < 0 || event > MEPE_MAX_SIGNAL) return 0;
    e->mx.binding = &inetBinding;
    e->mepeDriverSide = isDriverProcess;
    return mepe(&e->mx, event);
}

Qzl_Int32 inet_user_mepe(Inet_Handle* h, Qzl_Int32 event, bool isDriverProcess) {
    InetDriver_Handle* e = h->shMemDrvrHandle;
    lockEntry(e);
    Qzl_Int32 r = inet_mepe(e, event, isDriverProcess);
    unlockEntry(e);
    return r;
}

void inet_restart_server(InetDriver_Handle* e, bool isDriverProcess) {
    if (e->driverState == INET_STATE_DCAS || e->driverState == INET_STATE_INTERRUPTED) return;
    if (e->driverState == INET_STATE_DEADLOCK) inet_discard_output(e, isDriverProcess);
    if (inet_serverBlocked(e)) inet_wakeServers(e, SRV_WAIT_ANY);
}

Drvr_IoWord inet_control(STREAM* s, Drvr_IoWord* io) {
    Inet_Handle* h = inet_handleOf(s);
    InetDriver_Handle* e = h->shMemDrvrHandle;
    Drvr_IoWord arg = io[1];
    switch (io[0]) {
        case Ioc_CLEAR_INPUT:
            lockEntry(e);
            inet_clear_input(e);
            unlockEntry(e);
            break;
        case Ioc_CLEAR_OUTPUT:
            lockEntry(e);
            clearOutput(e);
            unlockEntry(e);
            break;
        case Ioc_RETURN_TO_LOCAL:
            lockEntry(e);
            if ((e->addressStatus & 0x80) && !(e->addressStatus & 0x40)) {
                e->addressStatus &= Qzl_UInt8(~0x80);
                inet_RLCNotify(e, e->addressStatus, true);
            }
            inet_postLocalMessage(e);
            unlockEntry(e);
            break;
        case Ioc_SET_ADDRESS:
            e->busAddress = Qzl_UInt8(arg);
            break;
        case Ioc_SET_INPUT_DWELL:
            h->biDwell = Qzl_UInt16(arg / 5 + 1);
            break;
        case Ioc_SET_OUTPUT_DWELL:
            h->boDwell = Qzl_UInt16(arg / 5 + 1);
            break;
        case Ioc_RELEASE_ERROR:
            lockEntry(e);
            releaseError(e);
            unlockEntry(e);
            break;
        case Ioc_EOM_PARSED: {
            lockEntry(e);
            Qzl_Int32 r = inet_mepe(e, MEPE_EOM_PARSED_SI, true);
            Qzl_Int32 index = 0;
            if (r == MEPE_DEADLOCKED) {
                index = 2;
            } else if (r == MEPE_INTERRUPTED || r == MEPE_UNTERMINATED) {
                resumeOutput(e);
                e->driverState = INET_STATE_NONE;
                inet_restart_server(e, true);
                index = 1;
            }
            unlockEntry(e);
            return h->getUserHappening ? h->getUserHappening(h, index) : inet_getUserHappening(h, index);
        }
        case Ioc_VALID_QUERY:
            inet_user_mepe(h, MEPE_VALID_QUERY_SI, true);
            break;
        case Ioc_MEPE_OFF:
            lockEntry(e);
            mepe_off(&e->mx);
            unlockEntry(e);
            break;
        case Ioc_EOF_TERMINATE:
            lockEntry(e);
            e->driverState = INET_STATE_DCAS;
            inet_put_and_clear_input(e, LEX_EOF, true);
            inet_discard_output(e, true);
            e->boCode = BO_DISCARD_OUTPUT;
            e->trCode = TR_DISCARD_LOOP;
            unlockEntry(e);
            break;
        case Ioc_SET_USERPTR:
            h->userPointer = reinterpret_cast<void*>(arg);
            break;
        default:
            break;
    }
    return 0;
}

Drvr_IoWord inet_status(STREAM* s, Drvr_IoWord* io) {
    Inet_Handle* h = inet_handleOf(s);
    InetDriver_Handle* e = h->shMemDrvrHandle;
    Drvr_IoWord v = 0;
    switch (io[0]) {
        case Ios_INBUFF_COUNT:
            lockEntry(e);
            v = e->getChCount + (e->inBuffSize - e->biStruct->room);
            unlockEntry(e);
            break;
        case Ios_GET_INPUT_DWELL:
            v = (h->biDwell - 1) * 5;
            break;
        case Ios_GET_OUTPUT_DWELL:
            v = (h->boDwell - 1) * 5;
            break;
        case Ios_GET_ADDRESS:
            v = e->busAddress;
            break;
        case Ios_ADDRESS_STATUS:
            lockEntry(e);
            v = e->addressStatus;
            unlockEntry(e);
            break;
        case Ios_CONNECTION_TYPE:
            v = h->driverType;
            break;
        case Ios_GET_USERPTR:
            v = reinterpret_cast<Drvr_IoWord>(h->userPointer);
            break;
        default:
            break;
    }
    io[1] = v;
    return v;
}

void inet_isr_spoll_bit_set(InetDriver_Handle* e, Qzl_UInt8 bits, bool isDriverProcess) {
    bits &= Qzl_UInt8(~0x40);
    Qzl_UInt8 newly = Qzl_UInt8(bits & ~e->statusImage);
    e->statusImage |= bits;
    if (newly & e->statusEnable) {
        inet_requestService(e);
        inet_SRQCNotify(e, 1, isDriverProcess);
    }
}

void inet_isr_spoll_bit_clear(InetDriver_Handle* e, Qzl_UInt8 bits, bool isDriverProcess) {
    e->statusImage &= Qzl_UInt8(~(bits & ~0x40));
    if ((e->statusImage & e->statusEnable & ~0x40) == 0 && (e->statusImage & 0x40)) {
        e->statusImage &= Qzl_UInt8(~0x40);
        inet_SRQCNotify(e, 0, isDriverProcess);
    }
}

void inet_spoll_set(STREAM* s, Qzl_UInt8 bits) {
    InetDriver_Handle* e = entryOf(s);
    lockEntry(e);
    inet_isr_spoll_bit_set(e, bits, true);
    unlockEntry(e);
}

void inet_spoll_clear(STREAM* s, Qzl_UInt8 bits) {
    InetDriver_Handle* e = entryOf(s);
    lockEntry(e);
    inet_isr_spoll_bit_clear(e, bits, true);
    unlockEntry(e);
}

Qzl_UInt8 inet_spoll_read(STREAM* s) {
    InetDriver_Handle* e = entryOf(s);
    lockEntry(e);
    Qzl_UInt8 v = e->statusImage;
    if (v & e->statusEnable) v |= 0x40;
    unlockEntry(e);
    return v;
}

void inet_sen_set(STREAM* s, Qzl_UInt8 mask) {
    InetDriver_Handle* e = entryOf(s);
    lockEntry(e);
    Qzl_UInt8 newly = Qzl_UInt8(mask & ~e->statusEnable & ~0x40);
    e->statusEnable = Qzl_UInt8(mask & ~0x40);
    if (newly & e->statusImage) {
        inet_requestService(e);
        inet_SRQCNotify(e, 1, true);
    } else if ((e->statusImage & e->statusEnable) == 0 && (e->statusImage & 0x40)) {
        e->statusImage &= Qzl_UInt8(~0x40);
        inet_SRQCNotify(e, 0, true);
    }
    unlockEntry(e);
}

Qzl_UInt8 inet_sen_read(STREAM* s) {
    InetDriver_Handle* e = entryOf(s);
    lockEntry(e);
    Qzl_UInt8 v = e->statusEnable;
    unlockEntry(e);
    return v;
}

Qzl_Int32 inet_report_hap(Inet_Handle* h, Qzl_Int32 index) {
    if (h->hrHandle == nullptr) return 0;
    return h->hrHandle->write(h->hrHandle, inet_getUserHappening(h, index));
}

const STREAMVectors inet_vectors = {
    nullptr,        inet_close,     inet_get_char,   inet_unget_char, inet_get_block, inet_put_char,
    inet_put_block, inet_put_unbuff_block, inet_put_call, inet_put_wait, inet_control, inet_status,
    inet_spoll_set, inet_spoll_clear, inet_spoll_read, inet_sen_set, inet_sen_read,
};
