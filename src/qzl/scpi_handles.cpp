// The manager's remote side: connection module sets, the parse of a
// connection, start and stop of the interfaces, remote state, GPIB address,
// LAN restart events and the SCPI traffic debug switch.
#include "src/qzl/qzl_remote_control.h"

#include <cstdio>

#include "qzl/core/scpi_debug.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/lan/lan_manager.h"
#include "src/qzl/qzl_remote.h"
#include "src/qzl/remote_drivers.h"
#include "src/scpi/diag_update.h"
#include "src/scpi/trigger_support.h"
#include "src/utils/logging.h"
#include "platform/kernel.h"

QzlRemoteControl* qzlRemoteControl = nullptr;
Qzl_UInt8 gpibAddress = 0;

namespace {
constexpr Qzl_UInt32 GPIB_CHIP_ADDRESS = 0x60000010;
constexpr Qzl_Int32 SCPI_LP_WORK_AREA_SIZE = Qzl_Int32(SCPI_WORK_AREA_SIZE);

// Closes whatever of a module set is open.
void closeModules(ScpiHandles* s) {
    if (s->semevalHandle != nullptr) s->semevalHandle->close(s->semevalHandle);
    if (s->scpiLpHandle != nullptr) s->scpiLpHandle->close(s->scpiLpHandle);
    if (s->scpiLangHandle != nullptr) s->scpiLangHandle->close(s->scpiLangHandle);
    if (s->scumHandle != nullptr) s->scumHandle->close(s->scumHandle);
    if (s->sdbgHandle != nullptr) sdbg_info(sdbg_debugger(s->sdbgHandle))->close(sdbg_debugger(s->sdbgHandle));
}

// Stops the remote in `slot`: taken out of the slot first, so that no one
// who asks for it (task DISP's annunciators) reaches it while its
// connection's tasks end, nor after it is gone.
template <typename Remote>
void stopRemote(Remote*& slot) {
    Remote* remote = slot;
    slot = nullptr;
    delete remote;
}

}  // namespace

QzlRemoteControl::QzlRemoteControl(const QzlRemoteModules& m)
    : modules(m),
      remotes{},
      mapLock(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE)),
      sdbgState(SDBG_STATE_SCPI_ONLY) {}

QzlRemoteControl::~QzlRemoteControl() {
    stopRemote(remotes.telnetRemote);
    stopRemote(remotes.socketsRemote);
    stopRemote(remotes.vxi11Remote);
    stopRemote(remotes.usbRemote);
    stopRemote(remotes.gpibRemote);
    stopRemote(remotes.gpibRemote65x);
    if (qzlRemoteControl == this) qzlRemoteControl = nullptr;
    semDelete(mapLock);
}

std::size_t QzlRemoteControl::OpenModuleSets() const {
    semTake(mapLock, WAIT_FOREVER);
    std::size_t open = remConnScpiHandlesMap.size();
    semGive(mapLock);
    return open;
}

// ---- module sets ----------------------------------------------------------------------------
bool QzlRemoteControl::OpenScpiModules(QzlRemoteConnection* connection, Drvr_Handle* handle) {
    // Registered at once, so that a set whose open failed or whose task was
    // deleted meanwhile can still be found; used by others once complete.
    // Every kernel call is a point where a deleted task unwinds: the set is
    // never held where nothing finds it across one.
    semTake(mapLock, WAIT_FOREVER);
    auto* s = new ScpiHandles{};
    remConnScpiHandlesMap[connection] = s;
    semGive(mapLock);
    bool opened = OpenModuleSet(s, connection, handle);
    semTake(mapLock, WAIT_FOREVER);
    s->complete = opened;
    semGive(mapLock);
    return opened;
}

