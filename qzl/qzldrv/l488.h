// L488: the GPIB-controller operations that the IEEE-488 device layer drives
// for every session of the RPC server.  No GPIB chip exists: each handle
// owns one link of the link layer, and each operation runs either directly
// on the meter (instrument sessions) or through the emulated bus
// (qvib_emul.h) for sessions on the emulated interface and its devices.
#pragma once

#include <atomic>
#include <cstdint>

#include "qzl/core/memmgr.h"
#include "qzl/qzldrv/inet_driver.h"

struct named_mutex;

typedef Qzl_Int32 L488_Error;
enum L488_With { L488_WRITE_DATA = 0, L488_WRITE_WITH_END = 1, L488_WRITE_WITH_ATN = 2 };
enum L488_After { L488_IKVIL_DEVICE_SIDE = 0, L488_ACTIVATE_MSO_PARSER = 1 };
enum L488_WhyCallBack : Qzl_Int32 {
    L488_CB_NONE = 0, L488_CB_CONTROL_RECEIVED = 1, L488_CB_CONTROL_GIVEN = 2, L488_CB_TRIGGERED = 4,
    L488_CB_IFC = 8,
};
// End reasons of reads and writes.
constexpr Qzl_Int32 L488_END_EOI = 1, L488_END_COUNT = 2, L488_END_CHAR = 4;

// Which of the emulation's actions an operation carries out.
constexpr Qzl_Int32 L488_DO_TRIGGER = 0x0001, L488_DO_CLEAR = 0x0002, L488_DO_REMLOC = 0x0004,
                    L488_DO_CONTROL = 0x0008, L488_DO_TRIGGER_INTR = 0x0100, L488_DO_CONTROL_INTR = 0x0800;
constexpr Qzl_Int32 L488_DO_ALL = 0xFFFF, L488_DO_ALL_BUT_REMLOC = 0xFFFB;

typedef void (*L488_SrqHandler)(void* cargo);
typedef void (*L488_IntrHandler)(L488_WhyCallBack why, void* cargo);

struct L488_Handle;

L488_Handle* L488_open(const char* intfAddr, Qzl_Int32 contBusAddr, Qzl_Int32 devPrimAddr, MemoryHandle* memMgrHandle,
                       void** shMemBase, Qzl_Int32* serverId, Qzl_Int32* instPrimAddr, Qzl_Int32* sessType,
                       L488_Error* errorStatus);
void L488_close(L488_Handle* l488);
L488_Error L488_writeBytes(L488_Handle* l488, Qzl_Int32 timeout, const char* buffer, Qzl_Int32* count,
                           Qzl_Int32* endReason, L488_With with);
L488_Error L488_readBytes(L488_Handle* l488, Qzl_Int32 timeout, char* buffer, Qzl_Int32* count, Qzl_Int32* endReason,
                          Qzl_Int32 endOnChar);
L488_Error L488_gotoStandby(L488_Handle* l488);
L488_Error L488_addressBus(L488_Handle* l488, Qzl_Int32 timeout, Qzl_Int32 primaryTAD, Qzl_Int32 secondaryTAD,
                           Qzl_Int32 primaryLAD, Qzl_Int32 secondaryLAD);
L488_Error L488_talkListenAddress(L488_Handle* l488, Qzl_Int32 timeout, Qzl_Int32 primaryTAD, Qzl_Int32 secondaryTAD,
                                  Qzl_Int32 primaryLAD, Qzl_Int32 secondaryLAD, bool goToStandby,
                                  Qzl_Int32 processCmd);
L488_Error L488_getStatusByte(L488_Handle* l488, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary,
                              Qzl_UInt8* stb);
