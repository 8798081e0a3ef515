// The session layer: the library's driver operations on the device layer,
// the interrupt delivery thread of each session and the process-wide gate
// that holds delivery back while the library has callbacks off.
#include "qzl/zopha/t488.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qzl/core/memmgr.h"
#include "qzl/core/qzl_callback.h"
#include "qzl/drivers/drvr_errors.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/kvil/kvil_os.h"
#include "qzl/zopha/d488.h"

namespace {

// Session records are allocated from this manager and returned to it, so it has to outlive every
// open session.
MemoryHandle PerProcessMemMgr = nullptr;
named_mutex* interrupt_mutex = nullptr;  // one user callback at a time in the process; before a record's data_mutex
named_csem* onoff_mutex = nullptr;       // held (count 0) while callbacks are off
named_mutex* onoff_mut_mutex = nullptr;  // guards the switch
named_mutex* inform_mutex = nullptr;     // guards t488_inform_intr_onoff
int log_errors = 1;
// Installed handlers over all sessions, SRQ and interrupt handlers counted separately; a session
// with both counts twice.
int t488_inform_intr_onoff = 0;
kvil_callbacks kvilcbs = {};
// Mirrors the count of `onoff_mutex`: 1 when it can be taken, 0 when callbacks are off.
int onoff_enabled = 0;
// In nanoseconds and shared by all sessions; the set command stores 600, 1200 or 2200.
std::uint16_t T1Delay9914 = 600;

constexpr int KIND_SRQ = 0, KIND_INTR = 1;
constexpr std::int32_t THREAD_START_WAIT_MS = 100000;

T488_DATA* recordOf(void* d) { return static_cast<T488_DATA*>(d); }
bool isInterface(const T488_DATA* r) { return r->primary == -1; }

// Makes the process-wide objects at the first open; false when one cannot be had.
bool processInit() {
    // The memory manager and the global mutex are kept even when a later step fails, so the next
    // open goes on from there.
    std::int32_t err = 0;
    if (PerProcessMemMgr == nullptr && (PerProcessMemMgr = os_memMgrOpen(nullptr, nullptr, 1000, 1000)) == nullptr)
        return false;
    if (g_DisableRestoreMutex == nullptr &&
        (g_DisableRestoreMutex = inet_createMutex(D488_GLOBAL_MUTEX_NAME, &err)) == nullptr)
        return false;
    // Set only after all four objects below exist, so this one pointer stands for the whole group.
    if (interrupt_mutex != nullptr) return true;
    named_mutex* im = inet_createMutex("qvinst32.interrupt_mutex", &err);
    // Starts with count 0: delivery is held back until `intronoff(1)` gives the semaphore.
    named_csem* om = inet_createSemaphore(0, 1, "qvinst32.onoff_mutex", &err);
    named_mutex* omm = inet_createMutex("qvinst32.onoff_mut_mutex", &err);
    named_mutex* inf = inet_createMutex(nullptr, &err);
    if (!im || !om || !omm || !inf) {
        if (im) inet_closeMutex(im);
        if (om) inet_closeSemaphore(om);
        if (omm) inet_closeMutex(omm);
        if (inf) inet_closeMutex(inf);
        return false;
    }
    interrupt_mutex = im;
    onoff_mutex = om;
    onoff_mut_mutex = omm;
    inform_mutex = inf;
    return true;
}

// For places that cannot report a failed lock: tries again until the mutex is held.
void grabMutex(named_mutex* m) {
    while (inet_lockMutex(m, 0) != 0) {
    }
}

// The callback gate.
void intronoff(int enabled) {
    // Flag and semaphore must change together. Testing the flag first makes repeated calls
    // harmless: a second "on" would otherwise release a semaphore whose maximum is 1, and a second
    // "off" would wait for a count that is not there.
    grabMutex(onoff_mut_mutex);
    if (enabled && !onoff_enabled) {
        inet_releaseSemaphore(onoff_mutex, 1);
        onoff_enabled = 1;
    } else if (!enabled && onoff_enabled) {
        onoff_enabled = 0;
        // Takes the count away. If a delivery thread holds it at this moment, the wait lasts just
        // until that thread gives it back.
        inet_waitSemaphore(onoff_mutex, 0);
    }
    inet_unlockMutex(onoff_mut_mutex);
}

// Without a hook from the library, callbacks count as on.
int whatisintr() {
    int enabled = 1;
    if (kvilcbs.whatisintr) kvilcbs.whatisintr(&enabled);
    return enabled;
}

void callbackInstalled() {
    grabMutex(inform_mutex);
    // Only the first handler in the process registers the switch. The library reports later
    // changes through it, so the present state has to be fetched once here; the gate would
    // otherwise stay as it was.
    if (++t488_inform_intr_onoff == 1 && kvilcbs.informintronoff) {
        kvilcbs.informintronoff(intronoff, 1);
        intronoff(whatisintr());
    }
    inet_unlockMutex(inform_mutex);
}

void callbackRemoved() {
    grabMutex(inform_mutex);
    // The last handler to go withdraws the switch. The count must match `callbackInstalled`
    // exactly, or the switch is withdrawn while another session still has a handler.
    if (--t488_inform_intr_onoff == 0 && kvilcbs.informintronoff) kvilcbs.informintronoff(intronoff, 0);
    inet_unlockMutex(inform_mutex);
}

// `parm` carries results back as well: a serial poll, for example, returns its byte in `termchar`.
int request(T488_DATA* r, int command, D488_PARM* parm) { return d488_ioctl(r->server, r->session, command, parm); }

void freeRecord(T488_DATA* r) {
    if (r->thread_event) inet_closeEvent(r->thread_event);
    if (r->data_mutex) inet_closeMutex(r->data_mutex);
    // The record was built with placement new in memory from the manager, so its destructor is
    // called by hand before the memory goes back.
    r->~T488_DATA();
    PerProcessMemMgr->free(PerProcessMemMgr, r);
}

// The close and the delivery thread each hold one reference.
void releaseRecord(T488_DATA* r) {
    if (--r->refs == 0) freeRecord(r);
}

void int_delivery_thread(void* arg) {
    auto* r = static_cast<T488_DATA*>(arg);
    // Must come before the lock below: the starter waits for this event while it holds
    // `data_mutex`, and taking the mutex first would leave each waiting for the other.
    inet_setEvent(r->thread_event);
    kvil_thread_start();
    // Taken and released at once, as a barrier: it is free only when `interrupt_setup` is done, so
    // `int_thread` is already stored when the loop begins and cannot overwrite the 0 written at
    // the end.
    bool ok = inet_lockMutex(r->data_mutex, 0) == 0;
    if (ok) inet_unlockMutex(r->data_mutex);
    while (ok && !r->closed) {
        D488_PARM parm = {};
        // Sleeps in the device layer until an event is queued; a failed wait ends the thread just
        // as the shutdown event does.
        if (request(r, CTL_488_WAITINTR, &parm) != 0 || parm.termchar == D488_EVENT_SHUTDOWN) break;
        grabMutex(interrupt_mutex);
        if (inet_lockMutex(r->data_mutex, 0) != 0) {
            inet_unlockMutex(interrupt_mutex);
            break;
        }
        void (*srq)(void*) = nullptr;
        void (*intr)(void*, int, long) = nullptr;
        int reason = 0;
        long value = 0;
        // An interrupt needs both its condition bit and a handler. Event 4 with 0x4 set in
        // `condition` calls the handler with reason 1 and value 0; with the bit clear it is
        // dropped.
        auto chooseIntr = [&](std::uint8_t bit, int why, long val) {
            if ((r->condition & bit) && r->onintr_func) {
                intr = r->onintr_func;
                reason = why;
                value = val;
            }
        };
        switch (parm.termchar) {
            // A service request can reach both handlers: the SRQ handler, and the interrupt
            // handler as reason 16 if bit 0x2 is set.
            case 1:
                srq = r->onsrq_func;
                chooseIntr(0x2, 16, 0);
                break;
            case 2: chooseIntr(0x2, 16, 0); break;
            case 4: chooseIntr(0x4, 1, 0); break;
            case 8: chooseIntr(0x8, 2, 0); break;
            case 16: chooseIntr(0x10, 3, 1); break;
            default: break;
        }
        // Handlers and their data are copied under `data_mutex`, which is released before the
        // calls, so installing or changing handlers does not have to wait for a running one.
        void* srqData = r->onsrq_data;
        void* intrData = r->onintr_data;
        inet_unlockMutex(r->data_mutex);
        inet_waitSemaphore(onoff_mutex, 0);  // waits while callbacks are off
        // Given back before the handlers run, so the gate stays open for other threads and
        // `intronoff(0)` does not wait for a handler to return.
        inet_releaseSemaphore(onoff_mutex, 1);
        if (srq) srq(srqData);
        if (intr) intr(intrData, reason, value);
        inet_unlockMutex(interrupt_mutex);
    }
    if (inet_lockMutex(r->data_mutex, 0) == 0) {
        // Lets a later `interrupt_setup` see that no thread exists and start a new one.
        r->int_thread = 0;
        inet_unlockMutex(r->data_mutex);
    }
    kvil_thread_exit();
    r->threadRunning = false;
    // Has to be the last use of `r`: if the close has already dropped its reference, this frees
    // the record.
    releaseRecord(r);
}

// Call it without `data_mutex`, which the thread needs for a delivery and again on its way out.
// Ends with 0 even if the thread is still in a handler; the thread's own reference then keeps the
// record alive.
int interrupt_thread_shutdown(T488_DATA* r) {
    D488_PARM parm = {};
    parm.termchar = D488_INTR_DISABLE;
    if (request(r, CTL_488_ONINTR, &parm) != 0) return I_ERR_OS;
    inet_sleep(10);
    if (r->threadRunning) {
        // Asks again every 500 ms, at most 100 times, so a handler that does not return holds the
        // caller for about 50 seconds.
        for (int i = 0; i < 100 && r->threadRunning; ++i) {
            parm.termchar = D488_INTR_SHUTDOWN;
            request(r, CTL_488_ONINTR, &parm);
            inet_sleep(500);
        }
        if (r->threadRunning) t488_putlog("User SRQ/Int. Handler blocked during close", 0);
    }
    return 0;
}

// Runs with `data_mutex` held by `interrupt_setup`. The device layer is told to enable events
// before the thread exists, since the thread's first act in its loop is to wait for one.
int startDeliveryThread(T488_DATA* r) {
    D488_PARM parm = {};
    parm.termchar = D488_INTR_ENABLE;
    if (request(r, CTL_488_ONINTR, &parm) != 0) return I_ERR_OS;
    std::int32_t err = 0;
    if (r->thread_event == nullptr && (r->thread_event = inet_createEvent(nullptr, &err)) == nullptr)
        return I_ERR_OS;
    // Reference and running flag are set before the thread is created, because it may run to its
    // end and release the record before `inet_createThread` returns. Both are undone if creation
    // fails.
    r->refs++;
    r->threadRunning = true;
    r->int_thread = inet_createThread(int_delivery_thread, r, -3, 20000);
    if (r->int_thread == 0) {
        r->threadRunning = false;
        r->refs--;
        return I_ERR_OS;
    }
    return inet_waitEvent(r->thread_event, THREAD_START_WAIT_MS) == 0 ? 0 : I_ERR_OS;
}

// Installs (or with none removes) the handler of one kind; a handler of
// another type than the kind's is refused.
int interrupt_setup(T488_DATA* r, int kind, const Qzl_Callback& proc, void* data) {
    if (inet_lockMutex(r->data_mutex, 0) != 0) return I_ERR_OS;
    // Read before the assignment, so that replacing one handler with another leaves the
    // process-wide count unchanged.
    const bool wasSet = kind == KIND_SRQ ? r->onsrq_func != nullptr : r->onintr_func != nullptr;
    if (!(kind == KIND_SRQ ? proc.assignTo(r->onsrq_func) : proc.assignTo(r->onintr_func))) {
        inet_unlockMutex(r->data_mutex);
        return I_ERR_PARAM;
    }
    if (!wasSet && proc.isSet()) callbackInstalled();
    if (wasSet && !proc.isSet()) callbackRemoved();
    if (kind == KIND_SRQ)
        r->onsrq_data = data;
    else
        r->onintr_data = data;
    // One thread serves both kinds: it starts with the first handler and ends when both are gone.
    // Removing the SRQ handler while an interrupt handler remains leaves it running.
    const bool any = r->onsrq_func || r->onintr_func;
    int result = 0;
    if (r->int_thread == 0 && any) {
        result = startDeliveryThread(r);
    } else if (r->int_thread != 0 && !any) {
        // Released first, because the thread must take this mutex before it can end.
        inet_unlockMutex(r->data_mutex);
        return interrupt_thread_shutdown(r);
    }
    inet_unlockMutex(r->data_mutex);
    return result;
}

int set_interrupt_reason(T488_DATA* r, int kind, long reason, long sec) {
    if (kind == KIND_INTR && !isInterface(r)) return I_ERR_NOTSUPP;
    if (inet_lockMutex(r->data_mutex, 0) != 0) return I_ERR_OS;
    // Stays 0 for the SRQ kind, which leaves `condition` as it is and merely sends the mask again.
    std::uint8_t bits = 0;
    if (kind == KIND_INTR) {
        switch (reason) {
            // Reason 0 switches everything off: `sec` is forced to 0 so that the step below clears
            // all five bits, whatever the caller passed.
            case 0: bits = 0x1F; sec = 0; break;
            case 1: bits = 0x4; break;
            case 2: bits = 0x8; break;
            case 3: bits = 0x10; break;
            case 16: bits = 0x2; break;
            default:
                inet_unlockMutex(r->data_mutex);
                return I_ERR_NOTSUPP;
        }
    }
    // With `condition` 0x4, reason 3 and a non-zero `sec` give 0x14; reason 3 with 0 then brings
    // it back to 0x4.
    if (sec != 0) r->condition |= bits;
    else r->condition &= std::uint8_t(~bits);
    D488_PARM parm = {};
    // Bit 0x1 is not kept in `condition` but follows from the SRQ handler being installed: 0x14 is
    // sent as 0x15 when there is one.
    parm.termchar = std::uint8_t(r->condition | (r->onsrq_func ? 0x1 : 0));
    const int e = request(r, CTL_488_SETINTR, &parm);
    inet_unlockMutex(r->data_mutex);
    return e != 0 ? I_ERR_OS : 0;
}

// A start request, the transfer, the end request; the status of the transfer.
template <typename F>
int operation(T488_DATA* r, D488_PARM* parm, F transfer, unsigned long* actual) {
    int e = request(r, CTL_488_START_OPER, parm);
    if (e != 0) return e;
    const long n = transfer();
    // Requested even after a failed transfer, since the transaction opened by the start request
    // must be closed. An error of the end request takes precedence over the transfer's.
    if ((e = request(r, CTL_488_END_OPER, parm)) != 0) return e;
    if (n == -1) return I_ERR_OS;
    *actual = (unsigned long)n;
    // The end request has replaced the timeout with the status. `*actual` is already set, so a
    // transfer that stopped early reports both its error and the bytes moved.
    return int(parm->timeout);
}

}  // namespace

