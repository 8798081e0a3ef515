/*
 * Keeps the driver's single interface object from its creation to its end, and sends its service
 * requests. tmc488_open makes the object and starts the interrupt-IN thread; the open code of
 * tmc488_ioctl then adds the rings, locks and callbacks; tmc488_close undoes whatever of this
 * exists. The thread takes notifications from a queue, or from the pending status byte when the
 * queue is empty, and paces its writes to the bus. The I/O-system entries turn a file value back
 * into the object and pass the call to the matching tmc488_ function.
 */
#include "qzl/usb_dr/tmc488d.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/io_system.h"
#include "platform/iolib.h"
#include "qzl/usb_dr/sx2_drv.h"
#include "qzl/usb_dr/usb_cbuf.h"
#include "qzl/usb_dr/tmc488d_rx.h"
#include "qzl/usb_dr/tmc488d_tx.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_utils.h"

// Slot 0 of hTmc488 holds the open object or null; tmc488_open refuses while it is set, and
// tmc488_close empties it.
TMC488_DRIVER tmc488Driver;

namespace {

constexpr int INTIN_STACK = 8192;
// Ticks per second of kernelTimeBase: 25 ticks are one microsecond, so a spacing of 500 us is
// 12500 ticks.
constexpr double TIME_BASE_HZ = 25e6;
constexpr double SPACING_HIGH_US = 500, SPACING_FULL_US = 2000;

// Where a block's first `align`-byte boundary lies.
uint8_t* alignUp(uint8_t* p, uintptr_t align) {
    // With align 32, an address ending in 0x05 moves up 27 bytes to one ending in 0x20. The outer
    // remainder keeps an aligned address where it is instead of moving it 32 on. The block needs
    // up to align - 1 spare bytes.
    return p + (align - reinterpret_cast<uintptr_t>(p) % align) % align;
}

// Run at open, so that a transfer flag left from an earlier session is not taken for a transfer
// under way by the abort and discard code.
void clearLinkFlags() {
    usbll.bulkOutTransferInProgress = usbll.bulkInTransferInProgress = false;
    tmc488Driver.tmc488_DriverState = 0;
}

// At most two notifications within the minimum spacing: the times of the
// last two written, the older first.
struct Pacing {
    uint64_t at[2] = {0, 0};
    int count = 0;
    // Measures from the older of the last two writes, so two may go out back to back and the third
    // waits. At high speed, with writes at 0 and 100 us, a third wanted at 150 us has 350 us left;
    // (350 + 999.9) / 1000 truncates to a sleep of 1, and the loop then measures again.
    void wait() const {
        if (count < 2) return;
        double spacing = usbll.inHighSpeedConfig ? SPACING_HIGH_US : SPACING_FULL_US;
        for (;;) {
            double elapsed = double(kernelTimeBase() - at[0]) * 1e6 / TIME_BASE_HZ;
            if (elapsed >= spacing) return;
            // Sleep what is left (at least a tick): a task that only yields
            // keeps the CPU from lower priorities and the clock from moving.
            inet_sleep(std::int32_t((spacing - elapsed + 999.9) / 1000));
        }
    }
    // Call it after the write, so that the spacing counts from when the notification was handed
    // over. With two times stored, the older drops out.
    void written() {
        uint64_t now = kernelTimeBase();
        if (count == 2) at[0] = at[1];
        at[count == 2 ? 1 : count] = now;
        if (count < 2) ++count;
    }
};

// Queued messages go first; the status byte is looked at only when the queue is empty. It is read
// and zeroed under stbMutex in one step, so bits changed by another task are not lost in between.
// False means the receive did not give two bytes, as when the queue is deleted, and ends the
// thread.
bool nextNotification(TMC488_INTERFACE* intf, MSG_Q_ID q, uint8_t msg[2]) {
    if (msgQNumMsgs(q) == 0) {
        inet_lockMutex(intf->stbMutex, -1);
        uint8_t pending = intf->m_StatusByte;
        intf->m_StatusByte = 0;
        inet_unlockMutex(intf->stbMutex);
        if (pending) {
            msg[0] = TMC488_SRQ_TAG;
            msg[1] = pending;
            return true;
        }
    }
    return msgQReceive(q, reinterpret_cast<char*>(msg), 2, WAIT_FOREVER) == 2;
}

void intInThread(void* arg) {
    auto* intf = static_cast<TMC488_INTERFACE*>(arg);
    MSG_Q_ID q = intf->intInQ.load();   // the close deletes it to end the thread
    Pacing pacing;
    uint8_t msg[2];
    while (nextNotification(intf, q, msg)) {
        pacing.wait();
        usbll_write(IntInEndpt, msg, 2, true);
        hist_addx("intInThread, status byte written", msg[1]);
        pacing.written();
    }
}

// Serves both a failed open and the close. The object starts zeroed, so a ring that was never made
// is null and skipped. The "Allocated" pointers are what the memory manager gave out; the aligned
// ones may point inside those blocks and must not be freed.
void freeBlocks(TMC488_INTERFACE* t) {
    MemoryHandle m = t->memMgr;
    for (CBUF* c : {t->rxBuf, t->txBuf}) {
        if (c == nullptr) continue;
        memoryFree(m, c->inputBufferAllocated);
        memoryFree(m, c);
    }
    memoryFree(m, t->pBulkInSgListAllocated);
    memoryFree(m, t->pLastBytePlusPadBytesAllocated);
    memoryFree(m, t->pBulkInHeaderAllocated);
    delete t->interfaceInfo;
}

// On false, some blocks may already be allocated: the caller must run freeBlocks.
bool allocateBlocks(TMC488_INTERFACE* t) {
    MemoryHandle m = t->memMgr;
    // 44 bytes hold the 12-byte header even when aligning to 32 skips the most it can, 31 bytes:
    // 31 + 12 = 43.
    t->pBulkInHeaderAllocated = static_cast<uint8_t*>(memoryAllocate(m, 44));
    t->pLastBytePlusPadBytesAllocated = static_cast<uint8_t*>(memoryAllocate(m, 8));
    t->pBulkInSgListAllocated = static_cast<uint8_t*>(memoryAllocate(m, 82));
    if (!t->pBulkInHeaderAllocated || !t->pLastBytePlusPadBytesAllocated || !t->pBulkInSgListAllocated) return false;
    t->pBulkInHeader = alignUp(t->pBulkInHeaderAllocated, 32);
    std::memset(t->pLastBytePlusPadBytesAllocated, 0, 8);
    t->pLastBytePlusPadBytes = alignUp(t->pLastBytePlusPadBytesAllocated, 2);
    t->pBulkInSgList = reinterpret_cast<SG_LIST*>(alignUp(t->pBulkInSgListAllocated, alignof(SG_LIST)));
    *t->pBulkInSgList = SG_LIST{};
    t->pBulkInSgList->nElements = 1;
    // The first list element stays on the header; its length matches the 12 header bytes.
    t->pBulkInSgList->item[0] = {t->pBulkInHeader, 12};
    return true;
}

// A failure here does not fail the open: the object then works without interrupt-IN notifications.
void startIntIn(TMC488_INTERFACE* t) {
    MSG_Q_ID q = msgQCreate(TMC488_INTIN_QUEUE, 2, MSG_Q_FIFO);
    if (q == nullptr) {
        USBDR_TODO();
        hist_add("tmc488d, no intInQ");
        return;
    }
    // Stored before the thread starts, because the thread loads the queue once, at its beginning.
    t->intInQ = q;
    if (!usbThreadStart(&t->hIntInThread, intInThread, t, 0, INTIN_STACK)) hist_add("can't create intInThread");
}

void logFailure(const char* text, std::int32_t status) {
    if (status) logMsg(text, status);
}

// ---- the I/O system's entry points: a file's value is the object's address ----
TMC488_INTERFACE* asObject(long file) { return reinterpret_cast<TMC488_INTERFACE*>(file); }

long createEntry(DEV_HDR*, const char*, int) { return tmc488_create(); }
// A file is opened on the driver's one object, with its core handle; without
// one open there is no file: an object made here would have no core handle
// and would keep the driver's own open out.
long openEntry(DEV_HDR*, const char*, int, int) {
    TMC488_INTERFACE* t = tmc488Driver.hTmc488[0];
    return t != nullptr && t->drvrCoreHandle != nullptr ? reinterpret_cast<long>(t) : ERROR;
}
int readEntry(long file, char* buf, size_t n) {
    // Lengths are 32-bit signed further down, so a larger size_t is cut to INT32_MAX rather than
    // turning negative.
    return tmc488_read(asObject(file), reinterpret_cast<uint8_t*>(buf), int32_t(std::min<size_t>(n, INT32_MAX)));
}
// Refused while the object's interface is not open (it has no rings yet).
int writeEntry(long file, char* buf, size_t n) {
    TMC488_INTERFACE* t = asObject(file);
    if (t->txBuf == nullptr) return ERROR;
    return tmc488_write(t, reinterpret_cast<const uint8_t*>(buf), int32_t(std::min<size_t>(n, INT32_MAX)));
}
int ioctlEntry(long file, int request, void* arg) {
    if (arg == nullptr) return ERROR;
    return tmc488_ioctl(asObject(file), uint32_t(request), static_cast<IOCTL_ARGS*>(arg));
}

// Static, because iosDevAdd links this header into the I/O system's device list, where it stays.
DEV_HDR tmc488Device{};

}  // namespace

