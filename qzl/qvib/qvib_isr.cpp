// The GPIB bus interrupt service: bytes in and out, group execute trigger,
// device clear, serial poll, remote/local and address changes, interface
// clear; the SCPI mode's and the old-model modes' routines.
#include "qzl/qvib/qvib_internal.h"

namespace qvib {

namespace {

void clear0(Qvib_Handle* h, Qzl_UInt8 bits) { h->int0 &= static_cast<Qzl_UInt8>(~bits); }
void clear1(Qvib_Handle* h, Qzl_UInt8 bits) { h->int1 &= static_cast<Qzl_UInt8>(~bits); }

Qzl_UInt8 addressStatus(Qvib_Handle* h) { return chipRead(h, R_ADDRESS_STATUS); }

// Returns non-zero when the service must stop.
int SPECIAL_STATE(Qvib_Handle* h) {
    h->int1 |= chipRead(h, R_INT1);
    h->int0 |= INT0_INT1;
    switch (h->driverState) {
    case QVIB_STATE_CLEARED: return 1;
    case QVIB_STATE_DEADLOCK: discard_output(h); return 0;
    default:
        if (h->DCASNotify.function != nullptr && (h->int1 & INT1_DCAS)) notify(h->DCASNotify);
        return 1;
    }
}

// A group execute trigger: LEX_GET into the input; false when it must wait
// for room.
bool serviceGet(Qvib_Handle* h) {
    end_block_read(h);
    Qvib_BiStruct* b = h->biStruct;
    if (b->room < 1) {
        h->mask0 &= static_cast<Qzl_UInt8>(~INT0_BI);
        mepe(h, MEPE_IB_OVERFLOW_SI);
        return false;
    }
    --b->room;
    *b->ptr++ = LEX_GET;
    pause2(h);
    aux(h, AUX_DACR);
    clear1(h, INT1_GET);
    if (h->getsToNotify < 0xFF) h->getsToNotify = Qzl_UInt8(h->getsToNotify + 1);
    wake_reader(h, b);
    return true;
}

void serviceDcas(Qvib_Handle* h) {
    put_and_clear_input(h, LEX_DCAS);
    notify(h->DCASNotify);
    h->mask0 &= static_cast<Qzl_UInt8>(~INT0_BO);
    enter_discarding(h);
    h->driverState = QVIB_STATE_CLEARED;
    clear1(h, INT1_DCAS | INT1_GET);
    if (h->int0 & INT0_BI) chipRead(h, R_DATA_IN);
    h->int0 = 0;
    pause2(h);
    aux(h, AUX_DACR);
}

void serviceByteOut(Qvib_Handle* h) {
    if (h->mepeState.brqReq == MEPE_BRQ_RMT || (addressStatus(h) & AS_TADS)) {
        Qzl_Int32 req = h->mepeState.brqReq;
        if (req != MEPE_BRQ_NONE) {
            h->mepeState.brqReq = MEPE_BRQ_NONE;
            if (req == MEPE_BRQ_RMT) isr_spoll_bit_clear(h, SPOLL_MAV);
            mepe(h, req == MEPE_BRQ_RMT ? MEPE_RMT_SENT_SI : MEPE_BRQ_SI);
        }
        qvbo_handle(h);
    } else {
        clear0(h, INT0_BO);
    }
}

void serviceChanges(Qvib_Handle* h) {
    if ((h->int0 & INT0_SPAS) && h->SRQCNotify.function != nullptr) notifyValue(h->SRQCNotify, 0);
    if ((h->int0 & INT0_RLC) && h->RLCNotify.function != nullptr) notifyValue(h->RLCNotify, addressStatus(h));
    if ((h->int0 & INT0_MAC) && h->MACNotify.function != nullptr) notifyValue(h->MACNotify, addressStatus(h));
}

// The next pass is due: the interrupts still pending that the masks select.
bool nextPass(Qvib_Handle* h, Qzl_UInt8 passStart) {
    h->int0 &= INT0_KEPT;
    h->int0 |= chipRead(h, R_INT0);
    Qzl_UInt8 pending = h->int0 & h->mask0;
    if (passStart & INT0_BI) pending &= static_cast<Qzl_UInt8>(~INT0_BO);
    return pending != 0;
}

}  // namespace

int bus_srvc(Qvib_Handle* h) {
    h->int0 |= chipRead(h, R_INT0);
top:
    if (h->driverState != QVIB_STATE_NORMAL && SPECIAL_STATE(h) != 0) return 0;
    for (;;) {
        Qzl_UInt8 passStart = h->int0;
        bool skipByteOut = false;
        // A byte held off while the input is full waits for the parser's
        // swap; output goes on meanwhile.
        if ((h->int0 & INT0_BI) && (h->mask0 & INT0_BI)) {
            if (mepe(h, MEPE_NEW_DATA_SI) != 0) goto top;
            h->biCode(h);
            passStart = h->int0;
            skipByteOut = (h->int0 & INT0_BI) != 0;
        }
        if (!skipByteOut && (h->int0 & INT0_BO)) serviceByteOut(h);
        serviceChanges(h);
        if (h->int0 & INT0_INT1) {
            h->int1 |= chipRead(h, R_INT1);
            if (h->int1 & INT1_GET) {
                if (mepe(h, MEPE_NEW_DATA_SI) != 0) goto top;
                serviceGet(h);
            }
            if (h->int1 & INT1_DCAS) {
                serviceDcas(h);
                return 0;
            }
            if (h->int1 & INT1_IFC) {
                if (h->MACNotify.function != nullptr) notifyValue(h->MACNotify, addressStatus(h));
                clear1(h, INT1_IFC);
            }
        }
        if (!nextPass(h, passStart)) return 0;
    }
}

int bus_poll(Qvib_Handle* h) {
    maskChip(h);
    bus_srvc(h);
    unmaskChip(h);
    return 0;
}

// ---- old-model modes --------------------------------------------------------------------------
namespace {

// Interrupts the old-model service lets pass before it gives up: the gate
// the old-model tasks hold closed, and a talk whose response never came.
constexpr int GATE_FORCED_OPEN_AFTER = 500;
constexpr int TALK_WAIT_GIVEN_UP_AFTER = 5000;

int FMA_MASK_ON = 0;
Qzl_UInt8 statWaitOn = 0;
double statWaitOnCnt = 0;
int receivingDataTest = 0;
int FTEST1 = 0, FTEST2 = 0;
double cnt_65x = 0;
// 652/653: addressed to talk, the talk not yet begun.  The talk address of a
// serial poll is followed by the status byte and SPAS, never by BO: a talk
// starts at the first BO of the talker, so a poll starts none.
int talkAddressed = 0;
// Status 0 as the chip gave it at the service's last read: a BO kept from
// before (the meter stays addressed after a talk) is no new talk.
Qzl_UInt8 int0Read = 0;

}  // namespace

// A new old-model run starts with no talk waiting: what the last run left
// here would have the service ignore the new run's first interrupts.
void oldModelServiceReset() {
    FMA_MASK_ON = 0;
    statWaitOn = 0;
    statWaitOnCnt = 0;
    receivingDataTest = 0;
    FTEST1 = FTEST2 = 0;
    statDCLillegal = 0;
    cnt_65x = 0;
    talkAddressed = 0;
    int0Read = 0;
}

namespace {

// The old-model tasks close the gate while they copy bus buffers; it is
// forced open after 500 refused interrupts.
bool gateOpen() {
    if (!lang().intsOff()) {
        cnt_65x = 0;
        return true;
    }
    cnt_65x += 1;
    if (cnt_65x < GATE_FORCED_OPEN_AFTER) return false;
    lang().clearIntsOff();
    cnt_65x = 0;
    return true;
}

void byteIn65(Qvib_Handle* h, void (*clearOutput)()) {
    h->ti9914_ints_off = 1;
    clearOutput();
    h->biCode(h);
    h->ti9914_ints_off = 0;
    FMA_MASK_ON = 0;
    clear0(h, INT0_BI);
}

// A talk begins: a response loaded goes out, else the bus layer is asked
// for one.
void startTalk(bool (*loaded)(), void (*clearOutput)()) {
    if (loaded()) {
        FMA_MASK_ON = 1;
        statWaitOn = 0;
    } else {
        clearOutput();
        lang().giveTadsReceived();
        FMA_MASK_ON = 1;
        statWaitOn = 1;
    }
}

// `deferTalk` (652/653): the talk address only marks the meter addressed;
// the talk begins at its first BO (talkOnByteOut).
void myAddress65(Qvib_Handle* h, Qzl_UInt8 as, bool (*loaded)(), void (*clearOutput)(), bool deferTalk = false) {
    if (!(h->int1 & INT1_MA)) return;
    if (as & AS_TADS) {
        if (lang().receivingData())
            receivingDataTest = 1;
        else if (deferTalk) {
            talkAddressed = 1;
            if (!(int0Read & INT0_BO)) clear0(h, INT0_BO);
        }
        else
            startTalk(loaded, clearOutput);
    } else if ((as & AS_LADS) && !(h->int1 & (INT1_UNC | INT1_GET | INT1_DCAS))) {
        // A command that came with the listen address holds the bus for
        // its own service, which releases it: a parallel-poll configure
        // must see its secondary.
        lang().dacRelease();
    }
    clear1(h, INT1_MA);
}

void talkOnByteOut(Qvib_Handle* h, Qzl_UInt8 as) {
    if (!(as & AS_TADS)) {
        talkAddressed = 0;
    } else if (talkAddressed && (h->int0 & INT0_BO)) {
        talkAddressed = 0;
        startTalk(lang().outputLoaded65x, lang().outputClear65x);
    }
}

// A talk waiting for its response holds off only the talker's own byte
// out: what the controller sends meanwhile (bytes, commands, a poll's end)
// is served.
bool onlyByteOutPending(const Qvib_Handle* h) {
    constexpr Qzl_UInt8 served1 = INT1_GET | INT1_UNC | INT1_DCAS | INT1_MA | INT1_IFC;
    return (h->int0 & h->mask0 & static_cast<Qzl_UInt8>(~INT0_BO)) == 0 && (h->int1 & served1) == 0;
}

}  // namespace

int bus_srvc_65x(Qvib_Handle* h) {
    int0Read = chipRead(h, R_INT0);
    h->int0 |= int0Read;
    if (int0Read & INT0_INT1) h->int1 |= chipRead(h, R_INT1);
    if (FMA_MASK_ON == 1 && statWaitOn == 1 && !lang().outputLoaded65x() && onlyByteOutPending(h)) {
        if (statWaitOnCnt < TALK_WAIT_GIVEN_UP_AFTER) {
            statWaitOnCnt += 1;
            return 0;
        }
        FMA_MASK_ON = 0;
        statWaitOn = 0;
        statWaitOnCnt = 0;
        lang().outputClear65x();
    }
    if (h->driverState != QVIB_STATE_NORMAL && SPECIAL_STATE(h) != 0) return 0;
    for (;;) {
        Qzl_UInt8 passStart = h->int0;
        if (h->int0 & INT0_BI) byteIn65(h, lang().outputClear65x);
        h->int1 |= chipRead(h, R_INT1);
        Qzl_UInt8 as = addressStatus(h);
        myAddress65(h, as, lang().outputLoaded65x, lang().outputClear65x, true);
        talkOnByteOut(h, as);
        FTEST1 = (h->int0 & INT0_BO) != 0;
        FTEST2 = lang().outputLoaded65x();
        bool send = false;
        if (FTEST2 && FMA_MASK_ON == 1) {
            aux(h, AUX_TON_SET);
            FMA_MASK_ON = 0;
            send = true;
        } else if (FTEST1 && (FTEST2 || h->boCode != NEXT_COMMAND_65X) && (as & AS_TADS)) {
            // The response under way (or its terminator): its next byte for
            // each byte the controller took.
            send = true;
        } else if (FMA_MASK_ON == 1) {
            if (onlyByteOutPending(h)) return 0;
        } else if (!(as & AS_TADS)) {
            clear0(h, INT0_BO);
        }
        if (send) {
            talkAddressed = 0;   // the talk is being answered
            h->ti9914_ints_off = 1;
            qvbo_handle_65X(h);
            h->ti9914_ints_off = 0;
            if (h->boCode == NEXT_COMMAND_65X) lang().outputClear65x();   // the whole response is out
            clear0(h, INT0_BO);
            if (FMA_MASK_ON == 1) return 0;
        }
        if ((h->int0 & INT0_RLC) && h->RLCNotify.function != nullptr) {
            notifyValue(h->RLCNotify, as);
            if (!(as & AS_REM)) {
                if (lang().channelMode() == 1) lang().rlc65xToLocal();
                lang().clearLocalToRemote();
            } else {
                lang().localToRemote65x();
            }
        }
        if ((h->int0 & INT0_SPAS) && h->SRQCNotify.function != nullptr) {
            lang().busSpas65x();
            notifyValue(h->SRQCNotify, 0);
        }
        if ((h->int0 & INT0_MAC) && h->MACNotify.function != nullptr) notifyValue(h->MACNotify, as);
        clear0(h, INT0_RLC | INT0_SPAS | INT0_MAC);
        if (h->int1 & INT1_GET) {
            // The bus layer triggers from its management task, which may wait.
            lang().busGet65x();
            pause2(h);
            aux(h, AUX_DACR);
            clear1(h, INT1_GET);
        }
        // A device clear is served whatever is pending: it ends the response
        // under way, and left unserved it would hold the bus for good.
        if (h->int1 & INT1_DCAS) {
            FMA_MASK_ON = 0;
            statWaitOn = 0;
            talkAddressed = 0;
            lang().busDcas65x();
            notify(h->DCASNotify);
            h->mask0 &= static_cast<Qzl_UInt8>(~INT0_BO);
            pause2(h);
            aux(h, AUX_NBAF);
            h->boCode = NEXT_COMMAND_65X;
            h->trCode = DISCARD_LOOP;
            clear1(h, INT1_DCAS | INT1_GET);
            if (h->int0 & INT0_BI) readHeldByte(h);
            h->int0 = 0;
            return 0;
        }
        if ((h->int1 & INT1_IFC) && h->MACNotify.function != nullptr) {
            lang().busDcas65x();
            notifyValue(h->MACNotify, as);
            clear1(h, INT1_IFC);
        }
        // Every unrecognised command goes to the bus layer, which reads it
        // from the pass-through register (a parallel-poll configure, its
        // secondary, an unconfigure) and releases the holdoff it keeps.
        if (h->int1 & INT1_UNC) {
            lang().busUnc65x();
            clear1(h, INT1_UNC);
        }
        h->int0 &= INT0_KEPT;
        int0Read = chipRead(h, R_INT0);
        h->int0 |= int0Read;
        Qzl_UInt8 pending = static_cast<Qzl_UInt8>(h->int0 & h->mask0 & ~INT0_BO);
        if (passStart & INT0_BI) pending &= static_cast<Qzl_UInt8>(~INT0_BO);
        if (pending == 0) return 0;
    }
}

// A byte that arrives while the service runs is latched by the last read of
// INT0, which also ends the chip's request: it is served before returning,
// or the bus would wait on it for good.
int bus_srvc_651(Qvib_Handle* h) {
    for (;;) {
        h->int0 |= chipRead(h, R_INT0);
        if (FMA_MASK_ON == 1 && !lang().timeout651() && !lang().outputLoaded651()) return 0;
        if (lang().zeroMode651() && lang().zeroing()) return 0;
        if (h->driverState != QVIB_STATE_NORMAL && SPECIAL_STATE(h) != 0) return 0;
        if (h->int0 & INT0_BI) byteIn65(h, lang().outputClear651);
        h->int1 |= chipRead(h, R_INT1);
        Qzl_UInt8 as = addressStatus(h);
        myAddress65(h, as, lang().outputLoaded651, lang().outputClear651);
        bool deviceClear = (h->int1 & INT1_DCAS) != 0;
        if (lang().outputLoaded651() && FMA_MASK_ON == 1) {
            bool send = true;
            if (deviceClear) {
                lang().outputClear651();
                if (statDCLillegal == 0) {
                    statDCLillegal = 1;
                    send = false;
                }
            }
            if (send) {
                aux(h, AUX_TON_SET);
                FMA_MASK_ON = 0;   // the talk is answered: the rest goes out byte by byte
                qvbo_handle_651(h);
                lang().outputClear651();
                clear0(h, INT0_BO);
                if (FMA_MASK_ON == 1 && !lang().timeout651()) return 0;
            }
        } else if ((h->int0 & INT0_BO) && (as & AS_TADS) && h->boCode != NEXT_COMMAND_651) {
            // The response under way: its next byte for each byte the controller took.
            qvbo_handle_651(h);
            clear0(h, INT0_BO);
        }
        if (deviceClear) {
            lang().busDcas651(h);
            notify(h->DCASNotify);
            h->mask0 &= static_cast<Qzl_UInt8>(~INT0_BO);
            h->boCode = NEXT_COMMAND_651;
            h->trCode = DISCARD_LOOP;
            clear1(h, INT1_DCAS);
            if (h->int0 & INT0_BI) chipRead(h, R_DATA_IN);
            pause2(h);
            aux(h, AUX_DACR);
        }
        if ((h->int1 & INT1_IFC) && h->MACNotify.function != nullptr) {
            lang().busIfc651();
            notifyValue(h->MACNotify, as);
            clear1(h, INT1_IFC);
        }
        if ((h->int0 & INT0_RLC) && h->RLCNotify.function != nullptr) {
            notifyValue(h->RLCNotify, as);
            if (as & AS_REM)
                lang().rlc651ToRemote();
            else
                lang().rlc65xToLocal();
            clear0(h, INT0_RLC);
        }
        h->int0 &= INT0_KEPT;
        h->int0 |= chipRead(h, R_INT0);
        clear0(h, INT0_BO);
        if (!(h->int0 & h->mask0 & INT0_BI)) return 0;
    }
}

}  // namespace qvib

