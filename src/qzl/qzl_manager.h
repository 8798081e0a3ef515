// The framework manager: owns the instrument framework at run time.  QzlInit
// creates it once from the generated tables; it opens the global modules (the
// heap and NV RAM memory managers, the state vector, the save/recall stream,
// the message catalogue, the resource locks and the SCPI status reporter),
// the happening reporters that feed the display, and the front panel's
// evaluator and units engine; it saves and recalls the instrument state to
// numbered register files under "/save/state".  Once the framework is up,
// OpenRemoteInterfaces opens its remote side (qzlRemoteControl) and starts
// the LAN, GPIB and USB interfaces; the manager follows the LAN manager's
// events for it.  Other subsystems reach the framework through the globals
// QzlInit publishes and the accessors below.
#pragma once

#include "qzl/core/memmgr.h"
#include "qzl/core/qzl_types.h"
#include "qzl/core/scpi_debug.h"
#include "qzl/core/scpi_status.h"
#include "src/common/lan_subject.h"
#include "qzl/fpanel/fp2.h"
#include "src/saveRecall/savrcl.h"

struct HrScpiHandle;
struct HrScpi_InfoData;
struct Hr_TeeHandle;
struct Hihr_Handle;
struct Hihr_Info;
struct Is_Info;
struct Is_HandleRec;
struct SavRcl_HandleRec;
struct Mcat_Handle;
struct Mcat_Info;
struct Rlock_InfoData;
struct Rlock_HandleRec;
struct Se_HandleRec;
struct Se_Info;
struct Scum_Handle;
struct Scum_InfoData;
struct Scpi_Language;
class IQzlHandles;
class QzlRemote;


struct VrexInfo {
    const HrScpi_InfoData* const* shrInfo;
    const Hihr_Info* hihrInfo;
    const Is_Info* isvInfo;
    const Scum_InfoData* const* scumInfo;
    const Rlock_InfoData* const* rlInfo;
    const Se_Info* seInfo;
    const Mcat_Info* mcatInfo;
    const Scpi_Language* instScpi;
    const Scpi_Language* instIeeeCommon;
    const Fp2_ControlInfo* fpControlInfo;
};

struct GlobalHandles {
    MemoryHandle memMgrHandle;
    MemoryHandle memNvRamMgrHandle;
    Is_HandleRec* istateHandle;
    SavRcl_HandleRec* savRclHandle;
    Mcat_Handle* mcatHandle;
    Rlock_HandleRec* rlockHandle;
    Fp2_Handle fpanelHandle;
    Fp2_AFHandle afHandle;
    HrScpiHandle* hrScpiHandle;
};

struct FpHandles {
    Se_HandleRec* semevalHandle;
    Scum_Handle* scumHandle;
    Fp2_MenuHandle softKeyMenu;
};

struct HapReporterHandles {
    Hr_TeeHandle* teeHandle;
    Hr_TeeHandle* fpTeeHandle;
    Hihr_Handle* hihrHandle;
    Hihr_Handle* hihrHistHandle;
};

class QzlManager : public SavRcl, public LanObserver {
public:
    QzlManager(const HrScpi_InfoData* const* shrInfo, const Hihr_Info* hihrInfo, const Is_Info* isvInfo,
               const Scum_InfoData* const* scumInfo, const Rlock_InfoData* const* rlInfo, const Se_Info* seInfo,
               const Mcat_Info* mcatInfo, const Scpi_Language* instScpi, const Scpi_Language* instIeeeCommon,
               const Fp2_ControlInfo* fpControlInfo);
    ~QzlManager() override;

    // The state region with the firmware version, through the open register file.
    bool Save() override;
    bool Recall() override;
    virtual bool Save(short reg);
    virtual bool Recall(short reg);

    // Byte-transfer callbacks of the save/recall stream ("read" and "write").
    static Qzl_Happening Read(void* dataStore, Qzl_UInt32 offset, Qzl_UInt32 length, void* destination, void* parameter);
    static Qzl_Happening Write(void* dataStore, Qzl_UInt32 offset, Qzl_UInt32 length, void* source, void* parameter);

