// The device layer: servers and sessions, transactions, transfers, the
// requests of the session layer and the per-session event queues.
#include "qzl/zopha/d488.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "qzl/drivers/drvr_assert.h"
#include "qzl/drivers/drvr_errors.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/kvil/kvil_driver.h"
#include "qzl/zopha/t488.h"

namespace {

D488_GLOBALS d488_global = {{}, D488_MAX_OPENS};

struct Global {
    Global() { inet_lockMutex(g_DisableRestoreMutex, 0); }
    ~Global() { inet_unlockMutex(g_DisableRestoreMutex); }
    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;
};

bool isInterface(const D488_PER_OPEN* p) { return p->pri_addr < 0; }
// A device on the emulated bus (not the meter's own instrument session).
bool isBusDevice(const D488_PER_OPEN* p) { return p->pri_addr >= 0 && p->pri_addr != D488_INSTRUMENT; }

D488_DATA* serverOf(int serverno) {
    if (serverno < 0 || serverno >= D488_MAX_SERVERS) return nullptr;
    return d488_global.servers[serverno];
}
D488_PER_OPEN* sessionOf(int serverno, int sessionno) {
    D488_DATA* s = serverOf(serverno);
    if (s == nullptr || sessionno < 0 || sessionno >= d488_global.nopens) return nullptr;
    return s->per_open[sessionno];
}

// An L488 result as a library error; a time-out leaves the bus in standby.
int mapL488(D488_PER_OPEN* p, L488_Error e, int notSupported) {
    switch (e) {
        case 0: return 0;
        case DRVR_ERR_PARAMETER: return I_ERR_PARAM;
        case DRVR_ERR_NOT_SUPPORTED: return notSupported;
        case DRVR_ERR_OUT_OF_RESOURCES: return I_ERR_NORSRC;
        case DRVR_ERR_ABORT_RESET: return I_ERR_ABORTED;  // an abort from another thread
        case DRVR_ERR_IO_TIMEOUT:
            L488_gotoStandby(p->l488);
            return I_ERR_TIMEOUT;
        default: return I_ERR_IO;
    }
}
int mapOperation(D488_PER_OPEN* p, L488_Error e) { return mapL488(p, e, isInterface(p) ? I_ERR_NOINTF : I_ERR_NODEV); }

int lockResult(int r) {
    switch (r) {
        case D488_LOCK_ACQUIRED: return 0;
        case D488_LOCK_TIMEOUT: return I_ERR_TIMEOUT;
        case 3: return I_ERR_NORSRC;
        case D488_LOCK_ABORTED: return I_ERR_ABORTED;
        case D488_LOCK_HELD: return I_ERR_LOCKED;
        default: return I_ERR_OS;
    }
}

std::uint8_t noWaitReasons(std::uint32_t flags) { return (flags & D488_FLAG_LOCKWAIT) ? 0 : D488_REASON_USER; }

// Under the global mutex: queue the event when its condition is on and room is left.
void deliver_interrupt(D488_PER_OPEN* p, std::uint8_t event) {
    Global g;
    D488_INTS& q = p->ints;
    if ((q.condition & event) == 0 || q.len >= D488_QUEUE_LEN) return;
    q.queue[q.len++] = event;
    std::int32_t r = inet_releaseSemaphore(q.sem, 1);
    DRVR_ASSERT(r == 0);
}

void freeSession(D488_PER_OPEN* p) {
    MemoryHandle mem = p->mem_info;
    if (p->ints.sem) inet_closeSemaphore(p->ints.sem);
    if (p->session_lock) inet_closeMutex(p->session_lock);
    d488_destroy_queue(p->lock_queue, mem);
    mem->free(mem, p);
}

int busStatus(D488_PER_OPEN* p, D488_PARM* parm) {
    const Qzl_UInt8 bus = L488_busStatus(p->l488);
    const Qzl_UInt8 addr = L488_addressStatus(p->l488);
    auto bit = [](Qzl_UInt8 v, int n) -> unsigned long { return (v >> n) & 1u; };
    switch (parm->timeout) {
        case 1: parm->timeout = bit(addr, 7); return 0;
        case 2: parm->timeout = bit(bus, 2); return 0;
        case 3: parm->timeout = bit(bus, 5); return 0;
        case 4: parm->timeout = L488_systemControllerQuery(p->l488) ? 1 : 0; return 0;
        case 5: parm->timeout = L488_activeControllerQuery(p->l488) ? 1 : 0; return 0;
        case 6: parm->timeout = bit(addr, 1); return 0;
        case 7: parm->timeout = bit(addr, 2); return 0;
        case 8: parm->timeout = (unsigned long)L488_myAddressQuery(p->l488); return 0;
        case 9:
            parm->timeout = bit(addr, 2) << 12 | bit(addr, 1) << 11 |
                            (L488_activeControllerQuery(p->l488) ? 1ul : 0ul) << 10 | bit(addr, 6) << 9 |
                            bit(addr, 7) << 8 | bit(bus, 0) << 7 | bit(bus, 1) << 6 | bit(bus, 3) << 5 |
                            bit(bus, 4) << 4 | bit(bus, 6) << 3 | bit(bus, 7) << 2 | bit(bus, 5) << 1 | bit(bus, 2);
            return 0;
        default: return I_ERR_PARAM;
    }
}

int onIntr(D488_PER_OPEN* p, std::uint8_t what) {
    switch (what) {
        case D488_INTR_ENABLE: {
            L488_Error r = L488_registerSRQ(p->l488, handle_L488_srq, p);
            if (r == 0) r = L488_registerINTR(p->l488, handle_L488_int, p);
            if (r != 0) return r;
            Global g;
            p->ints.len = 0;
            p->ints.shutdown = 0;
            return 0;
        }
        case D488_INTR_DISABLE: {
            L488_Error r = L488_registerSRQ(p->l488, nullptr, nullptr);
            if (r == DRVR_ERR_NO_CHANNEL) r = 0;
            L488_Error r2 = L488_registerINTR(p->l488, nullptr, nullptr);
            if (r2 == DRVR_ERR_NO_CHANNEL) r2 = 0;
            return r != 0 ? r : r2;
        }
        case D488_INTR_SHUTDOWN: {
            Global g;
            p->ints.shutdown = 1;
            std::int32_t r = inet_releaseSemaphore(p->ints.sem, 1);
            DRVR_ASSERT(r == 0);
            return 0;
        }
        default:
            return 0;
    }
}

// Waits for the next event; a wake-up that finds the queue emptied waits again.
void waitIntr(D488_PER_OPEN* p, D488_PARM* parm) {
    for (;;) {
        {
            Global g;
            if (p->ints.shutdown) {
                parm->termchar = D488_EVENT_SHUTDOWN;
                p->ints.tid = 0;
                return;
            }
        }
        inet_waitSemaphore(p->ints.sem, 0);
        Global g;
        if (p->ints.shutdown) {
            parm->termchar = D488_EVENT_SHUTDOWN;
            return;
        }
        if (p->ints.len > 0) {
            parm->termchar = p->ints.queue[0];
            std::memmove(p->ints.queue, p->ints.queue + 1, std::size_t(--p->ints.len));
            return;
        }
    }
}

// Waits while another session holds `lock` as a user lock (11 at once with
// lock-wait off): the lock is acquired for a transaction and released at
// once, as a transaction's start waits for a device lock (no user lock is
// taken, and the session's own transactions are not held up).
int waitUnlocked(D488_LOCK* lock, D488_PER_OPEN* p, const D488_PARM* parm) {
    std::uint8_t reason = 0;
    if (d488_check_lock(lock, p->lock_queue, &reason) != D488_CHECK_OTHER || !(reason & D488_REASON_USER)) return 0;
    if (!(parm->flags & D488_FLAG_LOCKWAIT)) return I_ERR_LOCKED;
    std::uint8_t nw = 0;
    const int r = d488_lock(lock, p->lock_queue, std::uint32_t(parm->timeout), &nw, D488_REASON_TRANSACTION);
    if (r == D488_LOCK_ACQUIRED) d488_unlock(lock, p->lock_queue);
    return lockResult(r);
}

// A request run as a transaction around one L488 call.
template <typename F>
int transaction(D488_DATA* s, D488_PER_OPEN* p, D488_PARM* parm, F call) {
    int r = d488_start_transaction(s, p, parm->timeout, parm->flags);
    if (r != 0) return r;
    r = mapOperation(p, call());
    d488_end_transaction(s, p);
    return r;
}

}  // namespace

