// The link layer: the server side of the driver.  Each RPC client thread
// runs its link's operations on the shared driver entry under the entry data
// mutex, which it releases while it waits.  Each link waits on its own event,
// so a wake-up meant for one link is never taken by another; the driver side
// wakes every link that waits on a condition that changed, and each re-checks
// its own condition.
#include <cstring>
#include <new>

#include "qzl/drivers/drvr_errors.h"
#include "qzl/qzldrv/inet_internal.h"

namespace {

// Operation codes named in the entry while an operation runs.
enum : Qzl_Int32 {
    OP_ABORT = 1, OP_CREATE = 2, OP_DESTROY = 3, OP_WRITE = 4, OP_READ = 5, OP_READSTB = 6, OP_TRIGGER = 7,
    OP_CLEAR = 8, OP_REMOTE = 9, OP_LOCAL = 10, OP_CREATE_INTR = 11, OP_DESTROY_INTR = 12, OP_ENABLE_SRQ = 13,
    OP_COMMAND = 14, OP_TRANSACTION = 15,
};

void unlock(QzlInet_Lid* lid) { inet_unlockMutex(lid->shMemHndlMutex); }

// The operation frame: entry data mutex, an open driver, the operation named.
QzlInet_Error frameBegin(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32 op) {
    QzlInet_Error r = inet_lockMutex(lid->shMemHndlMutex, timeout);
    if (r != 0) return r;
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    if (e->driverStatus != 0) {
        unlock(lid);
        return DRVR_ERR_NOT_ACCESSIBLE;
    }
    e->serverLid = lid;
    e->serverOperation = op;
    return 0;
}

void frameEnd(QzlInet_Lid* lid) {
    lid->shMemDrvrHandle->serverLid = nullptr;
    lid->shMemDrvrHandle->serverOperation = 0;
    unlock(lid);
}

// Operations 11 to 14 keep the pair they found.
struct SavedOp {
    QzlInet_Lid* lid;
    Qzl_Int32 op;
};
SavedOp beginNested(QzlInet_Lid* lid, Qzl_Int32 op) {
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    SavedOp saved{e->serverLid, e->serverOperation};
    e->serverLid = lid;
    e->serverOperation = op;
    return saved;
}
void endNested(QzlInet_Lid* lid, SavedOp saved) {
    lid->shMemDrvrHandle->serverLid = saved.lid;
    lid->shMemDrvrHandle->serverOperation = saved.op;
}

void set_addressStatus(InetDriver_Handle* e, Qzl_UInt8 status, bool remoteLloChange, bool cmdRdWrtChange) {
    Qzl_UInt8 old = e->addressStatus;
    Qzl_UInt8 now = status;
    if (!remoteLloChange) now = Qzl_UInt8((now & ~0xC0) | (old & 0xC0));
    if (!cmdRdWrtChange) now = Qzl_UInt8((now & ~0x26) | (old & 0x26));
    e->addressStatus = now;
    if (cmdRdWrtChange && ((old ^ now) & 0x26)) inet_MACNotify(e, now);
    if (remoteLloChange && ((old ^ now) & 0xC0)) inet_RLCNotify(e, now, false);
}

// Waits for `condition` with the entry data mutex held.  0: woken, the mutex
// held again; otherwise the error with the mutex released (3 closed driver,
// 15 time-out, 23 aborted).
QzlInet_Error server_WaitEvent(QzlInet_Lid* lid, Qzl_Int32 timeout, std::uint8_t condition) {
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    lid->waitBits |= condition;
    lid->inWait = true;
    lid->savedLid = e->serverLid;
    lid->savedServerOp = e->serverOperation;
    if (e->driverStatus != 0) {
        lid->waitBits = 0;
        lid->inWait = false;
        unlock(lid);
        return DRVR_ERR_NOT_ACCESSIBLE;
    }
    unlock(lid);
    QzlInet_Error r = inet_waitEvent(lid->linkWaitEvent, timeout);
    if (r == 0) {
        QzlInet_Error lr = inet_lockMutex(lid->shMemHndlMutex, timeout);
        if (lr != 0) {
            inet_lockMutex(lid->shMemHndlMutex, INET_LONG_WAIT_MS);
            r = lr;
        }
    } else {
        inet_lockMutex(lid->shMemHndlMutex, INET_LONG_WAIT_MS);
        if (lid->woken) inet_waitEvent(lid->linkWaitEvent, INET_LONG_WAIT_MS);  // the wake-up came meanwhile
        e->serverLid = nullptr;
        e->serverOperation = 0;
    }
    lid->woken = false;
    lid->waitBits = 0;
    lid->inWait = false;
    bool aborted = lid->abortRequested;
    lid->abortRequested = false;
    if (r == 0 && aborted) r = DRVR_ERR_ABORT_RESET;
    if (r == 0 && e->driverStatus != 0) r = DRVR_ERR_NOT_ACCESSIBLE;
    if (r != 0) {
        unlock(lid);
        return r;
    }
    e->serverLid = lid->savedLid;
    e->serverOperation = lid->savedServerOp;
    return 0;
}

// Before each step: a deadlock's output is thrown away; a device clear or an
// interrupted message is waited out.
QzlInet_Error special_driverState(QzlInet_Lid* lid, Qzl_Int32 timeout) {
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    for (;;) {
        QzlInet_Error r;
        switch (e->driverState) {
            case INET_STATE_DEADLOCK:
                inet_discard_output(e, false);
                return 0;
            case INET_STATE_DCAS:
                r = server_WaitEvent(lid, timeout, SRV_WAIT_DCAS);
                break;
            case INET_STATE_INTERRUPTED:
                r = server_WaitEvent(lid, timeout, SRV_WAIT_UNTERM);
                break;
            default:
                return 0;
        }
        if (r != 0) return r;
    }
}

// The message-exchange step of a write: a byte from the controller.
QzlInet_Error newDataStep(QzlInet_Lid* lid, Qzl_Int32 timeout) {
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    Qzl_Int32 result;
    do {
        if (e->driverState != 0) {
            QzlInet_Error r = special_driverState(lid, timeout);
            if (r != 0) return r;
        }
        result = inet_mepe(e, MEPE_NEW_DATA_SI, false);
    } while (result != 0);
    return 0;
}

void wakeParserOnFill(InetDriver_Handle* e) {
    if (!e->biStruct->getChBlocked) return;
    e->biStruct->getChBlocked = false;
    inet_signalDriver(e, false);
}

// Waits until the fill buffer has `slots` free slots.
QzlInet_Error waitInputRoom(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32 slots) {
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    while (e->biStruct->room < slots) {
        inet_mepe(e, MEPE_IB_OVERFLOW_SI, false);
        wakeParserOnFill(e);
        QzlInet_Error r = server_WaitEvent(lid, timeout, SRV_WAIT_INPUT_ROOM);
        if (r == 0) r = newDataStep(lid, timeout);
        if (r != 0) return r;
    }
    return 0;
}

void putWord(InetDriver_Handle* e, Qzl_UInt16 word) {
    *e->biStruct->ptr++ = word;
    e->biStruct->room--;
}

// Writes the bytes with the mutex held; on an error the mutex is released.
QzlInet_Error writeBytes(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32 operFlags, const char* data, Qzl_Int32 size,
                         Qzl_Int32* actualSize) {
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    QzlInet_Error r = newDataStep(lid, timeout);
    for (Qzl_Int32 i = 0; i < size && r == 0; ++i) {
        auto c = static_cast<Qzl_UInt8>(data[i]);
        bool endMark = i == size - 1 && (operFlags & QZLINET_FLAG_END);
        Qzl_Int32 slots = endMark && c != '\n' ? 2 : 1;
        r = waitInputRoom(lid, timeout, slots);
        if (r != 0) {
            *actualSize = i;
            return r;
        }
        if (endMark && c == '\n') {
            putWord(e, LEX_NL_END);
        } else {
            putWord(e, c);
            if (endMark) putWord(e, LEX_END);
        }
    }
    if (r != 0) {
        *actualSize = 0;
        return r;
    }
    *actualSize = size;
    wakeParserOnFill(e);
    return 0;
}

void prepareRead(QzlInet_Lid* lid, Qzl_Int32 operFlags, Qzl_Int32 requestSize, char termChar, char* data,
                 Qzl_Int32* termReason, Qzl_Int32* actualSize) {
    lid->operFlags = operFlags;
    lid->requestSize = requestSize;
    lid->termChar = termChar;
    lid->data = data;
    lid->termReason = termReason;
    lid->actualSize = actualSize;
    lid->shMemDrvrHandle->outputRequested = true;
}

// Delivers the event a read is due to deliver; whether there was one.
bool deliverPendingEvent(InetDriver_Handle* e) {
    Qzl_Int32 ev = e->mx.brqReq;
    if (ev == MEPE_BRQ_NONE) return false;
    e->mx.brqReq = MEPE_BRQ_NONE;
    if (ev == MEPE_RMT_SENT_SI) e->statusImage &= Qzl_UInt8(~0x10);
    inet_mepe(e, ev, false);
    return true;
}

void qzlinet_readTransaction(InetDriver_Handle* e, Icmd_Instr_Transact_Data* t) {
    set_addressStatus(e, 0x02, false, true);
    t->respTermReason = 0;
    Qzl_Int32 before = t->respBufActualCnt;
    inet_process_output(e);
    Qzl_Int32 ev = e->mx.brqReq;
    e->mx.brqReq = MEPE_BRQ_NONE;
    if (ev == MEPE_RMT_SENT_SI) {
        e->statusImage &= Qzl_UInt8(~0x10);
        inet_mepe(e, ev, false);
    }
    if (t->respBufActualCnt > before) t->returnStatus |= 2;
    if (t->respTermReason != 0 && ((t->respTermReason & QZLINET_REASON_REQCNT) || test_output_available(e)))
        t->returnStatus |= 4;
}

QzlInet_Error closeLinkObjects(QzlInet_Lid* lid) {
    if (lid->srvQueueClbkSem) inet_closeSemaphore(lid->srvQueueClbkSem);
    if (lid->srvQueueClbkMut) inet_closeMutex(lid->srvQueueClbkMut);
    if (lid->srvQueueWaitEvent) inet_closeEvent(lid->srvQueueWaitEvent);
    if (lid->drvQueueClbkSem) inet_closeSemaphore(lid->drvQueueClbkSem);
    if (lid->drvQueueClbkMut) inet_closeMutex(lid->drvQueueClbkMut);
    if (lid->drvQueueWaitEvent) inet_closeEvent(lid->drvQueueWaitEvent);
    if (lid->linkWaitEvent) inet_closeEvent(lid->linkWaitEvent);
    if (lid->driverWaitEvent) inet_closeEvent(lid->driverWaitEvent);
    if (lid->serverListMutex) inet_closeMutex(lid->serverListMutex);
    if (lid->shMemHndlMutex) inet_closeMutex(lid->shMemHndlMutex);
    return 0;
}

QzlInet_Error openLinkObjects(QzlInet_Lid* lid) {
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    auto id = std::uintptr_t(e->driverId), pid = std::uintptr_t(e->driverProcessId);
    auto self = reinterpret_cast<std::uintptr_t>(lid);
    char name[64];
    Qzl_Int32 err = 0;
    inet_createName(name, "inet_ShMemHndlMutex", id, pid);
    if (!(lid->shMemHndlMutex = inet_createMutex(name, &err))) return err;
    inet_createName(name, "inet_DrvWaitEvent", id, pid);
    if (!(lid->driverWaitEvent = inet_createEvent(name, &err))) return err;
    inet_createName(name, "inet_SrvListMutex", id, pid);
    if (!(lid->serverListMutex = inet_createMutex(name, &err))) return err;
    inet_createName(name, "inet_DrvClbkSem", id, pid);
    if (!(lid->drvQueueClbkSem = inet_createSemaphore(0, INET_CLBK_QUEUE_MAX, name, &err))) return err;
    inet_createName(name, "inet_DrvClbkMutex", id, pid);
    if (!(lid->drvQueueClbkMut = inet_createMutex(name, &err))) return err;
    inet_createName(name, "inet_DrvClbkWaitEvent", id, pid);
    if (!(lid->drvQueueWaitEvent = inet_createEvent(name, &err))) return err;
    inet_createName(name, "inet_SrvClbkSem", id, self);
    if (!(lid->srvQueueClbkSem = inet_createSemaphore(0, INET_CLBK_QUEUE_MAX, name, &err))) return err;
    inet_createName(name, "inet_SrvClbkMutex", id, self);
    if (!(lid->srvQueueClbkMut = inet_createMutex(name, &err))) return err;
    inet_createName(name, "inet_SrvClbkWaitEvent", id, self);
    if (!(lid->srvQueueWaitEvent = inet_createEvent(name, &err))) return err;
    inet_createName(name, "inet_SrvLinkEvent", id, self);
    if (!(lid->linkWaitEvent = inet_createEvent(name, &err))) return err;
    return 0;
}

void freeLink(QzlInet_Lid* lid) {
    inet_closeSrvClbkThread(lid);
    closeLinkObjects(lid);
    lid->shMemMgrHandle->free(lid->shMemMgrHandle, lid);
}

// Frees an entry whose driver is closed once its last link has gone.
void freeClosedEntry(InetDriver_Handle* e) {
    Qzl_Int32 err = 0;
    named_mutex* table = inet_createMutex(INET_TABLE_MUTEX_NAME, &err);
    if (table) inet_lockMutex(table, INET_LONG_WAIT_MS);
    inet_closeDriverHandle(e, e->shMemMgrHandle);
    if (table) {
        inet_unlockMutex(table);
        inet_closeMutex(table);
    }
}

}  // namespace

