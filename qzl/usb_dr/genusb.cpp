#include "qzl/usb_dr/genusb.h"

#include <cstring>

#include "qzl/usb_dr/usb_hist.h"

namespace {

struct GenUsbPrivate {
    USBTL_HANDLE hTl;
    int32_t numInterfaces;
    GENUSB_INTERFACE usbInterface[1];
};
GenUsbPrivate gen{};

USBDR_STATUS getInterface(USBDR_HANDLE h, const void* name, void* out, int32_t outSize) {
    if (outSize < GENUSB_INTERFACE_INFO_BYTES || out == nullptr) return UsbdrStatusFailed;
    std::memset(h->interfaceInfo.name, 0, sizeof h->interfaceInfo.name);
    if (name) std::strncpy(h->interfaceInfo.name, static_cast<const char*>(name), GENUSB_INTERFACE_NAME_BYTES);
    USBDR_STATUS s = usbtl_getInterface(gen.hTl, &h->interfaceInfo);
    std::memcpy(out, &h->interfaceInfo, sizeof(INTERFACE_INFO));
    return s;
}

}  // namespace

USBDR_HANDLE genUsb_open(uint32_t, const Usb_ProductSpecific* productSpecific, MemoryHandle memMgr) {
    int32_t slot = gen.numInterfaces;
    if (slot >= 1) return nullptr;
    if (gen.hTl == nullptr && usbtl_init(&gen.hTl, productSpecific, memMgr) != UsbdrStatusSuccess) {
        usbtl_close();   // what the start made before it failed goes again
        gen.hTl = nullptr;
        return nullptr;
    }
    ++gen.numInterfaces;
    GENUSB_INTERFACE* i = &gen.usbInterface[slot];
    i->inUse = true;
    i->pGenUsb = &gen;
    return i;
}

uint32_t genUsb_write(USBDR_HANDLE h, const uint8_t* buf, uint32_t length, bool endOfTransfer) {
    uint32_t actual = 0;
    usbtl_write(gen.hTl, h->interfaceInfo.bulkInEndptNum, buf, length, endOfTransfer, &actual);
    hist_addx("genUsb,w returning", actual);
    return actual;
}

USBDR_STATUS genUsb_ioctl(USBDR_HANDLE h, uint32_t ioctlCode, const void* inputBuf, int32_t, void* outputBuf,
                          int32_t outputBufSize) {
    switch (ioctlCode) {
        case GENUSB_IOCTL_GET_INTERFACE: return getInterface(h, inputBuf, outputBuf, outputBufSize);
        case GENUSB_IOCTL_FLUSH_DESCRIPTORS: return usbtl_flushDesc(gen.hTl);
        case GENUSB_IOCTL_SET_OPEN_PARMS: return UsbdrStatusSuccess;
        case GENUSB_IOCTL_REGISTER_RX_CALLBACK:
            if (inputBuf == nullptr) return UsbdrStatusFailed;
            return usbtl_registerRxCallback(BulkOutEndpt, static_cast<const RX_CALLBACK_PARMS*>(inputBuf));
        case GENUSB_IOCTL_REGISTER_ITS_CALLBACK:
            if (inputBuf == nullptr) return UsbdrStatusFailed;
            return usbtl_registerItsCallback(BulkInEndpt, static_cast<const ITS_CALLBACK_PARMS*>(inputBuf));
        case GENUSB_IOCTL_HALT_BULK_IN:
            usbtl_stall(gen.hTl, h->interfaceInfo.bulkInEndptNum);
            return UsbdrStatusSuccess;
        case GENUSB_IOCTL_HALT_BULK_OUT:
            usbtl_stall(gen.hTl, h->interfaceInfo.bulkOutEndptNum);
            return UsbdrStatusSuccess;
        default: return UsbdrStatusFailed;
    }
}

uint32_t genUsb_read(USBDR_HANDLE h, uint8_t* buf, uint32_t length) {
    uint32_t actual = 0;
    usbtl_read(gen.hTl, h->interfaceInfo.bulkOutEndptNum, buf, length, &actual);
    return actual;
}

USBDR_STATUS genUsb_close(USBDR_HANDLE) { return UsbdrStatusSuccess; }

USBDR_STATUS genUsb_closeTransport() {
    if (gen.hTl == nullptr) return UsbdrStatusFailed;
    USBDR_STATUS s = usbtl_close();
    gen = GenUsbPrivate{};
    return s;
}

USBTL_HANDLE genUsb_transport() { return gen.hTl; }
