#include <new>
#include <string>

#include "src/common/standin_trace.h"
#include "src/hardware/dap_assembly.h"

namespace {

// The control set of a board that is there: it notes its steps.
class DAPAssemblyCtrlStandin : public DAPAssemblyCtrl {
public:
    explicit DAPAssemblyCtrlStandin(int32_t chanNo) : m_name("DAP ctrl " + std::to_string(chanNo)) {}
    bool PreInitialise() override {
        standin_trace(m_name + " PreInitialise");
        return true;
    }
    bool PostInitialise() override {
        standin_trace(m_name + " PostInitialise");
        return true;
    }

private:
    std::string m_name;
};

}  // namespace

DAPAssembly::DAPAssembly(LatchManager*, int32_t chanNo)
    : PCIHardware(PCI_VENDOR_ID, PCI_DEVICE_ID, chanNo == 0 ? 0 : 1), m_chanNo(chanNo) {
    if (!GetHardwarePresent()) return;
    infoValName = chanNo == 0 ? "DAP Assembly" : "DAP2 Assembly";
    GetInterruptLine();
    ReadInfo();
    m_status = HW_STATUS_OKAY;
}

bool DAPAssembly::ReadInfo() {
    hardwareInfo.clear();
    hardwareInfo.push_back({infoAttrName, infoValName});
    return true;
}

bool DAPAssembly::CreateDAPCtrl() {
    if (m_ctrl == nullptr) m_ctrl = new (std::nothrow) DAPAssemblyCtrlStandin(m_chanNo);
    return m_ctrl != nullptr;
}
