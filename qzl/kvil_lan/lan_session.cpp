// Session procedures: a link is one library session held by the client's
// service task.  Both protocols' procedures end here with their arguments
// mapped.  A session id is looked up in the calling client's own list before
// anything touches the record.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "qzl/kvil_lan/kvil_lan.h"
#include "qzl/kvil_lan/lan_internal.h"
#include "qzl/m_kvil/kvil.h"

namespace {
// Link ids: from a counter, unique among the open links and not soon reused.
std::int32_t lastSid = 0;
std::map<std::int32_t, Lan_Inst*> openSids;  // under crit_sect

std::int32_t newSid(Lan_Inst* inst) {
    do {
        lastSid = lastSid == INT32_MAX ? 1 : lastSid + 1;
    } while (openSids.count(lastSid) != 0);
    openSids[lastSid] = inst;
    return lastSid;
}

void critTake() { semTake(lanServer.crit_sect, WAIT_FOREVER); }
void critGive() { semGive(lanServer.crit_sect); }

// A client's time-out in ms: 0 means the server's.
std::uint32_t timeoutMs(std::uint32_t timeout) { return timeout == 0 ? lanServer.max_timeout * 1000 : timeout; }

int set_timeout(Lan_Inst* inst, std::uint32_t timeout) {
    const std::uint32_t ms = timeoutMs(timeout);
    if (ms == inst->timeoutVal) return 0;
    const int r = itimeout(inst->kvilId, long(ms));
    if (r == 0) inst->timeoutVal = ms;
    return r;
}

int set_lockwait(Lan_Inst* inst, int lockWait) {
    lockWait = lockWait ? 1 : 0;
    if (lockWait == inst->lockWaitFlg) return 0;
    const int r = isetlockwait(inst->kvilId, lockWait);
    if (r == 0) inst->lockWaitFlg = lockWait;
    return r;
}

// The transfer hint of the flags' bits 0x730; -1 for a combination not allowed.
int hintOf(std::int32_t rwFlags) {
    switch (rwFlags & 0x730) {
    case 0: return 0;
    case 0x10: return 1;
    case 0x20: return 2;
    case 0x30: return 3;
    case 0x110: return 4;
    case 0x100: return 5;
    default: return -1;
    }
}

int set_hint(Lan_Inst* inst, std::int32_t rwFlags) {
    const int hint = hintOf(rwFlags);
    if (hint < 0) return I_ERR_PARAM;
    const int r = ihint(inst->kvilId, hint);
    if (r != 0) lan_log_error("when calling ihint()", r);
    return r;
}

// Another link's lock refuses a transfer before it waits for the parser's
// exchange (with lock-wait on, once the lock wait has run out).
int refusedByLock(Lan_Inst* inst) { return icmd(inst->kvilId, KVIL_CMD_WAIT_UNLOCKED, 0, 0, nullptr); }

Lan_Inst* lookup(std::int32_t sid) {
    Lan_Inst* inst = lan_find(sid);
    if (inst == nullptr) lan_log_error("bad ID", I_ERR_BADID);
    return inst;
}

void freeInst(Lan_Inst* inst) {
    critTake();
    std::erase(inst->serverData->validSvrIds, inst);
    openSids.erase(inst->sid);
    critGive();
    delete inst;
}
}  // namespace

Lan_Inst* lan_find(std::int32_t sid) {
    svc_thread_data* c = lan_client();
    if (c == nullptr) return nullptr;
    Lan_Inst* found = nullptr;
    critTake();
    for (Lan_Inst* i : c->validSvrIds)
        if (i->sid == sid) found = i;
    critGive();
    return found;
}

int lan_session_prepare(Lan_Inst* inst, std::uint32_t timeout, std::int32_t rwFlags) {
    int r = set_timeout(inst, timeout);
    if (r != 0) {
        lan_log_error("when calling set_timeout()", r);
        return r;
    }
    r = set_lockwait(inst, rwFlags & 1);
    if (r != 0) lan_log_error("when calling isetlockwait()", r);
    return r;
}

