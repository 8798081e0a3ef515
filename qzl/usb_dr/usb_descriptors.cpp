#include "qzl/usb_dr/usb_descriptors.h"

#include <cstring>

#include "qzl/usb_dr/usb_utils.h"

namespace {

uint8_t descriptorTable[2048];
int16_t nDescriptorBytes = 0;

constexpr int kDeviceBytes = 18, kQualBytes = 10, kConfigBytes = 9, kIntfBytes = 9, kEndptBytes = 7;
constexpr uint16_t kConfigTotal = kConfigBytes + kIntfBytes + 3 * kEndptBytes;   // 39
constexpr size_t kWorkBytes = 2048;

uint8_t attributes(ConfigPoweredType selfPowered, ConfigWakeupType remoteWakeup) {
    return uint8_t(0x80 | (selfPowered ? 0x40 : 0) | (remoteWakeup ? 0x20 : 0));
}

// One configuration: descriptor, interface, the three endpoints.
int buildConfiguration(uint8_t* d, const Usb_ProductSpecific* p, uint16_t bulkPacket) {
    int at = 0;
    buildConfigDescriptor(d, kConfigTotal, 1, 0, p);
    at += kConfigBytes;
    buildIntfDescriptor(d + at, 0, 0, 3, 4, p);
    at += kIntfBytes;
    buildEndpointDescriptor(d + at, 2, USB_DIR_OUT, USBPIPE_BULK, 0, 0, bulkPacket, 0);
    at += kEndptBytes;
    buildEndpointDescriptor(d + at, 6, USB_DIR_IN, USBPIPE_BULK, 0, 0, bulkPacket, 0);
    at += kEndptBytes;
    buildEndpointDescriptor(d + at, 8, USB_DIR_IN, USBPIPE_INT, 0, 0, 2, 1);
    return at + kEndptBytes;
}

bool fits(const char* s) { return s == nullptr || std::strlen(s) <= USB_STRING_MAX_CHARS; }

}  // namespace

const uint8_t* usbDescriptorTable() { return descriptorTable; }
int16_t usbDescriptorTableLength() { return nDescriptorBytes; }

USBDR_STATUS buildDeviceDescriptor(uint8_t* d, const Usb_ProductSpecific* p, uint8_t iManufacturer,
                                   uint8_t iProduct, uint8_t iSerialNumber) {
    if (iManufacturer == 0 || iProduct == 0 || iSerialNumber == 0) return UsbdrStatusFailed;
    d[0] = kDeviceBytes;
    d[1] = DescriptorTypeDevice;
    usbPutLe16(d + 2, p->bcdUSB);
    d[4] = d[5] = d[6] = 0;
    d[7] = 64;
    usbPutLe16(d + 8, p->idVendor);
    usbPutLe16(d + 10, p->idProduct);
    usbPutLe16(d + 12, p->bcdDevice);
    d[14] = iManufacturer;
    d[15] = iProduct;
    d[16] = iSerialNumber;
    d[17] = 1;
    return UsbdrStatusSuccess;
}

USBDR_STATUS buildDevQualDescriptor(uint8_t* d, const Usb_ProductSpecific* p) {
    d[0] = kQualBytes;
    d[1] = DescriptorTypeDevQual;
    usbPutLe16(d + 2, p->bcdUSB);
    d[4] = d[5] = d[6] = 0;
    d[7] = 64;
    d[8] = 1;
    d[9] = 0;
    return UsbdrStatusSuccess;
}

USBDR_STATUS buildConfigDescriptor(uint8_t* d, uint16_t wTotalLength, uint8_t bNumInterfaces, uint8_t iConfiguration,
                                   const Usb_ProductSpecific* p) {
    d[0] = kConfigBytes;
    d[1] = DescriptorTypeConfig;
    usbPutLe16(d + 2, wTotalLength);
    d[4] = bNumInterfaces;
    d[5] = p->bConfigurationValue;
    d[6] = iConfiguration;
    d[7] = attributes(p->selfPowered, p->remoteWakeup);
    d[8] = p->bMaxPower;
    return UsbdrStatusSuccess;
}