bool QzlRemoteControl::OpenModuleSet(ScpiHandles* s, QzlRemoteConnection* connection, Drvr_Handle* handle) {
    MemoryHandle mem = modules.memMgrHandle;
    s->semevalHandle = se_open(mem, modules.seInfo);
    if (s->semevalHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenScpiModules(): se_open() failed.\n");
        return false;
    }
    s->hrScpiHandle = modules.hrScpiHandle;
    s->scpiLangHandle = scpi_languageOpen(mem, modules.instScpi, modules.instIeeeCommon, 0);
    if (s->scpiLangHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenScpiModules(): scpi_languageOpen() failed.\n");
        return false;
    }
    s->scpiLpHandle = scpi_open(mem, SCPI_LP_WORK_AREA_SIZE);
    if (s->scpiLpHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenScpiModules(): scpi_open() failed.\n");
        return false;
    }
    s->scumHandle = scum_open(mem, modules.scumInfo);
    if (s->scumHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenScpiModules(): scum_open() failed.\n");
        return false;
    }
    s->sdbgHandle = sdbg_open(mem, &handle->stream, SDBG_CREATE_NEW_HANDLE, 80, 10);
    if (s->sdbgHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenScpiModules(): sdbg_open() failed.\n");
        return false;
    }
    Scpi_Handle* lp = s->scpiLpHandle;
    HrScpiHandle* shr = s->hrScpiHandle;
    lp->registerHandle(lp, "scum", s->scumHandle);
    lp->registerHandle(lp, "semeval", s->semevalHandle);
    lp->registerHandle(lp, "hapreporter", shr);
    lp->registerHandle(lp, "scpiHapreporter", shr);
    lp->registerHandle(lp, "languageHandle", s->scpiLangHandle);

    Sdbg_Handle* dbg = sdbg_debugger(s->sdbgHandle);
    Sdbg_Struct* dbgInfo = sdbg_info(dbg);
    dbgInfo->registerHandle(dbg, "hapreporter", shr);
    dbgInfo->registerFunction(dbg, "FormattedSCPIData", ScpiDebugClbk, nullptr);
    lp->registerHandle(lp, "scpiDebug", dbg);
    lp->registerHandle(lp, "inStream", &s->sdbgHandle->stream);
    lp->registerHandle(lp, "outStream", &s->sdbgHandle->stream);
    dbgInfo->switchOnOff(dbg, Sdbg_State(sdbgState));

    s->scumHandle->registerHandle(s->scumHandle, "istate", modules.istateHandle);
    s->scumHandle->registerHandle(s->scumHandle, "memmgr", mem);

    Se_Handle se = s->semevalHandle;
    se->registerHandle(se, "istate", modules.istateHandle);
    se->registerHandle(se, "savRcl", modules.savRclHandle);
    se->registerHandle(se, "rlock", modules.rlockHandle);
    se->registerHandle(se, "memmgr", mem);
    se->registerHandle(se, "mcat", modules.mcatHandle);
    se->registerHandle(se, "hapreporter", shr);
    se->registerHandle(se, "scpiHr", shr);
    se->registerHandle(se, "scpi", lp);
    se->registerHandle(se, "scpiDebug", dbg);
    se->registerHandle(se, "latchManager", modules.latchManager);
    se->registerHandle(se, "hwManager", modules.hwManager);
    se->registerHandle(se, "resultsCoord", modules.resultsCoord);
    se->registerHandle(se, "lanManager", modules.lanManager);

    // The status reporter is the instrument's; the status byte's own bits (message
    // available, service-request enable, request service) are each connection's,
    // kept by its driver.  The GPIB stream is the reporter's "stream", as ever;
    // every other connection attaches its stream for its parser task.  A stream
    // without serial poll leaves the reporter's own byte.
    if (connection->GetConnType() == QzlRemoteConnection::GPIB)
        shr->registerHandle(shr, "stream", &handle->stream);
    else if (shr->attachConnection(shr, &handle->stream) != hap_OK)
        vantor1_printf(logLevelDebug, "QzlManager::OpenScpiModules(): (%s) status byte kept by the reporter.\n",
                       connection->ConnectionName());
    handle->registerHandle(handle, "hapreporter", shr);
    return true;
}