D488_GLOBALS* d488_globals() { return &d488_global; }

int l488_to_kvil_reason(int c488) {
    int r = 0;
    if (c488 & L488_END_EOI) r |= 4;
    if (c488 & L488_END_COUNT) r |= 1;
    if (c488 & L488_END_CHAR) r |= 2;
    return r;
}

D488_DATA* server_install(MemoryHandle mem, std::uint32_t local_buffer_size, std::uint8_t my_gpib_addr) {
    if (my_gpib_addr > 30) return nullptr;
    if (local_buffer_size < 100 || local_buffer_size > 4000000) {
        std::printf("Got illegal value (%ld) for local buffer size in GP-IB driver\n", long(local_buffer_size));
        return nullptr;
    }
    void* p = mem->calloc(mem, 1, sizeof(D488_DATA));
    if (p == nullptr) return nullptr;
    auto* s = new (p) D488_DATA{};
    s->my_gpib_addr = my_gpib_addr;
    s->localbuf_size = local_buffer_size;
    s->localbuf = static_cast<char*>(mem->malloc(mem, local_buffer_size));
    s->transaction = d488_create_lock(mem);
    if (s->localbuf == nullptr || s->transaction == nullptr) {
        if (s->localbuf) mem->free(mem, s->localbuf);
        d488_destroy_lock(s->transaction, mem);
        mem->free(mem, s);
        return nullptr;
    }
    return s;
}

