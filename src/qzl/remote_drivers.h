// What the remote interfaces need of the drivers and subsystems below them:
// - the GPIB driver's opens (the driver of qzl/qvib by default) and the USB
//   device driver's (qzl/usb_dr); a test plugs its own open in;
// - the command-language switching flags and semaphores, the measurement
//   side's device-clear, trigger and return-to-local actions.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/drivers/stream.h"
#include "qzl/kvil_lan/kvil_lan.h"
#include "qzl/qvib/qvib.h"
#include "qzl/qzldrv/inet_driver.h"
#include "qzl/usb_dr/usb_driver.h"
#include "src/common/process_signals.h"
#include "src/meas/remote_interface.h"
#include "src/scpi/bus_events.h"
#include "src/common/language_state.h"

// ---- drivers ------------------------------------------------------------------------------

typedef Drvr_Handle* (*Remote_GpibOpen)(Qzl_UInt32 chipAddress, Qzl_Int32 busAddress, Qzl_Int32 inputSize,
                                         Qzl_Int32 outputSize, Qzl_Int32 pid, MemoryHandle mem, int macOption,
                                         int srqcOption, int rlcOption, int storeHandle);
typedef Drvr_Handle* (*Remote_UsbOpen)(Qzl_Int32 inputSize, Qzl_Int32 outputSize, MemoryHandle mem,
                                        const Usb_ProductSpecific* product, Qzl_Int32* openError);
// The drivers' opens the remote interfaces go through, the drivers' own
// from the start (null: no driver).
struct RemoteDriverOpens {
    // The GPIB driver's SCPI-mode and old-model opens (qvib_open, qvib_open_65x).
    Remote_GpibOpen gpib;
    Remote_GpibOpen gpib65x;
    // The USB device driver's open (usb_Open).
    Remote_UsbOpen usb;
};
extern RemoteDriverOpens remote_driverOpens;

// ---- command-language switching ------------------------------------------------------------
// (the language flags: src/common/language_state.h; the language semaphores
// are start-up's, the device-clear and trigger actions the system commands')
// The GPIB remote objects' old-model driver handle, read and closed by the
// command-language switching.
extern Drvr_Handle* qvibHandle65x;
