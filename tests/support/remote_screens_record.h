// The five remote-interface screens as records for tests without the
// screens' library: each show and hide is noted, by the manager's name for
// it, in the call trace (tests/support/call_trace.h), and no
// field is ever focused.  Made once for the test program.
#pragma once

#include <string>

#include "tests/support/call_trace.h"
#include "src/fpanel/fpan_screens.h"

template <class Screen>
class RemoteScreenRecord final : public Screen {
public:
    explicit RemoteScreenRecord(const char* name) : name(name) {}
    void showScreen() override { callTrace_note(std::string("show") + name); }
    void hideScreen() override { callTrace_note(std::string("hide") + name); }
    bool numericFieldFocused() override { return false; }
    void synchronizeScreen() override {}

private:
    const char* name;
};

// The records made (once) in place of the screens.
inline void installRemoteScreenRecords() {
    FpanMade<IRemoteInterfacesSummaryScreen>::maker = []() -> IRemoteInterfacesSummaryScreen* {
        return new RemoteScreenRecord<IRemoteInterfacesSummaryScreen>("SystemRemoteInterfacesWindow");
    };
    FpanMade<IRemoteInterfacesManualScreen>::maker = []() -> IRemoteInterfacesManualScreen* {
        return new RemoteScreenRecord<IRemoteInterfacesManualScreen>("SystemRemoteInterfacesManualWindow");
    };
    FpanMade<IRemoteInterfacesAutoIpScreen>::maker = []() -> IRemoteInterfacesAutoIpScreen* {
        return new RemoteScreenRecord<IRemoteInterfacesAutoIpScreen>("SystemRemoteInterfacesAutoIpWindow");
    };
    FpanMade<IRemoteInterfacesDhcpScreen>::maker = []() -> IRemoteInterfacesDhcpScreen* {
        return new RemoteScreenRecord<IRemoteInterfacesDhcpScreen>("SystemRemoteInterfacesDhcpWindow");
    };
    FpanMade<IRemoteInterfacesUsbScreen>::maker = []() -> IRemoteInterfacesUsbScreen* {
        return new RemoteScreenRecord<IRemoteInterfacesUsbScreen>("SystemRemoteInterfacesUsbWindow");
    };
    FpanMade<IRemoteInterfacesSummaryScreen>::make();
    FpanMade<IRemoteInterfacesManualScreen>::make();
    FpanMade<IRemoteInterfacesAutoIpScreen>::make();
    FpanMade<IRemoteInterfacesDhcpScreen>::make();
    FpanMade<IRemoteInterfacesUsbScreen>::make();
}

// A fixture's member that has the records installed.
struct RemoteScreenRecords {
    RemoteScreenRecords() { installRemoteScreenRecords(); }
};
