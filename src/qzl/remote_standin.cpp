// Stand-in for the neighbours of the remote interfaces (see the header):
// the USB device driver's open hook.
#include "src/qzl/remote_drivers.h"

Remote_UsbOpen usb_Open = nullptr;