QzlInet_Lid* qzlinet_createLink(const char* deviceName, Qzl_Int32 devPrimAddr, MemoryHandle memMgrHandle,
                                Qzl_Int32* serverId, Qzl_Int32* instPrimAddr, Qzl_Int32* sessType,
                                QzlInet_Error* errorCode) {
    Qzl_Int32 err = 0;
    named_mutex* table = inet_createMutex(INET_TABLE_MUTEX_NAME, &err);
    if (table == nullptr) {
        *errorCode = err;
        return nullptr;
    }
    inet_lockMutex(table, 0);
    InetDriver_Handle* e = nullptr;
    Qzl_Int32 id = 0, addr = 0, type = 0;
    QzlInet_Lid* lid = nullptr;
    err = inet_findDriverEntry(deviceName, devPrimAddr, &id, &addr, &type, &e);
    if (err == 0) {
        void* mem = memMgrHandle->calloc(memMgrHandle, 1, sizeof(QzlInet_Lid));
        if (mem == nullptr) err = DRVR_ERR_OUT_OF_RESOURCES;
        else lid = new (mem) QzlInet_Lid{};
    }
    if (lid != nullptr) {
        lid->shMemDrvrHandle = e;
        lid->shMemMgrHandle = memMgrHandle;
        err = openLinkObjects(lid);
        if (err == 0) err = inet_createSrvClbkThread(lid);
        if (err == 0) err = inet_lockMutex(lid->shMemHndlMutex, INET_LONG_WAIT_MS);
        if (err != 0) {
            freeLink(lid);
            lid = nullptr;
        }
    }
    if (lid != nullptr) {
        lid->qvibEmulHandle = e->qvibEmulHandle;
        inet_lockMutex(lid->serverListMutex, 0);
        lid->nextLid = e->openServerLids;
        e->openServerLids = lid;
        lid->validLinkId = true;
        e->sessionConnectCnt++;
        inet_unlockMutex(lid->serverListMutex);
        if (e->connectNotify != nullptr) {
            SavedOp saved = beginNested(lid, OP_CREATE);
            inet_ConnectNotify(e, e->sessionConnectCnt);
            endNested(lid, saved);
        }
        unlock(lid);
        *serverId = id;
        *instPrimAddr = addr;
        *sessType = type;
    }
    inet_unlockMutex(table);
    inet_closeMutex(table);
    *errorCode = lid != nullptr ? 0 : err;
    return lid;
}

