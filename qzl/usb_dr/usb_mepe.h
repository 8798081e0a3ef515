// The USB device's binding of the message exchange: the shared table run
// from interrupt level, the link layer's task-level paths, the parser's
// get, put and control paths and the transport thread, with each protocol
// error carried out as a driver action of the core (a recorded driver
// state, aborts and discards, a notification job).
//
// Lock order: handle lock, then the interrupt lock.  Interrupt-level
// callers take neither and may only record an error; a thread completes it
// later (MEPE_THREAD_CALL with the error).  Blocking work (actions, aborts,
// waits) runs with interrupts unlocked.
#pragma once

#include "qzl/usb_dr/usb_dr.h"

extern const MepeBinding usbMepeBinding;

// IDLE with a byte request armed, no error recorded.
void usb_mepeInit(Usb_Handle* h);

// Runs `signal` (0..7) from `callOrigin`, or completes the error
// `callBackError` (33, 34, 35) from a task-level origin.  A caller holding
// the interrupt lock passes its key, which the dispatch borrows and gives
// back; `handleLocked` null means the caller takes no locks (interrupt
// level).  Returns 0 or a driver error number.
int usb_mepe(Usb_Handle* h, int signal, MepeCallOrigin callOrigin, int callBackError, int* intLockKey,
             bool* handleLocked);

int usb_reportMepeCond(Usb_Handle* h, int mepeError, bool abortInput, bool discardInput, bool* handleLocked);
int usb_releaseMepeCond(Usb_Handle* h, int mepeError, MepeCallOrigin callOrigin, bool abortInput, bool discardInput,
                        bool* handleLocked);
int usb_driverStateReport(Usb_Handle* h, int stateError, bool officialDrvrAct, bool disableInterrupts,
                          bool* handleLocked);
int usb_driverStateRelease(Usb_Handle* h, int stateError, bool overWriteFlg, bool disableInterrupts,
                           bool* handleLocked);
int mepe_disableInterrupts(Usb_Handle* h, int* intLockKey, bool exitClear, bool* handleLocked);
int mepe_enableInterrupts(Usb_Handle* h, bool* handleLocked);

// The transport thread's message-exchange job: completes at task level what
// the link layer found at interrupt level.
USBDR_STATUS tmc488_MEPE(uint32_t mepeError, uint32_t signal);