void t488_putlog(const char* str, int err) {
    // Text beyond 299 characters is cut, and without a `putlog` hook the message is dropped.
    if (!log_errors) return;
    char text[300];
    if (err == 0) std::snprintf(text, sizeof text, "QV Internal Instrument driver - Error, %s", str);
    else std::snprintf(text, sizeof text, "QV Internal Instrument driver - Error %d, %s", err, str);
    if (kvilcbs.putlog) kvilcbs.putlog(text);
}

std::uint16_t t488_t1delay() { return T1Delay9914; }

// Every session must be closed before this: `freeRecord` goes through `PerProcessMemMgr`, which is
// null afterwards. The next open runs `processInit` from the start.
void t488_osLayerReset() {
    if (PerProcessMemMgr != nullptr) PerProcessMemMgr->close(PerProcessMemMgr);
    PerProcessMemMgr = nullptr;
    g_DisableRestoreMutex = nullptr;
    interrupt_mutex = nullptr;
    onoff_mutex = nullptr;
    onoff_mut_mutex = nullptr;
    inform_mutex = nullptr;
    log_errors = 1;
    t488_inform_intr_onoff = 0;
    kvilcbs = {};
    onoff_enabled = 0;
    T1Delay9914 = 600;
}

int qvinst_getentry(zopha_sessinfo* si, lu_info* luinfo) {
    si->zopha_open = t488_open;
    si->zopha_close = t488_close;
    si->zopha_write = t488_write;
    si->zopha_read = t488_read;
    si->zopha_docmd = t488_docmd;
    si->zopha_lock = t488_lock;
    si->zopha_unlock = t488_unlock;
    si->zopha_map = nullptr;
    si->zopha_unmap = nullptr;
    si->zopha_install_srq = t488_install_srq;
    si->zopha_install_intr = t488_install_intr;
    si->zopha_set_intr = t488_set_intr;
    si->zopha_abort = t488_abort;
    si->zopha_kvilinfo = t488_kvilinfo;
    std::snprintf(luinfo->cardname, sizeof luinfo->cardname, "%s", "Internal Instrument Driver");
    luinfo->intftype = 1;
    // A name that is already set wins; otherwise the first hardware argument serves as the name.
    if (luinfo->visaname[0] == '\0' && luinfo->hwarg[0] != nullptr)
        std::snprintf(luinfo->visaname, sizeof luinfo->visaname, "%s", luinfo->hwarg[0]);
    return 0;
}