bool QzlRemoteControl::CloseScpiModules(QzlRemoteConnection* connection) {
    // Withdrawn from use first, taken out of the map once closed: a task
    // deleted while it closes leaves the set where it can still be found.
    semTake(mapLock, WAIT_FOREVER);
    auto it = remConnScpiHandlesMap.find(connection);
    ScpiHandles* s = it == remConnScpiHandlesMap.end() ? nullptr : it->second;
    if (s != nullptr) s->complete = false;
    semGive(mapLock);
    if (s == nullptr) return false;
    DiagUpdateConnectionEnded(s->scpiLpHandle);
    closeModules(s);
    HrScpiHandle* shr = s->hrScpiHandle;
    if (shr != nullptr && connection->GetConnType() == QzlRemoteConnection::GPIB)
        shr->registerHandle(shr, "stream", nullptr);
    else if (shr != nullptr && connection->DrvrHandle() != nullptr)
        shr->detachConnection(shr, &connection->DrvrHandle()->stream);
    semTake(mapLock, WAIT_FOREVER);
    remConnScpiHandlesMap.erase(connection);
    delete s;
    semGive(mapLock);
    return true;
}

bool QzlRemoteControl::ParseScpi(QzlRemoteConnection* connection) {
    Scpi_Handle* lp = GetScpiLpHandle(connection);
    if (lp == nullptr) return false;
    void* context = nullptr;
    if (lp->parse(lp, &context) != hap_OK) {
        vantor1_printf(logLevelFault, "QzlManager::ParseScpi() parse() failed.\n");
        return false;
    }
    return true;
}

bool QzlRemoteControl::GetScpiHandles(QzlRemoteConnection* connection, ScpiHandles* out) {
    semTake(mapLock, WAIT_FOREVER);
    auto it = remConnScpiHandlesMap.find(connection);
    bool found = it != remConnScpiHandlesMap.end() && it->second->complete;
    if (found && out != nullptr) *out = *it->second;
    semGive(mapLock);
    return found;
}

Scpi_Handle* QzlRemoteControl::GetScpiLpHandle(QzlRemoteConnection* connection) {
    semTake(mapLock, WAIT_FOREVER);
    auto it = remConnScpiHandlesMap.find(connection);
    Scpi_Handle* lp = it == remConnScpiHandlesMap.end() || !it->second->complete ? nullptr : it->second->scpiLpHandle;
    semGive(mapLock);
    return lp;
}

HrScpiHandle* QzlRemoteControl::GetHrScpiHandle(QzlRemoteConnection* connection) {
    semTake(mapLock, WAIT_FOREVER);
    auto it = remConnScpiHandlesMap.find(connection);
    HrScpiHandle* hr = it == remConnScpiHandlesMap.end() || !it->second->complete ? nullptr : it->second->hrScpiHandle;
    semGive(mapLock);
    return hr;
}

HostProcessorAssembly* remote_hostAssembly() {
    if (hwManager == nullptr) return nullptr;
    return static_cast<HostProcessorAssembly*>(hwManager->GetHardware(HardwareManager::HW_HOST_PROCESSOR_ASSEMBLY));
}

// ---- GPIB -----------------------------------------------------------------------------------
namespace {
constexpr const char* kNoHostAssembly =
    "QzlManager::GpibRemoteStart(): Could not get HostProcessorAssembly object.\n";
}  // namespace

bool QzlRemoteControl::GpibRemoteStart() {
    if (remotes.gpibRemote == nullptr) remotes.gpibRemote = new QzlGpibRemote(this, GPIB_CHIP_ADDRESS);
    HostProcessorAssembly* host = remote_hostAssembly();
    if (host == nullptr) {
        vantor1_printf(logLevelFault, kNoHostAssembly);
        return false;
    }
    host->ReadGPIBAddress(&gpibAddress);
    remotes.gpibRemote->Start(gpibAddress, 256, 512);
    vantor1_printf(logLevelInfo, "QzlManager::GpibRemoteStart(): GPIB remote interface running at address %d.\n",
                   int(gpibAddress));
    return true;
}

