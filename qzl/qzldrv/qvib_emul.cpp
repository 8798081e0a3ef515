// The emulated GPIB bus: command and line parsing, the interface-function
// machines of both participants and the handshake lines.
#include "qzl/qzldrv/qvib_emul.h"

#include <new>

#include "qzl/drivers/drvr_errors.h"
#include "qzl/qzldrv/inet_internal.h"

namespace {

constexpr QvibEmul_State kControllerInit{0x01, 0x11, 0x21, 0x31, 0x41, 0x51, 0x61, 0x73, 0x82, 0x00, 0x21};
constexpr QvibEmul_State kInstrumentInit{0x01, 0x11, 0x21, 0x31, 0x41, 0x51, 0x61, 0x71, 0x81, 0x00, 0x21};

QvibEmul_State& stateOf(QvibEmul_Handle* h, std::int32_t which) {
    return which == QVIB_CONTROLLER ? h->cntrlState : h->instState;
}

void setBits(std::uint8_t& v, std::uint8_t bits) { v = std::uint8_t(v | bits); }
void clearBits(std::uint8_t& v, std::uint8_t bits) { v = std::uint8_t(v & ~bits); }

// Runs one machine for the controller, then for the instrument.
using Machine = void (*)(QvibEmul_Handle*, std::int32_t, std::int32_t, std::int32_t*);
void runBoth(QvibEmul_Handle* h, Machine m, std::int32_t sig, std::int32_t* inst, std::int32_t* cntrl) {
    m(h, QVIB_CONTROLLER, sig, cntrl);
    m(h, 0, sig, inst);
}

void listenAddress(QvibEmul_Handle* h, std::int32_t who, std::int32_t* action) {
    qvibEmul_ListenerState(h, who, QVIB_SIG_MLA, action);
    qvibEmul_TalkerState(h, who, QVIB_SIG_MLA, action);
    qvibEmul_RemLocState(h, who, QVIB_SIG_MLA, action);
}

void talkAddress(QvibEmul_Handle* h, std::int32_t who, bool mine, std::int32_t* action) {
    if (mine) {
        qvibEmul_ListenerState(h, who, QVIB_SIG_MTA, action);
        qvibEmul_TalkerState(h, who, QVIB_SIG_MTA, action);
    } else {
        qvibEmul_TalkerState(h, who, QVIB_SIG_OTA, action);
    }
}

}  // namespace

QvibEmul_Handle* qvibEmul_handle(QzlInet_Lid* lid) { return static_cast<QvibEmul_Handle*>(lid->qvibEmulHandle); }

QzlInet_Error qvibEmul_open(QzlInet_Lid* lid, std::int32_t controllerAddr, std::int32_t instrumentAddr) {
    if (lid->qvibEmulHandle != nullptr) return qvibEmul_setMyAddress(lid, controllerAddr);
    InetDriver_Handle* e = lid->shMemDrvrHandle;
    QzlInet_Error r = inet_lockMutex(lid->shMemHndlMutex, INET_LONG_WAIT_MS);
    if (r != 0) return r;
    if (e->qvibEmulHandle != nullptr) {
        lid->qvibEmulHandle = e->qvibEmulHandle;
        inet_unlockMutex(lid->shMemHndlMutex);
        return qvibEmul_setMyAddress(lid, controllerAddr);
    }
    MemoryHandle mem = lid->shMemMgrHandle;
    void* p = mem->calloc(mem, 1, sizeof(QvibEmul_Handle));
    if (p == nullptr) {
        inet_unlockMutex(lid->shMemHndlMutex);
        return DRVR_ERR_OUT_OF_RESOURCES;
    }
    auto* h = new (p) QvibEmul_Handle{kControllerInit, kInstrumentInit, controllerAddr, instrumentAddr, e};
    e->qvibEmulHandle = h;
    lid->qvibEmulHandle = h;
    inet_unlockMutex(lid->shMemHndlMutex);
    return 0;
}

QzlInet_Error qvibEmul_setMyAddress(QzlInet_Lid* lid, std::int32_t controllerAddr) {
    QvibEmul_Handle* h = qvibEmul_handle(lid);
    if (h == nullptr || h->controllerAddress == controllerAddr) return 0;
    h->controllerAddress = controllerAddr;
    std::uint8_t bus = h->cntrlState.busStatus;
    h->cntrlState = kControllerInit;
    h->cntrlState.busStatus = bus;
    return 0;
}

