// L488 bus operations: open and close, transfers, addressing, line changes,
// the execution of the emulated bus's actions on the meter, interface
// interrupts and the SRQ and interrupt handlers.
#include "qzl/qzldrv/l488.h"

#include <new>

#include "qzl/drivers/drvr_errors.h"
#include "qzl/qzldrv/inet_internal.h"
#include "qzl/qzldrv/qvib_emul.h"

namespace {

constexpr Qzl_UInt8 CMD_GTL = 0x01, CMD_SDC = 0x04, CMD_GET = 0x08, CMD_TCT = 0x09, CMD_LLO = 0x11, CMD_DCL = 0x14,
                    CMD_SPE = 0x18, CMD_SPD = 0x19, CMD_UNL = 0x3F, CMD_UNT = 0x5F;
Qzl_UInt8 mla(Qzl_Int32 a) { return Qzl_UInt8(0x20 + a); }
Qzl_UInt8 mta(Qzl_Int32 a) { return Qzl_UInt8(0x40 + a); }
Qzl_UInt8 msa(Qzl_Int32 a) { return Qzl_UInt8(0x60 + a); }

bool validPrimary(Qzl_Int32 a) { return a >= 0 && a <= 30; }
bool validSecondary(Qzl_Int32 a) { return a == -1 || validPrimary(a); }

QzlInet_Lid* lidOf(L488_Handle* h) { return h->linkId; }
bool emulated(L488_Handle* h) { return qvibEmul_Needed(h->linkId); }
QvibEmul_Handle* bus(L488_Handle* h) { return qvibEmul_handle(h->linkId); }
bool instrumentSession(L488_Handle* h) { return h->sessType == LAN_INST; }
bool controllerInCharge(L488_Handle* h) {
    Qzl_UInt8 s = bus(h)->cntrlState.activeCntrlrState;
    return s == QVIB_C_ACTIVE || s == QVIB_C_ADDRESSED;
}

// An addressed device that is not the meter makes no handshake: the call
// waits out its time limit.
L488_Error noHandshake(L488_Handle* h, Qzl_Int32 timeout) {
    inet_sleep(timeout);
    qvibEmul_DavNdacNrfd(lidOf(h), DRVR_ERR_IO_TIMEOUT);
    return DRVR_ERR_IO_TIMEOUT;
}

L488_Error intfIntr(L488_Handle* h, std::uint32_t interrupt) {
    std::uintptr_t word = interrupt;
    return qzlinet_docmd(lidOf(h), 0, 0, 4, 1, &word, nullptr, nullptr);
}

L488_Error carryOut(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 inst, Qzl_Int32 cntrl, Qzl_Int32 processCmd);

L488_Error signal(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 sig, Qzl_Int32 processCmd) {
    qvibEmul_parseSignal(lidOf(h), sig, &h->instAction, &h->cntrlrAction);
    return carryOut(h, timeout, h->instAction, h->cntrlrAction, processCmd);
}

L488_Error atnLine(L488_Handle* h, Qzl_Int32 timeout, bool state, Qzl_Int32 processCmd) {
    if (!controllerInCharge(h)) return DRVR_ERR_NOT_SUPPORTED;
    const bool asserted = (bus(h)->cntrlState.busStatus & QVIB_BUS_ATN) != 0;
    if (asserted == state) return 0;
    L488_Error r = signal(h, timeout, state ? QVIB_SIG_ATN_ON : QVIB_SIG_ATN_OFF, processCmd);
    qvibEmul_DavNdacNrfd(lidOf(h), r);
    return r;
}

L488_Error renLine(L488_Handle* h, Qzl_Int32 timeout, bool state, Qzl_Int32 processCmd) {
    if (bus(h)->cntrlState.systemCntrlrState != QVIB_SC_YES) return DRVR_ERR_NOT_SUPPORTED;
    return signal(h, timeout, state ? QVIB_SIG_REN_ON : QVIB_SIG_REN_OFF, processCmd);
}

// One command byte parsed and its actions carried out.
L488_Error command(L488_Handle* h, Qzl_Int32 timeout, Qzl_UInt8 c, Qzl_Int32 processCmd) {
    qvibEmul_parseCmd(lidOf(h), c, &h->instAction, &h->cntrlrAction);
    return carryOut(h, timeout, h->instAction, h->cntrlrAction, processCmd);
}

L488_Error sendCmd(L488_Handle* h, Qzl_Int32 timeout, const Qzl_UInt8* cmd, Qzl_Int32 count, Qzl_Int32* actual,
                   bool goToStandby, Qzl_Int32 processCmd) {
    *actual = 0;
    L488_Error r = atnLine(h, timeout, true, processCmd);
    if (r != 0) return r;
    for (Qzl_Int32 i = 0; i < count; ++i) {
        if ((r = command(h, timeout, cmd[i], processCmd)) != 0) {
            *actual = i + 1;
            return r;
        }
    }
    // Control given away has released ATN already.
    if (goToStandby && (bus(h)->cntrlState.busStatus & QVIB_BUS_ATN)) r = atnLine(h, timeout, false, processCmd);
    *actual = count;
    return r;
}

template <std::size_t N>
L488_Error send(L488_Handle* h, Qzl_Int32 timeout, const Qzl_UInt8 (&cmd)[N], Qzl_Int32 count, bool goToStandby,
                Qzl_Int32 processCmd) {
    Qzl_Int32 actual = 0;
    return sendCmd(h, timeout, cmd, count, &actual, goToStandby, processCmd);
}

// The controller's talk address, UNL, the device's listen address [secondary], then `c`.
L488_Error addressedCommand(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary, Qzl_UInt8 c,
                            Qzl_Int32 processCmd) {
    Qzl_UInt8 cmd[5] = {mta(bus(h)->controllerAddress), CMD_UNL, mla(primary)};
    Qzl_Int32 n = 3;
    if (secondary != -1) cmd[n++] = msa(secondary);
    cmd[n++] = c;
    return send(h, timeout, cmd, n, false, processCmd);
}

// The device address of an addressed operation: the meter's for an
// instrument session, else the caller's checked.
L488_Error deviceAddress(L488_Handle* h, Qzl_Int32* primary, Qzl_Int32* secondary) {
    if (instrumentSession(h)) {
        *primary = h->instPrimAddr;
        *secondary = -1;
        return 0;
    }
    if (!validPrimary(*primary) || !validSecondary(*secondary)) return DRVR_ERR_PARAMETER;
    return 0;
}

L488_Error meterRemLoc(L488_Handle* h, Qzl_Int32 timeout, bool remote, bool lockout) {
    return remote ? qzlinet_remote(lidOf(h), timeout, lockout) : qzlinet_local(lidOf(h), timeout, lockout);
}

L488_Error handBackControl(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 processCmd) {
    L488_Error r = signal(h, timeout, QVIB_SIG_ATN_ON, processCmd);
    const Qzl_UInt8 cmd[3] = {CMD_UNL, mta(bus(h)->controllerAddress), CMD_TCT};
    for (Qzl_UInt8 c : cmd) {
        if (r != 0) break;
        r = command(h, timeout, c, processCmd);
    }
    qvibEmul_DavNdacNrfd(lidOf(h), r);
    return r;
}

L488_Error releaseAtnOnBus(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 processCmd) {
    L488_Error r = signal(h, timeout, QVIB_SIG_ATN_OFF, processCmd);
    qvibEmul_DavNdacNrfd(lidOf(h), r);
    return r;
}

L488_Error carryOut(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 inst, Qzl_Int32 cntrl, Qzl_Int32 processCmd) {
    if (processCmd == 0) return 0;
    L488_Error r = 0;
    if (cntrl == QVIB_ACT_TRIGGER && (processCmd & L488_DO_TRIGGER_INTR)) {
        r = intfIntr(h, L488_CB_TRIGGERED);
    } else if ((cntrl == QVIB_ACT_CONTROL_GIVEN || cntrl == QVIB_ACT_CONTROL_RECEIVED) &&
               (processCmd & L488_DO_CONTROL_INTR)) {
        r = intfIntr(h, cntrl == QVIB_ACT_CONTROL_GIVEN ? L488_CB_CONTROL_GIVEN : L488_CB_CONTROL_RECEIVED);
        if (r == 0) r = releaseAtnOnBus(h, timeout, processCmd);
    }
    if (r != 0) return r;
    const bool lockoutBit = (bus(h)->instState.addressStatus & QVIB_AS_LLO) != 0;
    switch (inst) {
        case QVIB_ACT_REMOTE:
        case QVIB_ACT_REMOTE_LLOBIT:
            return (processCmd & L488_DO_REMLOC) ? meterRemLoc(h, timeout, true, lockoutBit) : 0;
        case QVIB_ACT_LOCAL_LOCKOUT:
            return (processCmd & L488_DO_REMLOC) ? meterRemLoc(h, timeout, false, true) : 0;
        case QVIB_ACT_LOCAL:
        case QVIB_ACT_LOCAL_LLOBIT:
        case QVIB_ACT_LOCAL_LLOBIT7:
        case QVIB_ACT_LOCAL_LLOBIT8:
            return (processCmd & L488_DO_REMLOC) ? meterRemLoc(h, timeout, false, lockoutBit) : 0;
        case QVIB_ACT_REMOTE_LOCKOUT:
            return (processCmd & L488_DO_REMLOC) ? meterRemLoc(h, timeout, true, true) : 0;
        case QVIB_ACT_DEVICE_CLEAR:
        case 10:
            return (processCmd & L488_DO_CLEAR) ? qzlinet_clear(lidOf(h), timeout) : 0;
        case QVIB_ACT_TRIGGER:
            return (processCmd & L488_DO_TRIGGER) ? qzlinet_trigger(lidOf(h), timeout) : 0;
        case QVIB_ACT_CONTROL_GIVEN:
            return (processCmd & L488_DO_CONTROL) ? releaseAtnOnBus(h, timeout, processCmd) : 0;
        case QVIB_ACT_CONTROL_RECEIVED:
            return (processCmd & L488_DO_CONTROL) ? handBackControl(h, timeout, processCmd) : 0;
        default:
            return 0;
    }
}

// Leaves ATN released; with no emulation nothing.
L488_Error standbyForTransfer(L488_Handle* h) {
    if ((bus(h)->cntrlState.busStatus & QVIB_BUS_ATN) == 0) return 0;
    return atnLine(h, 0, false, L488_DO_ALL);
}

Qzl_Int32 linkToL488Reason(Qzl_Int32 bits) {
    Qzl_Int32 r = 0;
    if (bits & QZLINET_REASON_REQCNT) r |= L488_END_COUNT;
    if (bits & QZLINET_REASON_CHR) r |= L488_END_CHAR;
    if (bits & QZLINET_REASON_END) r |= L488_END_EOI;
    return r;
}

void fillSlots(L488_Handle* h) {
    h->writeBytes = L488_writeBytes;
    h->readBytes = L488_readBytes;
    h->gotoStandby = L488_gotoStandby;
    h->addressBus = L488_addressBus;
    h->getStatusByte = L488_getStatusByte;
    h->goToLocal = L488_goToLocal;
    h->selectedDeviceClear = L488_selectedDeviceClear;
    h->groupExecuteTrigger = L488_groupExecuteTrigger;
    h->remote = L488_remote;
    h->localLockout = L488_localLockout;
    h->deviceClear = L488_deviceClear;
    h->lineIFC = L488_lineIFC;
    h->lineREN = L488_lineREN;
    h->lineATN = L488_lineATN;
    h->passControl = L488_passControl;
    h->systemController = L488_systemController;
    h->busStatus = L488_busStatus;
    h->addressStatus = L488_addressStatus;
    h->myAddressQuery = L488_myAddressQuery;
    h->systemControllerQuery = L488_systemControllerQuery;
    h->activeControllerQuery = L488_activeControllerQuery;
    h->close = L488_close;
    h->registerSRQ = L488_registerSRQ;
    h->registerINTR = L488_registerINTR;
}

void freeHandle(L488_Handle* h) {
    MemoryHandle mem = h->memMgrHandle;
    h->~L488_Handle();
    mem->free(mem, h);
    inet_closeMemMgr(mem);
}

}  // namespace