int t488_open(const char* intfaddr, int prim, int sec, int, const char*, const char*, lu_info* luinfo,
              void** drvrdata) {
    // -1 opens the interface itself, and no secondary address is accepted: 5 with -1 passes, 5
    // with 0 is refused.
    if (prim < -2 || sec != -1) return I_ERR_INVLADDR;
    if (prim == -2) return I_ERR_NOTIMPL;
    // Applies to the whole process, not just this session; base 0 takes decimal, octal or 0x
    // notation, and 0 turns logging off.
    if (luinfo->hwarg[1] != nullptr) log_errors = int(std::strtol(luinfo->hwarg[1], nullptr, 0));
    // Must precede `d488_open`, as the device layer's locks rest on the global mutex made here.
    if (!processInit()) return I_ERR_NORSRC;
    int server = 0, session = 0, primary = prim;
    int e = d488_open(&server, &session, intfaddr, luinfo->busaddr, &primary);
    if (e != 0) return e;
    void* p = PerProcessMemMgr->calloc(PerProcessMemMgr, 1, sizeof(T488_DATA));
    std::int32_t err = 0;
    named_mutex* dm = p ? inet_createMutex(nullptr, &err) : nullptr;
    if (dm == nullptr) {
        if (p) PerProcessMemMgr->free(PerProcessMemMgr, p);
        // The device session is already open and no record will exist to close it later, so it is
        // closed here.
        d488_close(server, session);
        return I_ERR_NORSRC;
    }
    auto* r = new (p) T488_DATA{};
    r->server = server;
    r->session = session;
    // `d488_open` receives the address by pointer, so the value it leaves there is stored rather
    // than the caller's `prim`.
    r->primary = std::int8_t(primary);
    r->secondary = -1;
    r->lu = luinfo->logical_unit;
    r->data_mutex = dm;
    // The reference that `t488_close` gives up.
    r->refs = 1;
    luinfo->intftype = primary == D488_INSTRUMENT ? 6 : 1;
    *drvrdata = r;
    return 0;
}

