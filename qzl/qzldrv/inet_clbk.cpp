// The driver's callback queues: notifications are queued where they are
// detected (often under the entry data mutex) and run by a callback thread,
// one for the driver entry and one for each link, with no driver lock held.
#include <new>

#include "qzl/drivers/drvr_errors.h"
#include "qzl/qzldrv/inet_internal.h"
#include "qzl/qzldrv/qvib_emul.h"

namespace {

constexpr int CLBK_PRIORITY_OFFSET = -3;  // more urgent than the posters
constexpr int CLBK_STACK = 20000;
// An adder that finds the queue full gives up after this long, 600 seconds, and returns the result
// of the failed wait.
constexpr Qzl_Int32 CLBK_ROOM_WAIT_MS = 600000;

// Takes the head item; an empty queue gives CLBK_NONE.  When the queue has
// become empty the adders waiting for room go on.
Qzl_Int32 clbk_getQueueItem(InetClbk_Handle* h, InetClbk_Element* out) {
    // The mutex covers only the unlinking. Once off the list the item belongs to this thread
    // alone, so it is copied out and freed after the unlock, which keeps adders waiting as briefly
    // as possible.
    inet_lockMutex(h->clbkMutex, 0);
    InetClbk_Element* item = h->clbkQueue;
    // A wake-up without an item is normal: clbkthread_close releases the semaphore without adding
    // anything, and inet_clbkFreeQueueItems discards items without taking their counts. CLBK_NONE
    // makes both dispatchers do nothing.
    if (item == nullptr) {
        inet_unlockMutex(h->clbkMutex);
        *out = {CLBK_NONE, nullptr, nullptr, 0, 0, nullptr};
        return 0;
    }
    h->clbkQueue = item->nextClbkElement;
    if (h->clbkQueue == nullptr) h->clbkQueueTail = nullptr;
    // Room is signalled at count 0, not at the first free slot. With 32 items queued, a waiting
    // adder gets no signal from this function until all 32 have been taken. The driver's flag is
    // cleared here, while a server adder lowers srvrBlockedCnt itself after waking.
    if (--h->clbkQueueCnt == 0 && (h->drvrBlockedFlag || h->srvrBlockedCnt > 0)) {
        h->drvrBlockedFlag = false;
        inet_setEvent(h->clbkWaitEvent);
    }
    inet_unlockMutex(h->clbkMutex);
    *out = *item;
    // The copied link still points into the queue, so it is cleared before the item is handed on.
    out->nextClbkElement = nullptr;
    h->memMgr->free(h->memMgr, item);
    return 0;
}

// Each semaphore count stands for one pass. The end flag is tested again after each step that can
// take time, so an item taken while the queue is closing is dropped instead of run. A nonzero
// result from the dispatcher also ends the thread.
void callback_thread(void* arg) {
    auto* h = static_cast<InetClbk_Handle*>(arg);
    h->clbkThreadRunning = true;
    inet_setEvent(h->clbkWaitEvent);  // started
    while (!h->clbkThreadTermFlag) {
        if (inet_waitSemaphore(h->clbkSem, 0) != 0) break;
        if (h->clbkThreadTermFlag) break;
        InetClbk_Element item{};
        clbk_getQueueItem(h, &item);
        if (h->clbkThreadTermFlag) break;
        if (h->clbkDispatch(h->dispatchHandle, item) != 0) break;
    }
    h->clbkThreadRunning = false;  // the last touch of the record
}

// Returns success only after callback_thread has set clbkThreadRunning and signalled. A close that
// follows therefore sees the running thread and waits for it. The queue's fields must be filled in
// beforehand, because the thread uses them at once.
Qzl_Int32 clbkthread_open(InetClbk_Handle* h) {
    h->clbkThreadRunning = false;
    h->clbkThread = inet_createThread(callback_thread, h, CLBK_PRIORITY_OFFSET, CLBK_STACK);
    if (h->clbkThread == 0) return DRVR_ERR_SYSTEM;
    if (inet_waitEvent(h->clbkWaitEvent, INET_LONG_WAIT_MS) != 0) return DRVR_ERR_SYSTEM;
    return 0;
}

// Must not be called from the queue's own callback thread: the loop waits for that thread to
// finish, and a callback in progress is allowed to return first.
void clbkthread_close(InetClbk_Handle* h) {
    h->clbkThreadTermFlag = true;
    // The semaphore is released on every round because the thread may be waiting on it. Surplus
    // counts do no harm, since the thread tests the end flag right after the wait.
    while (h->clbkThreadRunning) {
        inet_releaseSemaphore(h->clbkSem, 1);
        inet_sleep(2);
    }
    inet_closeThreadHandle(h->clbkThread);
    h->clbkThread = 0;
    inet_lockMutex(h->clbkMutex, INET_LONG_WAIT_MS);
    if (h->drvrBlockedFlag || h->srvrBlockedCnt > 0) inet_setEvent(h->clbkWaitEvent);  // they see the flag
    h->drvrBlockedFlag = false;
    inet_unlockMutex(h->clbkMutex);
    inet_clbkFreeQueueItems(h);
}

// The manager gives raw memory, so the record is constructed in place, which starts its atomics
// properly and zeroes the rest. It goes back through an explicit destructor call and the same
// manager's free, not through delete. Gives null when memory is short.
InetClbk_Handle* newClbkHandle(MemoryHandle mgr) {
    void* mem = mgr->calloc(mgr, 1, sizeof(InetClbk_Handle));
    return mem ? new (mem) InetClbk_Handle{} : nullptr;
}

// Driver queue: the framework's callbacks, each called through the type it
// was posted with (an item whose routine is of another type calls nothing).
Qzl_Int32 inet_dispatchCallback(void* dispatchHandle, const InetClbk_Element& item) {
    auto* e = static_cast<InetDriver_Handle*>(dispatchHandle);
    const std::uintptr_t p1 = item.clbkParm1, p2 = item.clbkParm2;
    switch (item.clbkOp) {
        case CLBK_NONE:
            return 0;
        case CLBK_SRQC:
        case CLBK_MAC:
        case CLBK_RLC:
            // These three carry the value in the first parameter and the user pointer in the
            // second, as notifyValue packs them. The type asked for here must match the posted one
            // exactly.
            if (auto f = item.clbkRoutine.get<void (*)(Qzl_Int32, void*)>())
                f(Qzl_Int32(p1), reinterpret_cast<void*>(p2));
            return 0;
        case CLBK_DCAS:
        case CLBK_GET:
        case CLBK_UNTERM:
        case CLBK_INTERR:
        case CLBK_DEADLOCK:
        case CLBK_CALL:
            // Here the first parameter is the user pointer itself, as notify and
            // inet_putCallRoutine pack it.
            if (auto f = item.clbkRoutine.get<void (*)(void*)>()) f(reinterpret_cast<void*>(p1));
            return 0;
        case CLBK_CONNECT: {
            // The sign carries the direction and the size carries the count: 2 calls the routine
            // with 2 and true, -1 with 1 and false, 0 with 0 and false. The cast through intptr_t
            // restores the sign that inet_ConnectNotify widened.
            auto count = static_cast<Qzl_Int32>(static_cast<std::intptr_t>(p1));
            bool connected = count > 0;
            Drvr_Handle* d = e->qzlDrvrHandle ? &e->qzlDrvrHandle->drvr : nullptr;
            if (auto f = item.clbkRoutine.get<Inet_ConnectNotify>())
                f(d, connected ? count : -count, connected, reinterpret_cast<void*>(p2));
            return 0;
        }
        case CLBK_SRQ_INTR:
            // True makes the call hand the interrupt to the links' queues. With false it would
            // only put the same item on this queue again, without end.
            return inet_srvSRQintr(e, true);
        case CLBK_INTF_INTR:
            return inet_srvINTFintr(e, std::uint32_t(p1), true);
        case CLBK_CLOSE_HANDLES:
            // The three objects travel in separate fields: the mutex in clbkObject, the semaphore
            // in the first parameter, the event in the second. Each may be absent.
            if (item.clbkObject) inet_closeMutex(static_cast<named_mutex*>(item.clbkObject));
            if (p1) inet_closeSemaphore(reinterpret_cast<named_csem*>(p1));
            if (p2) inet_closeEvent(reinterpret_cast<named_event*>(p2));
            return 0;
        default:
            // An operation this queue does not know, such as CLBK_LOCAL_MSG, gives a nonzero
            // result, which ends the callback thread. A new operation code needs a case here
            // before it is posted.
            return DRVR_ERR_SYSTEM;
    }
}

// A link's queue: the link's interrupt handlers.
Qzl_Int32 inet_srvDispatchCallback(void* dispatchHandle, const InetClbk_Element& item) {
    auto* lid = static_cast<QzlInet_Lid*>(dispatchHandle);
    const std::uintptr_t p1 = item.clbkParm1, p2 = item.clbkParm2;
    switch (item.clbkOp) {
        case CLBK_NONE:
            return 0;
        case CLBK_SRQ_INTR:
            // The routine and both pointers are those stored when the item was posted, unlike the
            // interface interrupt below, which reads the link's present handler.
            if (auto f = item.clbkRoutine.get<QzlInet_IntrSrq>())
                f(reinterpret_cast<void*>(p1), reinterpret_cast<void*>(p2));
            return 0;
        case CLBK_INTF_INTR: {
            // The handler as it is now: it may have been removed since the post.
            inet_lockMutex(lid->serverListMutex, 0);
            // The whole record is copied under the mutex, so function, pointers and mask belong
            // together, and the handler is called after the unlock.
            QzlInet_IntfIntr intr = lid->intfIntrInfo;
            inet_unlockMutex(lid->serverListMutex);
            if (intr.intrIntfClbkFunc != nullptr)
                intr.intrIntfClbkFunc(intr.intrChannelPtr, intr.intrEnablePtr, std::uint32_t(p1));
            return 0;
        }
        case CLBK_LOCAL_MSG:
            // The meter went to local by itself: the emulated bus follows.
            if (lid->qvibEmulHandle != nullptr) {
                std::int32_t inst = 0, cntrl = 0;
                qvibEmul_parseSignal(lid, QVIB_SIG_RTL, &inst, &cntrl);
            }
            return 0;
        default:
            return DRVR_ERR_SYSTEM;
    }
}

// Queues on the driver queue with the link of the operation in progress.
void postDriver(InetDriver_Handle* e, Qzl_Int32 op, const Qzl_Callback& routine, std::uintptr_t p1,
                std::uintptr_t p2, bool isDriverProcess) {
    // Without a driver queue the notification is dropped silently. The result of the add is not
    // passed on either, so callers cannot tell whether an item was queued.
    if (e->driverClbkHandle == nullptr) return;
    clbk_addQueueItem(e->driverClbkHandle, op, routine, p1, p2, e->serverLid, isDriverProcess);
}

// The routine stays a template type so that Qzl_Callback receives its exact function type, which
// inet_dispatchCallback asks for again. A routine that is not set queues nothing.
template <typename F>
void notify(InetDriver_Handle* e, Qzl_Int32 op, F routine, void* userPtr, bool isDriverProcess) {
    if (routine != nullptr)
        postDriver(e, op, routine, reinterpret_cast<std::uintptr_t>(userPtr), 0, isDriverProcess);
}

template <typename F>
void notifyValue(InetDriver_Handle* e, Qzl_Int32 op, F routine, Qzl_Int32 value, void* userPtr,
                 bool isDriverProcess) {
    if (routine != nullptr)
        postDriver(e, op, routine, std::uintptr_t(value), reinterpret_cast<std::uintptr_t>(userPtr), isDriverProcess);
}

}  // namespace

