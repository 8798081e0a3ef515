// The USB device driver as its user sees it: the product record the USB
// remote fills, and the driver's open.
#pragma once

#include <cstdint>

#include "qzl/core/memmgr.h"
#include "qzl/drivers/stream.h"

// The device's identity and its USB488 capabilities, filled by the USB
// remote and handed to usb_Open, which keeps a corrected copy in its handle.
enum ConfigPoweredType : uint8_t { ConfigNotSelfPowered = 0, ConfigSelfPowered = 1 };
enum ConfigWakeupType : uint8_t { ConfigNotRemoteWakeup = 0, ConfigRemoteWakeup = 1 };
enum DMADirectionType : uint8_t { DMADirectionDefault = 0, DMADirectionRcvHint = 1, DMADirectionXmitHint = 2 };
struct Usb_ProductSpecific {
    uint16_t bcdUSB;
    uint16_t idVendor;             // 0: the default vendor
    uint16_t idProduct;
    uint16_t bcdDevice;
    const char* iManufacturerString;   // none: the default manufacturer
    const char* iProductString;
    const char* iSerialNumberString;
    ConfigPoweredType selfPowered;
    ConfigWakeupType remoteWakeup;
    uint8_t bConfigurationValue;
    uint8_t bMaxPower;
    uint8_t bInterfaceClass;
    uint8_t bInterfaceSubClass;
    uint8_t bInterfaceProtocol;
    DMADirectionType dmaDirection;   // a hint carried with the record
    uint16_t bcdUsbTmc;
    bool indicatorPulse;
    bool talkOnly;
    bool listenOnly;
    bool termChar;
    uint16_t bcdUsb488;
    bool is488_DOT_2;
    bool acceptRemoteLocalCommands;
    bool acceptMsgIdTrigger;
    bool is488_SCPI;
    bool is488_SR1;
    bool is488_RL1;
    bool is488_DT1;
};

// The connection's handle, or none with *open_status (never negative): 5
// for product data missing, inconsistent or holding an illegal character
// (nothing made), 31 when the interface object exists already, 3 when the
// interface does not open, 30 without a notification thread, or the core's.
// Buffer sizes are cut to a multiple of 512, at least 8192.
Drvr_Handle* usb_Open(int32_t inputBufSize, int32_t outputBufSize, MemoryHandle memMgrHandle,
                      const Usb_ProductSpecific* productSpecific, int32_t* open_status);
