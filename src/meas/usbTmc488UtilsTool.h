// Service tools of the USB sensor path: shell functions that reach the
// sensor client of a channel (0 to 3) by number, and the USBTMC commands of
// the USB exerciser ("usb>") that install the driver, send SCPI text, print
// replies, abort pipe requests and dump descriptors.  The measurement code
// uses none of it.
#pragma once

#include <cstdint>

#include "src/hardware/usbHostAssembly/USBHostTmc488Ctrl.h"

// The channel's client in the debug table, from the hardware manager: 0, or
// 1 when there is none (logged).  Installs the exception hook once.
int createUsbTmc488Object(uint8_t channel);
int destroyUsbTmc488Object(uint8_t channel);   // drops the table entry; 0

// Wrappers: the client operation's result, or 1 without an object.
int IsDeviceAttached(uint8_t channel);
int requestDevDepMsgIn(uint8_t channel, uint8_t flags, int8_t termChar, uint32_t length, uint8_t* buffer,
                       uint32_t* got);
int requestVendorSpecificIn(uint8_t channel, uint8_t flags, int8_t termChar, uint32_t length, uint8_t* buffer,
                            uint32_t* got);
int DevDepMsgOut(uint8_t channel, uint8_t flags, uint32_t length, const uint8_t* data);
int VendorSpecificOut(uint8_t channel, uint8_t flags, uint32_t length, const uint8_t* data);
int trigger(uint8_t channel);
int portReset(uint8_t channel);
int AbortBulkInIrp(uint8_t channel);
int AbortBulkOutIrp(uint8_t channel);
int AbortIntrpInIrp(uint8_t channel);
int getCapabilities(uint8_t channel, USB_TMC488_CAPABILITIES* caps);
int getMaxPacket(uint8_t channel, USB_TMC488_MAX_PACKET* sizes);
int readStatusBytes(uint8_t channel, uint32_t length, uint8_t* buffer, uint32_t* got);
int installInterrupt(uint8_t channel, void (*callback)(uint8_t statusByte, void* arg), void* arg);
int uninstallInterrupt(uint8_t channel);
int getConfigDesc(uint8_t channel);
int getAllDesc(uint8_t channel);

// Adds the USBTMC commands to the USB exerciser's table (once).
void usbTmc488ToolCommandsAdd();
// Registers the shell functions above.
void usbTmc488ShellFunctionsAdd();
// Forgets the debug table and the hook flag (tests, after kernelShutdown).
void usbTmc488UtilsReset();