QzlInet_Error qzlinet_destroyLink(QzlInet_Lid* lid) {
    if (lid == nullptr) return DRVR_ERR_INVALID_LINK;
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    inet_lockMutex(lid->shMemHndlMutex, INET_LONG_WAIT_MS);
    if (lid->validLinkId && e->connectNotify != nullptr) {
        SavedOp saved = beginNested(lid, OP_DESTROY);
        inet_ConnectNotify(e, 1 - e->sessionConnectCnt);
        endNested(lid, saved);
    }
    if (lid->validLinkId) {
        inet_lockMutex(lid->serverListMutex, 0);
        for (QzlInet_Lid** p = &e->openServerLids; *p; p = &(*p)->nextLid)
            if (*p == lid) {
                *p = lid->nextLid;
                break;
            }
        lid->validLinkId = false;
        e->sessionConnectCnt--;
        if (lid->intfIntrInfo.intrIntfClbkFunc) e->qvibIntrCount--;
        inet_unlockMutex(lid->serverListMutex);
    }
    bool freeEntry = e->sessionConnectCnt == 0 && e->driverStatus == 1;
    if (e->serverLid == lid) {
        e->serverLid = nullptr;
        e->serverOperation = 0;
    }
    unlock(lid);
    // Unlinked, the link gets no more posts: its thread stops without a lock held.
    if (freeEntry) freeClosedEntry(e);
    freeLink(lid);
    return 0;
}