int t488_close(void* drvrdata) {
    T488_DATA* r = recordOf(drvrdata);
    bool running = false;
    // Held just for the look at `int_thread`; keeping it would block the thread that is about to
    // be shut down.
    if (inet_lockMutex(r->data_mutex, 0) == 0) {
        running = r->int_thread != 0;
        inet_unlockMutex(r->data_mutex);
    }
    // Comes before `d488_close`, because the shutdown is itself a request on the still open device
    // session.
    if (running) interrupt_thread_shutdown(r);
    // Handlers still installed at the close were counted and have to be taken off the process-wide
    // count.
    if (r->onsrq_func) callbackRemoved();
    if (r->onintr_func) callbackRemoved();
    // Makes a thread that outlasted the shutdown leave its loop at the next test, before it makes
    // another request on the closed session.
    r->closed = true;
    d488_close(r->server, r->session);
    releaseRecord(r);
    return 0;
}

int t488_read(void* drvrdata, rw_flags flags, std::uint32_t timeout, int termchar, char* buf, long len,
              unsigned long* actual, int* reason) {
    T488_DATA* r = recordOf(drvrdata);
    *actual = 0;
    *reason = 0;
    // Unlike a write, a read of length 0 still needs a buffer.
    if (buf == nullptr || len < 0) return I_ERR_PARAM;
    D488_PARM parm = {timeout, flags, std::uint8_t(termchar), nullptr, 0};
    int e = operation(
        r, &parm, [&] { return d488_read(r->server, r->session, buf, (unsigned long)len); }, actual);
    // The end request has put the read reason in `flags`. After an error `*reason` stays 0, though
    // `*actual` may be above 0.
    if (e == 0) *reason = int(parm.flags);
    return e;
}

