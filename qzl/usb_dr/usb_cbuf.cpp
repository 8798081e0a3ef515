#include "qzl/usb_dr/usb_cbuf.h"

#include <algorithm>
#include <cstring>

#include "qzl/drivers/drvr_assert.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_utils.h"
#include "qzl/usb_dr/usbll_sx2.h"

namespace {

bool isTx(const CBUF* c) { return c->context != nullptr; }

void unlock(int key) {
    intUnlock(key);
    usbll_enableIrq30IfNeeded();
}

void runRefill(CBUF* c) {
    if (c->refill) c->refill(c->context, c);
}

// Records a piece of a fill in the caller's list (items 0 and 1 only).
void recordPiece(SG_LIST* sg, uint8_t* dest, uint32_t len) {
    if (sg->nElements == 0) {
        sg->item[0] = {dest, len};
        sg->nElements = 1;
    } else if (sg->nElements == 1 && sg->item[0].addr + sg->item[0].length == dest) {
        sg->item[0].length += len;
    } else if (sg->nElements == 1) {
        sg->item[1] = {dest, len};
        sg->nElements = 2;
    } else if (sg->nElements == 2 && sg->item[1].addr + sg->item[1].length == dest) {
        sg->item[1].length += len;
    } else {
        USBDR_TODO();
    }
}

// Copies between the data area from `pos` (wrapping) and `buf`.
void copyAt(CBUF* c, uint32_t pos, uint8_t* buf, uint32_t len, bool toBuf) {
    uint32_t first = std::min(len, c->capacity - pos);
    if (toBuf) {
        std::memcpy(buf, c->inputBuffer + pos, first);
        std::memcpy(buf + first, c->inputBuffer, len - first);
    } else {
        std::memcpy(c->inputBuffer + pos, buf, first);
        std::memcpy(c->inputBuffer, buf + first, len - first);
    }
}

USBDR_STATUS positioned(CBUF* c, uint8_t* buf, uint32_t startPos, uint32_t len, uint32_t* actual, bool read) {
    int key = intLock();
    uint8_t& flag = read ? c->cbufGetInProgress : c->cbufFillInProgress;
    flag = 1;
    USBDR_STATUS st = UsbdrStatusFailed;
    // The stored bytes run from the get position for nBytesInBuffer bytes.
    uint32_t available = 0;
    bool valid = true;
    if (c->nBytesInBuffer < len) {
        hist_addx(read ? "cbuf_read,not enough nBytes" : "cbuf_write,not enough nBytes", c->nBytesInBuffer);
        valid = false;
    } else if (startPos >= c->capacity) {
        valid = false;
    } else {
        uint32_t from = (startPos + c->capacity - c->inputGetPosition) % c->capacity;
        valid = from < c->nBytesInBuffer;
        available = valid ? c->nBytesInBuffer - from : 0;
    }
    if (!valid) {
        hist_add(read ? "cbuf_read,INVALID startPos" : "cbuf_write,INVALID startPos");
    } else if (available < len) {
        hist_addx(read ? "cbuf_read,ERROR, not enough to read,bBytes" : "cbuf_write,ERROR, not enough to write,bBytes",
                  available);
    } else {
        copyAt(c, startPos, buf, len, read);
        *actual = len;
        st = UsbdrStatusSuccess;
    }
    flag = 0;
    unlock(key);
    return st;
}

}  // namespace

CBUF* cbuf_init(MemoryHandle memMgr, uint32_t capacity, CbufRefill refill, void* context) {
    auto* c = static_cast<CBUF*>(memoryAllocate(memMgr, sizeof(CBUF)));
    if (c == nullptr) return nullptr;
    std::memset(c, 0, sizeof *c);
    auto* block = static_cast<uint8_t*>(memoryAllocate(memMgr, size_t(capacity) + 32));
    if (block == nullptr) {
        memoryFree(memMgr, c);
        return nullptr;
    }
    uintptr_t a = reinterpret_cast<uintptr_t>(block);
    c->inputBufferAllocated = block;
    c->inputBuffer = a % 32 == 0 ? block : block + (32 - a % 32);
    std::memset(c->inputBuffer, 0, capacity);
    c->capacity = capacity;
    c->refill = refill;
    c->context = context;
    return c;
}

uint32_t cbuf_getSpaceAvailable(const CBUF* c) { return c->capacity - c->nBytesInBuffer; }

