// USB488: the subclass of USBTMC for IEEE 488.2 instruments: protocol,
// TRIGGER, the status byte requests, the Interrupt-IN notification and the
// USB488 capability bits.
#pragma once

#include <cstdint>

#include "bsp/usb/usbTmc.h"

constexpr uint8_t ProtocolUsbTmc488 = 1;
constexpr uint8_t MSGID_TRIGGER = 128;   // a Bulk-OUT header alone, bytes 3 to 11 zero

constexpr uint8_t BRequestReadStatusByte = 128;   // wValue: bTag 2 to 127
constexpr uint8_t BRequestInitiateAbortIntrpIn = 129;
constexpr uint8_t BRequestCheckAbortIntrpInStatus = 130;
constexpr uint8_t BRequestRenControl = 160;
constexpr uint8_t BRequestGoToLocal = 161;
constexpr uint8_t BRequestLocalLockout = 162;

constexpr uint16_t InterruptIn_wMaxPacketSize = 2;   // bNotify1, bNotify2

#pragma pack(push, 1)
struct RESPONSE_READ_STATUS_BYTE { uint8_t status, bTag, StatusByte; };
struct STATUSBYTERESPONSE { uint8_t bTag, StatusByte; };   // the Interrupt-IN answer
#pragma pack(pop)

// USB488 interface capabilities.
constexpr uint8_t Capability488_488_2 = 0x04;
constexpr uint8_t CapabilityAcceptRL = 0x02;
constexpr uint8_t CapabilityAcceptTrigger = 0x01;
// USB488 device capabilities.
constexpr uint8_t Capability488_Scpi = 0x08;
constexpr uint8_t Capability488_SR1 = 0x04;
constexpr uint8_t Capability488_RL1 = 0x02;
constexpr uint8_t Capability488_DT1 = 0x01;