QzlInet_Error qzlinet_write(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32 operFlags, const char* data,
                            Qzl_Int32 size, Qzl_Int32* actualSize) {
    *actualSize = 0;
    if (size <= 0) return 0;
    QzlInet_Error r = frameBegin(lid, timeout, OP_WRITE);
    if (r != 0) return r;
    set_addressStatus(lid->shMemDrvrHandle, 0x04, false, true);
    r = writeBytes(lid, timeout, operFlags, data, size, actualSize);
    if (r != 0) return r;
    frameEnd(lid);
    return 0;
}

QzlInet_Error qzlinet_read(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32 operFlags, Qzl_Int32 requestSize,
                           char termChar, char* data, Qzl_Int32* termReason, Qzl_Int32* actualSize) {
    *termReason = 0;
    *actualSize = 0;
    if (requestSize <= 0) {
        *termReason = QZLINET_REASON_REQCNT;
        return 0;
    }
    QzlInet_Error r = frameBegin(lid, timeout, OP_READ);
    if (r != 0) return r;
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    set_addressStatus(e, 0x02, false, true);
    prepareRead(lid, operFlags, requestSize, termChar, data, termReason, actualSize);
    for (;;) {
        if (e->driverState != 0 && (r = special_driverState(lid, timeout)) != 0) return r;
        if (deliverPendingEvent(e) && *termReason != 0) break;
        inet_process_output(e);
        if (e->mx.brqReq == MEPE_BRQ_NONE) {
            if (*termReason != 0) break;
            if ((r = server_WaitEvent(lid, timeout, SRV_WAIT_OUTPUT)) != 0) return r;
        }
    }
    e->outputRequested = false;
    frameEnd(lid);
    return 0;
}

