// Service requests and interrupts: the handlers of a session, the driver's
// notify procedures and the process-wide switch of callbacks.
#include <new>

#include "qzl/m_kvil/m_isess.h"

namespace {

struct zopha_notify_struct {
    zopha_notify_struct* next;
    void (*zopha_notify)(int enabled);
};

int intrcnt = 0;
kvil_mutex_t intrcnt_lock = nullptr;
zopha_notify_struct* tns_head = nullptr;
kvil_mutex_t tns_lock = nullptr;
int locks_ready = 0;

void initLocks() {
    intrcnt_lock = kvil_mutex_init();
    tns_lock = kvil_mutex_init();
}
void ensureLocks() { kvil_call_once(&locks_ready, initLocks); }

void call_zophaintrproc(int enabled) {
    kvil_mutex_lock(tns_lock);
    for (zopha_notify_struct* n = tns_head; n; n = n->next) n->zopha_notify(enabled);
    kvil_mutex_unlock(tns_lock);
}

bool callbacksOff() {
    kvil_mutex_lock(intrcnt_lock);
    const bool off = intrcnt != 0;
    kvil_mutex_unlock(intrcnt_lock);
    return off;
}

void callback_informintronoff(void (*proc)(int), int install) {
    ensureLocks();
    kvil_mutex_lock(tns_lock);
    zopha_notify_struct** p = &tns_head;
    while (*p && (*p)->zopha_notify != proc) p = &(*p)->next;
    if (install) {
        if (*p != nullptr) {
            kvil_put_log("Internal ZOPHA driver error, 69");
        } else if (auto* n = new (std::nothrow) zopha_notify_struct{tns_head, proc}) {
            tns_head = n;
            proc(callbacksOff() ? 0 : 1);
        }
    } else if (*p == nullptr) {
        kvil_put_log("Internal ZOPHA driver error, 42");
    } else {
        zopha_notify_struct* n = *p;
        *p = n->next;
        delete n;
    }
    kvil_mutex_unlock(tns_lock);
}

void callback_whatisintr(int* enabled) {
    ensureLocks();
    *enabled = callbacksOff() ? 0 : 1;
}

void callback_log(char* msg) { kvil_put_log(msg); }

int sessionType(isession* s) {
    std::int32_t t = 0;
    const int r = s->cmd32(7, t);
    if (r != 0) return r;
    return t == 1 || t == 2 ? 0 : int(I_ERR_NOTSUPP);
}

}  // namespace

kvil_callbacks kvil_library_callbacks = {callback_informintronoff, callback_whatisintr, callback_log};

void kvil_intr_reset() {
    while (tns_head) {
        zopha_notify_struct* n = tns_head;
        tns_head = n->next;
        delete n;
    }
    intrcnt = 0;
    intrcnt_lock = tns_lock = nullptr;  // their objects went with the kernel
    locks_ready = 0;
}

int ionsrq(INST id, srqhandler_t proc) {
    return kvil_call(id, [&](isession* s) {
        int r = sessionType(s);
        if (r != 0) return r;
        s->setsrqhdlr(proc);
        return s->setwantsrq(proc != nullptr);
    });
}

int igetonsrq(INST id, srqhandler_t* proc) {
    return kvil_call(id, [&](isession* s) {
        int r = sessionType(s);
        if (r != 0) return r;
        if (proc == nullptr) return int(I_ERR_PARAM);
        *proc = s->getsrqhdlr();
        return 0;
    });
}

int ionintr(INST id, intrhandler_t proc) {
    return kvil_call(id, [&](isession* s) {
        s->setintrhdlr(proc);
        return s->setwantintr(proc != nullptr);
    });
}

int igetonintr(INST id, intrhandler_t* proc) {
    return kvil_call(id, [&](isession* s) {
        if (proc == nullptr) return int(I_ERR_PARAM);
        *proc = s->getintrhdlr();
        return 0;
    });
}

int isetintr(INST id, long intnum, long secval) {
    return kvil_call(id, [&](isession* s) {
        if (intnum < 0 || intnum > 31) return int(I_ERR_PARAM);
        return s->setintrreason(intnum, secval);
    });
}

int iintroff() {
    ensureLocks();
    kvil_mutex_lock(intrcnt_lock);
    const bool first = ++intrcnt == 1;
    kvil_mutex_unlock(intrcnt_lock);
    if (first) call_zophaintrproc(0);
    return 0;
}

int iintron() {
    ensureLocks();
    kvil_mutex_lock(intrcnt_lock);
    if (intrcnt == 0) {
        kvil_mutex_unlock(intrcnt_lock);
        return doerror(I_ERR_PARAM, 0);
    }
    const bool last = --intrcnt == 0;
    kvil_mutex_unlock(intrcnt_lock);
    if (last) call_zophaintrproc(1);
    return 0;
}

int iwaithdlr(long timeout) {
    ensureLocks();
    int r = kvil_setwaithdlr();
    if (r != 0) return doerror(I_ERR_OS, 0);
    const bool off = callbacksOff();
    if (off) call_zophaintrproc(1);
    r = kvil_dowaithdlr(std::int32_t(timeout));
    if (off) call_zophaintrproc(0);
    return doerror(r != 0 ? int(I_ERR_OS) : 0, 0);
}

int igetsig(int* sig) {
    if (sig) *sig = 0;
    return 0;
}
int isetsig(int) { return 0; }
