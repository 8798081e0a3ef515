// The framework manager: opens every framework module from the generated
// tables, wires them to one another by name, and saves and recalls the
// instrument state to register files.
#include "src/qzl/qzl_manager.h"

#include <cstring>
#include <initializer_list>

#include "qzl/core/hihr.h"
#include "qzl/core/istate.h"
#include "qzl/core/mcat.h"
#include "qzl/core/rlock.h"
#include "qzl/core/savrcl.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "qzl/core/tee.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/lan/lan_manager.h"
#include "src/qzl/qzl_handles.h"
#include "src/qzl/qzl_remote.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/saveRecall/register_store.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/scpi_services.h"
#include "src/utils/logging.h"
#include "src/utils/version.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/hihr_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/rlock_table.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "src/vrex_tabs/sud_table.h"

QzlManager* qzlManager = nullptr;

namespace {

constexpr size_t VERSION_SIZE = 16;

// The memory-handle names of the state vector.
const char* const nvramNames[] = {"nvramFPHandle", "nvramNonFPHandle"};
const char* const heapNames[] = {"scumMemoryHandle", "ramFPHandle", "ramNonFPHandle"};

bool isHeapName(const char* name) {
    for (const char* heapName : heapNames)
        if (std::strcmp(name, heapName) == 0) return true;
    return false;
}

// Groups in volatile memory start from their generated defaults (the heap
// gives no defined content); NV RAM groups keep what they held.
void initVolatileGroups(Is_Handle is, bool nvramValid) {
    const Is_Info* info = is->info;
    for (const Is_RegionData* r = info->allGroups; r != nullptr; r = r->nextRegion) {
        for (const Is_GroupData* const* g = r->groupList; *g != nullptr; ++g) {
            const char* name = (*g)->memMgrIndex < info->maxHandles ? info->handleNames[(*g)->memMgrIndex] : nullptr;
            if (name == nullptr || (nvramValid && !isHeapName(name))) continue;
            const Is_GroupData* one[] = {*g, nullptr};
            const Is_RegionData region = {1, one, nullptr};
            is->init(is, &region, ISV_BY_GROUP);
        }
    }
}

MotherboardNvRAMCtrl* motherboardNvRam() {
    if (hwManager == nullptr) return nullptr;
    auto* mb = static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY));
    return mb == nullptr ? nullptr : mb->GetNvRAMCtrlHandle();
}

}  // namespace

QzlManager::QzlManager(const HrScpi_InfoData* const* shrInfo, const Hihr_Info* hihrInfo, const Is_Info* isvInfo,
                       const Scum_InfoData* const* scumInfo, const Rlock_InfoData* const* rlInfo,
                       const Se_Info* seInfo, const Mcat_Info* mcatInfo, const Scpi_Language* instScpi,
                       const Scpi_Language* instIeeeCommon, const Fp2_ControlInfo* fpControlInfo)
    : SavRcl("/save/state"),
      vrexInfo{shrInfo, hihrInfo, isvInfo, scumInfo, rlInfo, seInfo, mcatInfo, instScpi, instIeeeCommon, fpControlInfo},
      globalHandles{},
      fpHandles{},
      hapHandles{},
      statusRegShr(nullptr),
      qzlHandles(nullptr),
      keptGpibAddress(DEFAULT_GPIB_ADDRESS) {
    OpenGlobalModules();
    OpenHappeningReporters();
    OpenFpModules();
    qzlHandles = new CQzlHandles(this);
    // The interfaces start once the remote side is open (OpenRemoteInterfaces).
    if (lanManagerSubject() != nullptr)
        lanManagerSubject()->Attach(LanSubject::EVENT_NETWORK_INITIALISED | LanSubject::EVENT_NETWORK_RESTARTING |
                                        LanSubject::EVENT_NETWORK_RESTARTED | LanSubject::EVENT_NETWORK_DISCONNECTED |
                                        LanSubject::EVENT_NETWORK_RECONNECTED |
                                        LanSubject::EVENT_NETWORK_INITIALISATION_FAILED |
                                        LanSubject::EVENT_DHCP_LEASE_RENEW_FAILED,
                                    this);
}