bool QzlRemoteControl::GpibRemoteStart65x() {
    if (remotes.gpibRemote65x == nullptr) remotes.gpibRemote65x = new QzlGpibRemote65x(this, GPIB_CHIP_ADDRESS);
    HostProcessorAssembly* host = remote_hostAssembly();
    if (host == nullptr) {
        vantor1_printf(logLevelFault, kNoHostAssembly);
        return false;
    }
    Qzl_UInt8 address = 0;
    host->ReadGPIBAddress(&address);
    remotes.gpibRemote65x->Start65x(address, 256, 512);
    vantor1_printf(logLevelInfo, "QzlManager::GpibRemoteStart(): GPIB remote interface running at address %d.\n",
                   int(address));
    return true;
}

void QzlRemoteControl::GpibRemoteStop() {
    stopRemote(remotes.gpibRemote);  // stops its connection first
}

void QzlRemoteControl::GpibRemoteStop65x() {
    stopRemote(remotes.gpibRemote65x);
}

void QzlRemoteControl::GpibRemoteGone(QzlGpibRemote* remote) {
    if (remotes.gpibRemote == remote) remotes.gpibRemote = nullptr;
}

// ---- LAN --------------------------------------------------------------------------------------
bool QzlRemoteControl::LanRemoteStart() {
    bool ok = true;
    Qzl_Int32 keepAlive = lanManager != nullptr ? lanManager->GetCurKeepAliveValue() : -1;
    if (remotes.telnetRemote == nullptr) remotes.telnetRemote = new QzlTelnetRemote(this);
    if (remotes.telnetRemote->Start(keepAlive, 5024, 1, -1) == 0)
        vantor1_printf(logLevelInfo, "QzlManager::LanRemoteStart(): Telnet remote interface running on port %d.\n", 5024);
    else {
        vantor1_printf(logLevelFault, "QzlManager::LanRemoteStart(): Failed to start Telnet remote interface.\n");
        ok = false;
    }
    if (remotes.socketsRemote == nullptr) remotes.socketsRemote = new QzlSocketsRemote(this);
    if (remotes.socketsRemote->Start(keepAlive, 5025, 1, -1) == 0)
        vantor1_printf(logLevelInfo, "QzlManager::LanRemoteStart(): Sockets remote interface running on port %d.\n", 5025);
    else {
        vantor1_printf(logLevelFault, "QzlManager::LanRemoteStart(): Failed to start Sockets remote interface.\n");
        ok = false;
    }
    if (remotes.vxi11Remote == nullptr) remotes.vxi11Remote = new QzlVxi11Remote(this);
    if (remotes.vxi11Remote->Start("inst0", 8, "qvib7", 7, 13, 1024, 2048, 4, keepAlive, -1, -1) == 0)
        vantor1_printf(logLevelInfo,
                       "QzlManager::LanRemoteStart(): VXI-11 remote interface running:\n\tDevice Names = qvib7 or "
                       "inst0\n\tLogical Units (LU) = %d or %d.\n\tEmulated GP-IB address = %d.\n",
                       7, 8, 13);
    else {
        vantor1_printf(logLevelFault, "QzlManager::LanRemoteStart(): Failed to start VXI-11 remote interface.\n");
        ok = false;
    }
    return ok;
}

bool QzlRemoteControl::LanRemoteStop() {
    bool ok = true;
    if (remotes.telnetRemote != nullptr) {
        if (remotes.telnetRemote->Stop() == 0)
            vantor1_printf(logLevelInfo, "QzlManager::LanRemoteStop(): Telnet remote interface stopped.\n");
        else {
            vantor1_printf(logLevelFault, "QzlManager::LanRemoteStop(): Failed to stop Telnet remote interface.\n");
            ok = false;
        }
    }
    if (remotes.socketsRemote != nullptr) {
        if (remotes.socketsRemote->Stop() == 0)
            vantor1_printf(logLevelInfo, "QzlManager::LanRemoteStop(): Sockets remote interface stopped.\n");
        else {
            vantor1_printf(logLevelFault, "QzlManager::LanRemoteStop(): Failed to stop Sockets remote interface.\n");
            ok = false;
        }
    }
    if (remotes.vxi11Remote != nullptr) {
        if (remotes.vxi11Remote->Stop() == 0)
            vantor1_printf(logLevelInfo, "QzlManager::LanRemoteStop(): VXI-11 remote interface stopped.\n");
        else {
            vantor1_printf(logLevelFault, "QzlManager::LanRemoteStop(): Failed to stop VXI-11 remote interface.\n");
            ok = false;
        }
    }
    return ok;
}