L488_Handle* L488_open(const char* intfAddr, Qzl_Int32 contBusAddr, Qzl_Int32 devPrimAddr, MemoryHandle* memMgrHandle,
                       void** shMemBase, Qzl_Int32* serverId, Qzl_Int32* instPrimAddr, Qzl_Int32* sessType,
                       L488_Error* errorStatus) {
    *serverId = *instPrimAddr = *sessType = -1;
    *errorStatus = 0;
    *memMgrHandle = nullptr;
    *shMemBase = nullptr;
    Qzl_Int32 err = 0;
    named_mutex* table = inet_createMutex(INET_TABLE_MUTEX_NAME, &err);
    if (table == nullptr) {
        *errorStatus = err;
        return nullptr;
    }
    inet_lockMutex(table, 0);
    L488_Handle* h = nullptr;
    MemoryHandle mem = inet_openMemMgr(&err);
    if (mem != nullptr) {
        void* p = mem->calloc(mem, 1, sizeof(L488_Handle));
        if (p == nullptr) {
            inet_closeMemMgr(mem);
            err = DRVR_ERR_OUT_OF_RESOURCES;
        } else {
            h = new (p) L488_Handle{};
            fillSlots(h);
        }
    }
    if (h != nullptr) {
        h->memMgrHandle = mem;
        h->devPrimAddr = Qzl_Int8(devPrimAddr);
        h->serverId = -1;
        h->instPrimAddr = 13;
        h->globalMutex = table;
        Qzl_Int32 id = 0, inst = 0, type = 0;
        h->linkId = qzlinet_createLink(intfAddr, devPrimAddr, mem, &id, &inst, &type, &err);
        if (h->linkId != nullptr) {
            h->serverId = id;
            h->instPrimAddr = inst;
            h->sessType = type;
            if (type != LAN_INST) {
                if (!validPrimary(contBusAddr) || !(devPrimAddr == -1 || validPrimary(devPrimAddr)) ||
                    devPrimAddr == contBusAddr || inst == contBusAddr)
                    err = DRVR_ERR_PARAMETER;
                else {
                    h->myAddress = Qzl_Int8(contBusAddr);
                    err = qvibEmul_open(h->linkId, contBusAddr, inst);
                }
            }
        }
        if (err != 0) {
            if (h->linkId) qzlinet_destroyLink(h->linkId);
            freeHandle(h);
            h = nullptr;
        } else {
            *serverId = h->serverId;
            *instPrimAddr = h->instPrimAddr;
            *sessType = h->sessType;
            *memMgrHandle = mem;
        }
    }
    *errorStatus = err;
    inet_unlockMutex(table);
    if (h == nullptr) inet_closeMutex(table);
    return h;
}