    MemoryHandle GetMemMgrHandle() const { return globalHandles.memMgrHandle; }
    MemoryHandle GetMemNvRamMgrHandle() const { return globalHandles.memNvRamMgrHandle; }
    Is_HandleRec* GetIStateHandle() const { return globalHandles.istateHandle; }
    Is_HandleRec* GetIstateHandle() const { return globalHandles.istateHandle; }
    SavRcl_HandleRec* GetSavRclHandle() const { return globalHandles.savRclHandle; }
    Mcat_Handle* GetMcatHandle() const { return globalHandles.mcatHandle; }
    Rlock_HandleRec* GetRlockHandle() const { return globalHandles.rlockHandle; }
    Fp2_Handle GetFrontPanelHandle() const { return globalHandles.fpanelHandle; }
    Fp2_AFHandle GetAfunHandle() const { return globalHandles.afHandle; }
    Fp2_MenuHandle GetSoftkeyMenuHandle() const { return fpHandles.softKeyMenu; }
    Se_HandleRec* GetFpSemevalHandle() const { return fpHandles.semevalHandle; }
    Scum_Handle* GetFpScumHandle() const { return fpHandles.scumHandle; }
    HrScpiHandle* GetGlobalHrScpiHandle() const { return globalHandles.hrScpiHandle; }
    HrScpiHandle* GetAnyHrScpiHandle() const { return statusRegShr; }
    Hr_TeeHandle* GetHrTeeHandle() const { return hapHandles.teeHandle; }
    Hr_TeeHandle* GetHrFpTeeHandle() const { return hapHandles.fpTeeHandle; }
    Hihr_Handle* GetHrStatusHandle() const { return hapHandles.hihrHandle; }
    Hihr_Handle* GetHrHistHandle() const { return hapHandles.hihrHistHandle; }
    IQzlHandles* getQzlHandles() const { return qzlHandles; }
    // The remote objects of the remote side (qzlRemoteControl); null before
    // it is open or when the interface is not running.
    QzlRemote* GetGpibRemoteHandle() const;
    QzlRemote* GetTelnetRemoteHandle() const;
    QzlRemote* GetSocketRemoteHandle() const;
    QzlRemote* Getvxi11RemoteHandle() const;
    QzlRemote* GetUsbRemoteHandle() const;
    // A remote interface holds the instrument (GPIB asked first).
    bool isRemote() const;

    // Opens the remote side (qzlRemoteControl: the connections' module sets
    // over this manager's global modules and tables) and starts the LAN, GPIB
    // and USB interfaces; false when the remote side could not be opened.
    bool OpenRemoteInterfaces();

    // Remote-interface control, through the remote side.  Without a GPIB
    // connection (no GPIB chip on this host) the address is kept here.
    bool GetGpibAddress(Qzl_Int32* address);
    bool SetGpibAddress(Qzl_Int32 address);
    void Update(LanSubject* subject) override;

    static constexpr Qzl_UInt32 scpiLpWorkAreaSize = 5000;
    static constexpr Qzl_UInt32 saveSizeLimit = 1048576;

private:
    bool OpenGlobalModules();
    bool OpenHappeningReporters();
    bool OpenFpModules();
    void CloseGlobalModules();
    void CloseHappeningReporters();
    void CloseFpModules();
    void StartLanInterfaces();
    void StartGpibInterface();
    void StartUsbInterface();
    void StopInterfaces();
    bool VerifyRecall(const char* version);
    Qzl_Happening RecallVersion(const char* version, bool report);
    void ReportRecallFault(const char* text);
    static LanSubject* lanManagerSubject();

    static constexpr Qzl_Int32 DEFAULT_GPIB_ADDRESS = 13;

    VrexInfo vrexInfo;
    GlobalHandles globalHandles;
    FpHandles fpHandles;
    HapReporterHandles hapHandles;
    HrScpiHandle* statusRegShr;
    IQzlHandles* qzlHandles;
    Qzl_Int32 keptGpibAddress;  // the address last set, while no GPIB connection answers
};

// Hands the front-panel control table its actions, creates the manager and
// publishes the globals (hrScpiHandle and menuHandle where the layers below
// find them, qzl/core/scpi_status.h and qzl/fpanel/fp2.h); false only when
// the table refuses its actions or no manager could be created.
bool QzlInit();

extern QzlManager* qzlManager;