// ---- USB --------------------------------------------------------------------------------------
namespace {
bool usbPresent() {
    HostProcessorAssembly* host = remote_hostAssembly();
    return host != nullptr && host->UsbPresent();
}
}  // namespace

bool QzlRemoteControl::UsbRemoteStart() {
    if (!usbPresent()) {
        vantor1_printf(logLevelFault, "QzlManager::UsbRemoteStart(): Missing USB hardware !!!.\n");
        return false;
    }
    if (remotes.usbRemote == nullptr) remotes.usbRemote = new QzlUsbRemote(this);
    remotes.usbRemote->Start(32768, 32768);
    vantor1_printf(logLevelInfo, "QzlManager::UsbRemoteStart(): USB remote interface running.\n");
    return true;
}

void QzlRemoteControl::UsbRemoteStop() {
    if (!usbPresent()) {
        vantor1_printf(logLevelFault, "QzlManager::UsbRemoteStop(): Missing USB hardware !!!.\n");
        return;
    }
    if (remotes.usbRemote != nullptr) remotes.usbRemote->Stop();
}

// ---- remote state -----------------------------------------------------------------------------
bool QzlRemoteControl::isRemote() {
    QzlRemote* order[] = {remotes.gpibRemote, remotes.telnetRemote, remotes.socketsRemote, remotes.vxi11Remote,
                          remotes.usbRemote};
    for (QzlRemote* r : order)
        if (r != nullptr && r->IsRemote()) return true;
    return false;
}

// Under the GPIB controller's local lock-out the meter stays remote: only
// the controller (GTL, REN false) returns it to local.
void QzlRemoteControl::returnToLocal() {
    const bool oldModel = languageState().F651_OK == 1 || languageState().F652_OK == 1 || languageState().F653_OK == 1;
    if (oldModel ? remotes.gpibRemote65x != nullptr && remotes.gpibRemote65x->LockedOut65x()
                 : remotes.gpibRemote != nullptr && remotes.gpibRemote->LockedOut()) {
        vantor1_printf(logLevelFault, "QzlRemoteControl::returnToLocal(): local lock-out: the meter stays remote.\n");
        return;
    }
    if (oldModel) {
        if (remotes.gpibRemote65x != nullptr) remotes.gpibRemote65x->GoToLocal65x();
    } else if (remotes.gpibRemote != nullptr) {
        remotes.gpibRemote->GoToLocal();
    }
    QzlRemote* order[] = {remotes.telnetRemote, remotes.socketsRemote, remotes.vxi11Remote, remotes.usbRemote};
    for (QzlRemote* r : order)
        if (r != nullptr) r->GoToLocal();
    scpi_initialiseLocalMode();
}

// ---- GPIB address -------------------------------------------------------------------------------
namespace {
STREAM* gpibInStream(QzlRemoteControl* control, const RemoteObjects& remotes) {
    if (remotes.gpibRemote == nullptr) return nullptr;
    QzlRemoteConnection* c = remotes.gpibRemote->GetGpibRemoteConnection();
    Scpi_Handle* lp = c != nullptr ? control->GetScpiLpHandle(c) : nullptr;
    return lp != nullptr ? static_cast<STREAM*>(lp->getHandle(lp, "inStream")) : nullptr;
}
}  // namespace

bool QzlRemoteControl::GetGpibAddress(Qzl_Int32* address) {
    STREAM* in = gpibInStream(this, remotes);
    if (in == nullptr || address == nullptr) return false;
    Drvr_IoWord io[2] = {Ios_GET_ADDRESS, 0};
    Drvr_IoWord r = in->vectors->status(in, io);
    *address = Qzl_Int32(io[1] != 0 ? io[1] : r);
    return true;
}