void L488_close(L488_Handle* h) {
    if (h == nullptr) return;
    named_mutex* table = h->globalMutex;
    inet_lockMutex(table, 0);
    qzlinet_destroyLink(h->linkId);
    freeHandle(h);
    inet_unlockMutex(table);
    inet_closeMutex(table);
}

L488_Error L488_writeBytes(L488_Handle* h, Qzl_Int32 timeout, const char* buffer, Qzl_Int32* count,
                           Qzl_Int32* endReason, L488_With with) {
    *endReason = 0;
    const bool emul = emulated(h);
    if (with == L488_WRITE_WITH_ATN) {
        if (!emul) {
            *count = 0;
            return DRVR_ERR_NOT_SUPPORTED;
        }
        Qzl_Int32 n = *count;
        return sendCmd(h, timeout, reinterpret_cast<const Qzl_UInt8*>(buffer), n, count, false, L488_DO_ALL);
    }
    L488_Error r = 0;
    if (emul) {
        if (instrumentSession(h)) {
            r = L488_talkListenAddress(h, timeout, bus(h)->controllerAddress, -1, h->instPrimAddr, -1, true,
                                       L488_DO_ALL);
            if (r != 0) {
                qvibEmul_DavNdacNrfd(lidOf(h), r);
                *count = 0;
                return r;
            }
        } else {
            if ((r = standbyForTransfer(h)) != 0) {
                *count = 0;
                return r;
            }
            if ((bus(h)->cntrlState.addressStatus & QVIB_AS_TADS) == 0) {
                *count = 0;
                return DRVR_ERR_NOT_SUPPORTED;
            }
            if (bus(h)->instState.listenerState == QVIB_LISTEN_IDLE) {
                *count = 0;
                return noHandshake(h, timeout);
            }
        }
    }
    Qzl_Int32 actual = 0;
    r = qzlinet_write(lidOf(h), timeout, with == L488_WRITE_WITH_END ? QZLINET_FLAG_END : 0, buffer, *count, &actual);
    if (r == 0 && actual == *count) *endReason = L488_END_COUNT;
    if (emul) qvibEmul_DavNdacNrfd(lidOf(h), r);
    *count = actual;
    return r;
}