QzlManager::~QzlManager() {
    if (lanManagerSubject() != nullptr) lanManagerSubject()->Detach(this);
    // The connections parse with the global modules: they end first.
    StopInterfaces();
    CloseGlobalModules();
    CloseHappeningReporters();
    CloseFpModules();
    delete qzlHandles;
    // The heap manager goes last: every module above gives its memory back to it.
    if (globalHandles.memMgrHandle != nullptr) globalHandles.memMgrHandle->close(globalHandles.memMgrHandle);
}

// ---- opening ------------------------------------------------------------------------------
bool QzlManager::OpenGlobalModules() {
    GlobalHandles& g = globalHandles;
    g.memMgrHandle = os_memMgrOpen(nullptr, nullptr, 0, 0);
    if (g.memMgrHandle == nullptr) return false;
    MemoryHandle heap = g.memMgrHandle;

    MotherboardNvRAMCtrl* nvram = motherboardNvRam();
    if (nvram == nullptr) return false;
    g.memNvRamMgrHandle = os_memNvRamMgrOpen(nullptr, nvram->GetNvRAMStartAddr(), nvram->GetNvRAMSize(), 0);
    if (g.memNvRamMgrHandle == nullptr) return false;

    g.istateHandle = is_open(heap, vrexInfo.isvInfo);
    if (g.istateHandle == nullptr) return false;
    g.savRclHandle = savRcl_open(heap);
    if (g.savRclHandle == nullptr) return false;
    SavRcl_Handle s = g.savRclHandle;
    if (s->registerFunction(s, "read", Read, nullptr) != hap_OK) {
        vantor1_printf(logLevelFault, "QzlManager: registerFunction() failed for read.\n");
        return false;
    }
    if (s->registerFunction(s, "write", Write, nullptr) != hap_OK) {
        vantor1_printf(logLevelFault, "QzlManager: registerFunction() failed for write.\n");
        return false;
    }

    Is_Handle is = g.istateHandle;
    // Without valid NV RAM the state lives in volatile memory only.
    bool nvramValid = nvram->IsNvRamValid();
    MemoryHandle nonVolatile = nvramValid ? g.memNvRamMgrHandle : heap;
    for (const char* name : heapNames) is->registerHandle(is, name, heap);
    for (const char* name : nvramNames) is->registerHandle(is, name, nonVolatile);
    if (is->start(is) != hap_OK) {
        vantor1_printf(logLevelFault, "QzlManager::OpenGlobalModules() globalHandles.istateHandle->start() failed.\n");
        return false;
    }
    initVolatileGroups(is, nvramValid);

    if (vrexInfo.mcatInfo == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenGlobalModules() vrexInfo.mcatInfo invalid.\n");
        return false;
    }
    g.mcatHandle = mcat_open(heap, vrexInfo.mcatInfo);
    if (g.mcatHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenGlobalModules() mcat_open() failed.\n");
        return false;
    }

    if (vrexInfo.rlInfo == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenGlobalModules() vrexInfo.rlInfo invalid.\n");
        return false;
    }
    g.rlockHandle = rl_open(heap, *vrexInfo.rlInfo);
    if (g.rlockHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenGlobalModules() rl_open() failed.\n");
        return false;
    }

    g.hrScpiHandle = vrexInfo.shrInfo == nullptr ? nullptr : shr_open(heap, *vrexInfo.shrInfo);
    if (g.hrScpiHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenGlobalModules(): shr_open() failed.\n");
        return false;
    }
    statusRegShr = g.hrScpiHandle;
    g.hrScpiHandle->registerFunction(g.hrScpiHandle, "errorNotify", errorNotify, nullptr);
    return true;
}

