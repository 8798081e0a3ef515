// The parser's exchanges: which link's message and answer the meter's one
// parser is busy with (lan_internal.h), and the waits of the calls that
// must not go to the instrument meanwhile.  A waiting call holds no lock:
// it sleeps on its client's wake semaphore, given when an exchange ends,
// when the link's abort arrives and when the client hangs up.
#include <algorithm>
#include <climits>
#include <cstring>

#include "qzl/kvil_lan/lan_internal.h"
#include "qzl/m_kvil/kvil.h"

namespace {
Lan_Inst* owner = nullptr;  // under crit_sect: the link whose exchange runs
constexpr int READ_END = 0x4;  // iread's reason: the answer's end was read

void critTake() { semTake(lanServer.crit_sect, WAIT_FOREVER); }
void critGive() { semGive(lanServer.crit_sect); }

void release() {
    if (owner == nullptr) return;
    owner->messageOpen = false;
    owner->answerDue = false;
    owner = nullptr;
    lan_wakeClients();
}

// Waits until `ready` holds, checked with crit_sect held (held on entry and
// on return).
template <class P>
int waitFor(Lan_Inst* inst, std::uint32_t timeout, P ready) {
    svc_thread_data* c = inst->serverData;
    const std::uint64_t deadline = lan_deadline(timeout);
    int r = 0;
    inst->waiting = true;
    while (!ready()) {
        if (inst->abortWait || c->coreHangup) {
            r = I_ERR_ABORTED;
            break;
        }
        const std::uint64_t now = tickGet64();
        if (now >= deadline) {
            r = I_ERR_TIMEOUT;
            break;
        }
        critGive();
        semTake(c->wake, int(std::min<std::uint64_t>(deadline - now, INT_MAX)));
        critTake();
    }
    inst->waiting = false;
    inst->abortWait = false;
    return r;
}
}  // namespace

std::uint64_t lan_deadline(std::uint32_t ms) {
    return tickGet64() + (std::uint64_t(ms) * std::uint64_t(sysClkRateGet()) + 999) / 1000;
}

std::uint32_t lan_msLeft(std::uint64_t deadline) {
    const std::uint64_t now = tickGet64();
    if (now >= deadline) return 0;
    return std::uint32_t(std::min<std::uint64_t>((deadline - now) * 1000 / std::uint64_t(sysClkRateGet()), UINT32_MAX));
}

int lan_exchange_take(Lan_Inst* inst, std::uint32_t timeout) {
    critTake();
    const int r = waitFor(inst, timeout, [&] { return owner == nullptr || owner == inst; });
    if (r == 0) owner = inst;
    critGive();
    return r;
}

void lan_exchange_wrote(Lan_Inst* inst, const char* data, std::uint32_t written, bool end, int error) {
    critTake();
    if (written > 0 && std::memchr(data, '?', written) != nullptr) inst->answerDue = true;
    if (written > 0) inst->messageOpen = !(end && error == 0);
    if (owner == inst && !inst->messageOpen && !inst->answerDue) release();
    critGive();
}

int lan_exchange_mayRead(Lan_Inst* inst, std::uint32_t timeout) {
    critTake();
    const int r = waitFor(inst, timeout, [&] { return owner == inst; });
    critGive();
    return r;
}

void lan_exchange_read(Lan_Inst* inst, int reason) {
    critTake();
    if (owner == inst && (reason & READ_END)) {
        inst->answerDue = false;
        if (!inst->messageOpen) release();
    }
    critGive();
}

void lan_exchange_cleared() {
    critTake();
    release();
    critGive();
}

void lan_exchange_reset() {
    critTake();
    owner = nullptr;
    critGive();
}

void lan_exchange_end(Lan_Inst* inst) {
    critTake();
    if (owner == inst) release();
    critGive();
}
