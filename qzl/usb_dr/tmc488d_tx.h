// The class's transmit path: the parser's response bytes are queued in the
// transmit ring as tokens and leave, when the host asks with a
// REQUEST_DEV_DEP_MSG_IN, as DEV_DEP_MSG_IN transfers whose data the
// Bulk-IN DMA takes in place from the ring; the device's side of aborting
// and discarding Bulk-IN data; the direct (unbuffered) write.
//
// Lock order: the core's handle lock (taken when the caller lacks it and
// left taken, as its flag shows), txMutex, the interrupt lock.  The parser
// sleeps only on waitTxSem, with all three given back.
#pragma once

#include "qzl/usb_dr/usb_dr.h"
#include "qzl/usb_dr/usbll_sx2.h"

constexpr uint8_t ABI_REQUEST_INITIATE_ABORT = 3, ABI_REQUEST_CLEAR = 5;

// Queues `length` bytes; waits while the ring lacks room.  0, the output
// abort error, or an error of the wait (33 deadlock, its happening reported).
int tmc488_qzlPutBlock(TMC488_INTERFACE* t, const uint8_t* buf, int32_t length, bool bEOM, bool* handleLocked);
// Below 256 one byte; a message-end code one line feed with EOM.
int tmc488_qzlPutWord(TMC488_INTERFACE* t, uint16_t data, bool* handleLocked);
// What is queued leaves without waiting for more; with bEOM the newest
// token ends the message.  Never waits.
int tmc488_qzlFlushOutput(TMC488_INTERFACE* t, bool bEOM, bool* handleLocked);
int tmc488_abortWrite(TMC488_INTERFACE* t, int32_t abortWriteError, bool* handleLocked);
int tmc488_abortWriteClear(TMC488_INTERFACE* t, bool* handleLocked);
int tmc488_discardWrite(TMC488_INTERFACE* t, bool* handleLocked);
// The device's abort of Bulk-IN, told its caller by the request byte (3
// INITIATE_ABORT_BULK_IN, 5 a clear); the 2-byte response (status, bTag).
USBDR_STATUS tmc488_initiateAbortBulkIn(TMC488_INTERFACE* t, const SETUP_DATA* setupData, uint8_t response[2]);
// The I/O system's write: a direct transfer with EOM; the bytes written.
int tmc488_write(TMC488_INTERFACE* t, const uint8_t* buf, int32_t length);
// A direct transfer of `length` bytes against the held request; 73 when a
// write falls short, `actual` the data bytes written.
int tmc488_writeWithEOM(TMC488_INTERFACE* t, const uint8_t* buf, int32_t length, bool bmEOM, int32_t* actual);