L488_Error L488_readBytes(L488_Handle* h, Qzl_Int32 timeout, char* buffer, Qzl_Int32* count, Qzl_Int32* endReason,
                          Qzl_Int32 endOnChar) {
    *endReason = 0;
    const Qzl_Int32 request = *count;
    if (request == 0) return DRVR_ERR_PARAMETER;
    Qzl_Int32 flags = 0;
    char termChar = 0;
    if (endOnChar >= 0) {
        flags |= QZLINET_FLAG_TERMCHR;
        termChar = char(endOnChar);
    }
    const bool emul = emulated(h);
    *count = 0;
    L488_Error r = 0;
    if (emul) {
        if (instrumentSession(h) && (r = L488_talkListenAddress(h, timeout, h->instPrimAddr, -1,
                                                                 bus(h)->controllerAddress, -1, true, L488_DO_ALL)) != 0)
            return r;
        if ((r = standbyForTransfer(h)) != 0) return r;
        if ((bus(h)->cntrlState.addressStatus & QVIB_AS_LADS) == 0) return DRVR_ERR_NOT_SUPPORTED;
        if (bus(h)->instState.talkerState == QVIB_TALK_IDLE) return noHandshake(h, timeout);
        if (bus(h)->instState.talkerState == QVIB_TALK_SPAS) {
            Qzl_UInt8 stb = 0;
            r = qzlinet_readstb(lidOf(h), timeout, &stb);
            if (r == 0) {
                buffer[0] = char(stb);
                *count = 1;
                if (endOnChar > 0 && endOnChar == stb) *endReason |= L488_END_CHAR;
                if (request == 1) *endReason |= L488_END_COUNT;
                else r = noHandshake(h, timeout);
            }
            qvibEmul_DavNdacNrfd(lidOf(h), r);
            return r;
        }
    }
    Qzl_Int32 reason = 0, actual = 0;
    r = qzlinet_read(lidOf(h), timeout, flags, request, termChar, buffer, &reason, &actual);
    *endReason = linkToL488Reason(reason);
    if (emul) qvibEmul_DavNdacNrfd(lidOf(h), r);
    *count = actual;
    return r;
}

