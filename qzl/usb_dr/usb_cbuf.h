// Byte rings of the USB device (received Bulk-OUT bytes, queued Bulk-IN
// bytes): one producer and one consumer at different levels; positions and
// count change with interrupts locked, the copies run with them unlocked.
#pragma once

#include "qzl/usb_dr/usb_dr.h"

enum CbufFillOption : int {
    CbufFillPartial = 0,
    CbufFillPartialWordAligned = 1,
    CbufFillAll = 2,
    CbufFillAllWordAligned = 3,
};

CBUF* cbuf_init(MemoryHandle memMgr, uint32_t capacity, CbufRefill refill, void* context);
uint32_t cbuf_getSpaceAvailable(const CBUF* cbuf);
USBDR_STATUS cbuf_drain(CBUF* cbuf, uint8_t* buf, int32_t len, uint32_t* actual);
USBDR_STATUS cbuf_fill(CBUF* cbuf, const uint8_t* buf, uint32_t len, CbufFillOption option, uint32_t* actual,
                       SG_LIST* sgList);
USBDR_STATUS cbuf_read(CBUF* cbuf, uint8_t* buf, uint32_t startPos, uint32_t len, uint32_t* actual);
USBDR_STATUS cbuf_write(CBUF* cbuf, const uint8_t* buf, uint32_t startPos, uint32_t len, uint32_t* actual);
USBDR_STATUS cbuf_reset(CBUF* cbuf);
USBDR_STATUS cbuf_purge(CBUF* cbuf, uint32_t length);
