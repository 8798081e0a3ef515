// The LAN build of the driver core: the transport table that routes the
// core's calls to the socket hooks, and the core's operations by LAN name.
#include "qzl/lan/telsock_core.h"

#include "qzl/lan/telsock.h"

namespace {

Telsock_Handle* T(Drvr_Core* h) { return telsock(h); }

std::int32_t closeDriver(Drvr_Core* h, bool begin, bool& l) { return telsock_closeDriver(T(h), begin, &l); }
std::int32_t deviceClearExt(Drvr_Core* h, bool begin, bool& l) { return telsock_deviceClearExt(T(h), begin, &l); }
std::int32_t resetDriverExt(Drvr_Core* h, bool begin, bool& l) { return telsock_resetDriverExt(T(h), begin, &l); }
std::int32_t outputWord(Drvr_Core* h, std::uint16_t w, bool& l) { return telsock_outputWord(T(h), w, &l); }
std::int32_t outputBuff(Drvr_Core* h, const std::uint8_t* b, std::int32_t n, bool& l) {
    return telsock_outputBuff(T(h), b, n, &l);
}
std::int32_t outputFlush(Drvr_Core* h, bool eom, bool& l) { return telsock_outputFlush(T(h), eom, &l); }
std::int32_t outputDiscard(Drvr_Core* h, std::int32_t op, bool& l) { return telsock_outputDiscard(T(h), op, &l); }
std::int32_t outputAbort(Drvr_Core* h, std::int32_t e, bool&) {
    T(h)->abortOutput = e;
    return 0;
}
std::int32_t outputAbortClear(Drvr_Core* h, bool&) {
    T(h)->abortOutput = 0;
    return 0;
}
std::int32_t inputGetBuffer(Drvr_Core* h, const void** b, std::int32_t* n, bool* bs, bool* eol, bool& l) {
    return telsock_inputGetBuffer(T(h), b, n, bs, eol, &l);
}
std::int32_t inputReleaseBuffer(Drvr_Core* h, const void* b, std::int32_t n, bool bs, bool& l) {
    return telsock_inputReleaseBuffer(T(h), b, n, bs, &l);
}
std::int32_t inputDiscard(Drvr_Core* h, std::int32_t op, bool& l) { return telsock_inputDiscard(T(h), op, &l); }
std::int32_t inputBufCount(Drvr_Core* h, std::int32_t* n, bool& l) { return telsock_inputBufCout(T(h), n, &l); }
std::int32_t inputAbort(Drvr_Core* h, std::int32_t e, bool&) {
    T(h)->abortInput = e;
    return 0;
}
std::int32_t inputAbortClear(Drvr_Core* h, bool&) {
    T(h)->abortInput = 0;
    return 0;
}
std::int32_t serviceRequest(Drvr_Core* h, std::uint8_t sb, std::int32_t crit, bool& l) {
    return telsock_serviceRequest(T(h), sb, crit, &l);
}
std::int32_t telnetPrompt(Drvr_Core* h, Drvr_IoWord* io, bool& l) { return telsock_telnetPrompt(T(h), io, &l); }
std::int32_t telnetEchoMode(Drvr_Core* h, Drvr_IoWord* io, bool& l) { return telsock_telnetEchoMode(T(h), io, &l); }
std::int32_t getHostname(Drvr_Core* h, const char** s, bool& l) { return telsock_getHostname(T(h), s, &l); }
std::int32_t getIPaddr(Drvr_Core* h, const char** s, bool& l) { return telsock_getIPaddr(T(h), s, &l); }
std::int32_t getTelnetPrompt(Drvr_Core* h, const char** s, bool& l) { return telsock_getTelnetPrompt(T(h), s, &l); }
std::int32_t getSocketsPortno(Drvr_Core* h, std::int32_t* n, bool& l) { return telsock_getSocketsPortno(T(h), n, &l); }
std::int32_t getTelnetEchoMode(Drvr_Core* h, std::int32_t* n, bool& l) {
    return telsock_getTelnetEchoMode(T(h), n, &l);
}

Drvr_Transport makeTransport() {
    Drvr_Transport t{};
    t.build = DRVR_BUILD_LAN;
    t.closeDriver = closeDriver;
    t.deviceClearExt = deviceClearExt;
    t.resetDriverExt = resetDriverExt;
    t.outputWord = outputWord;
    t.outputBuff = outputBuff;
    t.outputFlush = outputFlush;
    t.outputDiscard = outputDiscard;
    t.outputAbort = outputAbort;
    t.outputAbortClear = outputAbortClear;
    t.inputGetBuffer = inputGetBuffer;
    t.inputReleaseBuffer = inputReleaseBuffer;
    t.inputDiscard = inputDiscard;
    t.inputBufCount = inputBufCount;
    t.inputAbort = inputAbort;
    t.inputAbortClear = inputAbortClear;
    t.serviceRequest = serviceRequest;
    t.telnetPrompt = telnetPrompt;
    t.telnetEchoMode = telnetEchoMode;
    t.getHostname = getHostname;
    t.getIPaddr = getIPaddr;
    t.getTelnetPrompt = getTelnetPrompt;
    t.getSocketsPortno = getSocketsPortno;
    t.getTelnetEchoMode = getTelnetEchoMode;
    return t;
}

}  // namespace

const Drvr_Transport telsock_transport = makeTransport();
const STREAMVectors& telsock_vectors = drvr_coreVectors;

Telsock_Handle* telsock_coreOpenInit(MemoryHandle memMgrHandle, std::int32_t driverType, std::int32_t* open_status) {
    return telsock(drvr_coreOpenInit(memMgrHandle, driverType, &telsock_transport, sizeof(Telsock_Handle),
                                     open_status));
}

std::int32_t telsock_coreConnectCallout(Telsock_Handle* t, Drvr_ConnectNotify connectNotify, void* connectNotifyPtr) {
    return drvr_coreConnectCallout(&t->core, connectNotify, connectNotifyPtr);
}

std::int32_t telsock_coreOpenComplete(Telsock_Handle* t, std::int32_t* open_status) {
    return drvr_coreOpenComplete(&t->core, open_status);
}

std::int32_t telsock_coreDevclrReport(Telsock_Handle* t, bool lockNeeded) {
    return drvr_coreDevclrReport(&t->core, lockNeeded);
}

std::int32_t telsock_coreDisconnectDrvr(Telsock_Handle* t, bool delayProcessing, bool* handleLocked) {
    return drvr_coreDisconnectDrvr(&t->core, delayProcessing, handleLocked);
}

std::int32_t telsock_coreUnlockHndl(Telsock_Handle* t, bool* handleLocked) {
    if (!handleLocked) return DRVR_ERR_NONE;
    return drvr_coreUnlockHndl(&t->core, *handleLocked);
}

std::int32_t telsock_coreSpollRequest(Telsock_Handle* t, std::uint8_t* statusByte, bool asyncCritSect,
                                      bool* handleLocked) {
    bool local = false;
    return drvr_coreSpollRequest(&t->core, statusByte, asyncCritSect, handleLocked ? *handleLocked : local);
}

std::int32_t telsock_coreReportError(Telsock_Handle* t, std::int32_t error, std::int32_t currentOp,
                                     std::int32_t* first, const char* routineName, const char* fileName,
                                     long lineNum) {
    std::int32_t localFirst = DRVR_ERR_NONE;
    return drvr_coreReportError(t ? &t->core : nullptr, &error, currentOp, first ? first : &localFirst, routineName,
                                fileName, lineNum, false);
}
