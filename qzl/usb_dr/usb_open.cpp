/*
 * Opens a USB device handle and supplies the USB part of the core's close, device clear, reset and
 * callback registry. An open refuses bad product data first, lets the core make the handle, sets
 * the USB fields to idle values and then builds the interface and the notification thread. The
 * status of those steps is handed to the core's completion call, whose result decides whether the
 * caller gets a handle. The close and reset steps do their work on the call whose beginFlag is
 * false, while the clear step acts on both calls.
 */
#include "qzl/usb_dr/usb_open.h"

#include <cstring>

#include "qzl/usb_dr/tmc488d.h"
#include "qzl/usb_dr/usb_hooks.h"
#include "qzl/usb_dr/usb_mepe.h"
#include "qzl/usb_dr/usb_notify.h"

const char mfgString[] = "Corvane Technologies";

namespace {

constexpr std::int32_t USB_DRIVER_TYPE = 6;
constexpr std::int32_t MIN_BUFFER = 8192;

// Product data a device cannot be opened with; nothing is made for it.
bool productRefused(const Usb_ProductSpecific* p) {
    if (p == nullptr || p->iProductString == nullptr || p->iSerialNumberString == nullptr) return true;
    // Claimed capabilities must agree with each other: a product that claims SCPI with is488_SR1
    // false is refused even when its strings are fine.
    if (p->is488_DT1 && !p->acceptMsgIdTrigger) return true;
    if (p->is488_RL1 && !p->acceptRemoteLocalCommands) return true;
    if ((p->is488_DOT_2 || p->is488_SCPI) && !p->is488_SR1) return true;
    // A null manufacturer passes, since the check answers false for no text; correctedCopy puts
    // the default in later.
    return checkForIllegalCharacters(p->iProductString) || checkForIllegalCharacters(p->iSerialNumberString) ||
           checkForIllegalCharacters(p->iManufacturerString);
}

// The caller's record as the device announces it.
Usb_ProductSpecific correctedCopy(const Usb_ProductSpecific& p) {
    // The struct copy takes the string pointers and not the text, so the caller's strings must
    // stay valid for as long as the handle's record is used.
    Usb_ProductSpecific c = p;
    c.bcdUSB = 0x0200;
    if (c.idVendor == 0) c.idVendor = USB_DEFAULT_VENDOR;
    // Application-specific class, USBTMC subclass, USB488 protocol: set here whatever the caller's
    // record holds.
    c.bInterfaceClass = 0xFE;
    c.bInterfaceSubClass = 3;
    c.bInterfaceProtocol = 1;
    if (c.iManufacturerString == nullptr) c.iManufacturerString = mfgString;
    return c;
}

// A multiple of 512, at least 8192.
int32_t bufferSize(int32_t requested) {
    // Clearing the low nine bits rounds down: 10000 becomes 9728, while 5000 becomes 4608 and is
    // then raised to 8192. Zero and negative requests also end at 8192.
    int32_t n = requested & ~int32_t(511);
    return n <= MIN_BUFFER - 1 ? MIN_BUFFER : n;
}

// Runs before tmc488_open is handed the handle, so the interface never starts with unset callbacks
// or lock keys.
void setUsbFields(Usb_Handle* h) {
    h->abortInput = h->abortOutput = 0;
    h->suspendResumeNotify = nullptr;
    h->suspendResumeNotifyPtr = nullptr;
    h->activityNotify = nullptr;
    h->activityNotifyPtr = nullptr;
    usb_mepeInit(h);
    h->mepeIntLockKey = 0;
    h->mepeCallOrigin = MEPE_ISR_CALL;
    h->spollIntsDisabled = false;
    h->spollIntLockKey = 0;
}

// The interface object, the product copy, the interface and the
// notification thread; the open status of the first step that fails.
int32_t openDevice(Usb_Handle* h, int32_t inputBufSize, int32_t outputBufSize, MemoryHandle mem,
                   const Usb_ProductSpecific& product) {
    TMC488_INTERFACE* t = tmc488_open(2, h, mem);
    if (t == nullptr) return DRVR_ERR_NOT_FOUND;
    // Stored before the steps that can still fail, because usb_closeDriver closes the interface it
    // finds in the handle.
    h->tmc488Interface = t;
    h->productSpecific = correctedCopy(product);
    if (h->productSpecific.iProductString == nullptr || h->productSpecific.iSerialNumberString == nullptr)
        return DRVR_ERR_PARAMETER;
    // The arguments point at the handle's corrected copy, so the interface is opened with the
    // defaults and fixed class codes and not with the caller's raw values.
    IOCTL_ARGS args{&h->productSpecific, USB_PRODUCT_RECORD_BYTES, nullptr, 0, bufferSize(inputBufSize),
                    bufferSize(outputBufSize)};
    if (tmc488_ioctl(t, TMC488_IOCTL_OPEN_INTERFACE, &args) != 0) return DRVR_ERR_NOT_ACCESSIBLE;
    return usb_notifyOpen(h) == 0 ? DRVR_ERR_NONE : DRVR_ERR_SYSTEM;
}

Drvr_CallbackSlot namedCallback(Usb_Handle* h, const char* name) {
    if (name == nullptr) return {};
    if (std::strcmp(name, "SuspendResumeNotify") == 0) return {&h->suspendResumeNotify, &h->suspendResumeNotifyPtr};
    if (std::strcmp(name, "ActivityNotify") == 0) return {&h->activityNotify, &h->activityNotifyPtr};
    return {};
}

}  // namespace