int tmc488_init() {
    // Once per session: a second call adds no second driver.
    if (iosDevFind(TMC488_DEVICE_NAME) == nullptr) {
        // As no close routine is installed, closing a file leaves the object alone; tmc488_close
        // alone ends it.
        int drv = iosDrvInstall(createEntry, nullptr, openEntry, nullptr, readEntry, writeEntry, ioctlEntry);
        if (drv != ERROR) iosDevAdd(&tmc488Device, TMC488_DEVICE_NAME, drv);
    }
    hist_init();
    return 1;
}

TMC488_INTERFACE* tmc488_open(uint32_t flags, Usb_Handle* drvrCoreHandle, MemoryHandle memMgr) {
    // The open one is left alone; an object is always the driver's, with its
    // core handle.
    if (tmc488Driver.hTmc488[0] != nullptr || drvrCoreHandle == nullptr) return nullptr;
    auto* t = static_cast<TMC488_INTERFACE*>(memoryAllocate(memMgr, sizeof(TMC488_INTERFACE)));
    if (t == nullptr) return nullptr;
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    // The memory came raw and was zeroed, so the atomic is constructed in place before its first
    // use.
    new (&t->intInQ) std::atomic<MSG_Q_ID>(nullptr);
    t->memMgr = memMgr;
    t->bHandleIsInUse = true;
    t->openFlags = flags;
    std::int32_t err = 0;
    // The mutex is tried only once the blocks exist, so the single null test below covers both
    // failures.
    t->stbMutex = allocateBlocks(t) ? inet_createMutex("stbMutex", &err) : nullptr;
    if (t->stbMutex == nullptr) {
        freeBlocks(t);
        memoryFree(memMgr, t);
        return nullptr;
    }
    t->bulkInDoneParms = {tmc488_bulkInSent, t, true};
    t->drvrCoreHandle = drvrCoreHandle;
    t->addressStatus = 0;
    t->localRemoteState = LocalState;
    t->REN = deasserted;
    t->abiState = t->clearState = RSMS_idle;
    // Must follow the creation of stbMutex, which the thread may lock at once.
    startIntIn(t);
    clearLinkFlags();
    tmc488Driver.hTmc488[0] = t;
    return t;
}