USBDR_STATUS cbuf_drain(CBUF* c, uint8_t* buf, int32_t len, uint32_t* actual) {
    *actual = 0;
    int key = intLock();
    DRVR_ASSERT(!c->cbufGetInProgress);
    c->cbufGetInProgress = 1;
    if (c->nBytesInBuffer == 0 || len <= 0) {
        c->cbufGetInProgress = 0;
        runRefill(c);
        unlock(key);
        return UsbdrStatusSuccess;
    }
    hist_addx(isTx(c) ? "cbuf_drain,tx,inputGetPosition" : "cbuf_drain,rx,inputGetPosition", c->inputGetPosition);
    uint32_t n = std::min(c->nBytesInBuffer, uint32_t(len));
    uint32_t toEnd = c->capacity - c->inputGetPosition;
    uint32_t first = std::min(n, toEnd);
    uint8_t* src = c->inputBuffer + c->inputGetPosition;
    hist_addx(isTx(c) ? "cbuf_drain,tx,src" : "cbuf_drain,rx,src", uint32_t(reinterpret_cast<uintptr_t>(src)));
    intUnlock(key);
    std::memcpy(buf, src, first);
    key = intLock();
    *actual += first;
    c->inputGetPosition = (c->inputGetPosition + first) % c->capacity;
    if (n > first) {
        hist_add(isTx(c) ? "cbuf_drain,tx,offset 0,src" : "cbuf_drain,rx,offset 0,src");
        intUnlock(key);
        std::memcpy(buf + first, c->inputBuffer, n - first);
        key = intLock();
        *actual += n - first;
        c->inputGetPosition = n - first;
    }
    c->nBytesInBuffer -= n;
    c->cbufGetInProgress = 0;
    runRefill(c);
    unlock(key);
    return UsbdrStatusSuccess;
}

USBDR_STATUS cbuf_fill(CBUF* c, const uint8_t* buf, uint32_t len, CbufFillOption option, uint32_t* actual,
                       SG_LIST* sg) {
    *actual = 0;
    if (len == 0) return UsbdrStatusSuccess;
    int key = intLock();
    hist_addx(isTx(c) ? "cbuf_fill,tx,inputFillPosition" : "cbuf_fill,rx,inputFillPosition", c->inputFillPosition);
    DRVR_ASSERT(!c->cbufFillInProgress);
    c->cbufFillInProgress = 1;
    uint32_t space = c->capacity - c->nBytesInBuffer;
    if ((option & 1) && (space & 1)) --space;
    if (space < len) {
        if ((option & 2) || space < 1) {
            c->cbufFillInProgress = 0;
            unlock(key);
            return UsbdrStatusFailed;
        }
        len = space;
    }
    if (c->nBytesInBuffer == 0 && (c->inputFillPosition & 1)) {
        hist_add("cbuf_fill,empty,fill odd,fix align");
        DRVR_ASSERT(!c->cbufGetInProgress);
        c->inputGetPosition = c->inputFillPosition = 0;
    }
    uint8_t* dest = c->inputBuffer + c->inputFillPosition;
    uint32_t toEnd = c->capacity - c->inputFillPosition;
    uint32_t first = std::min(len, toEnd);
    if (sg) {
        sg->nTotalLength += len;
        recordPiece(sg, dest, first);
        if (len > first) recordPiece(sg, c->inputBuffer, len - first);
    }
    intUnlock(key);
    std::memcpy(dest, buf, first);
    key = intLock();
    *actual += first;
    c->nBytesInBuffer += first;
    c->inputFillPosition = (c->inputFillPosition + first) % c->capacity;
    if (len > first) {
        intUnlock(key);
        std::memcpy(c->inputBuffer, buf + first, len - first);
        key = intLock();
        *actual += len - first;
        c->nBytesInBuffer += len - first;
        c->inputFillPosition = (len - first) % c->capacity;
    }
    c->cbufFillInProgress = 0;
    unlock(key);
    return UsbdrStatusSuccess;
}

USBDR_STATUS cbuf_read(CBUF* c, uint8_t* buf, uint32_t startPos, uint32_t len, uint32_t* actual) {
    return positioned(c, buf, startPos, len, actual, true);
}

USBDR_STATUS cbuf_write(CBUF* c, const uint8_t* buf, uint32_t startPos, uint32_t len, uint32_t* actual) {
    return positioned(c, const_cast<uint8_t*>(buf), startPos, len, actual, false);
}

USBDR_STATUS cbuf_reset(CBUF* c) {
    int key = intLock();
    DRVR_ASSERT(!c->cbufGetInProgress && !c->cbufFillInProgress);
    c->nBytesInBuffer = 0;
    c->inputGetPosition = c->inputFillPosition = 0;
    c->cbufGetInProgress = c->cbufFillInProgress = 0;
    runRefill(c);
    unlock(key);
    return UsbdrStatusSuccess;
}

USBDR_STATUS cbuf_purge(CBUF* c, uint32_t length) {
    int key = intLock();
    DRVR_ASSERT(!c->cbufGetInProgress);
    uint32_t n = std::min(length, c->nBytesInBuffer);
    c->nBytesInBuffer -= n;
    c->inputGetPosition += n;
    if (c->inputGetPosition >= c->capacity) c->inputGetPosition -= c->capacity;
    if (length != 0) runRefill(c);
    unlock(key);
    return UsbdrStatusSuccess;
}
