#include "qzl/drivers/mepe.h"

namespace {

using Cell = std::int32_t (*)(Mepe*);

bool cond(bool (*f)(Mepe*), Mepe* m) { return f && f(m); }

std::int32_t unterm(Mepe* m) {
    if (m->binding->unterm) return m->binding->unterm(m);
    mepe_enterUnterm(m);
    return MEPE_UNTERMINATED;
}

std::int32_t interrupted(Mepe* m) {
    if (m->binding->interrupted) return m->binding->interrupted(m);
    mepe_enterInterrupted(m);
    return MEPE_INTERRUPTED;
}

std::int32_t isr_inter(Mepe* m) {
    if (m->binding->isrInterrupted) return m->binding->isrInterrupted(m);
    return interrupted(m);
}

std::int32_t deadlocked(Mepe* m) {
    if (m->binding->deadlocked) return m->binding->deadlocked(m);
    mepe_enterDeadlock(m);
    return MEPE_DEADLOCKED;
}

std::int32_t go(Mepe* m, std::int32_t state) {
    m->state = state;
    return MEPE_OK;
}

std::int32_t dc(Mepe*) { return MEPE_OK; }
std::int32_t error(Mepe*) { return MEPE_OK; }  // reported by the dispatcher

std::int32_t id_nd(Mepe* m) { return go(m, MEPE_READ_STATE); }
std::int32_t rd_vq(Mepe* m) { return go(m, MEPE_QUERY_STATE); }
std::int32_t rdq_vq(Mepe* m) { return go(m, MEPE_SEND_STATE); }
std::int32_t send_rmt(Mepe* m) { return go(m, MEPE_SEND_rmt_STATE); }
std::int32_t resp_rmt(Mepe* m) { return go(m, MEPE_DONE_STATE); }

std::int32_t rd_eom(Mepe* m) {
    if (!cond(m->binding->input_avail, m)) m->state = MEPE_IDLE_STATE;
    return MEPE_OK;
}

std::int32_t rd_brq(Mepe* m) {
    if (cond(m->binding->getch_blocked, m)) return unterm(m);
    return go(m, MEPE_READ_brq_STATE);
}

std::int32_t query_eom(Mepe* m) {
    if (cond(m->binding->input_avail, m)) return interrupted(m);
    return go(m, MEPE_RESPONSE_STATE);
}

std::int32_t srmt_eom(Mepe* m) {
    if (cond(m->binding->input_avail, m)) return interrupted(m);
    return go(m, MEPE_DONE_STATE);
}

std::int32_t quer_rfb(Mepe* m) {
    if (!cond(m->binding->not_input_of, m)) return deadlocked(m);
    return MEPE_OK;
}

std::int32_t quer_brq(Mepe* m) {
    if (cond(m->binding->getch_blocked, m)) return unterm(m);
    return go(m, MEPE_SEND_STATE);
}

std::int32_t quer_ibof(Mepe* m) {
    if (cond(m->binding->rf_blocked, m)) return deadlocked(m);
    return MEPE_OK;
}

std::int32_t resp_nd(Mepe* m) {
    if (cond(m->binding->terminatorAckPending, m) && m->brqReq == MEPE_BRQ_RMT) return go(m, MEPE_READ_STATE);
    return isr_inter(m);
}

std::int32_t done_nd(Mepe* m) {
    m->brqReq = MEPE_BRQ_ARMED;
    if (m->binding->doneNewData) m->binding->doneNewData(m);
    return go(m, MEPE_READ_STATE);
}

std::int32_t dd_nd(Mepe* m) {
    m->brqReq = MEPE_BRQ_ARMED;
    return MEPE_OK;
}

std::int32_t dd_eom(Mepe* m) {
    if (m->binding->leaveDeadlock) m->binding->leaveDeadlock(m);
    if (cond(m->binding->input_avail, m))
        m->state = MEPE_READ_STATE;
    else if (m->brqReq == MEPE_BRQ_NONE)
        m->state = MEPE_DONE_STATE;
    else
        m->state = MEPE_IDLE_STATE;
    return MEPE_DEADLOCKED;
}

// NEW_DATA, GET_BLOCKED, VALID_QUERY, EOM_PARSED, RF_BLOCKED, BRQ, RMT_SENT, IB_OVERFLOW
const Cell mepe_tb[MEPE_STATE_COUNT][MEPE_MAX_SIGNAL + 1] = {
    /* IDLE     */ {id_nd, dc, error, error, error, unterm, error, error},
    /* READ     */ {dc, dc, rd_vq, rd_eom, error, rd_brq, dc, dc},
    /* READ_brq */ {unterm, unterm, rdq_vq, dc, error, error, error, dc},
    /* QUERY    */ {dc, dc, dc, query_eom, quer_rfb, quer_brq, error, quer_ibof},
    /* SEND     */ {isr_inter, unterm, dc, query_eom, dc, error, send_rmt, error},
    /* SEND_rmt */ {isr_inter, unterm, dc, srmt_eom, dc, error, error, error},
    /* RESPONSE */ {resp_nd, dc, error, error, dc, dc, resp_rmt, error},
    /* DONE     */ {done_nd, dc, error, error, error, dc, error, error},
    /* DEADLOCK */ {dd_nd, dc, dc, dd_eom, dc, dc, error, dc},
    /* OFF      */ {dc, dc, dc, dc, dc, dc, dc, dc},
};

}  // namespace

void mepe_init(Mepe* m, const MepeBinding* binding, void* context) {
    m->state = MEPE_IDLE_STATE;
    m->brqReq = MEPE_BRQ_ARMED;
    m->binding = binding;
    m->context = context;
}

std::int32_t mepe(Mepe* m, std::int32_t signal) {
    if (static_cast<std::uint32_t>(signal) > MEPE_MAX_SIGNAL) return MEPE_OK;
    if (m->state < 0 || m->state >= MEPE_STATE_COUNT) return MEPE_OK;
    Cell cell = mepe_tb[m->state][signal];
    if (cell == error && m->binding->error) m->binding->error(m, signal);
    return cell(m);
}

void mepe_off(Mepe* m) { m->state = MEPE_OFF_STATE; }

void mepe_enterUnterm(Mepe* m) { m->state = MEPE_DONE_STATE; }

void mepe_enterInterrupted(Mepe* m) {
    m->brqReq = MEPE_BRQ_ARMED;
    m->state = MEPE_READ_STATE;
}

void mepe_enterDeadlock(Mepe* m) { m->state = MEPE_DEADLOCK_STATE; }

const char* mepe_stateName(std::int32_t state) {
    static const char* const names[MEPE_STATE_COUNT] = {"IDLE", "READ", "READ_brq", "QUERY", "SEND",
                                                         "SEND_rmt", "RESPONSE", "DONE", "DEADLOCK", "OFF"};
    return (state >= 0 && state < MEPE_STATE_COUNT) ? names[state] : "?";
}
