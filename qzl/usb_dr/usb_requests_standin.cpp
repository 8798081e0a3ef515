// Stand-in of the class's control requests (until they are built): every
// class or vendor request is refused with a stall of endpoint 0; the
// endpoint-halt features are carried out, as a host needs them to recover.
#include "qzl/usb_dr/usbtl.h"

USBDR_STATUS tmc488_controlEndpointRequest(const SETUP_DATA* setup) {
    bool standard = ((setup->bmRequestType >> 5) & 3) == 0;
    bool toEndpoint = (setup->bmRequestType & 0x1F) == 2;
    if (!standard || !toEndpoint) return usbll_requestError();
    uint8_t ep = uint8_t(setup->wIndex & 0x0F);
    if (setup->bRequest == USB_REQUEST_CLEAR_FEATURE) usbll_unstallEndpoint(ep);
    else usbll_stallEndpoint(ep, false);
    return usbll_write(ControlEndpt, nullptr, 0, true);
}
