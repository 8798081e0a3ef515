#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/sys_lib.h"
#include "platform/thread_safety.h"

namespace {

struct Reboots {
    HostMutex lock;
    std::vector<RebootHook> hooks DUO_GUARDED_BY(lock);
    uint64_t session DUO_GUARDED_BY(lock) = 0;   // the kernel session of the hooks
    void (*action)(int) DUO_GUARDED_BY(lock) = nullptr;
    int count DUO_GUARDED_BY(lock) = 0;
    int lastStartType DUO_GUARDED_BY(lock) = 0;
};

Reboots& reboots() {
    static Reboots& r = *new Reboots;   // used until the process ends
    return r;
}

}  // namespace

STATUS rebootHookAdd(RebootHook hook) {
    if (hook == nullptr) return ERROR;
    Reboots& r = reboots();
    HostLock g(r.lock);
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
        HostLock g(r.lock);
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
    HostLock g(reboots().lock);
    reboots().action = action;
}

int sysRebootCount() {
    HostLock g(reboots().lock);
    return reboots().count;
}

int sysRebootLastStartType() {
    HostLock g(reboots().lock);
    return reboots().lastStartType;
}