bool qvibEmul_Needed(QzlInet_Lid* lid) {
    if (lid->qvibEmulHandle != nullptr) return true;
    void* bus = lid->shMemDrvrHandle->qvibEmulHandle;
    if (bus == nullptr) return false;
    lid->qvibEmulHandle = bus;
    return true;
}

void qvibEmul_close(InetDriver_Handle* entry, MemoryHandle memMgr) {
    if (entry->qvibEmulHandle == nullptr) return;
    memMgr->free(memMgr, entry->qvibEmulHandle);
    entry->qvibEmulHandle = nullptr;
}

QzlInet_Error qvibEmul_parseCmd(QzlInet_Lid* lid, std::uint8_t qvibCmd, std::int32_t* instAction,
                                std::int32_t* cntrlrAction) {
    *instAction = *cntrlrAction = 0;
    QvibEmul_Handle* h = qvibEmul_handle(lid);
    const std::uint8_t c = qvibCmd & 0x7F;
    switch (c) {
        case 0x01: runBoth(h, qvibEmul_RemLocState, QVIB_SIG_GTL, instAction, cntrlrAction); return 0;
        case 0x04: runBoth(h, qvibEmul_DevClrState, QVIB_SIG_SDC, instAction, cntrlrAction); return 0;
        case 0x08: runBoth(h, qvibEmul_DevTrigState, QVIB_SIG_GET, instAction, cntrlrAction); return 0;
        case 0x09: runBoth(h, qvibEmul_CntrlrState, QVIB_SIG_TCT, instAction, cntrlrAction); return 0;
        case 0x11: runBoth(h, qvibEmul_RemLocState, QVIB_SIG_LLO, instAction, cntrlrAction); return 0;
        case 0x14: runBoth(h, qvibEmul_DevClrState, QVIB_SIG_DCL, instAction, cntrlrAction); return 0;
        case 0x18: runBoth(h, qvibEmul_TalkerState, QVIB_SIG_SPE, instAction, cntrlrAction); return 0;
        case 0x19: runBoth(h, qvibEmul_TalkerState, QVIB_SIG_SPD, instAction, cntrlrAction); return 0;
        case 0x3F: runBoth(h, qvibEmul_ListenerState, QVIB_SIG_UNL, instAction, cntrlrAction); return 0;
        case 0x5F: runBoth(h, qvibEmul_TalkerState, QVIB_SIG_UNT, instAction, cntrlrAction); return 0;
        default: break;
    }
    if (c >= 0x20 && c <= 0x3E) {
        const std::int32_t n = c - 0x20;
        if (h->controllerAddress == n) listenAddress(h, QVIB_CONTROLLER, cntrlrAction);
        if (h->instrumentAddress == n) listenAddress(h, 0, instAction);
    } else if (c >= 0x40 && c <= 0x5E) {
        const std::int32_t n = c - 0x40;
        talkAddress(h, QVIB_CONTROLLER, h->controllerAddress == n, cntrlrAction);
        talkAddress(h, 0, h->instrumentAddress == n, instAction);
    }
    return 0;
}

