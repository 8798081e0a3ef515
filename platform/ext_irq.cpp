#include "platform/ext_irq.h"

#include <atomic>

namespace {

struct Line {
    std::atomic<ExtIrqHandler> handler{nullptr};
    std::atomic<long> arg{0};
};
Line lines[EXT_IRQ_LINES];

void dispatch(long line) {
    Line& l = lines[line];
    ExtIrqHandler h = l.handler.load();
    if (h != nullptr) h(l.arg.load());
}

}  // namespace

STATUS extIrqConnect(int line, ExtIrqHandler handler, long arg) {
    if (line < 0 || line >= EXT_IRQ_LINES || handler == nullptr) return ERROR;
    int key = intLock();
    lines[line].arg = arg;
    lines[line].handler = handler;
    intUnlock(key);
    return OK;
}

void extIrqDisconnect(int line) {
    if (line < 0 || line >= EXT_IRQ_LINES) return;
    lines[line].handler = nullptr;
}

bool extIrqConnected(int line) {
    return line >= 0 && line < EXT_IRQ_LINES && lines[line].handler.load() != nullptr;
}

bool extIrqRaise(int line) {
    if (!extIrqConnected(line)) return false;
    intRaise(dispatch, line);
    return true;
}