// May block while the queue is full. Returns 0 both when the item is queued and when the queue is
// closing and the item is discarded, so 0 does not prove that the routine will run.
// isDriverProcess only selects how a wait for room is recorded.
Qzl_Int32 clbk_addQueueItem(InetClbk_Handle* h, Qzl_Int32 op, const Qzl_Callback& routine, std::uintptr_t p1,
                            std::uintptr_t p2, QzlInet_Lid*, bool isDriverProcess, void* object) {
    inet_lockMutex(h->clbkMutex, 0);
    if (h->clbkThreadTermFlag) {
        inet_unlockMutex(h->clbkMutex);
        return 0;
    }
    // Room is tested again after each wake-up, because another adder may have filled the queue
    // before this one got the mutex back.
    while (h->clbkQueueCnt >= INET_CLBK_QUEUE_MAX) {
        if (isDriverProcess)
            h->drvrBlockedFlag = true;
        else
            h->srvrBlockedCnt++;
        inet_unlockMutex(h->clbkMutex);
        Qzl_Int32 r = inet_waitEvent(h->clbkWaitEvent, CLBK_ROOM_WAIT_MS);
        inet_lockMutex(h->clbkMutex, 0);
        // The count covers just the adders inside the wait, so it is lowered on every outcome, a
        // timeout included, and raised again if the loop goes round.
        if (!isDriverProcess) h->srvrBlockedCnt--;
        // The one room signal is passed on to the next waiting adder.
        if (r == 0 && (h->drvrBlockedFlag || h->srvrBlockedCnt > 0) && h->clbkQueueCnt < INET_CLBK_QUEUE_MAX - 1)
            inet_setEvent(h->clbkWaitEvent);
        // Closing counts as success even if the wait failed; otherwise the wait's own error is
        // returned. Nothing has been allocated yet, so there is nothing to undo.
        if (r != 0 || h->clbkThreadTermFlag) {
            inet_unlockMutex(h->clbkMutex);
            return h->clbkThreadTermFlag ? 0 : r;
        }
    }
    auto* item = static_cast<InetClbk_Element*>(h->memMgr->malloc(h->memMgr, sizeof(InetClbk_Element)));
    if (item == nullptr) {
        inet_unlockMutex(h->clbkMutex);
        return DRVR_ERR_OUT_OF_RESOURCES;
    }
    // The element's field order differs from the parameter order: the object comes before the two
    // parameters.
    new (item) InetClbk_Element{op, routine, object, p1, p2, nullptr};
    if (h->clbkQueueTail)
        h->clbkQueueTail->nextClbkElement = item;
    else
        h->clbkQueue = item;
    h->clbkQueueTail = item;
    h->clbkQueueCnt++;
    // The item is linked before its count is given, so the thread woken by this release finds it.
    inet_releaseSemaphore(h->clbkSem, 1);
    inet_unlockMutex(h->clbkMutex);
    return 0;
}

