// What the class layer's stand-ins recorded, and the answers they give
// (until the USBTMC class layer is built): the tests set the answers and
// read the records.
#pragma once

#include <vector>

#include "qzl/usb_dr/usb_dr.h"

struct UsbClassStandin {
    int driverStateReleases = 0;
    int bulkOutCompletes = 0;
    std::vector<const char*> suspendActions;   // "out", "in" in the order they ran
    int rxCallbacks = 0;
    int rxAborts = 0;
    USBDR_STATUS rxAnswer = UsbdrStatusSuccess;
    void (*rxHook)(void* context) = nullptr;   // called from the receive callback
    std::vector<UsbTmcBulkOutHdr> itsRequests;
    USBDR_STATUS itsAnswer = UsbdrStatusSuccess;
    USBDR_STATUS (*itsHook)(const UsbTmcBulkOutHdr* hdr) = nullptr;
    int bulkInSent = 0;
    int rmtSentCalls = 0;
    int rmtSentAnswer = 0;
    int resumeBulkOut = 0, resumeBulkIn = 0;
};
extern UsbClassStandin usbClassStandin;
void usbClassStandinReset();
