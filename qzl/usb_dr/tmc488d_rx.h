// The class's receive path: the parser reads DEV_DEP_MSG_OUT data and
// TRIGGER codes chunk by chunk in place in the receive ring, which the link
// layer fills with receive records (token, header, data, pad); and the
// device's side of aborting and discarding Bulk-OUT data.
//
// Lock order: the core's handle lock (taken when the caller lacks it and
// left taken, as its flag shows), rxMutex, the interrupt lock.  The parser
// sleeps only on waitRxSem, with all three given back.
#pragma once

#include "qzl/usb_dr/usb_dr.h"
#include "qzl/usb_dr/usbll_sx2.h"

enum RxBufStates : uint8_t {
    rxBufState_TokenNext = 0,
    rxBufState_BOHNext = 1,
    rxBufState_DataAvail = 2,
    rxBufState_DataAllocated = 3,   // a chunk is lent to the parser
    rxBufState_DataDiscard = 4,
    rxBufState_PadBytesNext = 5,
};
constexpr uint8_t ABO_REQUEST_INITIATE_ABORT = 1, ABO_REQUEST_CLEAR = 5, ABO_REQUEST_SUSPEND = 0,
                  ABO_REQUEST_BAD_RECORD = 42;

// The next chunk: bytes in place (byteSize) or one 16-bit code (a
// trigger); endOnLast when it ends a transfer with EOM.  Waits for data or
// an abort; 69 while a chunk is still lent.
int tmc488_qzlGetBufPtrAndCount(TMC488_INTERFACE* t, const void** buf, int32_t* count, bool* byteSize,
                                bool* endOnLast, bool* handleLocked);
// Gives the chunk back, `count` of it consumed; never waits for data.
int tmc488_qzlReleaseBufPtr(TMC488_INTERFACE* t, const void* buf, int32_t count, bool byteSize, bool* handleLocked);
int tmc488_abortRead(TMC488_INTERFACE* t, int32_t abortError, bool* handleLocked);
int tmc488_abortReadClear(TMC488_INTERFACE* t, bool* handleLocked);
int tmc488_discardRead(TMC488_INTERFACE* t, bool* handleLocked);
int tmc488_inbuffCount(TMC488_INTERFACE* t, int32_t* count);
// Has the link layer move what its FIFO holds into the ring.
int tmc488_checkIoAvailable(TMC488_INTERFACE* t, bool rxLockNeeded, int* interruptLock, bool* handleLocked);
USBDR_STATUS tmc488_BulkOUTComplete(TMC488_INTERFACE* t);
USBDR_STATUS tmc488d_rxCallback(void* context, const UsbTmcBulkOutHdr* hdr, bool abortCallback);
// The device's abort of Bulk-OUT, told its caller by the request byte;
// the 2-byte response (status, bTag) carries the outcome.
void tmc488_initiateAbortBulkOut(TMC488_INTERFACE* t, const SETUP_DATA* setupData, uint8_t response[2]);
USBDR_STATUS tmc488_suspendBulkOutActions();
void tmc488_resumeBulkOutActions();