// Discards the items without running their routines. On an empty queue it only resets the tail and
// the count.
void inet_clbkFreeQueueItems(InetClbk_Handle* h) {
    inet_lockMutex(h->clbkMutex, INET_LONG_WAIT_MS);
    while (InetClbk_Element* item = h->clbkQueue) {
        h->clbkQueue = item->nextClbkElement;
        h->memMgr->free(h->memMgr, item);
    }
    h->clbkQueueTail = nullptr;
    h->clbkQueueCnt = 0;
    inet_unlockMutex(h->clbkMutex);
}

// The semaphore, mutex and event are borrowed from the entry. All fields are set before the thread
// starts, since it reads them immediately.
Qzl_Int32 inet_createDrvClbkThread(InetDriver_Handle* e) {
    InetClbk_Handle* h = newClbkHandle(e->shMemMgrHandle);
    if (h == nullptr) return DRVR_ERR_OUT_OF_RESOURCES;
    h->clbkSem = e->clbkQueueSem;
    h->clbkMutex = e->clbkQueueMutex;
    h->clbkWaitEvent = e->clbkQueueWaitEvent;
    h->dispatchHandle = e;
    h->clbkDispatch = inet_dispatchCallback;
    h->shMemHandle = e;
    h->driverQueue = true;
    h->memMgr = e->shMemMgrHandle;
    e->driverClbkHandle = h;
    return clbkthread_open(h);
}