bool QzlRemoteControl::SetGpibAddress(Qzl_Int32 address) {
    Drvr_IoWord io[2] = {Ioc_SET_ADDRESS, address};
    if (languageState().F651_OK == 1 || languageState().F652_OK == 1 || languageState().F653_OK == 1) {
        qvib_control(qvibHandleLatest, io);   // refused (0) without an old-model handle
    } else {
        STREAM* in = gpibInStream(this, remotes);
        if (in == nullptr) return false;
        in->vectors->control(in, io);
    }
    HostProcessorAssembly* host = remote_hostAssembly();
    if (host == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::SetGpibAddress(): Could not get HostProcessorAssembly object.\n");
        return false;
    }
    host->WriteGPIBAddress(Qzl_UInt8(address & 0xFF));
    return true;
}

// ---- LAN events -------------------------------------------------------------------------------
void QzlRemoteControl::Update(LanSubject* subject) {
    Qzl_UInt32 event = subject->GetEvent();
    vantor1_printf(logLevelInfo, "QzlManager::Update() called,  event=%d\n", int(event));
    switch (event) {
    case LanSubject::EVENT_NETWORK_RESTARTED:
        if (!LanRemoteStart())
            vantor1_printf(logLevelFault, "QzlManager::LanRemoteStart() failed\n");
        else if (lanManager != nullptr && lanManager->IPConfigMethod() == LanManager::config_dhcp_rollover_to_static)
            vantor1_printf(logLevelFault, "QzlManager::LanRemoteStart() config_dhcp_rollover_to_static\n");
        break;
    case LanSubject::EVENT_NETWORK_RESTARTING:
        if (!LanRemoteStop()) vantor1_printf(logLevelFault, "QzlManager::LanRemoteStop() failed\n");
        break;
    case LanSubject::EVENT_NETWORK_INITIALISED:
    case LanSubject::EVENT_NETWORK_INITIALISATION_FAILED:
    case LanSubject::EVENT_DHCP_LEASE_RENEW_FAILED:
    case LanSubject::EVENT_NETWORK_RECONNECTED:
    case LanSubject::EVENT_NETWORK_DISCONNECTED:
        break;
    default:
        vantor1_printf(logLevelFault, "ERROR: QzlManager::Update() for event=%d not handled\n", int(event));
    }
}

// ---- SCPI traffic debugging ---------------------------------------------------------------------
void QzlRemoteControl::ScpiDebugCtrl(bool enable) {
    if ((enable && sdbgState == SDBG_STATE_ON) || (!enable && sdbgState == SDBG_STATE_SCPI_ONLY)) return;
    taskLock();
    sdbgState = enable ? SDBG_STATE_ON : SDBG_STATE_SCPI_ONLY;
    semTake(mapLock, WAIT_FOREVER);
    for (auto& entry : remConnScpiHandlesMap) {
        if (!entry.second->complete) continue;
        Sdbg_Handle* dbg = sdbg_debugger(entry.second->sdbgHandle);
        if (dbg != nullptr) sdbg_info(dbg)->switchOnOff(dbg, Sdbg_State(sdbgState));
    }
    semGive(mapLock);
    taskUnlock();
}

void QzlRemoteControl::ScpiDebugClbk(const char* const* lines, Qzl_Int32 count, void*) {
    for (Qzl_Int32 i = 0; i < count; ++i) vantor1_printf(logLevelFatal, "%s\n", lines[i]);
}

// ---- USB address ------------------------------------------------------------------------------
bool getUsbAddress(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0 || qzlRemoteControl == nullptr) return false;
    QzlUsbRemote* usb = qzlRemoteControl->GetUsbRemoteHandle();
    USB_Info info;
    if (usb == nullptr || !usb->GetInfo(&info)) return false;
    std::snprintf(buffer, size, "%d::%d::%s", int(info.vendorID), int(info.productID), info.serialNumber);
    return true;
}
