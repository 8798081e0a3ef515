// Stand-ins of the USBTMC class layer's transmit path that the link layer,
// the transport and the message exchange call (replaced when it is built).
#include "qzl/usb_dr/usb_class_standin.h"

UsbClassStandin usbClassStandin;

void usbClassStandinReset() { usbClassStandin = UsbClassStandin{}; }

void tmc488_driverStateReleased(TMC488_INTERFACE*) { ++usbClassStandin.driverStateReleases; }

USBDR_STATUS tmc488_suspendBulkInActions() {
    ++usbClassStandin.suspendBulkIn;
    return UsbdrStatusSuccess;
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

void tmc488_resumeBulkInActions() { ++usbClassStandin.resumeBulkIn; }
