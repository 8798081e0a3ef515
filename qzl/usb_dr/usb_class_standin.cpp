// Stand-ins of the USBTMC class layer and the transport's record that the
// link layer calls and reads (replaced when the class layer is built).
#include "qzl/usb_dr/usb_class_standin.h"

UsbClassStandin usbClassStandin;

void usbClassStandinReset() { usbClassStandin = UsbClassStandin{}; }

void tmc488_driverStateReleased(TMC488_INTERFACE*) { ++usbClassStandin.driverStateReleases; }

USBDR_STATUS tmc488_BulkOUTComplete(TMC488_INTERFACE*) {
    ++usbClassStandin.bulkOutCompletes;
    return UsbdrStatusSuccess;
}

USBDR_STATUS tmc488_suspendBulkOutActions() {
    usbClassStandin.suspendActions.push_back("out");
    return UsbdrStatusSuccess;
}

USBDR_STATUS tmc488_suspendBulkInActions() {
    usbClassStandin.suspendActions.push_back("in");
    return UsbdrStatusSuccess;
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