volatile Qzl_UInt8 statDCLillegal = 0;

void KMCB_srvc(long handle) {
    auto* h = reinterpret_cast<Qvib_Handle*>(handle);
    if (h == nullptr || qvib::lang().parserExit() || h->ti9914_ints_off) return;
    qvib::bus_srvc(h);
}

// What the chip brings (bytes, a talk, a clear) waits while the bytes a
// language switch carried over are still being taken: the controller sent
// it after them.
void KMCB_srvc_65x(long handle) {
    auto* h = reinterpret_cast<Qvib_Handle*>(handle);
    if (h == nullptr || !qvib::lang().f65x() || qvib::carryingInput()) return;
    if (qvib::gateOpen() && !h->ti9914_ints_off) qvib::bus_srvc_65x(h);
}

// Once the 651 parser has taken the message that ends the language, the
// chip is left alone: the 651 holds no byte off, and what it took of a
// message after that one would go with it, so the next message waits in
// the chip for the driver that comes next.
void KMCB_srvc_651(long handle) {
    auto* h = reinterpret_cast<Qvib_Handle*>(handle);
    if (h == nullptr || !qvib::lang().f651() || qvib::lang().parserExit() || qvib::carryingInput()) return;
    if (qvib::gateOpen() && !h->ti9914_ints_off) qvib::bus_srvc_651(h);
}

void qvib_cancelOutput65x(Qvib_Handle* h) {
    if (!qvib_isOpen(h)) return;
    int key = intLock();
    qvib::aux(h, qvib::AUX_NBAF);
    h->boHeld = -1;
    h->boCode = qvib::NEXT_COMMAND_65X;
    intUnlock(key);
}

void qvib_startOutput651(Qvib_Handle* h) {
    if (!qvib_isOpen(h)) return;
    int key = intLock();
    KMCB_srvc_651(reinterpret_cast<long>(h));
    intUnlock(key);
}