USBDR_STATUS buildIntfDescriptor(uint8_t* d, uint8_t bInterfaceNumber, uint8_t bAlternateSetting,
                                 uint8_t bNumEndpoints, uint8_t iInterface, const Usb_ProductSpecific* p) {
    d[0] = kIntfBytes;
    d[1] = DescriptorTypeInterface;
    d[2] = bInterfaceNumber;
    d[3] = bAlternateSetting;
    d[4] = bNumEndpoints;
    d[5] = p->bInterfaceClass;
    d[6] = p->bInterfaceSubClass;
    d[7] = p->bInterfaceProtocol;
    d[8] = iInterface;
    return UsbdrStatusSuccess;
}

USBDR_STATUS buildEndpointDescriptor(uint8_t* d, uint8_t number, USB_DIR dir, USB_PIPE_TYPE type, uint8_t sync,
                                     uint8_t usage, uint16_t wMaxPacketSize, uint8_t bInterval) {
    d[0] = kEndptBytes;
    d[1] = DescriptorTypeEndpoint;
    d[2] = uint8_t(dir * 0x80 + (number & 0x0F));
    d[3] = uint8_t(usage * 16 + sync * 4 + type);
    usbPutLe16(d + 4, wMaxPacketSize);
    d[6] = bInterval;
    return UsbdrStatusSuccess;
}

USBDR_STATUS buildStringDescriptor0(uint8_t* d) {
    d[0] = 4;
    d[1] = DescriptorTypeString;
    return UsbdrStatusSuccess;
}

USBDR_STATUS buildStringDescriptor(uint8_t* d) {
    d[0] = 2;
    d[1] = DescriptorTypeString;
    return UsbdrStatusSuccess;
}

USBDR_STATUS buildOtherSpeedDescriptor(uint8_t* d, uint16_t wTotalLength, uint8_t bNumInterfaces,
                                       uint8_t bConfigurationValue, uint8_t iConfiguration,
                                       ConfigPoweredType selfPowered, ConfigWakeupType remoteWakeup,
                                       uint8_t bMaxPower) {
    if (!selfPowered && bMaxPower == 0) return UsbdrStatusFailed;
    d[0] = kConfigBytes;
    d[1] = DescriptorTypeOtherSpeedConfig;
    usbPutLe16(d + 2, wTotalLength);
    d[4] = bNumInterfaces;
    d[5] = bConfigurationValue;
    d[6] = iConfiguration;
    d[7] = attributes(selfPowered, remoteWakeup);
    d[8] = bMaxPower;
    return UsbdrStatusSuccess;
}

int generateDescriptors(MemoryHandle memMgr, const Usb_ProductSpecific* p) {
    nDescriptorBytes = 0;
    if (!fits(p->iManufacturerString) || !fits(p->iProductString) || !fits(p->iSerialNumberString)) return 0;
    uint8_t strings[4][2 * USB_STRING_MAX_CHARS];
    uint32_t lengths[4];
    const char* texts[4] = {p->iManufacturerString, p->iProductString, p->iSerialNumberString, "tmc488"};
    for (int i = 0; i < 4; ++i) s2unicode(strings[i], sizeof strings[i], texts[i], &lengths[i]);
    size_t total = kDeviceBytes + kQualBytes + 2 * kConfigTotal + 4;
    for (uint32_t l : lengths) total += 2 + l;
    if (total > USB_DESCRIPTOR_COPY) return 0;
    auto* work = static_cast<uint8_t*>(memoryAllocate(memMgr, kWorkBytes));
    if (work == nullptr) return 0;
    int at = 0;
    if (buildDeviceDescriptor(work, p, 1, 2, 3) != UsbdrStatusSuccess) {
        memoryFree(memMgr, work);
        return 0;
    }
    at += kDeviceBytes;
    buildDevQualDescriptor(work + at, p);
    at += kQualBytes;
    at += buildConfiguration(work + at, p, 512);
    at += buildConfiguration(work + at, p, 64);
    buildStringDescriptor0(work + at);
    usbPutLe16(work + at + 2, LANGID_ENGLISH);
    at += 4;
    for (int i = 0; i < 4; ++i) {
        buildStringDescriptor(work + at);
        work[at] = uint8_t(2 + lengths[i]);
        std::memcpy(work + at + 2, strings[i], lengths[i]);
        at += 2 + int(lengths[i]);
    }
    std::memcpy(descriptorTable, work, size_t(at));
    nDescriptorBytes = int16_t(at);
    memoryFree(memMgr, work);
    return at;
}