QzlInet_Error qvibEmul_parseSignal(QzlInet_Lid* lid, std::int32_t qvibSignal, std::int32_t* instAction,
                                   std::int32_t* cntrlrAction) {
    *instAction = *cntrlrAction = 0;
    QvibEmul_Handle* h = qvibEmul_handle(lid);
    QvibEmul_State* both[2] = {&h->cntrlState, &h->instState};
    switch (qvibSignal) {
        case QVIB_SIG_ATN_ON:
            for (QvibEmul_State* s : both) {
                setBits(s->addressStatus, QVIB_AS_ATN);
                setBits(s->busStatus, QVIB_BUS_ATN);
            }
            runBoth(h, qvibEmul_ListenerState, qvibSignal, instAction, cntrlrAction);
            runBoth(h, qvibEmul_TalkerState, qvibSignal, instAction, cntrlrAction);
            break;
        case QVIB_SIG_ATN_OFF:
            for (QvibEmul_State* s : both) {
                clearBits(s->addressStatus, QVIB_AS_ATN);
                clearBits(s->busStatus, QVIB_BUS_ATN);
            }
            [[fallthrough]];
        case QVIB_SIG_IFC:
            runBoth(h, qvibEmul_ListenerState, qvibSignal, instAction, cntrlrAction);
            runBoth(h, qvibEmul_TalkerState, qvibSignal, instAction, cntrlrAction);
            runBoth(h, qvibEmul_CntrlrState, qvibSignal, instAction, cntrlrAction);
            break;
        case QVIB_SIG_REN_ON:
            for (QvibEmul_State* s : both) setBits(s->busStatus, QVIB_BUS_REN);
            runBoth(h, qvibEmul_RemLocState, qvibSignal, instAction, cntrlrAction);
            break;
        case QVIB_SIG_REN_OFF:
            for (QvibEmul_State* s : both) clearBits(s->busStatus, QVIB_BUS_REN);
            runBoth(h, qvibEmul_RemLocState, qvibSignal, instAction, cntrlrAction);
            break;
        case QVIB_SIG_RTL:
            runBoth(h, qvibEmul_RemLocState, qvibSignal, instAction, cntrlrAction);
            break;
        default:
            break;
    }
    return 0;
}

std::uint8_t qvibEmul_busStatus(QzlInet_Lid* lid) {
    QvibEmul_Handle* h = qvibEmul_handle(lid);
    std::uint8_t bus = h->cntrlState.busStatus & std::uint8_t(~QVIB_BUS_SRQ);
    if (h->drvrHandle->statusImage & 0x40) bus |= QVIB_BUS_SRQ;
    return bus;
}

void qvibEmul_DavNdacNrfd(QzlInet_Lid* lid, std::int32_t errorPending) {
    QvibEmul_Handle* h = qvibEmul_handle(lid);
    QvibEmul_State& c = h->cntrlState;
    QvibEmul_State& i = h->instState;
    std::uint8_t lines = 0;
    const bool instListens = i.listenerState != QVIB_LISTEN_IDLE;
    const bool instTalks = i.talkerState != QVIB_TALK_IDLE;
    if (c.busStatus & QVIB_BUS_ATN) {
        lines = QVIB_BUS_NDAC;
    } else if (c.addressStatus & QVIB_AS_TADS) {
        if (instListens) lines = errorPending != 0 ? QVIB_BUS_NDAC | QVIB_BUS_NRFD : QVIB_BUS_NDAC;
    } else if (c.addressStatus & QVIB_AS_LADS) {
        if (instTalks && c.serialPollState == QVIB_SPOLL_MODE && errorPending == 0)
            lines = QVIB_BUS_NDAC | QVIB_BUS_NRFD;
        else
            lines = QVIB_BUS_NDAC;
    }
    for (QvibEmul_State* s : {&c, &i}) {
        clearBits(s->busStatus, QVIB_BUS_DAV | QVIB_BUS_NDAC | QVIB_BUS_NRFD);
        setBits(s->busStatus, lines);
    }
}

void qvibEmul_ListenerState(QvibEmul_Handle* h, std::int32_t which, std::int32_t sig, std::int32_t*) {
    QvibEmul_State& s = stateOf(h, which);
    switch (sig) {
        case QVIB_SIG_MLA:
            if (s.listenerState == QVIB_LISTEN_IDLE) {
                s.listenerState = QVIB_LISTEN_ADDRESSED;
                setBits(s.addressStatus, QVIB_AS_LADS);
            }
            break;
        case QVIB_SIG_UNL:
        case QVIB_SIG_MTA:
            if (s.listenerState == QVIB_LISTEN_ADDRESSED) {
                s.listenerState = QVIB_LISTEN_IDLE;
                clearBits(s.addressStatus, QVIB_AS_LADS);
            }
            break;
        case QVIB_SIG_ATN_ON:
            if (s.listenerState == QVIB_LISTEN_ACTIVE) s.listenerState = QVIB_LISTEN_ADDRESSED;
            break;
        case QVIB_SIG_ATN_OFF:
            if (s.listenerState == QVIB_LISTEN_ADDRESSED) s.listenerState = QVIB_LISTEN_ACTIVE;
            break;
        case QVIB_SIG_IFC:
            s.listenerState = QVIB_LISTEN_IDLE;
            clearBits(s.addressStatus, QVIB_AS_LADS);
            break;
        default:
            break;
    }
}

