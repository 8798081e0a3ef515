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

DAPAssemblyCtrl* DAPAssemblyCtrlCreate(DAPAssembly* board) {
    return new (std::nothrow) DAPAssemblyCtrlStandin(board->GetChannelNo());
}
