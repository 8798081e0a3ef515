// The generic USB device layer: the device-independent front the class
// opens, writes through and controls by ioctl codes; one interface slot.
#pragma once

#include "qzl/usb_dr/usbtl.h"

struct GENUSB_INTERFACE {
    bool inUse;
    INTERFACE_INFO interfaceInfo;
    void* pGenUsb;   // back to the layer's record
};
using USBDR_HANDLE = GENUSB_INTERFACE*;

enum : uint32_t {
    GENUSB_IOCTL_GET_INTERFACE = 0x80000000,
    GENUSB_IOCTL_FLUSH_DESCRIPTORS = 0x80000001,
    GENUSB_IOCTL_SET_OPEN_PARMS = 0x80000002,
    GENUSB_IOCTL_REGISTER_RX_CALLBACK = 0x80000005,
    GENUSB_IOCTL_REGISTER_ITS_CALLBACK = 0x80000006,
    GENUSB_IOCTL_HALT_BULK_IN = 0x80000007,
    GENUSB_IOCTL_HALT_BULK_OUT = 0x80000008,
};
// What a caller's output area must hold: the whole record.
constexpr int32_t GENUSB_INTERFACE_INFO_BYTES = int32_t(sizeof(INTERFACE_INFO));
constexpr size_t GENUSB_INTERFACE_NAME_BYTES = 20;

// The first open starts the transport; null when it fails or the one slot
// is taken.
USBDR_HANDLE genUsb_open(uint32_t flags, const Usb_ProductSpecific* productSpecific, MemoryHandle memMgr);
// Bytes written to the interface's Bulk-IN endpoint.
uint32_t genUsb_write(USBDR_HANDLE h, const uint8_t* buf, uint32_t length, bool endOfTransfer);
USBDR_STATUS genUsb_ioctl(USBDR_HANDLE h, uint32_t ioctlCode, const void* inputBuf, int32_t inputBufSize,
                          void* outputBuf, int32_t outputBufSize);
uint32_t genUsb_read(USBDR_HANDLE h, uint8_t* buf, uint32_t length);
USBDR_STATUS genUsb_close(USBDR_HANDLE h);
// Closes the transport (usbtl_close) and frees the slot, so that the class
// can open its interface again later in the run; the close's result.
USBDR_STATUS genUsb_closeTransport();
// The transport of the open layer, null before the first open.
USBTL_HANDLE genUsb_transport();
