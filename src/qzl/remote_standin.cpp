// Stand-ins for the neighbours of the remote interfaces (see the header).
#include "src/qzl/remote_drivers.h"

#include "src/utils/logging.h"

Remote_GpibOpen qvib_open = nullptr;
Remote_GpibOpen qvib_open_65x = nullptr;
Remote_UsbOpen usb_Open = nullptr;

void KMCB_gpib_config(Drvr_Handle*) {}
void KMCB_int_cfg(Drvr_Handle*) {}
void KMCB_int_cfg_651(Drvr_Handle*) {}
void KMCB_int_cfg_65x(Drvr_Handle*) {}

Drvr_IoWord qvib_control(Drvr_Handle* handle, Drvr_IoWord* io) {
    if (handle == nullptr) return -1;
    return handle->stream.vectors->control(&handle->stream, io);
}

// ---- host processor assembly ----------------------------------------------------------------
bool host_usbPresentFlag = false;
static Qzl_UInt8 storedGpibAddress = 13;

bool host_usbPresent() { return host_usbPresentFlag; }
Qzl_UInt8 host_readGpibAddress() { return storedGpibAddress; }
void host_writeGpibAddress(Qzl_UInt8 address) { storedGpibAddress = address; }
const char* host_productName() { return "K2204A"; }

// ---- command-language switching ---------------------------------------------------------------
volatile Qzl_Int32 Flcl_to_rmt = 0;
volatile Qzl_Int32 FNotScpiCMDSend = 0, Gpib_Init = 0, TaskSpawnGpib = 0;
Drvr_Handle* qvibHandle65x = nullptr;
Drvr_Handle* qvibHandleLatest = nullptr;
