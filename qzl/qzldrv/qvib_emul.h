// The emulated GPIB bus of the LAN driver: the client as controller and the
// meter as instrument, each with the IEEE 488.1 interface-function state
// machines.  Bus command bytes and line changes become signals; each signal
// moves the machines of both participants, which report the actions the
// bus operations (l488.h) carry out.  One bus per driver entry, made by the
// first link that needs it and shared by every link.
#pragma once

#include <cstdint>

#include "qzl/core/memmgr.h"
#include "qzl/qzldrv/inet_driver.h"

struct QvibEmul_State {
    std::uint8_t talkerState;          // 1 idle, 2 addressed, 3 active, 4 serial poll active
    std::uint8_t serialPollState;      // 0x11 idle, 0x12 serial poll mode
    std::uint8_t listenerState;        // 0x21 idle, 0x22 addressed, 0x23 active
    std::uint8_t serviceRequestState;  // 0x31
    std::uint8_t remoteLocalState;     // 0x41 local, 0x42 lockout, 0x43 remote, 0x44 remote with lockout
    std::uint8_t deviceClearState;     // 0x51
    std::uint8_t deviceTriggerState;   // 0x61
    std::uint8_t activeCntrlrState;    // 0x71 idle, 0x72 addressed to take control, 0x73 active
    std::uint8_t systemCntrlrState;    // 0x81 no, 0x82 system controller
    std::uint8_t addressStatus;        // QVIB_AS_*
    std::uint8_t busStatus;            // QVIB_BUS_*
};

struct QvibEmul_Handle {
    QvibEmul_State cntrlState;
    QvibEmul_State instState;
    std::int32_t controllerAddress;
    std::int32_t instrumentAddress;
    InetDriver_Handle* drvrHandle;
};

enum : std::uint8_t {
    QVIB_TALK_IDLE = 0x01, QVIB_TALK_ADDRESSED = 0x02, QVIB_TALK_ACTIVE = 0x03, QVIB_TALK_SPAS = 0x04,
    QVIB_SPOLL_IDLE = 0x11, QVIB_SPOLL_MODE = 0x12,
    QVIB_LISTEN_IDLE = 0x21, QVIB_LISTEN_ADDRESSED = 0x22, QVIB_LISTEN_ACTIVE = 0x23,
    QVIB_RL_LOCAL = 0x41, QVIB_RL_LOCKOUT = 0x42, QVIB_RL_REMOTE = 0x43, QVIB_RL_REMOTE_LOCKOUT = 0x44,
    QVIB_DCL_IDLE = 0x51, QVIB_DT_IDLE = 0x61,
    QVIB_C_IDLE = 0x71, QVIB_C_ADDRESSED = 0x72, QVIB_C_ACTIVE = 0x73,
    QVIB_SC_NO = 0x81, QVIB_SC_YES = 0x82,
};
// addressStatus bits
enum : std::uint8_t { QVIB_AS_REM = 0x80, QVIB_AS_LLO = 0x40, QVIB_AS_ATN = 0x20, QVIB_AS_LADS = 0x04, QVIB_AS_TADS = 0x02 };
// busStatus bits
enum : std::uint8_t {
    QVIB_BUS_ATN = 0x80, QVIB_BUS_DAV = 0x40, QVIB_BUS_NDAC = 0x20, QVIB_BUS_NRFD = 0x10, QVIB_BUS_EOI = 0x08,
    QVIB_BUS_SRQ = 0x04, QVIB_BUS_IFC = 0x02, QVIB_BUS_REN = 0x01,
};

// Line and command signals.
enum : std::int32_t {
    QVIB_SIG_GTL = 1, QVIB_SIG_SDC = 2, QVIB_SIG_GET = 3, QVIB_SIG_TCT = 4, QVIB_SIG_LLO = 5, QVIB_SIG_DCL = 6,
    QVIB_SIG_SPE = 7, QVIB_SIG_SPD = 8, QVIB_SIG_MLA = 9, QVIB_SIG_UNL = 10, QVIB_SIG_MTA = 11, QVIB_SIG_OTA = 12,
    QVIB_SIG_UNT = 13, QVIB_SIG_ATN_ON = 18, QVIB_SIG_ATN_OFF = 19, QVIB_SIG_IFC = 21, QVIB_SIG_REN_ON = 22,
    QVIB_SIG_REN_OFF = 23, QVIB_SIG_RTL = 24,
};

// Actions reported for each participant (0 none).
enum : std::int32_t {
    QVIB_ACT_REMOTE = 1, QVIB_ACT_LOCAL_LOCKOUT = 2, QVIB_ACT_LOCAL = 3, QVIB_ACT_REMOTE_LOCKOUT = 4,
    QVIB_ACT_REMOTE_LLOBIT = 5, QVIB_ACT_LOCAL_LLOBIT = 6, QVIB_ACT_LOCAL_LLOBIT7 = 7, QVIB_ACT_LOCAL_LLOBIT8 = 8,
    QVIB_ACT_DEVICE_CLEAR = 9, QVIB_ACT_TRIGGER = 11, QVIB_ACT_SPOLL_ACTIVE = 12, QVIB_ACT_CONTROL_GIVEN = 13,
    QVIB_ACT_CONTROL_RECEIVED = 14,
};

constexpr std::int32_t QVIB_CONTROLLER = 1;  // cntrlOrInstState of the machines; any other: the instrument

QzlInet_Error qvibEmul_open(QzlInet_Lid* lid, std::int32_t controllerAddr, std::int32_t instrumentAddr);
QzlInet_Error qvibEmul_setMyAddress(QzlInet_Lid* lid, std::int32_t controllerAddr);
bool qvibEmul_Needed(QzlInet_Lid* lid);
void qvibEmul_close(InetDriver_Handle* entry, MemoryHandle memMgr);
QzlInet_Error qvibEmul_parseCmd(QzlInet_Lid* lid, std::uint8_t qvibCmd, std::int32_t* instAction,
                                std::int32_t* cntrlrAction);
QzlInet_Error qvibEmul_parseSignal(QzlInet_Lid* lid, std::int32_t qvibSignal, std::int32_t* instAction,
                                   std::int32_t* cntrlrAction);
std::uint8_t qvibEmul_busStatus(QzlInet_Lid* lid);
void qvibEmul_DavNdacNrfd(QzlInet_Lid* lid, std::int32_t errorPending);
QvibEmul_Handle* qvibEmul_handle(QzlInet_Lid* lid);

// The interface-function machines.
void qvibEmul_RemLocState(QvibEmul_Handle* h, std::int32_t cntrlOrInstState, std::int32_t qvibSignal,
                          std::int32_t* stateChgAction);
void qvibEmul_DevClrState(QvibEmul_Handle* h, std::int32_t cntrlOrInstState, std::int32_t qvibSignal,
                          std::int32_t* stateChgAction);
void qvibEmul_DevTrigState(QvibEmul_Handle* h, std::int32_t cntrlOrInstState, std::int32_t qvibSignal,
                           std::int32_t* stateChgAction);
void qvibEmul_CntrlrState(QvibEmul_Handle* h, std::int32_t cntrlOrInstState, std::int32_t qvibSignal,
                          std::int32_t* stateChgAction);
void qvibEmul_ListenerState(QvibEmul_Handle* h, std::int32_t cntrlOrInstState, std::int32_t qvibSignal,
                            std::int32_t* stateChgAction);
void qvibEmul_TalkerState(QvibEmul_Handle* h, std::int32_t cntrlOrInstState, std::int32_t qvibSignal,
                          std::int32_t* stateChgAction);