bool qzlinet_readBytes(InetDriver_Handle* e, const Qzl_UInt8** outputPtr, Qzl_Int32* count, bool endOnLastChr) {
    QzlInet_Lid* lid = e->serverLid;
    if (lid == nullptr || lid->termReason == nullptr) return false;
    Qzl_Int32 n = *count < lid->requestSize ? *count : lid->requestSize;
    Qzl_Int32 copied = 0;
    const Qzl_UInt8* p = *outputPtr;
    while (copied < n) {
        Qzl_UInt8 b = p[copied++];
        *lid->data++ = char(b);
        if ((lid->operFlags & QZLINET_FLAG_TERMCHR) && char(b) == lid->termChar) {
            *lid->termReason |= QZLINET_REASON_CHR;
            break;
        }
    }
    *outputPtr = p + copied;
    *count -= copied;
    lid->requestSize -= copied;
    *lid->actualSize += copied;
    if (*count == 0 && endOnLastChr) *lid->termReason |= QZLINET_REASON_END;
    if (lid->requestSize == 0) *lid->termReason |= QZLINET_REASON_REQCNT;
    return *lid->termReason == 0;
}

QzlInet_Error qzlinet_readstb(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_UInt8* statusByte) {
    QzlInet_Error r = frameBegin(lid, timeout, OP_READSTB);
    if (r != 0) return r;
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    set_addressStatus(e, 0x22, false, true);
    *statusByte = e->statusImage;
    if (e->statusImage & 0x40) {
        inet_SRQCNotify(e, 0, false);
        e->statusImage &= Qzl_UInt8(~0x40);
    }
    frameEnd(lid);
    return 0;
}

