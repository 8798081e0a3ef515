// The GPIB driver's control and status requests, the status byte with its
// service request in the chip's serial-poll register, and happening reports.
#include "qzl/core/hapreporter.h"
#include "qzl/qvib/qvib_internal.h"

using namespace qvib;

namespace {

void releaseError(Qvib_Handle* h) {
    switch (h->driverState) {
    case QVIB_STATE_CLEARED:
        maskChip(h);
        clear_input(h);
        discard_output(h);
        restore_output_routines(h);
        h->mepeState.state = MEPE_IDLE_STATE;
        h->mepeState.brqReq = MEPE_BRQ_ARMED;
        h->mask0 |= INT0_BO | INT0_BI;
        h->driverState = QVIB_STATE_NORMAL;
        unmaskChip(h);
        bus_poll(h);
        break;
    case 2: bus_poll(h); break;   // the deadlock ends at the end of the message
    case 3:   // unterminated or interrupted
        maskChip(h);
        clear_input(h);
        restore_output_routines(h);
        h->driverState = QVIB_STATE_NORMAL;
        unmaskChip(h);
        bus_poll(h);
        break;
    default: break;
    }
}

Qzl_Happening eomParsed(Qvib_Handle* h) {
    Qzl_Int32 status = user_mepe(h, MEPE_EOM_PARSED_SI);
    if (status == MEPE_OK) return hap_OK;
    if (status == MEPE_DEADLOCKED) return hap_deadlocked;
    maskChip(h);
    restore_output_routines(h);
    h->driverState = QVIB_STATE_NORMAL;
    unmaskChip(h);
    bus_poll(h);
    return hap_interrupted;
}

void eofTerminate(Qvib_Handle* h) {
    semTake(h->isrSem, WAIT_FOREVER);
    aux(h, AUX_DAI_SET);   // the chip's interrupts stay off
    h->ti9914_ints_off = 1;
    h->driverState = QVIB_STATE_CLEARED;
    // Stopped by a switch into an old-model language: what the controller
    // wrote behind the switch goes to that language.
    if (drivesChip(h) && lang().currentLang() != 0) carryUnparsedInput(h);
    put_and_clear_input(h, LEX_EOF);
    h->mask0 &= static_cast<Qzl_UInt8>(~INT0_BO);
    enter_discarding(h);
    semGive(h->isrSem);
}

Qzl_UInt16 dwellOf(Drvr_IoWord argument) { return static_cast<Qzl_UInt16>(Qzl_UInt32(argument) / 5 + 1); }
Drvr_IoWord dwellTime(Qzl_UInt16 dwell) { return (Drvr_IoWord(dwell) - 1) * 5; }

void requestService(Qvib_Handle* h, bool on) {
    if (drivesChip(h)) aux(h, on ? AUX_RSV2_SET : AUX_RSV2_CLEAR);
    notifyValue(h->SRQCNotify, on ? 1 : 0);
}

}  // namespace

Drvr_IoWord qvib_control(Qvib_Handle* h, Drvr_IoWord* io) {
    if (h == nullptr || io == nullptr) return 0;
    switch (io[0]) {
    case Ioc_CLEAR_INPUT:
        maskChip(h);
        clear_input(h);
        unmaskChip(h);
        return 0;
    case Ioc_CLEAR_OUTPUT:
        maskChip(h);
        discard_output(h);
        restore_output_routines(h);
        unmaskChip(h);
        return 0;
    case Ioc_RETURN_TO_LOCAL: aux(h, AUX_RTL); return 0;
    case Ioc_SET_ADDRESS:
        h->busAddress = static_cast<Qzl_UInt8>(io[1]);
        chipWrite(h, W_ADDRESS, h->busAddress);
        return 0;
    case Ioc_SET_INPUT_DWELL: h->biDwell = dwellOf(io[1]); return 0;
    case Ioc_SET_OUTPUT_DWELL: h->boDwell = dwellOf(io[1]); return 0;
    case Ioc_RELEASE_ERROR: releaseError(h); return 0;
    case Ioc_EOM_PARSED: return eomParsed(h);
    case Ioc_VALID_QUERY: user_mepe(h, MEPE_VALID_QUERY_SI); return 0;
    case Ioc_MEPE_OFF: mepe_off(&h->mepeState); return 0;
    case Ioc_EOF_TERMINATE: eofTerminate(h); return 0;
    default: return 0;
    }
}

Drvr_IoWord qvib_status(Qvib_Handle* h, Drvr_IoWord* io) {
    if (h == nullptr || io == nullptr) return 0;
    switch (io[0]) {
    case Ios_INBUFF_COUNT: return h->getChCount + Drvr_IoWord(h->biStruct->ptr - h->biStruct->buffer);
    case Ios_GET_INPUT_DWELL: return dwellTime(h->biDwell);
    case Ios_GET_OUTPUT_DWELL: return dwellTime(h->boDwell);
    case Ios_GET_ADDRESS: return h->busAddress;
    case Ios_ADDRESS_STATUS: return chipRead(h, R_ADDRESS_STATUS);
    default: return 0;
    }
}

namespace qvib {

void qvib_spoll_set_noints(Qvib_Handle* h, Qzl_UInt8 bset) {
    const Qzl_UInt8 old = h->statusImage;
    h->statusImage = static_cast<Qzl_UInt8>((old | bset) & ~SPOLL_RQS);
    if (drivesChip(h)) chipWrite(h, W_SPOLL, h->statusImage);
    if ((bset & ~old & h->statusEnable) != 0) requestService(h, true);
}

void isr_spoll_bit_clear(Qvib_Handle* h, Qzl_UInt8 bclear) {
    h->statusImage &= static_cast<Qzl_UInt8>(~bclear);
    if (drivesChip(h)) chipWrite(h, W_SPOLL, h->statusImage);
    if ((h->statusImage & h->statusEnable) == 0) requestService(h, false);
}

}  // namespace qvib

void qvib_spoll_set(Qvib_Handle* h, Qzl_UInt8 bset) {
    maskChip(h);
    qvib_spoll_set_noints(h, bset);
    unmaskChip(h);
}

void qvib_spoll_clear(Qvib_Handle* h, Qzl_UInt8 bclear) {
    maskChip(h);
    isr_spoll_bit_clear(h, bclear);
    unmaskChip(h);
}

Qzl_UInt8 qvib_spoll_read(Qvib_Handle* h) {
    maskChip(h);
    Qzl_UInt8 v = h->statusImage;
    if (v & h->statusEnable) v |= SPOLL_RQS;
    unmaskChip(h);
    return v;
}

void qvib_sen_set(Qvib_Handle* h, Qzl_UInt8 breg) {
    maskChip(h);
    const Qzl_UInt8 old = h->statusEnable;
    h->statusEnable = breg;
    if ((breg & ~old & h->statusImage) != 0)
        requestService(h, true);
    else if ((h->statusImage & breg) == 0)
        requestService(h, false);
    unmaskChip(h);
}

Qzl_UInt8 qvib_sen_read(Qvib_Handle* h) { return h->statusEnable; }

Qzl_Happening qvib_report_hap(HrHandle* hr, Qzl_Happening happening) {
    if (hr == nullptr) return hap_OK;
    return static_cast<Qzl_Happening>(hr->write(hr, happening));
}
