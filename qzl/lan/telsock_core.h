// The LAN build of the driver core: the core's operations under their LAN
// names, with the socket transport plugged into the handle.
#pragma once

#include "qzl/drivers/drvr_core.h"

struct Telsock_Handle;

// The socket transport's operation table.
extern const Drvr_Transport telsock_transport;
// The stream table of a LAN connection (the core's).
extern const STREAMVectors& telsock_vectors;

// A connection handle of driver type 2 (raw socket) or 3 (telnet), opening.
Telsock_Handle* telsock_coreOpenInit(MemoryHandle memMgrHandle, std::int32_t driverType, std::int32_t* open_status);
std::int32_t telsock_coreConnectCallout(Telsock_Handle* t, Drvr_ConnectNotify connectNotify, void* connectNotifyPtr);
std::int32_t telsock_coreOpenComplete(Telsock_Handle* t, std::int32_t* open_status);
std::int32_t telsock_coreDevclrReport(Telsock_Handle* t, bool lockNeeded);
std::int32_t telsock_coreDisconnectDrvr(Telsock_Handle* t, bool delayProcessing, bool* handleLocked);
std::int32_t telsock_coreUnlockHndl(Telsock_Handle* t, bool* handleLocked);
std::int32_t telsock_coreSpollRequest(Telsock_Handle* t, std::uint8_t* statusByte, bool asyncCritSect,
                                      bool* handleLocked);
// Reports a positive error (marks it reported) and merges it into *first.
std::int32_t telsock_coreReportError(Telsock_Handle* t, std::int32_t error, std::int32_t currentOp,
                                     std::int32_t* first, const char* routineName, const char* fileName,
                                     long lineNum);
#define TELSOCK_REPORT(t, err, op, firstp, routine) \
    telsock_coreReportError((t), (err), (op), (firstp), (routine), __FILE_NAME__, __LINE__)

// A platform error number as a driver error.
constexpr std::int32_t TELSOCK_ERRNO_BASE = 1000000;