int t488_write(void* drvrdata, rw_flags flags, std::uint32_t timeout, const char* buf, long len,
               unsigned long* actual) {
    T488_DATA* r = recordOf(drvrdata);
    *actual = 0;
    if ((len != 0 && buf == nullptr) || len < 0) return I_ERR_PARAM;
    D488_PARM parm = {timeout, flags, 0, nullptr, 0};
    return operation(
        r, &parm, [&] { return d488_write(r->server, r->session, buf, (unsigned long)len); }, actual);
}

int t488_docmd(void* drvrdata, rw_flags flags, std::uint32_t timeout, long cmd, long datalen, int,
               void* data) {
    T488_DATA* r = recordOf(drvrdata);
    // Of the caller's flags only the lock-wait bit is passed on.
    D488_PARM parm = {timeout, (flags & 0x1) | 0x4, 0, nullptr, 0};
    const bool intf = isInterface(r);
    auto* d32 = static_cast<std::int32_t*>(data);
    // Two views of the same caller's buffer; the command decides which width is read or written.
    auto* d16 = static_cast<std::uint16_t*>(data);
    switch (cmd) {
        case 0: return request(r, CTL_488_CLEAR, &parm);
        case 1: return request(r, CTL_488_GET, &parm);
        case 2:
            if (!intf) return I_ERR_NOTSUPP;
            // Both accepted values lead to the same request.
            if (d32 == nullptr || (*d32 != 1 && *d32 != -1)) return I_ERR_PARAM;
            return request(r, CTL_488_GET, &parm);
        case 3: {
            int e = request(r, CTL_488_SERIAL_POLL, &parm);
            *static_cast<std::uint8_t*>(data) = e == 0 ? parm.termchar : 0;
            return e;
        }
        case 6: *d32 = r->primary == D488_INSTRUMENT ? 6 : 1; return 0;
        case 7: *d32 = intf ? 1 : 2; return 0;
        case 8:
            if (intf) return I_ERR_NOTSUPP;
            // The meter's own instrument has no address on the bus to report, so its internal 32
            // becomes -1.
            d32[0] = r->primary == D488_INSTRUMENT ? -1 : r->primary;
            d32[1] = r->primary == D488_INSTRUMENT ? -1 : r->secondary;
            return 0;
        case 9: *d32 = std::int32_t(r->lu); return 0;
        case 10: return request(r, CTL_488_LOCAL, &parm);
        case 11: return request(r, CTL_488_REMOTE, &parm);
        case 12: return 0;
        case 15: d16[0] = 13; d16[1] = 2; return 0;
        case KVIL_CMD_WAIT_UNLOCKED: return request(r, CTL_488_WAIT_UNLOCKED, &parm);
        case 0x1001:
            // The caller's buffer itself is handed down, so it must stay valid until the request
            // returns.
            parm.dataptr = data;
            parm.datalen = (unsigned long)datalen;
            return request(r, CTL_488_INSTR_TRANSACT, &parm);
        case KVIL_GPIB_SEND_CMD: {
            if (!intf) return I_ERR_NOTSUPP;
            if (data == nullptr || datalen < 0) return I_ERR_PARAM;
            // `t488_write` sends 0 here, while the bytes take the same path through `d488_write`.
            // The count is not reported to the caller.
            parm.termchar = 1;
            unsigned long actual = 0;
            return operation(
                r, &parm,
                [&] { return d488_write(r->server, r->session, static_cast<const char*>(data), (unsigned long)datalen); },
                &actual);
        }
        case KVIL_GPIB_BUS_STATUS: {
            // The 16-bit value travels both ways in `timeout`: the selector going in, the answer
            // coming out. The caller's timeout is therefore not passed on.
            parm.timeout = *d16;
            int e = request(r, CTL_488_BUS_STATUS, &parm);
            *d16 = e == 0 ? std::uint16_t(parm.timeout) : 0;
            return e;
        }
        case KVIL_GPIB_ATN_CTL: parm.termchar = *d16 != 0; return request(r, CTL_488_ATNCTL, &parm);
        case KVIL_GPIB_REN_CTL: parm.termchar = *d16 != 0; return request(r, CTL_488_RENCTL, &parm);
        case KVIL_GPIB_PASS_CTL:
            // 31 is no device address on an IEEE-488 bus, as its codes mean unlisten and untalk.
            if (*d32 < 0 || *d32 > 30) return I_ERR_PARAM;
            parm.termchar = std::uint8_t(*d32);
            return request(r, CTL_488_PASSCTL, &parm);
        case KVIL_GPIB_PPOLL: return intf ? I_ERR_NOTIMPL : I_ERR_NOTSUPP;
        case KVIL_GPIB_PPOLL_CONFIG: return intf ? I_ERR_NOTSUPP : I_ERR_NOTIMPL;
        case KVIL_GPIB_LLO: return request(r, CTL_488_LLOCKOUT, &parm);
        // Only the low byte goes down: 0x105 arrives as 5.
        case KVIL_GPIB_BUS_ADDR: parm.termchar = std::uint8_t(*d32 & 0xFF); return request(r, CTL_488_BUSADDR, &parm);
        case KVIL_GPIB_GET_T1DELAY: *d16 = T1Delay9914; return 0;
        case KVIL_GPIB_SET_T1DELAY: {
            // The request is raised to the next supported step, and anything above 1200 gets 2200:
            // 700 gives 1200 with code 6, 600 stays 600 with code 3.
            std::uint16_t ns = 2200;
            parm.termchar = 11;
            if (*d16 <= 600) {
                ns = 600;
                parm.termchar = 3;
            } else if (*d16 <= 1200) {
                ns = 1200;
                parm.termchar = 6;
            }
            int e = request(r, CTL_488_T1DELAY, &parm);
            // Changed only once the device layer has accepted it, so the get command never reports
            // a refused delay.
            if (e == 0) T1Delay9914 = ns;
            return e;
        }
        default: return I_ERR_NOTSUPP;
    }
}