Lan_ConnectResult lan_session_connect(std::int32_t processId, const char* device) {
    Lan_ConnectResult res;
    svc_thread_data* c = lan_client();
    auto* inst = new (std::nothrow) Lan_Inst;
    if (c == nullptr || inst == nullptr) {
        delete inst;
        res.error = I_ERR_NORSRC;
        return res;
    }
    inst->inetAddr = c->peerAddr;
    in_addr a{};
    a.s_addr = c->peerAddr;
    inet_ntop(AF_INET, &a, inst->hostName, sizeof inst->hostName);
    inst->processId = processId;
    inst->device = device;
    inst->serverData = c;
    if (c->first_connect && lanServer.info_log_enabled) {
        char line[160];
        std::snprintf(line, sizeof line, "client %s - process %ld connected to server process %ld", inst->hostName,
                      long(processId), long(taskIdSelf()));
        lan_log_info(line);
    }
    c->first_connect = 0;
    critTake();
    inst->sid = newSid(inst);
    c->validSvrIds.push_back(inst);
    critGive();
    inst->kvilId = iopen(device);
    int r = 0;
    if (inst->kvilId == 0) {
        r = igeterrno();
        if (r == 0) r = I_ERR_NODEV;
        lan_log_error("when calling iopen()", r);
    }
    if (r == 0 && (r = igetsesstype(inst->kvilId, &inst->sessionType)) != 0)
        lan_log_error("when calling igetsesstype()", r);
    if (r == 0 && (r = igetintftype(inst->kvilId, &res.intfType)) != 0)
        lan_log_error("when calling igetintftype()", r);
    if (r == 0) r = isetdata(inst->kvilId, inst);
    if (r == 0) {
        inst->termChr = -1;
        inst->lockWaitFlg = 1;
        inst->timeoutVal = 0;
        r = set_timeout(inst, 0);
    }
    if (r == 0 && inst->sessionType == 2 &&
        (r = igetdevaddr(inst->kvilId, &res.primaryAddress, &res.secondaryAddress)) != 0)
        lan_log_error("when calling igetdevaddr()", r);
    if (r == 0 && (r = igetlu(inst->kvilId, &res.logicalUnit)) != 0) lan_log_error("when calling igetlu()", r);
    res.sessionType = inst->sessionType;
    if (r != 0) {
        if (inst->kvilId != 0) iclose(inst->kvilId);
        freeInst(inst);
        res.error = r;
        return res;
    }
    res.sid = inst->sid;
    return res;
}

int lan_session_write(std::int32_t sid, std::uint32_t timeout, std::int32_t rwFlags, const char* data,
                      std::uint32_t length, std::uint32_t* size) {
    *size = 0;
    Lan_Inst* inst = lookup(sid);
    if (inst == nullptr) return I_ERR_BADID;
    int r = set_timeout(inst, timeout);
    if (r != 0) return lan_log_error("when calling set_timeout()", r), r;
    if ((r = set_hint(inst, rwFlags)) != 0) return r;
    if ((r = set_lockwait(inst, rwFlags & 1)) != 0) return lan_log_error("when calling isetlockwait()", r), r;
    if ((r = refusedByLock(inst)) != 0 || (r = lan_exchange_take(inst, timeoutMs(timeout))) != 0) return r;
    unsigned long actual = 0;
    r = iwrite(inst->kvilId, data, length, (rwFlags & 8) ? 1 : 0, &actual);
    lan_exchange_wrote(inst, data, std::uint32_t(actual), (rwFlags & 8) != 0, r);
    *size = std::uint32_t(actual);
    return r;
}

int lan_session_read(std::int32_t sid, std::uint32_t requestSize, std::uint32_t timeout, std::int32_t rwFlags,
                     char termChar, int* reason, const char** data, std::uint32_t* length) {
    *reason = 0;
    *data = nullptr;
    *length = 0;
    Lan_Inst* inst = lookup(sid);
    if (inst == nullptr) return I_ERR_BADID;
    svc_thread_data* c = inst->serverData;
    int r = set_timeout(inst, timeout);
    if (r != 0) return lan_log_error("when calling set_timeout()", r), r;
    if ((r = set_hint(inst, rwFlags)) != 0) return r;
    if ((r = set_lockwait(inst, rwFlags & 1)) != 0) return lan_log_error("when calling isetlockwait()", r), r;
    const int want = (rwFlags & 0x80) ? int(static_cast<unsigned char>(termChar)) : -1;
    if (want != inst->termChr) {
        if ((r = itermchr(inst->kvilId, want)) != 0) return lan_log_error("when calling itermchr()", r), r;
        inst->termChr = want;
    }
    std::uint64_t size = (std::uint64_t(requestSize) + 1023) / 1024 * 1024;
    size = std::min<std::uint64_t>(std::max<std::uint64_t>(size, 1024), c->maxBufferSize);
    if (c->read_buf.size() != size) {
        try {
            c->read_buf.assign(size, 0);
            c->read_buf.shrink_to_fit();
        } catch (const std::bad_alloc&) {
            c->read_buf.clear();
            lan_log_error("read malloc failed", I_ERR_NORSRC);
            return I_ERR_NORSRC;
        }
    }
    if ((r = refusedByLock(inst)) != 0 || (r = lan_exchange_mayRead(inst, timeoutMs(timeout))) != 0) return r;
    const std::uint32_t count = std::min<std::uint32_t>(requestSize, std::uint32_t(size));
    unsigned long actual = 0;
    int why = 0;
    r = iread(inst->kvilId, c->read_buf.data(), count, &why, &actual);
    lan_exchange_read(inst, r == 0 ? why : 0);
    why &= 0xFF;
    if (count < requestSize && r == 0) why &= ~1;  // the client's own count was not reached
    *reason = why;
    *data = c->read_buf.data();
    *length = std::uint32_t(actual);
    return r;
}

