// The framework manager's side of the remote interfaces: the module set every
// connection parses with (its own evaluator, parser, language handle, units
// engine and traffic debugger around one shared SCPI status reporter), the
// start and stop of the GPIB, LAN and USB interfaces, the remote state, the
// GPIB address, the LAN restart events and the SCPI traffic debug switch.
#pragma once

#include <cstddef>
#include <map>

#include "qzl/core/memmgr.h"
#include "qzl/core/qzl_types.h"
#include "src/common/lan_subject.h"

struct HrScpiHandle;
struct Is_HandleRec;
struct SavRcl_HandleRec;
struct Rlock_HandleRec;
struct Se_HandleRec;
struct Se_Info;
struct Scum_Handle;
struct Scum_InfoData;
struct Scpi_Handle;
struct Scpi_LanguageHandle;
struct Scpi_Language;
struct Sdbg_StreamHandle;
struct Drvr_Handle;
class QzlRemote;
class QzlRemoteConnection;
class QzlGpibRemote;
class QzlGpibRemote65x;
class QzlTelnetRemote;
class QzlSocketsRemote;
class QzlVxi11Remote;
class QzlUsbRemote;

// What every connection's module set is opened from and wired to.
struct QzlRemoteModules {
    MemoryHandle memMgrHandle;
    Is_HandleRec* istateHandle;
    SavRcl_HandleRec* savRclHandle;
    Rlock_HandleRec* rlockHandle;
    HrScpiHandle* hrScpiHandle;  // the one status reporter of all connections
    void* mcatHandle;            // the message catalogue
    const Se_Info* seInfo;
    const Scum_InfoData* scumInfo;
    const Scpi_Language* instScpi;
    const Scpi_Language* instIeeeCommon;
    void* latchManager;
    void* hwManager;
    void* resultsCoord;
    void* lanManager;
};

struct ScpiHandles {
    Se_HandleRec* semevalHandle;
    HrScpiHandle* hrScpiHandle;
    Scpi_Handle* scpiLpHandle;
    Scpi_LanguageHandle* scpiLangHandle;
    Scum_Handle* scumHandle;
    Sdbg_StreamHandle* sdbgHandle;
    bool complete;   // every module opened and registered: the set may be used
};

struct RemoteObjects {
    QzlGpibRemote* gpibRemote;
    QzlGpibRemote65x* gpibRemote65x;
    QzlTelnetRemote* telnetRemote;
    QzlSocketsRemote* socketsRemote;
    QzlVxi11Remote* vxi11Remote;
    QzlUsbRemote* usbRemote;
};

class QzlRemoteControl : public LanObserver {
public:
    explicit QzlRemoteControl(const QzlRemoteModules& modules);
    virtual ~QzlRemoteControl();

    bool OpenScpiModules(QzlRemoteConnection* connection, Drvr_Handle* handle);
    bool CloseScpiModules(QzlRemoteConnection* connection);
    bool ParseScpi(QzlRemoteConnection* connection);
    bool GetScpiHandles(QzlRemoteConnection* connection, ScpiHandles* out);
    Scpi_Handle* GetScpiLpHandle(QzlRemoteConnection* connection);
    HrScpiHandle* GetHrScpiHandle(QzlRemoteConnection* connection);

    bool GpibRemoteStart();
    bool GpibRemoteStart65x();
    void GpibRemoteStop();
    void GpibRemoteStop65x();
    bool LanRemoteStart();
    bool LanRemoteStop();
    bool UsbRemoteStart();
    void UsbRemoteStop();

    bool isRemote();
    void returnToLocal();
    bool GetGpibAddress(Qzl_Int32* address);
    bool SetGpibAddress(Qzl_Int32 address);
    void Update(LanSubject* subject) override;

    void ScpiDebugCtrl(bool enable);
    static void ScpiDebugClbk(const char* const* lines, Qzl_Int32 count, void* parameter);
    Qzl_Int32 ScpiDebugState() const { return sdbgState; }
    // Connections whose module set is open now.
    std::size_t OpenModuleSets() const;

    MemoryHandle GetMemMgrHandle() const { return modules.memMgrHandle; }
    Is_HandleRec* GetIStateHandle() const { return modules.istateHandle; }
    HrScpiHandle* GetGlobalHrScpiHandle() const { return modules.hrScpiHandle; }
    const RemoteObjects& Remotes() const { return remotes; }
    QzlUsbRemote* GetUsbRemoteHandle() const { return remotes.usbRemote; }
    // The GPIB object released itself (its stop or its connection's end).
    void GpibRemoteGone(QzlGpibRemote* remote);

private:
    bool OpenModuleSet(ScpiHandles* s, QzlRemoteConnection* connection, Drvr_Handle* handle);

    QzlRemoteModules modules;
    RemoteObjects remotes;
    // Connection tasks open and close their sets while other tasks look
    // them up: the map is read and changed only under mapLock.
    std::map<QzlRemoteConnection*, ScpiHandles*> remConnScpiHandlesMap;
    struct Semaphore* mapLock;
    Qzl_Int32 sdbgState;
};

// The manager's remote side, once the framework is up.
extern QzlRemoteControl* qzlRemoteControl;
class QzlManager;
// Creates qzlRemoteControl on the manager's global modules and the given
// generated tables (the evaluator's, the units engine's and the two SCPI
// language trees); null without a manager.
QzlRemoteControl* QzlRemoteControlOpen(QzlManager* manager, const Se_Info* seInfo, const Scum_InfoData* scumInfo,
                                       const Scpi_Language* instScpi, const Scpi_Language* instIeeeCommon);
// Stored GPIB address, read at start.
extern Qzl_UInt8 gpibAddress;
// The host processor assembly (hardware index 0), or null.
class HostProcessorAssembly;
HostProcessorAssembly* remote_hostAssembly();

// "<vendor>::<product>::<serial>" of the USB interface into buffer (size
// bytes, terminated); false and the buffer unchanged without a USB connection.
bool getUsbAddress(char* buffer, std::size_t size);
