// The device's remote/local state with its lockout, as the host's
// REN_CONTROL, GO_TO_LOCAL and LOCAL_LOCKOUT, triggers, clears, received
// messages, bus suspend and the front panel's return to local drive it,
// and the address-status byte the driver core reports.
#pragma once

#include "qzl/usb_dr/usb_dr.h"

// The new state for `event`; updates the remote (0x80) and lockout (0x40)
// bits of *addressStatus and nothing else.
LocalRemoteType localRemote(LocalRemoteType currentState, RENStateType currentREN, uint8_t* addressStatus,
                            LocalRemoteEventType event);

// Feeds `event` to the interface's state: read, change and store under the
// interrupt lock, so that the receive interrupt, the transport thread and
// the parser never lose one another's change.  A change queues the RLC
// notification afterwards; true when the state changed.  Callable at
// interrupt level and with interrupts locked.
bool tmc488_localRemoteEvent(TMC488_INTERFACE* intf, LocalRemoteEventType event);

// The transport thread's otsGT0 job: a message with data arrived.
USBDR_STATUS tmc488_BulkOUTotsGT0();
// Bus suspend (true) or resume: a suspend ends remote; both are notified
// (suspend/resume callback).
USBDR_STATUS tmc488_suspendNotify(bool suspend);