// An early error return leaves what was already made in the object; tmc488_close tests each of
// these pieces, so it can be called after a half-finished open.
int tmc488_ioctl(TMC488_INTERFACE* t, uint32_t ioctlCode, IOCTL_ARGS* a) {
    if (ioctlCode != TMC488_IOCTL_OPEN_INTERFACE)
        return genUsb_ioctl(static_cast<USBDR_HANDLE>(t->hGenUsb), ioctlCode, a->inputBuffer, a->inputLength,
                            a->outputBuffer, a->outputLength);
    // Only the pointer is kept, so the caller's record must stay valid while the object uses it.
    t->productSpecific = static_cast<const Usb_ProductSpecific*>(a->inputBuffer);
    auto g = genUsb_open(t->openFlags, t->productSpecific, t->memMgr);
    if (g == nullptr) return -1;
    t->hGenUsb = g;
    t->interfaceInfo = new INTERFACE_INFO{};
    if (genUsb_ioctl(g, GENUSB_IOCTL_GET_INTERFACE, "tmc488", 20, t->interfaceInfo, GENUSB_INTERFACE_INFO_BYTES) != 0)
        USBDR_TODO();
    t->txBuf = cbuf_init(t->memMgr, uint32_t(a->outputBufSize), nullptr, t);
    t->rxBuf = cbuf_init(t->memMgr, uint32_t(a->inputBufSize), nullptr, nullptr);
    std::int32_t err = 0;
    t->rxMutex = inet_createMutex("usbRxMutex", &err);
    t->txMutex = t->rxMutex ? inet_createMutex("usbTxMutex", &err) : nullptr;
    if (t->txMutex == nullptr) return UsbdrStatus_inet_createMutex_Failed;
    if ((t->waitRxSem = inet_createSemaphore(0, 100, "waitRxSem", &err)) == nullptr)
        return UsbdrStatus_inet_createSemaphore_Failed;
    // Registered after waitRxSem exists, since the callback releases that semaphore to wake the
    // parser.
    RX_CALLBACK_PARMS rx{tmc488d_rxCallback, MSGID_DEV_DEP_MSG_OUT, t->rxBuf, t, BulkOutEndpt, false};
    genUsb_ioctl(g, GENUSB_IOCTL_REGISTER_RX_CALLBACK, &rx, sizeof rx, nullptr, 0);
    if ((t->waitTxSem = inet_createSemaphore(0, 100, "waitTxSem", &err)) == nullptr)
        return UsbdrStatus_inet_createSemaphore_Failed;
    ITS_CALLBACK_PARMS its{tmc488d_itsCallback, t, BulkInEndpt, {}, false};
    int s = genUsb_ioctl(g, GENUSB_IOCTL_REGISTER_ITS_CALLBACK, &its, sizeof its, nullptr, 0);
    if (s != 0) return s;
    return tmc488_setOpenParms(t, a->inputBuffer, a->inputLength);
}

