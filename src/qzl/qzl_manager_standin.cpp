// What the framework manager needs of subsystems that do not exist yet:
// - the remote-interface control, as far as start-up and the power-up values
//   use it, until the remote interfaces and connections arrive: no interface
//   is started, LAN events change nothing, the GPIB address is kept here;
// - the function-code table of the command set (generated with the SCPI
//   bindings), in its place a table without function codes, so that the
//   front panel's evaluator opens and refuses every request;
// - the SCPI and common-command language tables (none).
#include "qzl/core/scpi_status.h"
#include "qzl/core/semeval.h"
#include "src/lan/lan_manager.h"
#include "src/qzl/qzl_manager.h"

namespace {

Qzl_Int32 revisionOf(const Se_Info* t) { return t->_moduleRevNumber_; }
Qzl_Happening noControl(const Se_Info*, Qzl_Int32, void*, void*) { return hap_fail; }

const char* const handleNames[] = {"", "istate", "rlock", "memory", "hapreporter", "scpiDebug", nullptr};

constexpr Se_Info makeEmptyTable() {
    Se_Info t{};
    t.getRev = revisionOf;
    t.control = noControl;
    t.allGroups = nullptr;
    t.seHandleId = 0;
    t.istateHandleId = 1;
    t.rLockHandleId = 2;
    t.memHandleId = 3;
    t.hrHandleId = 4;
    t.scpiDebugHandleId = 5;
    t.se_handleNameTbl = handleNames;
    t.maxHandles = 6;
    t._moduleRevNumber_ = SE_REVISION;
    t._qzlRevNumber_ = QZL_REV_NUMBER;
    return t;
}
const Se_Info emptyFunctionCodeTable = makeEmptyTable();

}  // namespace

extern const Se_Info* const inst_semeval_standin = &emptyFunctionCodeTable;
extern const void* const inst_scpi_standin = nullptr;
extern const void* const inst_ieee_common_standin = nullptr;

void QzlManager::StartLanInterfaces() {}
void QzlManager::StartGpibInterface() {}
void QzlManager::StartUsbInterface() {}
void QzlManager::StopInterfaces() { remotes = Remotes{}; }
void QzlManager::Update(LanSubject*) {}

bool QzlManager::GetGpibAddress(Qzl_Int32* address) {
    *address = gpibAddress;
    return true;
}

bool QzlManager::SetGpibAddress(Qzl_Int32 address) {
    gpibAddress = address;
    return true;
}

// The system commands' error notification is registered once they exist.
void QzlManager::RegisterErrorNotify(HrScpiHandle*) {}

LanSubject* QzlManager::lanManagerSubject() { return lanManager; }