void server_uninstall(MemoryHandle mem, int serverno) {
    D488_DATA* s = serverOf(serverno);
    if (s == nullptr) return;
    mem->free(mem, s->localbuf);
    d488_destroy_lock(s->transaction, mem);
    mem->free(mem, s);
    d488_global.servers[serverno] = nullptr;
}

int d488_open(int* pserver, int* psession, const char* intfaddr, int busAddr, int* primary) {
    MemoryHandle mem = nullptr;
    void* base = nullptr;
    Qzl_Int32 serverId = -1, instPrimAddr = -1, sessType = -1;
    L488_Error e = 0;
    L488_Handle* l488 = L488_open(intfaddr, busAddr, *primary, &mem, &base, &serverId, &instPrimAddr, &sessType, &e);
    char text[300];
    if (l488 == nullptr) {
        if (e == DRVR_ERR_OUT_OF_RESOURCES) {
            std::snprintf(text, sizeof text, "Open(%s) error: Out of Resources", intfaddr);
            t488_putlog(text, 0);
            return I_ERR_NORSRC;
        }
        if (e == DRVR_ERR_PARAMETER) {
            std::snprintf(text, sizeof text, "Open(%s) error: Parameter Error", intfaddr);
            t488_putlog(text, 0);
            return I_ERR_INVLADDR;
        }
        std::snprintf(text, sizeof text, "Open(%s) internal error %d", intfaddr, int(e));
        t488_putlog(text, 0);
        return I_ERR_NODEV;
    }
    if (sessType == LAN_INST) *primary = D488_INSTRUMENT;
    if (serverId < 0 || serverId >= D488_MAX_SERVERS) {
        L488_close(l488);
        return I_ERR_NODEV;
    }
    char name[64];
    std::snprintf(name, sizeof name, "D488[%d].per_open_lock", serverId);
    std::int32_t err = 0;
    named_mutex* slotLock = inet_createMutex(name, &err);
    if (slotLock == nullptr) {
        L488_close(l488);
        return I_ERR_NORSRC;
    }
    inet_lockMutex(slotLock, 0);
    D488_DATA* s = d488_global.servers[serverId];
    bool installed = false;
    if (s == nullptr) {
        s = server_install(mem, 1024, std::uint8_t(busAddr));
        installed = s != nullptr;
        d488_global.servers[serverId] = s;
    }
    int slot = -1;
    D488_PER_OPEN* p = nullptr;
    if (s != nullptr) {
        for (int i = 0; i < d488_global.nopens && slot < 0; ++i)
            if (s->per_open[i] == nullptr) slot = i;
        void* m = slot >= 0 ? mem->calloc(mem, 1, sizeof(D488_PER_OPEN)) : nullptr;
        if (m != nullptr) p = new (m) D488_PER_OPEN{};
    }
    if (p != nullptr) {
        p->per_open_lock = slotLock;
        p->l488 = l488;
        p->mem_info = mem;
        p->pri_addr = std::int8_t(*primary);
        p->sec_addr = -1;
        p->instPrimAddr = instPrimAddr;
        p->lock_queue = d488_create_queue(mem);
        p->session_lock = inet_createMutex(nullptr, &err);
        p->ints.sem = inet_createSemaphore(0, 256, nullptr, &err);
        p->ints.shutdown = 1;
        DRVR_ASSERT(p->session_lock != nullptr);
        DRVR_ASSERT(p->ints.sem != nullptr);
        if (p->lock_queue == nullptr || p->session_lock == nullptr || p->ints.sem == nullptr) {
            freeSession(p);
            p = nullptr;
        }
    }
    if (p != nullptr && p->pri_addr >= 0) {
        for (D488_PER_OPEN* o : s->per_open)
            if (o && o->device_lock && o->instPrimAddr == p->instPrimAddr) p->device_lock = o->device_lock;
        if (p->device_lock == nullptr && (p->device_lock = d488_create_lock(mem)) == nullptr) {
            freeSession(p);
            p = nullptr;
        }
    }
    if (p == nullptr) {
        if (installed) server_uninstall(mem, serverId);
        inet_unlockMutex(slotLock);
        inet_closeMutex(slotLock);
        L488_close(l488);
        return I_ERR_NORSRC;
    }
    s->per_open[slot] = p;
    s->nusers++;
    inet_unlockMutex(slotLock);
    *pserver = serverId;
    *psession = slot;
    return 0;
}