void qvibEmul_TalkerState(QvibEmul_Handle* h, std::int32_t which, std::int32_t sig, std::int32_t* action) {
    QvibEmul_State& s = stateOf(h, which);
    switch (sig) {
        case QVIB_SIG_SPE:
            if (s.serialPollState == QVIB_SPOLL_IDLE) s.serialPollState = QVIB_SPOLL_MODE;
            break;
        case QVIB_SIG_SPD:
            if (s.serialPollState == QVIB_SPOLL_MODE) s.serialPollState = QVIB_SPOLL_IDLE;
            break;
        case QVIB_SIG_MLA:
        case QVIB_SIG_OTA:
        case QVIB_SIG_UNT:
            if (s.talkerState == QVIB_TALK_ADDRESSED) {
                s.talkerState = QVIB_TALK_IDLE;
                clearBits(s.addressStatus, QVIB_AS_TADS);
            }
            break;
        case QVIB_SIG_MTA:
            if (s.talkerState == QVIB_TALK_IDLE) {
                s.talkerState = QVIB_TALK_ADDRESSED;
                setBits(s.addressStatus, QVIB_AS_TADS);
            }
            break;
        case QVIB_SIG_ATN_ON:
            if (s.talkerState == QVIB_TALK_ACTIVE || s.talkerState == QVIB_TALK_SPAS)
                s.talkerState = QVIB_TALK_ADDRESSED;
            break;
        case QVIB_SIG_ATN_OFF:
            if (s.talkerState == QVIB_TALK_ADDRESSED) {
                if (s.serialPollState == QVIB_SPOLL_MODE) {
                    s.talkerState = QVIB_TALK_SPAS;
                    *action = QVIB_ACT_SPOLL_ACTIVE;
                } else {
                    s.talkerState = QVIB_TALK_ACTIVE;
                }
            }
            break;
        case QVIB_SIG_IFC:
            s.talkerState = QVIB_TALK_IDLE;
            clearBits(s.addressStatus, QVIB_AS_TADS);
            s.serialPollState = QVIB_SPOLL_IDLE;
            break;
        default:
            break;
    }
}

void qvibEmul_RemLocState(QvibEmul_Handle* h, std::int32_t which, std::int32_t sig, std::int32_t* action) {
    QvibEmul_State& s = stateOf(h, which);
    const bool lads = s.listenerState == QVIB_LISTEN_ADDRESSED;
    const bool ren = (s.busStatus & QVIB_BUS_REN) != 0;
    switch (sig) {
        case QVIB_SIG_GTL:
            if (s.remoteLocalState == QVIB_RL_REMOTE && lads) {
                s.remoteLocalState = QVIB_RL_LOCAL;
                clearBits(s.addressStatus, QVIB_AS_REM);
                *action = QVIB_ACT_LOCAL;
            }
            if (s.remoteLocalState == QVIB_RL_REMOTE_LOCKOUT && lads) {
                s.remoteLocalState = QVIB_RL_LOCAL;
                clearBits(s.addressStatus, QVIB_AS_REM);
                *action = QVIB_ACT_LOCAL_LLOBIT;
            }
            break;
        case QVIB_SIG_LLO:
            if (s.remoteLocalState == QVIB_RL_LOCAL && ren) {
                s.remoteLocalState = QVIB_RL_LOCKOUT;
                setBits(s.addressStatus, QVIB_AS_LLO);
                *action = QVIB_ACT_LOCAL_LOCKOUT;
            }
            if (s.remoteLocalState == QVIB_RL_REMOTE) {
                s.remoteLocalState = QVIB_RL_REMOTE_LOCKOUT;
                setBits(s.addressStatus, QVIB_AS_LLO);
                *action = QVIB_ACT_REMOTE_LOCKOUT;
            }
            break;
        case QVIB_SIG_MLA:
            if (s.remoteLocalState == QVIB_RL_LOCAL && ren) {
                s.remoteLocalState = QVIB_RL_REMOTE;
                setBits(s.addressStatus, QVIB_AS_REM);
                *action = QVIB_ACT_REMOTE;
            }
            if (s.remoteLocalState == QVIB_RL_LOCKOUT) {
                s.remoteLocalState = QVIB_RL_REMOTE_LOCKOUT;
                setBits(s.addressStatus, QVIB_AS_REM);
                *action = QVIB_ACT_REMOTE_LLOBIT;
            }
            break;
        case QVIB_SIG_REN_ON:
            setBits(s.busStatus, QVIB_BUS_REN);
            break;
        case QVIB_SIG_REN_OFF:
            if (s.remoteLocalState == QVIB_RL_LOCKOUT) *action = QVIB_ACT_LOCAL_LLOBIT7;
            else if (s.remoteLocalState == QVIB_RL_REMOTE) *action = QVIB_ACT_LOCAL;
            else if (s.remoteLocalState == QVIB_RL_REMOTE_LOCKOUT) *action = QVIB_ACT_LOCAL_LLOBIT8;
            s.remoteLocalState = QVIB_RL_LOCAL;
            clearBits(s.busStatus, QVIB_BUS_REN);
            clearBits(s.addressStatus, QVIB_AS_REM | QVIB_AS_LLO);
            break;
        case QVIB_SIG_RTL:
            if (s.remoteLocalState == QVIB_RL_REMOTE) {
                s.remoteLocalState = QVIB_RL_LOCAL;
                clearBits(s.addressStatus, QVIB_AS_REM);
                *action = QVIB_ACT_LOCAL;
            }
            break;
        default:
            break;
    }
}

