// Stand-ins of the USBTMC class layer and the transport's record that the
// link layer calls and reads (replaced when the class layer is built).
#include "qzl/usb_dr/usb_class_standin.h"

USB_TL_PRIVATE_DATA tl{};
TMC488_INTERFACE* hTmc488[1] = {nullptr};
int32_t tmc488_DriverState = 0;
UsbClassStandin usbClassStandin;

void usbClassStandinReset() { usbClassStandin = UsbClassStandin{}; }

int usb_mepe(Usb_Handle*, int event, MepeCallOrigin origin, int, int*, bool*) {
    usbClassStandin.mepeEvents.push_back(event);
    usbClassStandin.mepeOrigins.push_back(origin);
    return usbClassStandin.mepeAnswer;
}

LocalRemoteType localRemote(LocalRemoteType, uint8_t, uint8_t*, LocalRemoteEventType) {
    ++usbClassStandin.localRemoteCalls;
    return usbClassStandin.localRemoteAnswer;
}

int usb_queueNotifyMsg(Usb_Handle*, const NOTIFY_JOB* job) {
    usbClassStandin.notifies.push_back(*job);
    return 0;
}

USBDR_STATUS tmc488d_rxCallback(void* context, const UsbTmcBulkOutHdr*, bool abortCallback) {
    ++usbClassStandin.rxCallbacks;
    if (abortCallback) ++usbClassStandin.rxAborts;
    if (usbClassStandin.rxHook) usbClassStandin.rxHook(context);
    return usbClassStandin.rxAnswer;
}

USBDR_STATUS tmc488d_itsCallback(void*, const UsbTmcBulkOutHdr* hdr, bool*) {
    usbClassStandin.itsRequests.push_back(*hdr);
    if (usbClassStandin.itsHook) return usbClassStandin.itsHook(hdr);
    return usbClassStandin.itsAnswer;
}

void tmc488_bulkInSent(void*) { ++usbClassStandin.bulkInSent; }

int tmc488_RmtSentCheck(void*) {
    ++usbClassStandin.rmtSentCalls;
    return usbClassStandin.rmtSentAnswer;
}

void tmc488_resumeBulkOutActions() { ++usbClassStandin.resumeBulkOut; }
void tmc488_resumeBulkInActions() { ++usbClassStandin.resumeBulkIn; }