// Stops the thread and empties the queue but leaves the record in the entry, so a later post meets
// the end flag and is discarded. A second call finds clbkThread 0 and does nothing.
void inet_closeDrvClbkThread(InetDriver_Handle* e) {
    if (e->driverClbkHandle && e->driverClbkHandle->clbkThread) clbkthread_close(e->driverClbkHandle);
}

Qzl_Int32 inet_createSrvClbkThread(QzlInet_Lid* lid) {
    InetClbk_Handle* h = newClbkHandle(lid->shMemMgrHandle);
    if (h == nullptr) return DRVR_ERR_OUT_OF_RESOURCES;
    h->clbkSem = lid->srvQueueClbkSem;
    h->clbkMutex = lid->srvQueueClbkMut;
    h->clbkWaitEvent = lid->srvQueueWaitEvent;
    h->dispatchHandle = lid;
    h->clbkDispatch = inet_srvDispatchCallback;
    h->shMemHandle = lid->shMemDrvrHandle;
    h->lid = lid;
    h->driverQueue = false;
    h->memMgr = lid->shMemMgrHandle;
    lid->clbkHandle = h;
    Qzl_Int32 r = clbkthread_open(h);
    // Gives the record back and clears the link's clbkHandle, so the functions that walk the links
    // skip this one.
    if (r != 0) inet_closeSrvClbkThread(lid);
    return r;
}

// The thread must have stopped before the record is freed, as it uses the record until its last
// statement. The items are freed here too for the case where no thread was started. Calling it
// again is harmless, because clbkHandle is then null.
void inet_closeSrvClbkThread(QzlInet_Lid* lid) {
    InetClbk_Handle* h = lid->clbkHandle;
    if (h == nullptr) return;
    if (h->clbkThread) clbkthread_close(h);
    inet_clbkFreeQueueItems(h);
    h->~InetClbk_Handle();
    lid->shMemMgrHandle->free(lid->shMemMgrHandle, h);
    lid->clbkHandle = nullptr;
}

