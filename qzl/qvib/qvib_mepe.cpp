// The GPIB driver's copy of the message exchange: its conditions read the
// handle's buffers, its error actions mark the input and discard the output.
#include "qzl/qvib/qvib_internal.h"

namespace qvib {

namespace {

Qvib_Handle* handle(Mepe* m) { return static_cast<Qvib_Handle*>(m->context); }

bool cond_input_avail(Mepe* m) { return input_avail(handle(m)) != 0; }
// True only when the buffer the service fills and the one being read are both marked blocked; one
// alone is not enough.
bool cond_getch_blocked(Mepe* m) {
    Qvib_Handle* h = handle(m);
    return h->biStruct->getChBlocked && h->getChStruct->getChBlocked;
}
// The BI mask bit doubles as the flag for full input: serviceGet clears it when no room is left.
bool cond_not_input_of(Mepe* m) { return (handle(m)->mask0 & INT0_BI) != 0; }
bool cond_rf_blocked(Mepe* m) { return handle(m)->putBlocked != 0; }
// Tests the accumulated status, not the chip, so clearing BO in int0 also withdraws the
// acknowledge.
bool cond_terminator_ack(Mepe* m) { return (handle(m)->int0 & INT0_BO) != 0; }

Qzl_Int32 unterm(Mepe* m) {
    Qvib_Handle* h = handle(m);
    put_and_clear_input(h, LEX_UNTERM);
    mepe_enterUnterm(m);
    enter_discarding(h);
    h->driverState = QVIB_STATE_INTERRUPTED;
    notify(h->untermNotify);
    return MEPE_UNTERMINATED;
}

Qzl_Int32 interrupted(Mepe* m) {
    Qvib_Handle* h = handle(m);
    h->driverState = QVIB_STATE_INTERRUPTED;
    mepe_enterInterrupted(m);
    h->mask0 |= INT0_BO;
    enter_discarding(h);
    notify(h->interrNotify);
    return MEPE_INTERRUPTED;
}

// The stale BO must go before interrupted() enables BO in mask0, or it would count as pending.
Qzl_Int32 isr_inter(Mepe* m) {
    Qvib_Handle* h = handle(m);
    h->int0 &= static_cast<Qzl_UInt8>(~INT0_BO);
    put_and_clear_input(h, LEX_INTERRUPT);
    return interrupted(m);
}

// BI is enabled again because bus_srvc takes no byte while it is masked; in this state
// SPECIAL_STATE discards output and lets the pass continue.
Qzl_Int32 deadlocked(Mepe* m) {
    Qvib_Handle* h = handle(m);
    h->driverState = QVIB_STATE_DEADLOCK;
    mepe_enterDeadlock(m);
    enter_discarding(h);
    h->mask0 |= INT0_BI;
    notify(h->deadlockNotify);
    return MEPE_DEADLOCKED;
}

void done_nd(Mepe* m) {
    Qvib_Handle* h = handle(m);
    h->int0 &= static_cast<Qzl_UInt8>(~INT0_BO);
    h->mask0 |= INT0_BO;
}

void dd_eom(Mepe* m) {
    Qvib_Handle* h = handle(m);
    restore_output_routines(h);
    h->driverState = QVIB_STATE_NORMAL;
    h->mask0 |= INT0_BO;
}

}  // namespace

// Matched by position, and neighbours share a signature, so a swap would still compile.
const MepeBinding mepeBinding = {
    cond_input_avail, cond_getch_blocked, cond_not_input_of, cond_rf_blocked, cond_terminator_ack,
    unterm,           isr_inter,          interrupted,       deadlocked,      done_nd,
    dd_eom,           nullptr,
};

// With getChCount 0, a size of 100 and room 97 give 3, a LEX_GET counting as one.
Qzl_Int32 input_avail(Qvib_Handle* h) {
    if (h->driverState != QVIB_STATE_NORMAL) return 0;
    if (h->getChCount != 0) return h->getChCount;
    return h->inBuffSize - h->biStruct->room;
}

// Masking keeps the interrupt service from changing the same mepeState midway.
Qzl_Int32 user_mepe(Qvib_Handle* h, Qzl_Int32 signal) {
    maskChip(h);
    Qzl_Int32 status = mepe(h, signal);
    unmaskChip(h);
    return status;
}

}  // namespace qvib