int d488_close(int serverno, int sessionno) {
    D488_PER_OPEN* p = sessionOf(serverno, sessionno);
    if (p == nullptr) return 0;
    D488_DATA* s = serverOf(serverno);
    named_mutex* slotLock = p->per_open_lock;
    L488_Handle* l488 = p->l488;
    MemoryHandle mem = p->mem_info;
    inet_lockMutex(slotLock, 0);
    d488_clean_queue(s->transaction, p->lock_queue);
    std::uint8_t reason = 0;
    if (d488_check_lock(s->transaction, p->lock_queue, &reason) == D488_CHECK_MINE) {
        L488_gotoStandby(l488);
        while (d488_unlock(s->transaction, p->lock_queue) == D488_UNLOCK_NESTED) {
        }
    }
    if (p->device_lock) {
        d488_clean_queue(p->device_lock, p->lock_queue);
        while (d488_unlock(p->device_lock, p->lock_queue) == D488_UNLOCK_NESTED) {
        }
        bool shared = false;
        for (D488_PER_OPEN* o : s->per_open) shared = shared || (o && o != p && o->device_lock == p->device_lock);
        if (!shared) d488_destroy_lock(p->device_lock, mem);
    }
    s->per_open[sessionno] = nullptr;
    freeSession(p);
    if (--s->nusers == 0) server_uninstall(mem, serverno);
    inet_unlockMutex(slotLock);
    inet_closeMutex(slotLock);
    L488_close(l488);
    return 0;
}

int d488_start_transaction(D488_DATA* s, D488_PER_OPEN* p, unsigned long timeout, std::uint32_t flags) {
    inet_lockMutex(p->session_lock, 0);
    const std::uint8_t noWait = noWaitReasons(flags);
    const auto limit = std::uint32_t(timeout);
    int r = 0;
    std::uint8_t nw = noWait;
    if (p->device_lock == nullptr) {
        r = d488_lock(s->transaction, p->lock_queue, limit, &nw, D488_REASON_TRANSACTION);
    } else {
        for (;;) {
            std::uint8_t reason = 0;
            if (d488_check_lock(p->device_lock, p->lock_queue, &reason) == D488_CHECK_OTHER) {
                nw = noWait;
                if ((r = d488_lock(p->device_lock, p->lock_queue, limit, &nw, D488_REASON_TRANSACTION)) != 0) break;
                d488_unlock(p->device_lock, p->lock_queue);
            }
            nw = noWait;
            if ((r = d488_lock(s->transaction, p->lock_queue, limit, &nw, D488_REASON_TRANSACTION)) != 0) break;
            if (d488_check_lock(p->device_lock, p->lock_queue, &reason) != D488_CHECK_OTHER) break;
            d488_unlock(s->transaction, p->lock_queue);
        }
    }
    if (r != 0) inet_unlockMutex(p->session_lock);
    return lockResult(r);
}

