#include "sorrel/basic/lifetime.h"

#include <condition_variable>

namespace sorrel_lifetime {

namespace {

std::mutex lifetimeMutex;
std::condition_variable callLeft;
Call* calls = nullptr;  // guarded by lifetimeMutex

bool otherTaskInside(Kind kind, const void* target) {
    for (Call* c = calls; c != nullptr; c = c->next)
        if (c->kind == kind && c->target == target && c->task != std::this_thread::get_id()) return true;
    return false;
}

}  // namespace

std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(lifetimeMutex); }

void enter(Call& call) {
    call.next = calls;
    calls = &call;
}

void leave(Call& call) {
    for (Call** p = &calls; *p != nullptr; p = &(*p)->next)
        if (*p == &call) {
            *p = call.next;
            break;
        }
    callLeft.notify_all();
}

void forget(std::unique_lock<std::mutex>& held, Kind kind, const void* target) {
    for (Call* c = calls; c != nullptr; c = c->next)
        if (c->kind == kind && c->target == target && c->task == std::this_thread::get_id()) c->gone = true;
    callLeft.wait(held, [&] { return !otherTaskInside(kind, target); });
}

}  // namespace sorrel_lifetime