void qvibEmul_DevClrState(QvibEmul_Handle* h, std::int32_t which, std::int32_t sig, std::int32_t* action) {
    QvibEmul_State& s = stateOf(h, which);
    const bool lads = s.listenerState == QVIB_LISTEN_ADDRESSED;
    if (s.deviceClearState == QVIB_DCL_IDLE && ((sig == QVIB_SIG_SDC && lads) || sig == QVIB_SIG_DCL))
        *action = QVIB_ACT_DEVICE_CLEAR;
}

void qvibEmul_DevTrigState(QvibEmul_Handle* h, std::int32_t which, std::int32_t sig, std::int32_t* action) {
    QvibEmul_State& s = stateOf(h, which);
    if (sig == QVIB_SIG_GET && s.listenerState == QVIB_LISTEN_ADDRESSED && s.deviceTriggerState == QVIB_DT_IDLE)
        *action = QVIB_ACT_TRIGGER;
}

void qvibEmul_CntrlrState(QvibEmul_Handle* h, std::int32_t which, std::int32_t sig, std::int32_t* action) {
    QvibEmul_State& s = stateOf(h, which);
    const bool talkerAddressed = s.talkerState == QVIB_TALK_ADDRESSED;
    switch (sig) {
        case QVIB_SIG_TCT:
            if (s.activeCntrlrState == QVIB_C_ACTIVE && !talkerAddressed) {
                s.activeCntrlrState = QVIB_C_IDLE;
                *action = QVIB_ACT_CONTROL_GIVEN;
            } else if (s.activeCntrlrState == QVIB_C_IDLE && talkerAddressed) {
                s.activeCntrlrState = QVIB_C_ADDRESSED;
                *action = QVIB_ACT_CONTROL_RECEIVED;
            }
            break;
        case QVIB_SIG_ATN_OFF:
            if (s.activeCntrlrState == QVIB_C_ADDRESSED) s.activeCntrlrState = QVIB_C_ACTIVE;
            break;
        case QVIB_SIG_IFC:
            if (s.systemCntrlrState != QVIB_SC_YES) {
                if (s.activeCntrlrState == QVIB_C_ACTIVE) *action = QVIB_ACT_CONTROL_GIVEN;
                s.activeCntrlrState = QVIB_C_IDLE;
            } else if (s.activeCntrlrState != QVIB_C_ACTIVE) {
                s.activeCntrlrState = QVIB_C_ADDRESSED;
            }
            break;
        default:
            break;
    }
}
