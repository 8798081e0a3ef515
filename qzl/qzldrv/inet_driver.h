// The LAN instrument driver: the stream driver through which the RPC
// server's client threads reach the parser task of the VXI-11 interface.
// The driver side is the `Inet_Handle` stream (open, close, the parser's
// stream operations); the server side is the link layer `qzlinet_*`, run in
// each client's own thread.  Both sides meet in the driver entry.
#pragma once

#include <cstdint>

#include "qzl/core/memmgr.h"
#include "qzl/drivers/stream.h"

struct HrHandle;
struct InetDriver_Handle;
struct QzlInet_Lid;
struct named_mutex;

typedef Qzl_Int32 (*Inet_ConnectNotify)(Drvr_Handle* h, Qzl_Int32 clients, Qzl_Boolean connected, void* user);

struct Inet_Handle {
    Drvr_Handle drvr;  // getChar, vectors, sdbgInfo and the registry operations
    Qzl_Int32 driverType;
    void* userPointer;
    HrHandle* hrHandle;
    MemoryHandle memMgrHandle;
    Qzl_UInt16 biDwell, boDwell;
    Qzl_Happening (*getUserHappening)(Inet_Handle* h, Qzl_Int32 index);
    void* inetdrLibPtr;
    void (*savedClose)(STREAM* s);
    named_mutex* globalMutex;          // the table of driver entries (order: see inet_internal.h)
    InetDriver_Handle* shMemDrvrHandle;
    named_mutex* shMemHndlMutex;       // the entry data mutex of shMemDrvrHandle
    Qzl_Int32 driverID;
};

// ---- driver side ---------------------------------------------------------------------
Drvr_Handle* inet_open(const char* instrument_name, Qzl_Int32 instrument_lu, const char* qvib_name,
                       Qzl_Int32 qvib_lu, Qzl_Int32 bus_address, Qzl_Int32 input_size, Qzl_Int32 output_size,
                       Qzl_Int32 max_connections, MemoryHandle memMgrHandle, Inet_ConnectNotify firstConnectClbk,
                       void* firstConnectPtr, Qzl_Int32* open_status);
Inet_Handle* qvinetdr_openMSWin(const char* instrument_name, Qzl_Int32 instrument_lu, const char* qvib_name,
                                Qzl_Int32 qvib_lu, Qzl_Int32 bus_address, Qzl_Int32 input_size,
                                Qzl_Int32 output_size, Qzl_Int32 max_connections, MemoryHandle memMgrHandle,
                                Inet_ConnectNotify firstConnectClbk, void* firstConnectPtr, Qzl_Int32* open_status);
void inet_close(STREAM* s);
extern const STREAMVectors inet_vectors;

// The happening of a result index: 0 OK, 1 interrupted, 2 deadlocked, 3 system error.
Qzl_Happening inet_getUserHappening(Inet_Handle* h, Qzl_Int32 index);

// ---- server side: the link layer -------------------------------------------------------
typedef Qzl_Int32 QzlInet_Error;
typedef void (*QzlInet_IntrSrq)(void* chanPointer, void* enableHandle);
typedef void (*QzlInet_IntrIntf)(void* chanPointer, void* enablePointer, std::uint32_t interrupt);

// Operation flags of write and read, and the reasons a read ends.
constexpr Qzl_Int32 QZLINET_FLAG_END = 0x08;
constexpr Qzl_Int32 QZLINET_FLAG_TERMCHR = 0x80;
constexpr Qzl_Int32 QZLINET_REASON_REQCNT = 1;
constexpr Qzl_Int32 QZLINET_REASON_CHR = 2;
constexpr Qzl_Int32 QZLINET_REASON_END = 4;

// Session types of a created link.
constexpr Qzl_Int32 LAN_INST = 1;
constexpr Qzl_Int32 LAN_DEVICE = 2;
constexpr Qzl_Int32 LAN_INTERFACE = 3;

// One query and its response in one call; the buffers are the caller's.
struct Icmd_Instr_Transact_Data {
    const char* cmdBuf;
    Qzl_Int32 cmdBufLen;
    Qzl_Int32 cmdBufActualCnt;
    Qzl_Int32 cmdBufSendEnd;
    char* respBuf;
    Qzl_Int32 respBufMaxLen;
    Qzl_Int32 respBufActualCnt;
    Qzl_Int32 respTermChar;  // -1 none
    Qzl_Int32 respTermReason;
    Qzl_Int32 respDataCond;
    Qzl_Int32 returnStatus;
};

QzlInet_Lid* qzlinet_createLink(const char* deviceName, Qzl_Int32 devPrimAddr, MemoryHandle memMgrHandle,
                                Qzl_Int32* serverId, Qzl_Int32* instPrimAddr, Qzl_Int32* sessType,
                                QzlInet_Error* errorCode);
QzlInet_Error qzlinet_destroyLink(QzlInet_Lid* lid);
QzlInet_Error qzlinet_write(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32 operFlags, const char* data,
                            Qzl_Int32 size, Qzl_Int32* actualSize);
QzlInet_Error qzlinet_read(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32 operFlags, Qzl_Int32 requestSize,
                           char termChar, char* data, Qzl_Int32* termReason, Qzl_Int32* actualSize);
QzlInet_Error qzlinet_readstb(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_UInt8* statusByte);
QzlInet_Error qzlinet_trigger(QzlInet_Lid* lid, Qzl_Int32 timeout);
QzlInet_Error qzlinet_clear(QzlInet_Lid* lid, Qzl_Int32 timeout);
QzlInet_Error qzlinet_remote(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Boolean localLockout);
QzlInet_Error qzlinet_local(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Boolean localLockout);
QzlInet_Error qzlinet_createIntrChan(QzlInet_Lid* lid, QzlInet_IntrSrq devIntrSrqFunc, void* chanPointer);
QzlInet_Error qzlinet_destroyIntrChan(QzlInet_Lid* lid);
QzlInet_Error qzlinet_enableSrq(QzlInet_Lid* lid, Qzl_Boolean enable, void* enableHandle);
// dataIn and dataOut are arrays of pointer-sized words.
QzlInet_Error qzlinet_docmd(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32 operFlags, Qzl_Int32 command,
                            Qzl_Int32 dataInSize, void* dataIn, Qzl_Int32* dataOutSize, void* dataOut);
QzlInet_Error qzlinet_instrTransaction(QzlInet_Lid* lid, Qzl_Int32 timeout, Qzl_Int32 dataInSize, void* dataIn,
                                       Qzl_Int32* dataOutSize, void* dataOut);
// Ends the link's operation that waits in the link layer (input room, output,
// special state, transaction) with 23, keeping the count moved so far; with
// nothing waiting it does nothing.  Any thread may call it.
QzlInet_Error qzlinet_abort(QzlInet_Lid* lid);
QzlInet_Error qzlinet_abortOperation(QzlInet_Lid* lid, Qzl_Int32 closeFlg);