// strpbrk looks for the first listed character: "AB:1" gives true, a null pointer or an empty
// string false.
bool checkForIllegalCharacters(const char* text) { return text != nullptr && std::strpbrk(text, "\"*/:?<") != nullptr; }

Drvr_Handle* usb_Open(int32_t inputBufSize, int32_t outputBufSize, MemoryHandle memMgrHandle,
                      const Usb_ProductSpecific* productSpecific, int32_t* open_status) {
    if (productRefused(productSpecific)) {
        *open_status = DRVR_ERR_PARAMETER;
        return nullptr;
    }
    Drvr_Core* core = drvr_coreOpenInit(memMgrHandle, USB_DRIVER_TYPE, &usbTransport, sizeof(Usb_Handle), open_status);
    // Open statuses leave this function positive: a -3 from the core becomes 3.
    if (core == nullptr || *open_status != 0) {
        *open_status = *open_status < 0 ? -*open_status : *open_status;
        return nullptr;
    }
    Usb_Handle* h = usbHandle(core);
    setUsbFields(h);
    *open_status = openDevice(h, inputBufSize, outputBufSize, memMgrHandle, *productSpecific);
    // Called after a failed openDevice too; the core gets the status through open_status, and what
    // it returns replaces that status and settles whether a handle goes out.
    int32_t status = drvr_coreOpenComplete(core, open_status);
    *open_status = status < 0 ? -status : status;
    return status == 0 ? &core->drvr : nullptr;
}

int usb_deviceClear(Usb_Handle* h) { return drvr_coreDevclrReport(&h->core, true); }

int usb_closeDriver(Usb_Handle* h, bool beginFlag, bool*) {
    if (beginFlag) return 0;
    // The queue and its thread go before the interface. The null test below covers a handle whose
    // open ended before an interface was made.
    usb_notifyClose(h);
    if (h->tmc488Interface) tmc488_close(h->tmc488Interface);
    return 0;
}

// The begin call reports the device-clear state and the end call releases it. The clear's status
// and state are written before the release, so code that the release lets run finds them already
// set.
int usb_deviceClearExt(Usb_Handle* h, bool beginFlag, bool* handleLocked) {
    if (beginFlag) return usb_driverStateReport(h, DRVR_ERR_DEVICE_CLEAR, true, true, handleLocked);
    if (TMC488_INTERFACE* t = h->tmc488Interface) {
        t->clearStatus = 1;
        t->clearState = RSMS_doneStatusNotSent;
    }
    return usb_driverStateRelease(h, DRVR_ERR_DEVICE_CLEAR, false, true, handleLocked);
}

int usb_resetDriverExt(Usb_Handle* h, bool beginFlag, bool*) {
    // The abort flags are cleared at the end of the reset and not at its beginning, so an abort
    // already requested stays in force while the reset runs.
    if (!beginFlag) h->abortInput = h->abortOutput = 0;
    return 0;
}

int usb_regFunctionExt(Usb_Handle* h, const char* functionName, Drvr_Function functionPtr, void* userPtr,
                       Qzl_Happening* retValue, bool*) {
    Drvr_CallbackSlot slot = namedCallback(h, functionName);
    if (!slot.exists()) return 0;
    // A failed store shows only in retValue, when the caller gave one; the function still returns
    // 36 because the name belongs to this transport.
    if (!slot.store(functionPtr, userPtr) && retValue != nullptr) *retValue = hap_systemError;
    return DRVR_ERR_NOTHING_TO_DO;
}

int usb_getFunctionExt(Usb_Handle* h, const char* functionName, Drvr_Function* getFunction, void** getFunctionPtr,
                       bool*) {
    Drvr_CallbackSlot slot = namedCallback(h, functionName);
    if (!slot.exists()) return 0;
    *getFunction = Drvr_Function::of(slot.load(getFunctionPtr));
    return DRVR_ERR_NOTHING_TO_DO;
}
