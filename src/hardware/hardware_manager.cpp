/*
 * Builds the boards at start-up, keeps the working ones in a map ordered by index, and passes
 * requests such as self-test, information and reboot to them in that order. The constructor makes
 * and registers the boards. CreateHardwareCtrl is a later second step, because it looks up
 * registered boards to give the channels their acquisition and USB controls. A lookup gives null
 * for a board that failed its status check, and the creation steps turn that null into a dummy or
 * a failure. The reboot hook gets no object, so it reaches the boards through the global
 * hwManager.
 */
#include "src/hardware/hardware_manager.h"

#include <new>

#include "platform/iolib.h"
#include "platform/mbregs_table.h"
#include "platform/sys_lib.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/hardware/motherboard_assembly.h"
#include "src/hardware/usbHostAssembly/USBHostAssembly.h"
#include "src/utils/logging.h"

HardwareManager* hwManager = nullptr;

// The pointer goes into createdHardware first, so a board with a bad status is still kept although
// the map never receives it. The caller must have ruled out null, because the status is read
// through the pointer.
template <class Assembly>
void HardwareManager::Register(Assembly* assembly, HardwareIndex index) {
    createdHardware.push_back(assembly);
    if (assembly->GetHardwareStatus() == Assembly::HW_STATUS_OKAY) AddHardware({index, assembly});
}

HardwareManager::HardwareManager(LatchManager* latchManager) : latchManager(latchManager) {
    for (int c = 0; c < NoOfChannels; ++c) {
        dapAssemblyCtrl[c] = nullptr;
        usbAssemblyTmc488Ctrl[c] = nullptr;
    }
    // The member keeps the host board even when its status is not okay, while GetHardwarePresent
    // asks the map. The fault message therefore covers a failed allocation as well as a bad
    // status, and start-up goes on in both cases.
    hostProcessorAssembly = new (std::nothrow) HostProcessorAssembly(latchManager);
    if (hostProcessorAssembly != nullptr) Register(hostProcessorAssembly, HW_HOST_PROCESSOR_ASSEMBLY);
    if (!GetHardwarePresent(HW_HOST_PROCESSOR_ASSEMBLY))
        vantor1_printf(logLevelFault, "HardwareManager::HardwareManager(): Could not create Host Processor Assembly.\n");

    auto* motherboard = new (std::nothrow) MotherboardAssembly(latchManager, MB_WINDOW);
    if (motherboard != nullptr) Register(motherboard, HW_MOTHERBOARD_ASSEMBLY);
    if (!GetHardwarePresent(HW_MOTHERBOARD_ASSEMBLY))
        vantor1_printf(logLevelFault, "HardwareManager::HardwareManager(): Could not create Motherboard Assembly.\n");

    auto* frontPanel = new (std::nothrow) FrontPanelIfaceAssembly();
    if (frontPanel != nullptr) Register(frontPanel, HW_FRONT_PANEL_IFACE_ASSEMBLY);
    if (!GetHardwarePresent(HW_FRONT_PANEL_IFACE_ASSEMBLY))
        vantor1_printf(logLevelFault,
                       "HardwareManager::HardwareManager(): Could not create Front Panel Interface Assembly.\n");

    // The DAP indices are consecutive, so channel 2 gives 3 + 2 = 5, which is HW_DAP_ASSEMBLY_C. A
    // missing DAP board is logged as information, not as a fault.
    for (int32_t chanNo = 0; chanNo < NoOfChannels; ++chanNo) {
        auto index = HardwareIndex(HW_DAP_ASSEMBLY_A + chanNo);
        auto* dap = new (std::nothrow) DAPAssembly(latchManager, chanNo);
        if (dap != nullptr) Register(dap, index);
        if (!GetHardwarePresent(index))
            vantor1_printf(logLevelInfo, "HardwareManager::HardwareManager(): Could not create DAP Assembly %d.\n",
                           int(chanNo));
    }

    auto* usbHost = new (std::nothrow) USBHostAssembly(latchManager);
    if (usbHost != nullptr) Register(usbHost, HW_USB_HOST_ASSEMBLY);
    if (!GetHardwarePresent(HW_USB_HOST_ASSEMBLY))
        vantor1_printf(logLevelFault, "HardwareManager::HardwareManager(): Could not create USB Host Assembly.\n");

    rebootHookAdd(RebootClbk);
    // Set whichever boards came up: it tells that the constructor reached its end, not that
    // anything was registered.
    validHardware = true;
}

void HardwareManager::AddHardware(HardwareMapEntry entry) { managedHardware.insert(entry); }

Hardware* HardwareManager::GetHardware(HardwareIndex index) const {
    auto it = managedHardware.find(index);
    return it == managedHardware.end() ? nullptr : it->second;
}

bool HardwareManager::GetHardwareNames(HardwareNames* names) const {
    // Cleared first, so that a false return leaves an empty list and not the names of an earlier
    // call.
    names->clear();
    if (managedHardware.empty()) return false;
    for (const auto& [index, hardware] : managedHardware) names->push_back(hardware->GetName());
    return true;
}

// Also null for a valid channel whose control has not been created yet, since the constructor
// clears both handle arrays.
DAPAssemblyBase* HardwareManager::GetDAPAssemblyCtrlHandle(int32_t chanNo) const {
    return chanNo < 0 || chanNo >= NoOfChannels ? nullptr : dapAssemblyCtrl[chanNo];
}