void inet_MACNotify(InetDriver_Handle* e, Qzl_UInt8 s) { notifyValue(e, CLBK_MAC, e->MACNotify, s, e->MACNotifyPtr, false); }
void inet_RLCNotify(InetDriver_Handle* e, Qzl_UInt8 s, bool d) { notifyValue(e, CLBK_RLC, e->RLCNotify, s, e->RLCNotifyPtr, d); }
void inet_DCASNotify(InetDriver_Handle* e) { notify(e, CLBK_DCAS, e->DCASNotify, e->DCASNotifyPtr, false); }
void inet_GETNotify(InetDriver_Handle* e) { notify(e, CLBK_GET, e->GETNotify, e->GETNotifyPtr, false); }
void inet_SRQCNotify(InetDriver_Handle* e, Qzl_Int32 v, bool d) { notifyValue(e, CLBK_SRQC, e->SRQCNotify, v, e->SRQCNotifyPtr, d); }
void inet_UntermNotify(InetDriver_Handle* e, bool d) { notify(e, CLBK_UNTERM, e->untermNotify, e->untermNotifyPtr, d); }
void inet_InterrNotify(InetDriver_Handle* e, bool d) { notify(e, CLBK_INTERR, e->interrNotify, e->interrNotifyPtr, d); }
void inet_DeadlockNotify(InetDriver_Handle* e, bool d) { notify(e, CLBK_DEADLOCK, e->deadlockNotify, e->deadlockNotifyPtr, d); }

void inet_ConnectNotify(InetDriver_Handle* e, Qzl_Int32 connectCount) {
    if (e->connectNotify != nullptr)
        postDriver(e, CLBK_CONNECT, e->connectNotify, std::uintptr_t(std::intptr_t(connectCount)),
                   reinterpret_cast<std::uintptr_t>(e->connectNotifyPtr), false);
}

void inet_putCallRoutine(InetDriver_Handle* e, void (*routine)(void*), void* userPointer, bool isDriverProcess) {
    if (routine != nullptr)
        postDriver(e, CLBK_CALL, routine, reinterpret_cast<std::uintptr_t>(userPointer), 0, isDriverProcess);
}

// Works in two stages. A call with false only queues on the driver queue and returns 0; the
// driver's callback thread then calls it with true, and that call queues one item for each open
// link that has service requests enabled, a queue and a handler. The first failed add ends the
// walk.
Qzl_Int32 inet_srvSRQintr(InetDriver_Handle* e, bool isDriverProcess) {
    if (!isDriverProcess) {
        postDriver(e, CLBK_SRQ_INTR, nullptr, 0, 0, false);
        return 0;
    }
    Qzl_Int32 r = 0;
    inet_lockMutex(e->serverListMutex, 0);
    for (QzlInet_Lid* l = e->openServerLids; l && r == 0; l = l->nextLid)
        if (l->srqEnabled && l->clbkHandle && l->intrSrqClbkFunc)
            r = clbk_addQueueItem(l->clbkHandle, CLBK_SRQ_INTR, l->intrSrqClbkFunc,
                                  reinterpret_cast<std::uintptr_t>(l->chanPointer),
                                  reinterpret_cast<std::uintptr_t>(l->enableHandle), l, true);
    inet_unlockMutex(e->serverListMutex);
    return r;
}

// Has the same two stages as inet_srvSRQintr, with links chosen by mask: a link enabling 0x5 gets
// interrupt 0x4 but not 0x2. No routine is stored, because the link's dispatcher looks up the
// handler when the item runs.
Qzl_Int32 inet_srvINTFintr(InetDriver_Handle* e, std::uint32_t interrupt, bool isDriverProcess) {
    if (!isDriverProcess) {
        postDriver(e, CLBK_INTF_INTR, nullptr, interrupt, 0, false);
        return 0;
    }
    Qzl_Int32 r = 0;
    inet_lockMutex(e->serverListMutex, 0);
    for (QzlInet_Lid* l = e->openServerLids; l && r == 0; l = l->nextLid)
        if ((l->intfIntrInfo.intrEnableMask & interrupt) && l->clbkHandle && l->intfIntrInfo.intrIntfClbkFunc)
            r = clbk_addQueueItem(l->clbkHandle, CLBK_INTF_INTR, nullptr, interrupt, 0, l, true);
    inet_unlockMutex(e->serverListMutex);
    return r;
}

// Goes straight to the links' queues from the calling thread, without the driver queue. A failed
// add is ignored and the remaining links still get theirs.
void inet_postLocalMessage(InetDriver_Handle* e) {
    inet_lockMutex(e->serverListMutex, 0);
    for (QzlInet_Lid* l = e->openServerLids; l; l = l->nextLid)
        if (l->clbkHandle) clbk_addQueueItem(l->clbkHandle, CLBK_LOCAL_MSG, nullptr, 0, 0, l, true);
    inet_unlockMutex(e->serverListMutex);
}