L488_Error L488_goToLocal(L488_Handle* l488, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary);
L488_Error L488_selectedDeviceClear(L488_Handle* l488, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary);
L488_Error L488_groupExecuteTrigger(L488_Handle* l488, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary);
L488_Error L488_remote(L488_Handle* l488, Qzl_Int32 timeout, Qzl_Int32 primary, Qzl_Int32 secondary);
L488_Error L488_localLockout(L488_Handle* l488, Qzl_Int32 timeout);
L488_Error L488_deviceClear(L488_Handle* l488, Qzl_Int32 timeout);
L488_Error L488_lineIFC(L488_Handle* l488);
L488_Error L488_lineREN(L488_Handle* l488, bool state);
L488_Error L488_lineATN(L488_Handle* l488, bool state);
L488_Error L488_passControl(L488_Handle* l488, Qzl_Int32 timeout, Qzl_Int32 passToAddress, L488_After after);
L488_Error L488_systemController(L488_Handle* l488, bool yes);
Qzl_UInt8 L488_busStatus(L488_Handle* l488);
Qzl_UInt8 L488_addressStatus(L488_Handle* l488);
Qzl_Int32 L488_myAddressQuery(L488_Handle* l488);
bool L488_systemControllerQuery(L488_Handle* l488);
bool L488_activeControllerQuery(L488_Handle* l488);
L488_Error L488_setMyAddress(L488_Handle* l488, Qzl_Int32 busAddr);
L488_Error L488_9914_T1Delay(L488_Handle* l488, Qzl_Int32 clockCycles);
L488_Error L488_instrTransaction(L488_Handle* l488, Qzl_Int32 timeout, Icmd_Instr_Transact_Data* dataptr,
                                 Qzl_Int32 datalen);
L488_Error L488_registerSRQ(L488_Handle* l488, L488_SrqHandler handlerSRQ, void* cargoPointer);
L488_Error L488_registerINTR(L488_Handle* l488, L488_IntrHandler handlerINTR, void* cargoPointer);
// Ends a transfer of the handle that waits in the link layer with 23.
L488_Error L488_abort(L488_Handle* l488);
// Run by the link's callback thread.
void L488_intrSrq(void* chanPointer, void* enableHandle);
void L488_intrIntf(void* chanPointer, void* enableHandle, std::uint32_t interrupt);

struct L488_Handle {
    // Operation slots; interrupt, isBusQuiescent and dataStatus are not provided.
    void* interrupt;
    decltype(&L488_writeBytes) writeBytes;
    decltype(&L488_readBytes) readBytes;
    decltype(&L488_gotoStandby) gotoStandby;
    decltype(&L488_addressBus) addressBus;
    decltype(&L488_getStatusByte) getStatusByte;
    decltype(&L488_goToLocal) goToLocal;
    decltype(&L488_selectedDeviceClear) selectedDeviceClear;
    decltype(&L488_groupExecuteTrigger) groupExecuteTrigger;
    decltype(&L488_remote) remote;
    decltype(&L488_localLockout) localLockout;
    decltype(&L488_deviceClear) deviceClear;
    decltype(&L488_lineIFC) lineIFC;
    decltype(&L488_lineREN) lineREN;
    decltype(&L488_lineATN) lineATN;
    decltype(&L488_passControl) passControl;
    decltype(&L488_systemController) systemController;
    void* isBusQuiescent;
    void* dataStatus;
    decltype(&L488_busStatus) busStatus;
    decltype(&L488_addressStatus) addressStatus;
    decltype(&L488_myAddressQuery) myAddressQuery;
    decltype(&L488_systemControllerQuery) systemControllerQuery;
    decltype(&L488_activeControllerQuery) activeControllerQuery;
    decltype(&L488_close) close;
    decltype(&L488_registerSRQ) registerSRQ;
    decltype(&L488_registerINTR) registerINTR;

    Qzl_Int8 myAddress;
    // The handlers are read by the link's callback thread.
    std::atomic<void*> cargoPointerSRQ;
    std::atomic<void*> cargoPointerINTR;
    std::atomic<L488_SrqHandler> signalSRQ;
    std::atomic<L488_IntrHandler> signalINTR;
    MemoryHandle memMgrHandle;
    Qzl_Int8 devPrimAddr;
    Qzl_Int32 serverId;
    Qzl_Int32 instPrimAddr;
    Qzl_Int32 sessType;
    named_mutex* globalMutex;   // the table of driver entries, while the link is made and ended
    QzlInet_Lid* linkId;
    Qzl_Int32 cntrlrAction, instAction;
};