USBHostTmc488Ctrl* HardwareManager::GetUSBHostAssemblyCtrlHandle(int32_t chanNo) const {
    return chanNo < 0 || chanNo >= NoOfChannels ? nullptr : usbAssemblyTmc488Ctrl[chanNo];
}

// A failing board does not end the loop: its details are shown and the remaining boards are still
// tested, so one run reports every failure.
bool HardwareManager::SelfTest() {
    if (managedHardware.empty()) return false;
    bool passed = true;
    for (const auto& [index, hardware] : managedHardware) {
        if (hardware->SelfTest()) continue;
        hardware->ShowSelfTestInfo(true);
        passed = false;
    }
    if (!passed) stdPrintf(1, "reporter->ReportHappening( HAP_selfTestFailed );\n");
    return passed;
}

bool HardwareManager::ShowSelfTestInfo() {
    if (managedHardware.empty()) return false;
    for (const auto& [index, hardware] : managedHardware) hardware->ShowSelfTestInfo(false);
    return true;
}

bool HardwareManager::ShowInfo() {
    if (managedHardware.empty()) return false;
    for (const auto& [index, hardware] : managedHardware) hardware->ShowInfo();
    return true;
}

bool HardwareManager::UpdateAssemblyInfo() {
    if (managedHardware.empty()) return false;
    for (const auto& [index, hardware] : managedHardware) hardware->ReadInfo();
    return true;
}

void HardwareManager::Reboot(int32_t startType) {
    for (const auto& [index, hardware] : managedHardware) hardware->Reboot(startType);
}

// Does nothing while hwManager is null, which includes a reboot that comes after the hook was
// added but before the pointer was set.
void HardwareManager::RebootClbk(int startType) {
    if (hwManager != nullptr) hwManager->Reboot(startType);
}

// Stops at the first channel that fails and leaves the controls made so far in place. Since every
// channel needs a USB control, a missing USB host board makes the whole call fail, whereas a
// missing DAP board does not.
bool HardwareManager::CreateHardwareCtrl() {
    stdPrintf(1, "!!!!Creating HW Control\n");
    if (hostProcessorAssembly == nullptr) return false;
    hostProcessorAssembly->CreateTFFS();
    for (int32_t chanNo = 0; chanNo < NoOfChannels; ++chanNo)
        if (!CreateDAPCtrl(chanNo)) return false;
    for (int32_t chanNo = 0; chanNo < NoOfChannels; ++chanNo)
        if (!CreateUSBTmc488Ctrl(chanNo)) return false;
    return true;
}

// Channel A takes the first board, channel B the second.  Channels C and D
// would share the second board's one control set; they get dummy sets, so
// that the board starts its DSP and connects its interrupt once.
bool HardwareManager::CreateDAPCtrl(int32_t chanNo) {
    if (chanNo < 0 || chanNo >= NoOfChannels) return false;
    DAPAssembly* board = nullptr;
    if (chanNo == ChanA) board = static_cast<DAPAssembly*>(GetHardware(HW_DAP_ASSEMBLY_A));
    else if (chanNo == ChanB) board = static_cast<DAPAssembly*>(GetHardware(HW_DAP_ASSEMBLY_B));
    // The dummy is only for a channel without a board. A board that is present but cannot create
    // its control gets no dummy, so on a first call the handle stays null and the next check
    // fails.
    if (board != nullptr && board->CreateDAPCtrl()) dapAssemblyCtrl[chanNo] = board->GetDAPCtrlHandle();
    else if (board == nullptr) dapAssemblyCtrl[chanNo] = new (std::nothrow) DAPAssemblyCtrlDummy();
    DAPAssemblyBase* ctrl = dapAssemblyCtrl[chanNo];
    // The order matters to a real board: its interrupt is enabled only after PreInitialise
    // succeeded, and PostInitialise runs with the interrupt already on. A dummy passes through the
    // same two calls without the interrupt step.
    if (ctrl == nullptr || !ctrl->PreInitialise()) return false;
    if (board != nullptr && !board->EnableInterrupt()) return false;
    return ctrl->PostInitialise();
}

// The cast relies on the constructor registering nothing but a USBHostAssembly under this index.
// Success is judged by the handle that the board returns afterwards.
bool HardwareManager::CreateUSBTmc488Ctrl(int32_t chanNo) {
    auto* usbHost = static_cast<USBHostAssembly*>(GetHardware(HW_USB_HOST_ASSEMBLY));
    if (usbHost == nullptr || chanNo < 0 || chanNo >= NoOfChannels) return false;
    usbHost->CreateUSBTmc488Ctrl(chanNo);
    usbAssemblyTmc488Ctrl[chanNo] = usbHost->GetUSBTmc488CtrlHandle(chanNo);
    return usbAssemblyTmc488Ctrl[chanNo] != nullptr;
}

std::string HardwareManager::GetSerialNumber() const {
    return hostProcessorAssembly == nullptr ? std::string() : hostProcessorAssembly->GetProductSerialNumber();
}

std::string HardwareManager::GetModelNumber() const {
    return hostProcessorAssembly == nullptr ? std::string() : hostProcessorAssembly->GetProductModelNumber();
}