bool QzlManager::OpenHappeningReporters() {
    MemoryHandle heap = globalHandles.memMgrHandle;
    HapReporterHandles& h = hapHandles;
    if (heap == nullptr) return false;
    h.teeHandle = hr_openTee(heap, 2);
    if (h.teeHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenHappeningReporters(): hr_openTee() failed for tee.\n");
        return false;
    }
    h.fpTeeHandle = hr_openTee(heap, 2);
    if (h.fpTeeHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenHappeningReporters(): hr_openTee() failed for fp tee.\n");
        return false;
    }
    h.hihrHandle = hihr_open(heap, vrexInfo.hihrInfo, HIHR_NORMAL);
    if (h.hihrHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenHappeningReporters(): hihr_open( ..., HIHR_NORMAL ) failed.\n");
        return false;
    }
    h.hihrHistHandle = hihr_open(heap, vrexInfo.hihrInfo, HIHR_HISTBUFF);
    if (h.hihrHistHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenHappeningReporters(): hihr_open( ..., HIHR_HISTBUFF ) failed.\n");
        return false;
    }
    h.hihrHandle->registerHandle(h.hihrHandle, "mcatHandle", globalHandles.mcatHandle);
    h.hihrHistHandle->registerHandle(h.hihrHistHandle, "mcatHandle", globalHandles.mcatHandle);
    h.fpTeeHandle->registerHapRep(h.fpTeeHandle, 0, h.hihrHandle);
    h.fpTeeHandle->registerHapRep(h.fpTeeHandle, 1, h.hihrHistHandle);
    h.teeHandle->registerHapRep(h.teeHandle, 0, h.fpTeeHandle);
    return true;
}

bool QzlManager::OpenFpModules() {
    MemoryHandle heap = globalHandles.memMgrHandle;
    if (heap == nullptr) return false;
    if (vrexInfo.fpControlInfo == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenFpModules(): vrexInfo.fpControlInfo invalid.\n");
        return false;
    }
    Fp2_Handle fp = fp2_open(heap, vrexInfo.fpControlInfo, 1, nullptr);
    globalHandles.fpanelHandle = fp;
    if (fp == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenFpModules(): fp2_open() failed.\n");
        return false;
    }
    Se_Handle se = se_open(heap, vrexInfo.seInfo);
    fpHandles.semevalHandle = se;
    if (se == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenFpModules(): se_open() failed.\n");
        return false;
    }
    Scum_Handle* scum = vrexInfo.scumInfo == nullptr ? nullptr : scum_open(heap, *vrexInfo.scumInfo);
    fpHandles.scumHandle = scum;
    if (scum == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenFpModules(): scum_open() failed.\n");
        return false;
    }
    globalHandles.afHandle = static_cast<Fp2_AFHandle>(fp->getHandle(fp, "afhandle"));
    if (globalHandles.afHandle == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenFpModules(): getHandle( ..., \"afhandle\" ) failed.\n");
        return false;
    }
    fpHandles.softKeyMenu = static_cast<Fp2_MenuHandle>(fp->getHandle(fp, "menuHandle"));
    if (fpHandles.softKeyMenu == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenFpModules(): getHandle( ..., \"softKeyMenu\" ) failed.\n");
        return false;
    }

    fp->registerHandle(fp, "mcat", globalHandles.mcatHandle);
    fp->registerHandle(fp, "semeval", se);
    fp->registerHandle(fp, "scum", scum);
    fp->registerHandle(fp, "hapreporter", hapHandles.fpTeeHandle);
    fp->registerHandle(fp, "hihrHist", hapHandles.hihrHistHandle);
    fp->registerHandle(fp, "hihr", hapHandles.hihrHandle);

    se->registerHandle(se, "hapreporter", hapHandles.fpTeeHandle);
    se->registerHandle(se, "istate", globalHandles.istateHandle);
    se->registerHandle(se, "rlock", globalHandles.rlockHandle);
    scum->registerHandle(scum, "istate", globalHandles.istateHandle);

    fp->setDisplayOptimization(fp, 1);
    return true;
}

// ---- closing --------------------------------------------------------------------------------
void QzlManager::CloseGlobalModules() {
    GlobalHandles& g = globalHandles;
    if (g.istateHandle != nullptr) g.istateHandle->close(g.istateHandle);
    if (g.memNvRamMgrHandle != nullptr) g.memNvRamMgrHandle->close(g.memNvRamMgrHandle);
    if (g.mcatHandle != nullptr) g.mcatHandle->close(g.mcatHandle);
    if (g.rlockHandle != nullptr) g.rlockHandle->close(g.rlockHandle);
    if (g.hrScpiHandle != nullptr) g.hrScpiHandle->close(g.hrScpiHandle);
    if (g.savRclHandle != nullptr) g.savRclHandle->close(g.savRclHandle);
    g.istateHandle = nullptr;
    g.savRclHandle = nullptr;
    g.memNvRamMgrHandle = nullptr;
    g.mcatHandle = nullptr;
    g.rlockHandle = nullptr;
    g.hrScpiHandle = nullptr;
    statusRegShr = nullptr;
}

