// Opens the manager's remote side on the manager's global modules.
#include "src/hardware/hardware_manager.h"
#include "src/lan/lan_manager.h"
#include "src/qzl/qzl_manager.h"
#include "src/qzl/qzl_remote_control.h"

// A null manager gives null back and leaves the global qzlRemoteControl as it was.
QzlRemoteControl* QzlRemoteControlOpen(QzlManager* manager, const Se_Info* seInfo, const Scum_InfoData* scumInfo,
                                       const Scpi_Language* instScpi, const Scpi_Language* instIeeeCommon) {
    if (manager == nullptr) return nullptr;
    // The empty braces zero the whole structure, so a member that is not assigned below is null
    // rather than garbage.
    QzlRemoteModules m{};
    m.memMgrHandle = manager->GetMemMgrHandle();
    m.istateHandle = manager->GetIStateHandle();
    m.savRclHandle = manager->GetSavRclHandle();
    m.rlockHandle = manager->GetRlockHandle();
    m.hrScpiHandle = manager->GetGlobalHrScpiHandle();
    m.mcatHandle = manager->GetMcatHandle();
    m.seInfo = seInfo;
    m.scumInfo = scumInfo;
    m.instScpi = instScpi;
    m.instIeeeCommon = instIeeeCommon;
    // Both globals are read at this moment, so hwManager and lanManager have to be set before the
    // call; a later assignment does not reach m.
    m.hwManager = hwManager;
    m.lanManager = lanManager;
    qzlRemoteControl = new QzlRemoteControl(m);
    return qzlRemoteControl;
}