QzlInet_Error qzlinet_trigger(QzlInet_Lid* lid, Qzl_Int32 timeout) {
    QzlInet_Error r = frameBegin(lid, timeout, OP_TRIGGER);
    if (r != 0) return r;
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    set_addressStatus(e, 0x24, false, true);
    if ((r = newDataStep(lid, timeout)) != 0 || (r = waitInputRoom(lid, timeout, 1)) != 0) return r;
    putWord(e, LEX_GET);
    inet_GETNotify(e);
    wakeParserOnFill(e);
    frameEnd(lid);
    return 0;
}

QzlInet_Error qzlinet_clear(QzlInet_Lid* lid, Qzl_Int32 timeout) {
    QzlInet_Error r = frameBegin(lid, timeout, OP_CLEAR);
    if (r != 0) return r;
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    set_addressStatus(e, 0x24, false, true);
    if (e->driverState != 0) {
        if (e->driverState == INET_STATE_INTERRUPTED) inet_DCASNotify(e);
        if ((r = special_driverState(lid, timeout)) != 0) return r;
    }
    inet_put_and_clear_input(e, LEX_DCAS, false);
    inet_DCASNotify(e);
    inet_discard_output(e, false);
    e->boCode = BO_DISCARD_OUTPUT;
    e->trCode = TR_DISCARD_LOOP;
    e->driverState = INET_STATE_DCAS;
    frameEnd(lid);
    return 0;
}

namespace {
QzlInet_Error addressOperation(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32 op, Qzl_UInt8 status) {
    QzlInet_Error r = frameBegin(lid, timeout, op);
    if (r != 0) return r;
    set_addressStatus(lid->shMemDrvrHandle, status, true, true);
    frameEnd(lid);
    return 0;
}

// Runs `body` in the frame of operations 11 to 14 under the server list mutex.
template <typename F>
QzlInet_Error listOperation(QzlInet_Lid* lid, Qzl_Int32 op, F body) {
    QzlInet_Error r = inet_lockMutex(lid->shMemHndlMutex, 0);
    if (r != 0) return r;
    if (lid->shMemDrvrHandle->driverStatus != 0) {
        unlock(lid);
        return DRVR_ERR_NOT_ACCESSIBLE;
    }
    SavedOp saved = beginNested(lid, op);
    inet_lockMutex(lid->serverListMutex, 0);
    r = body();
    inet_unlockMutex(lid->serverListMutex);
    endNested(lid, saved);
    unlock(lid);
    return r;
}
}  // namespace

