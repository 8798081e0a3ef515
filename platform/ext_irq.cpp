#include "platform/ext_irq.h"

#include <atomic>

namespace {

struct Slot {
    std::atomic<ExtIrqHandler> handler{nullptr};
    std::atomic<long> arg{0};
};
Slot lines[EXT_IRQ_LINES][EXT_IRQ_CHAIN];

void dispatch(long line) {
    for (Slot& s : lines[line]) {
        ExtIrqHandler h = s.handler.load();
        if (h != nullptr) h(s.arg.load());
    }
}

}  // namespace

STATUS extIrqConnect(int line, ExtIrqHandler handler, long arg) {
    if (line < 0 || line >= EXT_IRQ_LINES || handler == nullptr) return ERROR;
    int key = intLock();
    STATUS result = ERROR;
    for (Slot& s : lines[line]) {
        if (s.handler.load() != nullptr) continue;
        s.arg = arg;
        s.handler = handler;
        result = OK;
        break;
    }
    intUnlock(key);
    return result;
}

void extIrqDisconnect(int line) {
    if (line < 0 || line >= EXT_IRQ_LINES) return;
    int key = intLock();
    for (Slot& s : lines[line]) s.handler = nullptr;
    intUnlock(key);
}

bool extIrqConnected(int line) {
    if (line < 0 || line >= EXT_IRQ_LINES) return false;
    for (Slot& s : lines[line])
        if (s.handler.load() != nullptr) return true;
    return false;
}

bool extIrqRaise(int line) {
    if (!extIrqConnected(line)) return false;
    intRaise(dispatch, line);
    return true;
}