L488_Error L488_gotoStandby(L488_Handle* h) {
    if (!emulated(h)) return 0;
    qvibEmul_parseSignal(lidOf(h), QVIB_SIG_ATN_ON, &h->instAction, &h->cntrlrAction);
    return 0;
}

L488_Error L488_addressBus(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 primaryTAD, Qzl_Int32 secondaryTAD,
                           Qzl_Int32 primaryLAD, Qzl_Int32 secondaryLAD) {
    return L488_talkListenAddress(h, timeout, primaryTAD, secondaryTAD, primaryLAD, secondaryLAD, false, L488_DO_ALL);
}

L488_Error L488_talkListenAddress(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 primaryTAD, Qzl_Int32 secondaryTAD,
                                  Qzl_Int32 primaryLAD, Qzl_Int32 secondaryLAD, bool goToStandby,
                                  Qzl_Int32 processCmd) {
    if (!emulated(h) || !controllerInCharge(h)) return DRVR_ERR_NOT_SUPPORTED;
    if (!validPrimary(primaryTAD) || !validPrimary(primaryLAD) || !validSecondary(secondaryTAD) ||
        !validSecondary(secondaryLAD))
        return DRVR_ERR_PARAMETER;
    Qzl_UInt8 cmd[5];
    Qzl_Int32 n = 0;
    cmd[n++] = mta(primaryTAD);
    if (secondaryTAD != -1) cmd[n++] = msa(secondaryTAD);
    cmd[n++] = CMD_UNL;
    cmd[n++] = mla(primaryLAD);
    if (secondaryLAD != -1) cmd[n++] = msa(secondaryLAD);
    return send(h, timeout, cmd, n, goToStandby, processCmd);
}

