#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/sys_lib.h"

namespace {

struct Reboots {
    std::mutex lock;
    std::vector<RebootHook> hooks;
    uint64_t session = 0;   // the kernel session of the hooks
    void (*action)(int) = nullptr;
    int count = 0;
    int lastStartType = 0;
};

Reboots& reboots() {
    static Reboots& r = *new Reboots;   // used until the process ends
    return r;
}

}  // namespace

STATUS rebootHookAdd(RebootHook hook) {
    if (hook == nullptr) return ERROR;
    Reboots& r = reboots();
    std::lock_guard<std::mutex> g(r.lock);
    if (r.session != kernelSession()) {
        r.hooks.clear();
        r.session = kernelSession();
    }
    if (std::find(r.hooks.begin(), r.hooks.end(), hook) == r.hooks.end()) r.hooks.push_back(hook);
    return OK;
}

STATUS reboot(int startType) {
    Reboots& r = reboots();
    std::vector<RebootHook> hooks;
    void (*action)(int) = nullptr;
    {
        std::lock_guard<std::mutex> g(r.lock);
        if (r.session == kernelSession()) hooks = r.hooks;
        ++r.count;
        r.lastStartType = startType;
        action = r.action;
    }
    for (RebootHook hook : hooks) hook(startType);
    if (action != nullptr) action(startType);
    return OK;
}

void sysRebootActionSet(void (*action)(int startType)) {
    std::lock_guard<std::mutex> g(reboots().lock);
    reboots().action = action;
}

int sysRebootCount() {
    std::lock_guard<std::mutex> g(reboots().lock);
    return reboots().count;
}

int sysRebootLastStartType() {
    std::lock_guard<std::mutex> g(reboots().lock);
    return reboots().lastStartType;
}