void QzlManager::CloseHappeningReporters() {
    HapReporterHandles& h = hapHandles;
    for (HrHandle* hr : {static_cast<HrHandle*>(h.teeHandle), static_cast<HrHandle*>(h.fpTeeHandle),
                         static_cast<HrHandle*>(h.hihrHandle), static_cast<HrHandle*>(h.hihrHistHandle)})
        if (hr != nullptr) hr->close(hr);
    h = HapReporterHandles{};
}

void QzlManager::CloseFpModules() {
    if (fpHandles.semevalHandle != nullptr) fpHandles.semevalHandle->close(fpHandles.semevalHandle);
    if (fpHandles.scumHandle != nullptr) fpHandles.scumHandle->close(fpHandles.scumHandle);
    if (globalHandles.fpanelHandle != nullptr) globalHandles.fpanelHandle->close(globalHandles.fpanelHandle);
    fpHandles = FpHandles{};
    globalHandles.fpanelHandle = nullptr;
    globalHandles.afHandle = nullptr;
}

// ---- remote interfaces -----------------------------------------------------------------------
bool QzlManager::OpenRemoteInterfaces() {
    if (qzlRemoteControl == nullptr &&
        QzlRemoteControlOpen(this, vrexInfo.seInfo, vrexInfo.scumInfo == nullptr ? nullptr : *vrexInfo.scumInfo,
                             vrexInfo.instScpi, vrexInfo.instIeeeCommon) == nullptr) {
        vantor1_printf(logLevelFault, "QzlManager::OpenRemoteInterfaces(): QzlRemoteControlOpen() failed.\n");
        return false;
    }
    StartLanInterfaces();
    StartGpibInterface();
    StartUsbInterface();
    return true;
}

void QzlManager::StartLanInterfaces() {
    if (qzlRemoteControl != nullptr) qzlRemoteControl->LanRemoteStart();
}

void QzlManager::StartGpibInterface() {
    if (qzlRemoteControl != nullptr) qzlRemoteControl->GpibRemoteStart();
}

void QzlManager::StartUsbInterface() {
    if (qzlRemoteControl != nullptr) qzlRemoteControl->UsbRemoteStart();
}

// Stops every interface and waits for the connections' tasks to end.
void QzlManager::StopInterfaces() {
    delete qzlRemoteControl;  // clears qzlRemoteControl
    qzlRemoteControl = nullptr;
}

void QzlManager::Update(LanSubject* subject) {
    if (qzlRemoteControl != nullptr) qzlRemoteControl->Update(subject);
}

bool QzlManager::GetGpibAddress(Qzl_Int32* address) {
    if (address == nullptr) return false;
    if (qzlRemoteControl != nullptr && qzlRemoteControl->GetGpibAddress(address)) return true;
    *address = keptGpibAddress;
    return true;
}

bool QzlManager::SetGpibAddress(Qzl_Int32 address) {
    keptGpibAddress = address;
    if (qzlRemoteControl != nullptr) qzlRemoteControl->SetGpibAddress(address);
    return true;
}

QzlRemote* QzlManager::GetGpibRemoteHandle() const {
    return qzlRemoteControl != nullptr ? qzlRemoteControl->Remotes().gpibRemote : nullptr;
}
QzlRemote* QzlManager::GetTelnetRemoteHandle() const {
    return qzlRemoteControl != nullptr ? qzlRemoteControl->Remotes().telnetRemote : nullptr;
}
QzlRemote* QzlManager::GetSocketRemoteHandle() const {
    return qzlRemoteControl != nullptr ? qzlRemoteControl->Remotes().socketsRemote : nullptr;
}
QzlRemote* QzlManager::Getvxi11RemoteHandle() const {
    return qzlRemoteControl != nullptr ? qzlRemoteControl->Remotes().vxi11Remote : nullptr;
}
QzlRemote* QzlManager::GetUsbRemoteHandle() const {
    return qzlRemoteControl != nullptr ? qzlRemoteControl->Remotes().usbRemote : nullptr;
}

bool QzlManager::isRemote() const {
    if (qzlRemoteControl == nullptr) return false;
    const RemoteObjects& r = qzlRemoteControl->Remotes();
    for (QzlRemote* remote : std::initializer_list<QzlRemote*>{r.gpibRemote, r.gpibRemote65x, r.telnetRemote,
                                                              r.socketsRemote, r.vxi11Remote, r.usbRemote})
        if (remote != nullptr && remote->IsRemote()) return true;
    return false;
}