L488_Error L488_getStatusByte(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary,
                              Qzl_UInt8* stb) {
    const bool emul = emulated(h);
    L488_Error r = 0;
    if (emul) {
        if (!controllerInCharge(h)) return DRVR_ERR_NOT_SUPPORTED;
        if ((r = deviceAddress(h, &primary, &secondary)) != 0) return r;
        Qzl_UInt8 cmd[5] = {CMD_UNL, mla(bus(h)->controllerAddress), CMD_SPE, mta(primary)};
        Qzl_Int32 n = 4;
        if (secondary != -1) cmd[n++] = msa(secondary);
        if ((r = send(h, timeout, cmd, n, true, L488_DO_ALL)) != 0) return r;
        if (bus(h)->instState.talkerState != QVIB_TALK_SPAS) return noHandshake(h, timeout);
    }
    r = qzlinet_readstb(lidOf(h), timeout, stb);
    if (r == 0 && emul) {
        const Qzl_UInt8 end[2] = {CMD_SPD, CMD_UNT};
        r = send(h, timeout, end, 2, false, L488_DO_ALL);
    }
    return r;
}

namespace {
L488_Error addressedOperation(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary,
                              Qzl_UInt8 c) {
    if (!emulated(h)) {
        if (!instrumentSession(h)) return DRVR_ERR_SYSTEM;
        if (c == CMD_GTL) return qzlinet_local(lidOf(h), timeout, false);
        if (c == CMD_SDC) return qzlinet_clear(lidOf(h), timeout);
        return qzlinet_trigger(lidOf(h), timeout);
    }
    L488_Error r = deviceAddress(h, &primary, &secondary);
    if (r != 0) return r;
    if (c != CMD_GTL || !instrumentSession(h)) return addressedCommand(h, timeout, primary, secondary, c, L488_DO_ALL);
    if (bus(h)->instState.addressStatus & QVIB_AS_LLO) {
        if ((r = renLine(h, timeout, false, L488_DO_ALL_BUT_REMLOC)) != 0 ||
            (r = renLine(h, timeout, true, L488_DO_ALL_BUT_REMLOC)) != 0)
            return r;
    }
    if ((r = addressedCommand(h, timeout, primary, secondary, c, L488_DO_ALL_BUT_REMLOC)) != 0) return r;
    return qzlinet_local(lidOf(h), timeout, false);
}
}  // namespace

L488_Error L488_goToLocal(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary) {
    return addressedOperation(h, timeout, primary, secondary, CMD_GTL);
}
L488_Error L488_selectedDeviceClear(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary) {
    return addressedOperation(h, timeout, primary, secondary, CMD_SDC);
}
L488_Error L488_groupExecuteTrigger(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary) {
    return addressedOperation(h, timeout, primary, secondary, CMD_GET);
}