int t488_lock(void* drvrdata, rw_flags flags, std::uint32_t timeout) {
    D488_PARM parm = {timeout, flags, 0, nullptr, 0};
    return request(recordOf(drvrdata), CTL_488_LOCK, &parm);
}

int t488_unlock(void* drvrdata) {
    D488_PARM parm = {};
    return request(recordOf(drvrdata), CTL_488_UNLOCK, &parm);
}

int t488_abort(void* drvrdata) {
    T488_DATA* r = recordOf(drvrdata);
    // Goes straight to the device layer and takes no session mutex, so it can end a transfer in
    // which another thread is blocked.
    d488_abort(r->server, r->session);
    return 0;
}

void t488_kvilinfo(kvil_callbacks* cbs) {
    // The hooks are copied, so the caller's structure need not outlive the call; null leaves the
    // present ones in place.
    if (cbs) kvilcbs = *cbs;
}

int t488_install_srq(void* drvrdata, void (*proc)(void*), void* data) {
    T488_DATA* r = recordOf(drvrdata);
    int e = interrupt_setup(r, KIND_SRQ, proc, data);
    if (e != 0) return e;
    // Has to follow the setup, because the mask is built from the handler just stored; with a null
    // `proc` it goes out without bit 0x1.
    e = set_interrupt_reason(r, KIND_SRQ, 0, proc != nullptr);
    // Takes the handler out again, with its count and, if no other handler is left, the thread, so
    // a failed install leaves nothing behind.
    if (e != 0) interrupt_setup(r, KIND_SRQ, nullptr, nullptr);
    return e;
}

int t488_install_intr(void* drvrdata, void (*proc)(void*, int reason, long sec), void* data) {
    // Enables no reason by itself: the handler is called only for bits set by `t488_set_intr`,
    // including any set before it was installed.
    return interrupt_setup(recordOf(drvrdata), KIND_INTR, proc, data);
}

int t488_set_intr(void* drvrdata, long reason, long sec) {
    return set_interrupt_reason(recordOf(drvrdata), KIND_INTR, reason, sec);
}