LanSubject* QzlManager::lanManagerSubject() { return lanManager; }

// ---- save and recall ----------------------------------------------------------------------------
Qzl_Happening QzlManager::Write(void* dataStore, Qzl_UInt32 offset, Qzl_UInt32 length, void* source, void*) {
    if (dataStore != nullptr) {
        std::memcpy(static_cast<Qzl_UInt8*>(dataStore) + offset, source, length);
        return hap_OK;
    }
    return io->Seek(offset) && io->Write(source, length) ? hap_OK : hap_fail;
}

Qzl_Happening QzlManager::Read(void* dataStore, Qzl_UInt32 offset, Qzl_UInt32 length, void* destination, void*) {
    if (dataStore != nullptr) {
        std::memcpy(destination, static_cast<const Qzl_UInt8*>(dataStore) + offset, length);
        return hap_OK;
    }
    return io->Seek(offset) && io->Read(destination, length) ? hap_OK : hap_fail;
}

bool QzlManager::Save() {
    SavRcl_Handle s = globalHandles.savRclHandle;
    Is_Handle is = globalHandles.istateHandle;
    if (s == nullptr || is == nullptr) return false;
    char version[VERSION_SIZE] = {};
    version_getVersion(version);
    s->startSave(s, nullptr, saveSizeLimit);
    s->saveBytes(s, version, static_cast<Qzl_UInt32>(std::strlen(version) + 1));
    Qzl_Happening hap = is->regionSave(is, REG_nvramRegion, s, ISV_BY_GROUP);
    if (hap != hap_OK) vantor1_printf(logLevelFault, "QzlManager::Save: regionSave failed (hap=%d)\n", hap);
    // A file the stream could not write completely is no saved state.
    bool written = s->endSave(s) != 0;
    return hap == hap_OK && written;
}

void QzlManager::ReportRecallFault(const char* text) {
    HrScpiHandle* shr = globalHandles.hrScpiHandle;
    if (shr != nullptr) shr->writeString(shr, hap_savRclMemoryLost, "%s", text);
}

// Reads the version block of the image; hap_OK when it names this firmware.
Qzl_Happening QzlManager::RecallVersion(const char* version, bool report) {
    SavRcl_Handle s = globalHandles.savRclHandle;
    s->startRecall(s, nullptr);
    Qzl_UInt32 length = s->getNextLength(s);
    if (length != std::strlen(version) + 1) {
        if (report) {
            ReportRecallFault("saved state version is not supported");
            vantor1_printf(logLevelFault, "QzlManager::Recall: saved state version is not supported.\n");
        }
        return hap_fail;
    }
    char saved[VERSION_SIZE] = {};
    s->recallBytes(s, saved);
    saved[VERSION_SIZE - 1] = '\0';
    if (s->errorIndicator != hap_OK || std::strncmp(version, saved, std::strlen(saved)) != 0) {
        if (report) {
            ReportRecallFault("saved state version is not supported");
            vantor1_printf(logLevelFault, "QzlManager::Recall: saved state version %s is not supported.\n", saved);
        }
        return hap_fail;
    }
    return hap_OK;
}

// Recalls the image into a scratch copy of the state vector: true when the
// version, every group and the checksum are sound.  The live state is not
// touched.
bool QzlManager::VerifyRecall(const char* version) {
    if (RecallVersion(version, true) != hap_OK) return false;
    MemoryHandle heap = globalHandles.memMgrHandle;
    SavRcl_Handle s = globalHandles.savRclHandle;
    Is_Handle scratch = is_open(heap, vrexInfo.isvInfo);
    Qzl_Happening hap = hap_fail;
    if (scratch != nullptr) {
        for (const char* name : heapNames) scratch->registerHandle(scratch, name, heap);
        for (const char* name : nvramNames) scratch->registerHandle(scratch, name, heap);
        if (scratch->start(scratch) == hap_OK) hap = scratch->regionRecall(scratch, REG_nvramRegion, s);
        scratch->close(scratch);
    }
    if (hap != hap_OK) {
        ReportRecallFault("storage fault");
        vantor1_printf(logLevelFault, "QzlManager::Recall: regionRecall failed (hap=%d)\n", hap);
        return false;
    }
    if (s->endRecall(s) != hap_OK) {
        ReportRecallFault("storage fault");
        vantor1_printf(logLevelFault, "QzlManager::Recall: checksum failed.\n");
        return false;
    }
    return true;
}