QzlInet_Error qzlinet_remote(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Boolean localLockout) {
    return addressOperation(lid, timeout, OP_REMOTE, localLockout ? 0xE4 : 0xA4);
}

QzlInet_Error qzlinet_local(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Boolean localLockout) {
    return addressOperation(lid, timeout, OP_LOCAL, localLockout ? 0x64 : 0x24);
}

QzlInet_Error qzlinet_createIntrChan(QzlInet_Lid* lid, QzlInet_IntrSrq devIntrSrqFunc, void* chanPointer) {
    return listOperation(lid, OP_CREATE_INTR, [&]() -> QzlInet_Error {
        if (lid->intrSrqClbkFunc != nullptr) return DRVR_ERR_CHANNEL_ESTABLISHED;
        lid->intrSrqClbkFunc = devIntrSrqFunc;
        lid->chanPointer = chanPointer;
        lid->srqEnabled = false;
        lid->enableHandle = nullptr;
        return 0;
    });
}

QzlInet_Error qzlinet_destroyIntrChan(QzlInet_Lid* lid) {
    return listOperation(lid, OP_DESTROY_INTR, [&]() -> QzlInet_Error {
        if (lid->intrSrqClbkFunc == nullptr) return DRVR_ERR_NO_CHANNEL;
        lid->intrSrqClbkFunc = nullptr;
        lid->chanPointer = nullptr;
        lid->srqEnabled = false;
        lid->enableHandle = nullptr;
        return 0;
    });
}

QzlInet_Error qzlinet_enableSrq(QzlInet_Lid* lid, Qzl_Boolean enable, void* enableHandle) {
    return listOperation(lid, OP_ENABLE_SRQ, [&]() -> QzlInet_Error {
        if (lid->clbkHandle == nullptr || lid->intrSrqClbkFunc == nullptr) return DRVR_ERR_NO_CHANNEL;
        lid->srqEnabled = enable != 0;
        lid->enableHandle = enableHandle;
        return 0;
    });
}

QzlInet_Error qzlinet_docmd(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32, Qzl_Int32 command, Qzl_Int32 dataInSize,
                            void* dataIn, Qzl_Int32* dataOutSize, void* dataOut) {
    if (command == 5) return qzlinet_instrTransaction(lid, timeout, dataInSize, dataIn, dataOutSize, dataOut);
    if (dataOutSize) *dataOutSize = 0;
    auto* in = static_cast<std::uintptr_t*>(dataIn);
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    QzlInet_IntfIntr& intr = lid->intfIntrInfo;
    switch (command) {
        case 1:
            if (lid->clbkHandle == nullptr) {
                QzlInet_Error r = inet_createSrvClbkThread(lid);
                if (r != 0) return r;
            }
            return listOperation(lid, OP_COMMAND, [&]() -> QzlInet_Error {
                if (intr.intrIntfClbkFunc != nullptr) return DRVR_ERR_CHANNEL_ESTABLISHED;
                intr = {reinterpret_cast<QzlInet_IntrIntf>(in[0]), reinterpret_cast<void*>(in[1]), nullptr, 0};
                e->qvibIntrCount++;
                return 0;
            });
        case 2:
            return listOperation(lid, OP_COMMAND, [&]() -> QzlInet_Error {
                if (intr.intrIntfClbkFunc == nullptr) return DRVR_ERR_NO_CHANNEL;
                intr = {nullptr, nullptr, nullptr, 0};
                e->qvibIntrCount--;
                return 0;
            });
        case 3:
            return listOperation(lid, OP_COMMAND, [&]() -> QzlInet_Error {
                if (intr.intrIntfClbkFunc == nullptr) return DRVR_ERR_NO_CHANNEL;
                intr.intrEnablePtr = reinterpret_cast<void*>(in[2]);
                intr.intrEnableMask = std::uint32_t(in[3]);
                return 0;
            });
        case 4:
            return listOperation(lid, OP_COMMAND, [&]() -> QzlInet_Error {
                if (e->qvibIntrCount > 0) inet_srvINTFintr(e, std::uint32_t(in[0]), false);
                return 0;
            });
        default:
            return DRVR_ERR_PARAMETER;
    }
}