L488_Error L488_remote(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary) {
    if (!emulated(h)) {
        if (!instrumentSession(h)) return DRVR_ERR_SYSTEM;
        return qzlinet_remote(lidOf(h), timeout, true);
    }
    L488_Error r = renLine(h, timeout, true, 0);
    if (r != 0) return r;
    if ((r = deviceAddress(h, &primary, &secondary)) != 0) return r;
    Qzl_Int32 select = L488_DO_ALL;
    if (instrumentSession(h)) {
        select = L488_DO_ALL_BUT_REMLOC;
        if ((bus(h)->instState.addressStatus & QVIB_AS_LLO) == 0) {
            const Qzl_UInt8 llo[1] = {CMD_LLO};
            if ((r = send(h, timeout, llo, 1, false, select)) != 0) return r;
        }
    }
    Qzl_UInt8 cmd[4] = {mta(bus(h)->controllerAddress), CMD_UNL, mla(primary)};
    Qzl_Int32 n = 3;
    if (secondary != -1) cmd[n++] = msa(secondary);
    if ((r = send(h, timeout, cmd, n, false, select)) != 0) return r;
    return instrumentSession(h) ? qzlinet_remote(lidOf(h), timeout, true) : 0;
}

L488_Error L488_localLockout(L488_Handle* h, Qzl_Int32 timeout) {
    if (!emulated(h)) return DRVR_ERR_NOT_SUPPORTED;
    const Qzl_UInt8 cmd[1] = {CMD_LLO};
    return send(h, timeout, cmd, 1, false, L488_DO_ALL);
}

L488_Error L488_deviceClear(L488_Handle* h, Qzl_Int32 timeout) {
    if (!emulated(h)) return DRVR_ERR_NOT_SUPPORTED;
    const Qzl_UInt8 cmd[1] = {CMD_DCL};
    return send(h, timeout, cmd, 1, false, L488_DO_ALL);
}

L488_Error L488_lineIFC(L488_Handle* h) {
    if (!emulated(h) || bus(h)->cntrlState.systemCntrlrState != QVIB_SC_YES) return DRVR_ERR_NOT_SUPPORTED;
    L488_Error first = intfIntr(h, L488_CB_IFC);
    L488_Error r = signal(h, 0, QVIB_SIG_IFC, L488_DO_ALL);
    L488_Error r2 = renLine(h, 0, true, L488_DO_ALL);
    if (r == 0) r = r2;
    r2 = atnLine(h, 0, false, L488_DO_ALL);
    if (r == 0) r = r2;
    return first != 0 ? first : r;
}

L488_Error L488_lineREN(L488_Handle* h, bool state) {
    if (!emulated(h)) return DRVR_ERR_NOT_SUPPORTED;
    return renLine(h, 0, state, L488_DO_ALL);
}

L488_Error L488_lineATN(L488_Handle* h, bool state) {
    if (!emulated(h)) return DRVR_ERR_NOT_SUPPORTED;
    return atnLine(h, 0, state, L488_DO_ALL);
}

L488_Error L488_passControl(L488_Handle* h, Qzl_Int32 timeout, Qzl_Int32 passToAddress, L488_After) {
    if (!emulated(h) || !controllerInCharge(h)) return DRVR_ERR_NOT_SUPPORTED;
    if (!validPrimary(passToAddress)) return DRVR_ERR_PARAMETER;
    const Qzl_UInt8 cmd[3] = {CMD_UNL, mta(passToAddress), CMD_TCT};
    return send(h, timeout, cmd, 3, true, L488_DO_ALL);
}

L488_Error L488_systemController(L488_Handle*, bool) { return 0; }

Qzl_UInt8 L488_busStatus(L488_Handle* h) { return emulated(h) ? qvibEmul_busStatus(lidOf(h)) : 0; }
Qzl_UInt8 L488_addressStatus(L488_Handle* h) { return emulated(h) ? bus(h)->cntrlState.addressStatus : 0; }
Qzl_Int32 L488_myAddressQuery(L488_Handle* h) { return emulated(h) ? bus(h)->controllerAddress : h->myAddress; }
bool L488_systemControllerQuery(L488_Handle* h) {
    return emulated(h) && bus(h)->cntrlState.systemCntrlrState == QVIB_SC_YES;
}
bool L488_activeControllerQuery(L488_Handle* h) { return emulated(h) && controllerInCharge(h); }