void d488_end_transaction(D488_DATA* s, D488_PER_OPEN* p) {
    d488_unlock(s->transaction, p->lock_queue);
    inet_unlockMutex(p->session_lock);
}

long d488_read(int serverno, int sessionno, char* buff, unsigned long count) {
    D488_PER_OPEN* p = sessionOf(serverno, sessionno);
    if (p == nullptr) return -1;
    D488_PARM& parm = serverOf(serverno)->parm;
    if (count == 0) {
        parm.timeout = 0;
        parm.flags = 1;
        return 0;
    }
    const auto limit = Qzl_Int32(parm.timeout);
    const Qzl_Int32 termchar = (parm.flags & D488_FLAG_TERMCHR) ? parm.termchar : -1;
    if (isBusDevice(p)) {
        L488_Error e = L488_addressBus(p->l488, limit, p->pri_addr, p->sec_addr, serverOf(serverno)->my_gpib_addr, -1);
        if (e != 0) {
            parm.timeout = (unsigned long)mapL488(p, e, I_ERR_NODEV);
            return 0;
        }
    }
    Qzl_Int32 n = Qzl_Int32(count), reason = 0;
    L488_Error e = L488_readBytes(p->l488, limit, buff, &n, &reason, termchar);
    parm.timeout = (unsigned long)mapL488(p, e, I_ERR_NOINTF);
    parm.flags = e == 0 ? std::uint32_t(l488_to_kvil_reason(reason)) : 0;
    return n;
}

long d488_write(int serverno, int sessionno, const char* buff, unsigned long count) {
    D488_PER_OPEN* p = sessionOf(serverno, sessionno);
    if (p == nullptr) return -1;
    D488_PARM& parm = serverOf(serverno)->parm;
    const auto limit = Qzl_Int32(parm.timeout);
    L488_With with = (parm.flags & D488_FLAG_END) ? L488_WRITE_WITH_END : L488_WRITE_DATA;
    if (!isBusDevice(p) && parm.termchar != 0) with = L488_WRITE_WITH_ATN;
    if (isBusDevice(p)) {
        L488_Error e = L488_addressBus(p->l488, limit, serverOf(serverno)->my_gpib_addr, -1, p->pri_addr, p->sec_addr);
        if (e != 0) {
            parm.timeout = (unsigned long)mapL488(p, e, I_ERR_NODEV);
            return 0;
        }
    }
    if (count == 0) {
        parm.timeout = 0;
        return 0;
    }
    Qzl_Int32 n = Qzl_Int32(count), reason = 0;
    L488_Error e = L488_writeBytes(p->l488, limit, buff, &n, &reason, with);
    parm.timeout = (unsigned long)mapL488(p, e, I_ERR_NOINTF);
    return n;
}

void handle_L488_srq(void* per_open) { deliver_interrupt(static_cast<D488_PER_OPEN*>(per_open), 1); }

void handle_L488_int(L488_WhyCallBack reason, void* per_open) {
    std::uint8_t event = 0;
    switch (reason) {
        case L488_CB_CONTROL_RECEIVED: event = 4; break;
        case L488_CB_CONTROL_GIVEN: event = 8; break;
        case L488_CB_TRIGGERED: event = 16; break;
        case L488_CB_IFC: event = 2; break;
        default: return;
    }
    deliver_interrupt(static_cast<D488_PER_OPEN*>(per_open), event);
}

int d488_abort(int serverno, int sessionno) {
    D488_PER_OPEN* p = sessionOf(serverno, sessionno);
    if (p == nullptr) return 0;
    d488_abort_wait(p->lock_queue);
    return L488_abort(p->l488);
}

