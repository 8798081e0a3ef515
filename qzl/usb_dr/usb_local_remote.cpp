#include "qzl/usb_dr/usb_local_remote.h"

#include "platform/iolib.h"
#include "qzl/usb_dr/usb_notify.h"

namespace {

void logChange(LocalRemoteType s) {
    static const char* const names[] = {"LocalState", "RemoteState", "RemoteWithLockoutState",
                                        "LocalWithLockoutState"};
    logMsg("New Local Remote State = %s\n", reinterpret_cast<long>(names[s]));
}

LocalRemoteType toRemote(LocalRemoteType s, RENStateType ren, uint8_t* as) {
    if (s == LocalState && ren == asserted) {
        *as |= ADDRESS_REMOTE;
        return RemoteState;
    }
    if (s == LocalWithLockoutState) {
        *as |= ADDRESS_REMOTE;
        return RemoteWithLockoutState;
    }
    return s;
}

LocalRemoteType next(LocalRemoteType s, RENStateType ren, uint8_t* as, LocalRemoteEventType event) {
    switch (event) {
        case RENdeAsserted:
            *as &= uint8_t(~(ADDRESS_REMOTE | ADDRESS_LOCKOUT));
            return LocalState;
        case Suspended:
            *as &= uint8_t(~ADDRESS_REMOTE);
            if (s == RemoteState) return LocalState;
            return s == RemoteWithLockoutState ? LocalWithLockoutState : s;
        case Trigger:
        case Clear:
        case otsGT0:
            return toRemote(s, ren, as);
        case GoToLocal:
            if (s == RemoteWithLockoutState) {
                *as &= uint8_t(~ADDRESS_REMOTE);
                return LocalWithLockoutState;
            }
            [[fallthrough]];
        case ReturnToLocal:
            if (s != RemoteState) return s;
            *as &= uint8_t(~ADDRESS_REMOTE);
            return LocalState;
        case LocalLockout:
            if (s == RemoteState) {
                *as |= ADDRESS_LOCKOUT;
                return RemoteWithLockoutState;
            }
            if (s == LocalState && ren == asserted) {
                *as |= ADDRESS_LOCKOUT;
                return LocalWithLockoutState;
            }
            return s;
    }
    return s;
}

}  // namespace

LocalRemoteType localRemote(LocalRemoteType currentState, RENStateType currentREN, uint8_t* addressStatus,
                            LocalRemoteEventType event) {
    LocalRemoteType s = next(currentState, currentREN, addressStatus, event);
    if (s != currentState) logChange(s);
    return s;
}

bool tmc488_localRemoteEvent(TMC488_INTERFACE* intf, LocalRemoteEventType event) {
    if (intf == nullptr) return false;
    int key = intLock();
    LocalRemoteType before = intf->localRemoteState;
    LocalRemoteType now = next(before, intf->REN, &intf->addressStatus, event);
    intf->localRemoteState = now;
    uint8_t address = intf->addressStatus;
    intUnlock(key);
    if (now == before) return false;
    logChange(now);
    Usb_Handle* h = intf->drvrCoreHandle;
    NOTIFY_JOB job = usbNotifyValued(UsbDCcb_RLC, h ? h->core.RLCNotify : nullptr, address,
                                     h ? h->core.RLCNotifyPtr : nullptr);
    usb_queueNotifyMsg(h, &job);
    return true;
}

USBDR_STATUS tmc488_BulkOUTotsGT0() {
    tmc488_localRemoteEvent(tmc488Driver.hTmc488[0], otsGT0);
    return UsbdrStatusSuccess;
}

USBDR_STATUS tmc488_suspendNotify(bool suspend) {
    TMC488_INTERFACE* intf = tmc488Driver.hTmc488[0];
    if (intf == nullptr) return UsbdrStatusSuccess;
    if (suspend) tmc488_localRemoteEvent(intf, Suspended);
    Usb_Handle* h = intf->drvrCoreHandle;
    if (h == nullptr) return UsbdrStatusSuccess;
    NOTIFY_JOB job = usbNotifySuspendResume(h->suspendResumeNotify, suspend, h->suspendResumeNotifyPtr);
    usb_queueNotifyMsg(h, &job);
    return UsbdrStatusSuccess;
}