L488_Error L488_setMyAddress(L488_Handle* h, Qzl_Int32 busAddr) {
    if (!emulated(h)) return DRVR_ERR_NOT_SUPPORTED;
    if (busAddr < 0 || busAddr > 30 || busAddr == h->devPrimAddr || busAddr == h->instPrimAddr)
        return DRVR_ERR_PARAMETER;
    h->myAddress = Qzl_Int8(busAddr);
    return qvibEmul_setMyAddress(lidOf(h), busAddr);
}

L488_Error L488_9914_T1Delay(L488_Handle*, Qzl_Int32 clockCycles) {
    return clockCycles == 3 || clockCycles == 6 || clockCycles == 11 ? 0 : DRVR_ERR_PARAMETER;
}

L488_Error L488_instrTransaction(L488_Handle* h, Qzl_Int32 timeout, Icmd_Instr_Transact_Data* data,
                                 Qzl_Int32 datalen) {
    Qzl_Int32 outSize = 0;
    L488_Error r = qzlinet_docmd(lidOf(h), timeout, 0, 5, datalen, data, &outSize, nullptr);
    data->respTermReason = linkToL488Reason(data->respTermReason);
    return r;
}

L488_Error L488_registerSRQ(L488_Handle* h, L488_SrqHandler handler, void* cargo) {
    L488_Error kept = 0;
    if (h->signalSRQ.load() != nullptr || handler == nullptr) kept = qzlinet_destroyIntrChan(lidOf(h));
    h->cargoPointerSRQ.store(cargo);
    h->signalSRQ.store(handler);
    if (kept != 0 || handler == nullptr) return kept;
    L488_Error r = qzlinet_createIntrChan(lidOf(h), L488_intrSrq, h);
    if (r != 0) {
        h->signalSRQ.store(nullptr);
        h->cargoPointerSRQ.store(nullptr);
        return r;
    }
    return qzlinet_enableSrq(lidOf(h), true, h);
}

L488_Error L488_registerINTR(L488_Handle* h, L488_IntrHandler handler, void* cargo) {
    if (h->sessType != LAN_INTERFACE) return 0;
    L488_Error r = 0;
    if (handler == nullptr || h->signalINTR.load() != nullptr)
        r = qzlinet_docmd(lidOf(h), 0, 0, 2, 0, nullptr, nullptr, nullptr);
    h->cargoPointerINTR.store(cargo);
    h->signalINTR.store(handler);
    if (handler == nullptr) return r;
    std::uintptr_t words[4] = {reinterpret_cast<std::uintptr_t>(&L488_intrIntf), reinterpret_cast<std::uintptr_t>(h),
                               reinterpret_cast<std::uintptr_t>(h), 15};
    r = qzlinet_docmd(lidOf(h), 0, 0, 1, 2, words, nullptr, nullptr);
    if (r != 0) {
        h->signalINTR.store(nullptr);
        h->cargoPointerINTR.store(nullptr);
        return r;
    }
    return qzlinet_docmd(lidOf(h), 0, 0, 3, 4, words, nullptr, nullptr);
}

L488_Error L488_abort(L488_Handle* h) { return h != nullptr ? qzlinet_abort(lidOf(h)) : 0; }

void L488_intrSrq(void* chanPointer, void*) {
    auto* h = static_cast<L488_Handle*>(chanPointer);
    if (L488_SrqHandler f = h->signalSRQ.load()) f(h->cargoPointerSRQ.load());
}

void L488_intrIntf(void* chanPointer, void*, std::uint32_t interrupt) {
    auto* h = static_cast<L488_Handle*>(chanPointer);
    L488_WhyCallBack why = L488_CB_NONE;
    if (interrupt == 1 || interrupt == 2 || interrupt == 4 || interrupt == 8) why = L488_WhyCallBack(interrupt);
    if (L488_IntrHandler f = h->signalINTR.load()) f(why, h->cargoPointerINTR.load());
}