int d488_ioctl(int serverno, int sessionno, int command, D488_PARM* parm) {
    D488_PER_OPEN* p = sessionOf(serverno, sessionno);
    if (p == nullptr) return I_ERR_OS;
    D488_DATA* s = serverOf(serverno);
    L488_Handle* l = p->l488;
    const auto limit = Qzl_Int32(parm->timeout);
    const bool intf = isInterface(p);
    switch (command) {
        case CTL_488_START_OPER: {
            int r = d488_start_transaction(s, p, parm->timeout, parm->flags);
            if (r == 0) s->parm = *parm;
            return r;
        }
        case CTL_488_END_OPER:
            *parm = s->parm;
            d488_end_transaction(s, p);
            return 0;
        case CTL_488_LOCK: {
            std::uint8_t nw = noWaitReasons(parm->flags);
            D488_LOCK* lock = intf ? s->transaction : p->device_lock;
            return lockResult(d488_lock(lock, p->lock_queue, std::uint32_t(parm->timeout), &nw, D488_REASON_USER));
        }
        case CTL_488_WAIT_UNLOCKED:
            return waitUnlocked(intf ? s->transaction : p->device_lock, p, parm);
        case CTL_488_UNLOCK: {
            D488_LOCK* lock = intf ? s->transaction : p->device_lock;
            return d488_unlock(lock, p->lock_queue) == D488_UNLOCK_NOT_OWNER ? I_ERR_NOLOCK : 0;
        }
        case CTL_488_SERIAL_POLL:
            if (intf) return I_ERR_NOTSUPP;
            return transaction(s, p, parm, [&] {
                Qzl_UInt8 stb = 0;
                L488_Error e = L488_getStatusByte(l, limit, p->pri_addr, p->sec_addr, &stb);
                s->localbuf[0] = char(stb);
                parm->termchar = stb;
                return e;
            });
        case CTL_488_CLEAR:
            return transaction(s, p, parm, [&] {
                return intf ? L488_lineIFC(l) : L488_selectedDeviceClear(l, limit, p->pri_addr, p->sec_addr);
            });
        case CTL_488_GET:
            return transaction(s, p, parm, [&] {
                if (!intf) return L488_groupExecuteTrigger(l, limit, p->pri_addr, p->sec_addr);
                Qzl_Int32 n = 1, reason = 0;
                return L488_writeBytes(l, limit, "\x08", &n, &reason, L488_WRITE_WITH_ATN);
            });
        case CTL_488_LOCAL:
            if (intf) return I_ERR_NOTSUPP;
            return transaction(s, p, parm, [&] { return L488_goToLocal(l, limit, p->pri_addr, p->sec_addr); });
        case CTL_488_REMOTE:
            if (intf) return I_ERR_NOTSUPP;
            return transaction(s, p, parm, [&] { return L488_remote(l, limit, p->pri_addr, p->sec_addr); });
        case CTL_488_LLOCKOUT:
            if (!intf) return I_ERR_NOTSUPP;
            return transaction(s, p, parm, [&] { return L488_localLockout(l, limit); });
        case CTL_488_ATNCTL:
            if (!intf) return I_ERR_NOTSUPP;
            return transaction(s, p, parm, [&] { return L488_lineATN(l, parm->termchar != 0); });
        case CTL_488_RENCTL:
            if (!intf) return I_ERR_NOTSUPP;
            return transaction(s, p, parm, [&] { return L488_lineREN(l, parm->termchar != 0); });
        case CTL_488_BUS_STATUS:
            if (!intf) return I_ERR_NOTSUPP;
            return busStatus(p, parm);
        case CTL_488_T1DELAY:
            if (!intf) return I_ERR_NOTSUPP;
            return mapOperation(p, L488_9914_T1Delay(l, parm->termchar));
        case CTL_488_BUSADDR:
            if (!intf) return I_ERR_NOTSUPP;
            return transaction(s, p, parm, [&] { return L488_setMyAddress(l, parm->termchar); });
        case CTL_488_PASSCTL:
            if (!intf) return I_ERR_NOTSUPP;
            if (parm->termchar > 30) return I_ERR_PARAM;
            return transaction(s, p, parm,
                               [&] { return L488_passControl(l, limit, parm->termchar, L488_IKVIL_DEVICE_SIDE); });
        case CTL_488_ONINTR:
            return onIntr(p, parm->termchar);
        case CTL_488_SETINTR: {
            Global g;
            p->ints.condition = parm->termchar;
            return 0;
        }
        case CTL_488_WAITINTR:
            waitIntr(p, parm);
            return 0;
        case CTL_488_INSTR_TRANSACT:
            return transaction(s, p, parm, [&] {
                auto* t = static_cast<Icmd_Instr_Transact_Data*>(parm->dataptr);
                L488_Error e = L488_instrTransaction(l, limit, t, Qzl_Int32(parm->datalen));
                t->respTermReason = l488_to_kvil_reason(t->respTermReason);
                return e;
            });
        default:
            return I_ERR_OS;
    }
}
