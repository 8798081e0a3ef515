// Stand-ins for the neighbours of the remote interfaces (see the header):
// the USB device driver's open hook and the command-language flags.
#include "src/qzl/remote_drivers.h"

Remote_UsbOpen usb_Open = nullptr;

// ---- command-language switching ---------------------------------------------------------------
volatile Qzl_Int32 Flcl_to_rmt = 0;
volatile Qzl_Int32 FNotScpiCMDSend = 0, Gpib_Init = 0;