int lan_session_generic(std::int32_t sid, Lan_Op op, std::int32_t rwFlags, std::uint32_t timeout, unsigned char* stb) {
    if (stb) *stb = 0;
    Lan_Inst* inst = lookup(sid);
    if (inst == nullptr) return I_ERR_BADID;
    int r = lan_session_prepare(inst, timeout, rwFlags);
    if (r != 0) return r;
    switch (op) {
    case Lan_Op::readstb: return ireadstb(inst->kvilId, stb);
    case Lan_Op::trigger: return itrigger(inst->kvilId);
    case Lan_Op::clear:
        r = iclear(inst->kvilId);
        lan_exchange_cleared();
        return r;
    case Lan_Op::remote: return iremote(inst->kvilId);
    case Lan_Op::local: return ilocal(inst->kvilId);
    case Lan_Op::lock:
        r = ilock(inst->kvilId);
        if (r == 0) {
            ++inst->lockCount;
            if (lanServer.info_log_enabled) {
                char line[360];
                std::snprintf(line, sizeof line, "locked '%.255s' for client %s - process %ld", inst->device.c_str(),
                              inst->hostName, long(inst->processId));
                lan_log_info(line);
            }
        }
        return r;
    }
    return I_ERR_NOTSUPP;
}

int lan_session_unlock(std::int32_t sid) {
    Lan_Inst* inst = lookup(sid);
    if (inst == nullptr) return I_ERR_BADID;
    const int r = iunlock(inst->kvilId);
    if (r == 0) {
        if (inst->lockCount > 0) --inst->lockCount;
        if (lanServer.info_log_enabled) {
            char line[360];
            std::snprintf(line, sizeof line, "unlocked '%.255s' for client %s - process %ld", inst->device.c_str(),
                          inst->hostName, long(inst->processId));
            lan_log_info(line);
        }
    }
    return r;
}

int lan_session_docmd(std::int32_t sid, std::int32_t rwFlags, std::uint32_t timeout, std::int32_t cmd, bool bigEndian,
                      std::int32_t datasize, const char* data, std::uint32_t length, const char** out) {
    *out = nullptr;
    Lan_Inst* inst = lookup(sid);
    if (inst == nullptr) return I_ERR_BADID;
    int r = lan_session_prepare(inst, timeout, rwFlags);
    if (r != 0) return r;
    svc_thread_data* c = inst->serverData;
    if (c->docmd_buf.size() < std::size_t(length) + 50) {
        try {
            c->docmd_buf.assign(std::size_t(length) + 50, 0);
        } catch (const std::bad_alloc&) {
            c->docmd_buf.clear();
            lan_log_error("malloc failed", I_ERR_NORSRC);
            return I_ERR_NORSRC;
        }
    }
    char* buf = c->docmd_buf.data();
    if (length) std::memcpy(buf, data, length);
    auto order = bigEndian ? ibeswap : ileswap;
    if (datasize > 1) order(buf, length, datasize);
    r = icmd(inst->kvilId, cmd, long(length), datasize, buf);
    if (datasize > 1) order(buf, length, datasize);
    *out = buf;
    return r;
}

int lan_session_disconnect(std::int32_t sid) {
    Lan_Inst* inst = lan_find(sid);
    if (inst == nullptr) {
        lan_log_error("bad ID\n", I_ERR_BADID);
        return I_ERR_BADID;
    }
    const int r = iclose(inst->kvilId);
    lan_exchange_end(inst);
    lan_callback_release(inst);
    freeInst(inst);
    return r;
}

int lan_session_abort(std::int32_t sid) {
    svc_thread_data* c = lan_client();
    if (c == nullptr) return I_ERR_BADID;
    // Under crit_sect, so that the core task cannot close the session meanwhile.
    critTake();
    INST id = 0;
    for (Lan_Inst* i : c->validSvrIds) {
        if (i->sid != sid) continue;
        id = i->kvilId;
        if (i->waiting) {  // a wait in the server ends as one in the library
            i->abortWait = true;
            semGive(c->wake);
        }
    }
    const int r = id == 0 ? int(I_ERR_BADID) : iabort(id);
    critGive();
    if (id == 0) lan_log_error("bad ID", I_ERR_BADID);
    return r;
}

int lan_session_waitUnlocked(Lan_Inst* inst, std::uint32_t timeout) {
    const int r = lan_session_prepare(inst, timeout, 1);
    return r != 0 ? r : icmd(inst->kvilId, KVIL_CMD_WAIT_UNLOCKED, 0, 0, nullptr);
}

void lan_session_hangup(svc_thread_data* c) {
    critTake();
    c->coreHangup = true;
    for (Lan_Inst* i : c->validSvrIds) iabort(i->kvilId);
    semGive(c->wake);
    critGive();
}

bool lan_linkWaits(std::int32_t sid) {
    critTake();
    const auto i = openSids.find(sid);
    const bool waits = i != openSids.end() && i->second->waiting;
    critGive();
    return waits;
}

void lan_session_disconnectAll() {
    svc_thread_data* c = lan_client();
    if (c == nullptr) return;
    for (;;) {
        critTake();
        std::int32_t sid = c->validSvrIds.empty() ? 0 : c->validSvrIds.front()->sid;
        critGive();
        if (sid == 0) return;
        lan_session_disconnect(sid);
    }
}
