// Inside the USB device driver's open (usb_driver.h): the product checks,
// and what the USB transport adds to the core's close, device clear, reset
// and callback registry.
#pragma once

#include "qzl/usb_dr/usb_dr.h"

extern const char mfgString[];            // the default manufacturer
constexpr uint16_t USB_DEFAULT_VENDOR = 0x2C7E;
constexpr int32_t USB_PRODUCT_RECORD_BYTES = 56;

// True when the text holds any of " * / : ? <; false for others and none.
bool checkForIllegalCharacters(const char* text);
// Starts a device clear of the core (the class's INITIATE_CLEAR).
int usb_deviceClear(Usb_Handle* h);

int usb_closeDriver(Usb_Handle* h, bool beginFlag, bool* handleLocked);
int usb_deviceClearExt(Usb_Handle* h, bool beginFlag, bool* handleLocked);
int usb_resetDriverExt(Usb_Handle* h, bool beginFlag, bool* handleLocked);
// "SuspendResumeNotify" and "ActivityNotify": 36, others 0.
int usb_regFunctionExt(Usb_Handle* h, const char* functionName, Drvr_Function functionPtr, void* userPtr,
                       Qzl_Happening* retValue, bool* handleLocked);
int usb_getFunctionExt(Usb_Handle* h, const char* functionName, Drvr_Function* getFunction, void** getFunctionPtr,
                       bool* handleLocked);
