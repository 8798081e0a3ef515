#include "qzl/usb_dr/tmc488_488.h"

#include "qzl/usb_dr/sx2_drv.h"
#include "qzl/usb_dr/usb_hist.h"
#include "qzl/usb_dr/usb_local_remote.h"

namespace {

int endpointNumber(EndpointType e) {
    TMC488_INTERFACE* t = tmc488Driver.hTmc488[0];
    const INTERFACE_INFO* i = t ? t->interfaceInfo : nullptr;
    if (e == BulkInEndpoint) return i ? int(i->bulkInEndptNum) : int(BulkInEndpt);
    if (e == BulkOutEndpoint) return i ? int(i->bulkOutEndptNum) : int(BulkOutEndpt);
    return -1;
}

int halt(EndpointType e, bool stall) {
    int ep = endpointNumber(e);
    if (ep < 0) return UsbdrStatusFailed;
    USBTL_HANDLE tl = genUsb_transport();
    USBDR_STATUS s = stall ? usbtl_stall(tl, uint8_t(ep)) : usbtl_unstall(tl, uint8_t(ep));
    if (s == UsbdrStatusFailed) USBDR_TODO();
    return s;
}

}  // namespace

int tmc488_generateSRQ(TMC488_INTERFACE* h, uint8_t theStatusByte, bool*) {
    if (h == nullptr) return UsbdrStatusSuccess;
    bool task = !intContext();
    if (task) inet_lockMutex(h->stbMutex, -1);
    uint8_t msg[2] = {TMC488_SRQ_TAG, uint8_t(theStatusByte | h->m_StatusByte)};
    MSG_Q_ID q = h->intInQ.load();
    int waiting = q ? msgQNumMsgs(q) : TMC488_INTIN_QUEUE;
    if (waiting >= 0 && waiting < TMC488_INTIN_QUEUE &&
        msgQSend(q, reinterpret_cast<const char*>(msg), 2, NO_WAIT, MSG_PRI_NORMAL) == OK)
        h->m_StatusByte = 0;
    else
        h->m_StatusByte |= theStatusByte;
    if (task) {
        inet_unlockMutex(h->stbMutex);
        taskDelay(0);
    }
    return UsbdrStatusSuccess;
}

int tmc488_iocControl(TMC488_INTERFACE* h, const int32_t* ioc, bool*) {
    switch (ioc[0]) {
        case IOC_RETURN_TO_LOCAL: tmc488_localRemoteEvent(h, ReturnToLocal); return UsbdrStatusSuccess;
        case IOC_CONNECT:
            if (ioc[1] == 0) tmc488_localRemoteEvent(h, Suspended);
            return UsbdrStatusSuccess;
        default: return UsbdrStatusFailed;
    }
}

int tmc488_iosStatus(TMC488_INTERFACE* h, const int32_t* ios, int32_t* retValue, bool*) {
    int32_t answer = 0;
    switch (ios[0]) {
        case IOS_ADDRESS_STATUS: answer = h ? h->addressStatus : 0; break;
        case IOS_SUSPEND_STATUS: answer = hostCpu.sx2BusActive ? 0 : 1; break;
        case IOS_CONNECT: answer = hostCpu.sx2BusActive ? 1 : 0; break;
        case IOS_RECEIVED_PACKET_COUNT: answer = usbll_nBulkOutPacketsReceived(); break;
        case IOS_TRANSMITTED_PACKET_COUNT: answer = usbll_nBulkInPacketsSent(); break;
        case IOS_SPEED_STATUS: answer = usbll.inHighSpeedConfig ? 1 : 0; break;
        case IOS_DMA_DIRECTION: answer = 3; break;
        default:
            hist_addx("tmc488_iosStatus, not served", uint32_t(ios[0]));
            return UsbdrStatusFailed;
    }
    *retValue = answer;
    hist_addx("tmc488_iosStatus, command", uint32_t(ios[0]));
    hist_addx("tmc488_iosStatus, parameter", uint32_t(ios[1]));
    hist_addx("tmc488_iosStatus, answer", uint32_t(answer));
    return UsbdrStatusSuccess;
}

int tmc488_stall(EndpointType endpoint) { return halt(endpoint, true); }
int tmc488_unstall(EndpointType endpoint) { return halt(endpoint, false); }