bool QzlManager::Recall() {
    SavRcl_Handle s = globalHandles.savRclHandle;
    Is_Handle is = globalHandles.istateHandle;
    if (s == nullptr || is == nullptr) return false;
    char version[VERSION_SIZE] = {};
    version_getVersion(version);
    if (!VerifyRecall(version)) return false;
    // The image is whole: apply it.
    if (RecallVersion(version, true) != hap_OK) return false;
    Qzl_Happening hap = is->regionRecall(is, REG_nvramRegion, s);
    Qzl_Happening end = s->endRecall(s);
    if (hap != hap_OK || end != hap_OK) {
        ReportRecallFault("storage fault");
        vantor1_printf(logLevelFault, "QzlManager::Recall: regionRecall failed (hap=%d)\n", hap != hap_OK ? hap : end);
        return false;
    }
    return true;
}

bool QzlManager::Save(short reg) {
    char path[PATH_SIZE];
    PathFromReg(reg, path);
    if (!io->Open(path, SavRclFileIo::IO_WRITE)) {
        vantor1_printf(logLevelFault, "QzlManager::Save: Open(%s) failed.\n", path);
        return false;
    }
    bool saved = Save();
    if (!io->Close()) {
        vantor1_printf(logLevelFault, "QzlManager::Save: Close(%s) failed.\n", path);
        return false;
    }
    return saved;
}

bool QzlManager::Recall(short reg) {
    char path[PATH_SIZE];
    PathFromReg(reg, path);
    if (!io->Open(path, SavRclFileIo::IO_READ)) {
        ReportRecallFault("storage fault");
        vantor1_printf(logLevelFault, "QzlManager::Recall: Open(%s) failed.\n", path);
        return false;
    }
    bool recalled = Recall();
    if (!io->Close()) {
        vantor1_printf(logLevelFault, "QzlManager::Recall: Close(%s) failed.\n", path);
        return false;
    }
    return recalled;
}

// ---- start-up ----------------------------------------------------------------------------------------
bool QzlInit() {
    // The front-panel control table's records name its menu actions,
    // function codes and scaling units by id: what the ids stand for, handed
    // to the table before the manager opens it.
    if (fp2_installActions(inst_fpanel, &inst_fpanel_actions) != hap_OK) return false;
    qzlManager = new QzlManager(&inst_shr, inst_hihr, &inst_istate, &inst_scum, &inst_rl, &inst_semeval, inst_mcat,
                                inst_scpi, inst_ieee_common, inst_fpanel);
    if (qzlManager == nullptr) return false;
    memMgrHandle = qzlManager->GetMemMgrHandle();
    memNvRamMgrHandle = qzlManager->GetMemNvRamMgrHandle();
    istateHandle = qzlManager->GetIStateHandle();
    fp2Handle = qzlManager->GetFrontPanelHandle();
    menuHandle = qzlManager->GetSoftkeyMenuHandle();
    hrScpiHandle = qzlManager->GetGlobalHrScpiHandle();
    IQzlHandles* handles = qzlManager->getQzlHandles();
    afHandle = handles->Fp2AF();
    semevalHandle = handles->Se();
    // The registers and tables below reach the manager through the store.
    saveRecall_store.save = [](short reg) { return qzlManager != nullptr && qzlManager->Save(reg); };
    saveRecall_store.recall = [](short reg) { return qzlManager != nullptr && qzlManager->Recall(reg); };
    saveRecall_store.stream = [] { return qzlManager != nullptr ? qzlManager->GetSavRclHandle() : nullptr; };
    saveRecall_store.reporter = [] { return qzlManager != nullptr ? qzlManager->GetGlobalHrScpiHandle() : nullptr; };
    // DIAGnostic:SCPI:DEBug's handler switches the connections' debugger.
    scpi_services.scpiDebugSwitch = [](bool on) {
        if (qzlRemoteControl != nullptr) qzlRemoteControl->ScpiDebugCtrl(on);
    };
    return true;
}