// The caller's buffer is not used; info is a local output area that is dropped, and just the
// status goes back.
int tmc488_setOpenParms(TMC488_INTERFACE* t, const void*, int32_t) {
    INTERFACE_INFO info{};
    return genUsb_ioctl(static_cast<USBDR_HANDLE>(t->hGenUsb), GENUSB_IOCTL_SET_OPEN_PARMS, nullptr, 0, &info,
                        GENUSB_INTERFACE_INFO_BYTES);
}

int tmc488_close(TMC488_INTERFACE* t) {
    if (t == nullptr) return UsbdrStatusFailed;
    int result = t->hGenUsb ? genUsb_closeTransport() : UsbdrStatusSuccess;
    logFailure("tmc488_close(), usbtl_close() failed,status:0x%x\n", result);
    // The core's handle outlives the object: it must not reach it any more.
    if (t->drvrCoreHandle && t->drvrCoreHandle->tmc488Interface == t) t->drvrCoreHandle->tmc488Interface = nullptr;
    // A parser still asleep wakes (the core's close has let every operation
    // leave before this point; this is the last resort).
    if (t->waitRxSem) logFailure("tmc488_close(), inet_releaseSemaphore(Rx) failed,status:0x%x\n",
                                 inet_releaseSemaphore(t->waitRxSem, 1));
    if (t->waitTxSem) logFailure("tmc488_close(), inet_releaseSemaphore(waitTx) failed,status:0x%x\n",
                                 inet_releaseSemaphore(t->waitTxSem, 1));
    // Taking the pointer out first keeps later users of intInQ off the queue. Deleting it makes a
    // blocked msgQReceive fail, which ends the thread's loop.
    MSG_Q_ID q = t->intInQ.exchange(nullptr);
    if (q) msgQDelete(q);
    // The join precedes closing stbMutex and freeing the object, as the thread uses both. On a
    // timeout the memory is kept, but the slot is emptied so a new open is possible.
    if (!usbThreadJoin(&t->hIntInThread, USB_THREAD_END_MS)) {
        USBDR_TODO();   // the thread still runs: its object stays
        tmc488Driver.hTmc488[0] = nullptr;
        return UsbdrStatusFailed;
    }
    if (t->rxMutex) logFailure("tmc488_close(), inet_closeMutex(Rx) failed,status:0x%x\n", inet_closeMutex(t->rxMutex));
    if (t->txMutex) logFailure("tmc488_close(), inet_closeMutex(Tx) failed,status:0x%x\n", inet_closeMutex(t->txMutex));
    inet_closeMutex(t->stbMutex);
    for (named_csem* sem : {t->waitRxSem, t->waitTxSem})
        if (sem) inet_closeSemaphore(sem);
    tmc488Driver.hTmc488[0] = nullptr;
    MemoryHandle m = t->memMgr;
    freeBlocks(t);
    memoryFree(m, t);
    return result;
}

int tmc488_create() { return UsbdrStatusFailed; }

int tmc488_read(TMC488_INTERFACE*, uint8_t*, int32_t) { return 0; }

// Interrupt code cannot wait for a mutex, so the lock is taken in task context only. Clearing 0x40
// from 0x41 leaves 0x01.
void tmc488_clearStatusByteBits(uint8_t bitPattern) {
    TMC488_INTERFACE* t = tmc488Driver.hTmc488[0];
    if (t == nullptr) return;
    bool task = !intContext();
    if (task) inet_lockMutex(t->stbMutex, -1);
    t->m_StatusByte = uint8_t(t->m_StatusByte & ~bitPattern);
    if (task) inet_unlockMutex(t->stbMutex);
}

void getCpuCounter(uint32_t* high, uint32_t* low) {
    uint64_t t = kernelTimeBase();
    *high = uint32_t(t >> 32);
    *low = uint32_t(t);
}

// Joining the halves first makes a wrap of the low word harmless: from 0:0xFFFFFFF6 to
// 1:0x00000005 is 15 ticks, 0.6 us. The later time must be the first pair, as the difference is
// unsigned.
double computeMicroseconds(uint32_t tHigh, uint32_t tLow, uint32_t t0High, uint32_t t0Low) {
    uint64_t t = uint64_t(tHigh) << 32 | tLow;
    uint64_t t0 = uint64_t(t0High) << 32 | t0Low;
    return double(t - t0) * 1e6 / TIME_BASE_HZ;
}
