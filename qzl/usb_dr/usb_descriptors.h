// The standard USB descriptors of the USBTMC/USB488 interface, built from
// the product record into one table: device, qualifier, the high-speed and
// the full-speed configuration (interface, bulk OUT 2, bulk IN 6,
// interrupt IN 8), string 0 and strings 1 to 4 (manufacturer, product,
// serial number, "tmc488").  16-bit fields little-endian.
#pragma once

#include "qzl/usb_dr/usb_dr.h"

// The link layer's copy of the table holds this much.
constexpr int USB_DESCRIPTOR_COPY = 512;
// The longest string a descriptor's length byte can carry.
constexpr size_t USB_STRING_MAX_CHARS = 126;

// The table the last generateDescriptors built and its length (0 until
// one is built).
const uint8_t* usbDescriptorTable();
int16_t usbDescriptorTableLength();

enum USB_DIR : uint8_t { USB_DIR_OUT = 0, USB_DIR_IN = 1 };
enum USB_PIPE_TYPE : uint8_t { USBPIPE_CONTROL = 0, USBPIPE_ISOCH = 1, USBPIPE_BULK = 2, USBPIPE_INT = 3 };
enum DescriptorType : uint8_t {
    DescriptorTypeDevice = 1,
    DescriptorTypeConfig = 2,
    DescriptorTypeString = 3,
    DescriptorTypeInterface = 4,
    DescriptorTypeEndpoint = 5,
    DescriptorTypeDevQual = 6,
    DescriptorTypeOtherSpeedConfig = 7,
};
constexpr uint16_t LANGID_ENGLISH = 0x0409;

// The table's length, 0 when it cannot be built: no memory, a string
// longer than USB_STRING_MAX_CHARS, or a table longer than the link
// layer's copy.
int generateDescriptors(MemoryHandle memMgr, const Usb_ProductSpecific* product);

USBDR_STATUS buildDeviceDescriptor(uint8_t* d, const Usb_ProductSpecific* p, uint8_t iManufacturer,
                                   uint8_t iProduct, uint8_t iSerialNumber);
USBDR_STATUS buildDevQualDescriptor(uint8_t* d, const Usb_ProductSpecific* p);
USBDR_STATUS buildConfigDescriptor(uint8_t* d, uint16_t wTotalLength, uint8_t bNumInterfaces, uint8_t iConfiguration,
                                   const Usb_ProductSpecific* p);
USBDR_STATUS buildIntfDescriptor(uint8_t* d, uint8_t bInterfaceNumber, uint8_t bAlternateSetting,
                                 uint8_t bNumEndpoints, uint8_t iInterface, const Usb_ProductSpecific* p);
USBDR_STATUS buildEndpointDescriptor(uint8_t* d, uint8_t number, USB_DIR dir, USB_PIPE_TYPE type, uint8_t sync,
                                     uint8_t usage, uint16_t wMaxPacketSize, uint8_t bInterval);
USBDR_STATUS buildStringDescriptor0(uint8_t* d);
USBDR_STATUS buildStringDescriptor(uint8_t* d);
USBDR_STATUS buildOtherSpeedDescriptor(uint8_t* d, uint16_t wTotalLength, uint8_t bNumInterfaces,
                                       uint8_t bConfigurationValue, uint8_t iConfiguration,
                                       ConfigPoweredType selfPowered, ConfigWakeupType remoteWakeup,
                                       uint8_t bMaxPower);
