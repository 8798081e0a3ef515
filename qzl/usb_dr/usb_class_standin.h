// What the class layer's stand-ins recorded, and the answers they give
// (until the transmit path is built): the tests set the answers and read
// the records.
#pragma once

#include <vector>

#include "qzl/usb_dr/usb_dr.h"

struct UsbClassStandin {
    int driverStateReleases = 0;
    int suspendBulkIn = 0;
    std::vector<UsbTmcBulkOutHdr> itsRequests;
    USBDR_STATUS itsAnswer = UsbdrStatusSuccess;
    USBDR_STATUS (*itsHook)(const UsbTmcBulkOutHdr* hdr) = nullptr;
    int bulkInSent = 0;
    int rmtSentCalls = 0;
    int rmtSentAnswer = 0;
    int resumeBulkIn = 0;
};
extern UsbClassStandin usbClassStandin;
void usbClassStandinReset();
