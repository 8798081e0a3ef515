// The USBTMC/USB488 class's one interface object: its open, the open of
// the interface (buffers, locks, callbacks) and its close, and the
// interrupt-IN thread that sends service-request notifications, at most two
// within the bus's minimum spacing.
#pragma once

#include "qzl/usb_dr/genusb.h"

struct IOCTL_ARGS {
    void* inputBuffer;
    int32_t inputLength;
    void* outputBuffer;
    int32_t outputLength;
    int32_t inputBufSize;    // receive ring bytes (open code)
    int32_t outputBufSize;   // transmit ring bytes (open code)
};
constexpr uint32_t TMC488_IOCTL_OPEN_INTERFACE = 0x80000002;
constexpr int TMC488_INTIN_QUEUE = 8;
constexpr uint8_t TMC488_SRQ_TAG = 0x81;

constexpr const char* TMC488_DEVICE_NAME = "tmc488d";
// Installs the class as an I/O-system driver (create, open, read, write and
// ioctl; no remove, no close) with the device "tmc488d", once per session,
// and starts the trace history afresh.  Returns 1 whatever the I/O system
// answers.
int tmc488_init();
// The object, or 0 when one exists already (which is left as it is).
TMC488_INTERFACE* tmc488_open(uint32_t flags, Usb_Handle* drvrCoreHandle, MemoryHandle memMgr);
// 0x80000002 opens the interface on the product record in inputBuffer:
// -1 when the generic layer does not open, 44 or 47 when a lock cannot be
// made; other codes go to the generic layer.
int tmc488_ioctl(TMC488_INTERFACE* handle, uint32_t ioctlCode, IOCTL_ARGS* args);
int tmc488_setOpenParms(TMC488_INTERFACE* handle, const void* inputBuf, int32_t inputLength);
// Ends the transport and the interrupt-IN thread (bounded waits), wakes a
// sleeping parser, then frees everything; the transport's result, 73 for none.
int tmc488_close(TMC488_INTERFACE* handle);
int tmc488_create();
int tmc488_read(TMC488_INTERFACE* handle, uint8_t* buf, int32_t length);
void tmc488_clearStatusByteBits(uint8_t bitPattern);
void getCpuCounter(uint32_t* high, uint32_t* low);
double computeMicroseconds(uint32_t tHigh, uint32_t tLow, uint32_t t0High, uint32_t t0Low);
