// USBTMC: the message headers, class requests, status values and capability
// bits of the USB Test and Measurement Class that the host side uses.
// Multi-byte fields are little-endian on the bus.
#pragma once

#include <cstdint>

constexpr uint8_t Class_UsbTmc = 0xFE;
constexpr uint8_t SubclassUsbTmc = 3;
constexpr uint8_t ProtocolNone = 0;
constexpr uint16_t LANGID_ENGLISH = 0x0409;

// Message ids of the Bulk-OUT and Bulk-IN headers.
constexpr uint8_t MSGID_DEV_DEP_MSG_OUT = 1;
constexpr uint8_t MSGID_REQUEST_DEV_DEP_MSG_IN = 2;
constexpr uint8_t MSGID_DEV_DEP_MSG_IN = 2;
constexpr uint8_t MSGID_VENDOR_SPECIFIC_OUT = 126;
constexpr uint8_t MSGID_REQUEST_VENDOR_SPECIFIC_IN = 127;
constexpr uint8_t MSGID_VENDOR_SPECIFIC_IN = 127;

constexpr uint8_t BOH_EOM_BIT = 0x01;        // last transfer of the message
constexpr uint8_t BOH_TERMCHAR_BIT = 0x02;   // a request: end the transfer at termChar
constexpr uint8_t BIH_EOM_BIT = 0x01;
constexpr uint8_t BIH_TERMCHAR_BIT = 0x02;

#pragma pack(push, 1)
// Bulk-OUT header, 12 bytes as sent; data follow, padded to a multiple of 4.
struct USBTMCBULKOUTHDR {
    uint8_t msgID;
    uint8_t bTag;
    uint8_t bTagInverse;
    uint8_t reserved1;
    union {
        uint32_t outTransferSize;   // DEV_DEP_MSG_OUT, VENDOR_SPECIFIC_OUT: data bytes that follow
        uint32_t inTransferSize;    // the requests: most data bytes asked
    };
    union {
        uint8_t bmTransferAttributes;
        uint8_t bmSDDMFlags;
    };
    uint8_t termChar;
    uint8_t reserved2[2];
};
// Bulk-IN header, 12 bytes as received; the payload follows.
struct USBTMCBULKINHDR {
    uint8_t msgID;
    uint8_t bTag;
    uint8_t bTagInverse;
    uint8_t reserved1;
    uint32_t TransferSize;
    uint8_t bmTransferAttributes;
    uint8_t reserved2[3];
};
#pragma pack(pop)
static_assert(sizeof(USBTMCBULKOUTHDR) == 12 && sizeof(USBTMCBULKINHDR) == 12);

// Class requests (bRequest).
constexpr uint8_t BRequestInitiateAbortBulkOut = 1;
constexpr uint8_t BRequestCheckAbortBulkOutStatus = 2;
constexpr uint8_t BRequestInitiateAbortBulkIn = 3;
constexpr uint8_t BRequestCheckAbortBulkInStatus = 4;
constexpr uint8_t BRequestInitiateClear = 5;
constexpr uint8_t BRequestCheckClearStatus = 6;
constexpr uint8_t BRequestGetCapabilities = 7;
constexpr uint8_t BRequestIndicatorPulse = 64;
constexpr uint8_t BmRequestTypeInterface = 0xA1;   // class, device to host, interface
constexpr uint8_t BmRequestTypeEndpoint = 0xA2;    // class, device to host, endpoint

enum USBTMC_STATUS : uint8_t {
    UsbTmcStatusSuccess = 0x01,
    UsbTmcStatusPending = 0x02,
    UsbTmcStatusInterruptInBusy = 0x20,
    UsbTmcStatusFailed = 0x80,
    UsbTmcStatusTransferNotInProgress = 0x81,
    UsbTmcStatusSplitNotInProgress = 0x82,
    UsbTmcStatusSplitInProgress = 0x83,
};

#pragma pack(push, 1)
struct RESPONSE_INITIATE_ABORT_BULK_OUT { uint8_t status, bTag; };
struct RESPONSE_CHECK_ABO_STATUS { uint8_t status, reserved[3]; uint32_t nBytesRxd; };
struct RESPONSE_INITIATE_ABORT_BULK_IN { uint8_t status, bTag; };
struct RESPONSE_CHECK_ABI_STATUS { uint8_t status, bmABI, reserved[2]; uint32_t nBytesTxd; };
struct RESPONSE_INITIATE_CLEAR { uint8_t status; };
struct RESPONSE_CHECK_CLEAR_STATUS { uint8_t status, bmClear; };
struct SUBCLASS_CAPABILITIES {
    uint16_t bcdUSB488;
    uint8_t usb488InterfaceCapabilities, usb488DeviceCapabilities;
    uint8_t reserved[8];
};
struct RESPONSE_GET_CAPABILITIES {
    uint8_t status, reserved1;
    uint16_t bcdUSBTMC;
    uint8_t interfaceCapabilities, deviceCapabilities;
    uint8_t reserved2[6];
    SUBCLASS_CAPABILITIES subclass;
};
#pragma pack(pop)
static_assert(sizeof(RESPONSE_GET_CAPABILITIES) == 24 && sizeof(RESPONSE_CHECK_ABI_STATUS) == 8);

// Capability bits of GET_CAPABILITIES.
constexpr uint8_t Capability_IndicatorPulse = 0x04;
constexpr uint8_t Capability_TalkOnly = 0x02;
constexpr uint8_t Capability_ListenOnly = 0x01;
constexpr uint8_t Capability_TermChar = 0x01;