QzlInet_Error qzlinet_instrTransaction(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32, void* dataIn,
                                       Qzl_Int32* dataOutSize, void*) {
    auto* t = static_cast<Icmd_Instr_Transact_Data*>(dataIn);
    if (dataOutSize) *dataOutSize = 0;
    t->cmdBufActualCnt = t->respBufActualCnt = t->respTermReason = t->returnStatus = 0;
    if (t->respBufMaxLen <= 0) return DRVR_ERR_PARAMETER;
    QzlInet_Error r;
    if (t->cmdBufLen != 0) {
        r = qzlinet_write(lid, timeout, t->cmdBufSendEnd ? QZLINET_FLAG_END : 0, t->cmdBuf, t->cmdBufLen,
                          &t->cmdBufActualCnt);
        if (r != 0) return r;
    }
    if ((r = frameBegin(lid, timeout, OP_TRANSACTION)) != 0) return r;
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    prepareRead(lid, t->respTermChar != -1 ? QZLINET_FLAG_TERMCHR : 0, t->respBufMaxLen, char(t->respTermChar),
                t->respBuf, &t->respTermReason, &t->respBufActualCnt);
    const bool copyEarly = (t->respDataCond & 1) != 0;
    for (;;) {
        if (e->driverState != 0 && (r = special_driverState(lid, timeout)) != 0) return r;
        t->returnStatus |= 4;
        bool available = test_output_available(e);
        if (e->biStruct->getChBlocked) {
            bool busy = false;
            switch (e->mx.state) {
                case MEPE_IDLE_STATE:
                case MEPE_RESPONSE_STATE:
                case MEPE_DONE_STATE:
                    t->returnStatus &= ~4;
                    break;
                case MEPE_READ_STATE:
                case MEPE_DEADLOCK_STATE:
                case MEPE_QUERY_STATE:
                    t->returnStatus |= 1;
                    busy = true;
                    break;
                case MEPE_OFF_STATE:
                    t->returnStatus |= 8;
                    t->returnStatus &= ~4;
                    break;
                default:
                    break;
            }
            if (available && (!busy || copyEarly)) qzlinet_readTransaction(e, t);
        } else if (e->putBlocked) {
            if (e->mx.state == MEPE_OFF_STATE) t->returnStatus |= 8;
            qzlinet_readTransaction(e, t);
        } else if (available && copyEarly) {
            qzlinet_readTransaction(e, t);
        }
        bool wait = (t->returnStatus & 4) && !(t->returnStatus & 1) && lid->requestSize > 0 &&
                    (!(t->returnStatus & 2) || !copyEarly);
        if (!wait) break;
        if ((r = server_WaitEvent(lid, timeout, SRV_WAIT_TRANSACTION)) != 0) return r;
    }
    e->outputRequested = false;
    frameEnd(lid);
    return 0;
}

QzlInet_Error qzlinet_abort(QzlInet_Lid* lid) {
    if (lid == nullptr) return 0;
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    if (inet_lockMutex(lid->shMemHndlMutex, INET_LONG_WAIT_MS) != 0) return 0;
    QzlInet_Lid* savedLid = e->serverLid;
    Qzl_Int32 savedOp = e->serverOperation;
    e->serverLid = lid;
    e->serverOperation = OP_ABORT;
    if (lid->inWait && !lid->abortRequested) {
        lid->abortRequested = true;
        if (!lid->woken) {
            lid->woken = true;
            inet_setEvent(lid->linkWaitEvent);
        }
    }
    e->serverLid = savedLid;
    e->serverOperation = savedOp;
    unlock(lid);
    return 0;
}

QzlInet_Error qzlinet_abortOperation(QzlInet_Lid*, Qzl_Int32) { return 0; }
