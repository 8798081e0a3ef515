/*
 * Registers one maker per remote-interface screen without constructing any of them. Each maker
 * goes through a shared template that builds the screen on the global collection and then assigns
 * its window.
 */
#include "src/display/sorrelScreens/remote_interfaces_makers.h"

#include "src/display/sorrelScreens/auto_ip_dhcp_screens.h"
#include "src/display/sorrelScreens/manual_network_screen.h"
#include "src/display/sorrelScreens/remote_interfaces_screen.h"
#include "src/display/sorrelScreens/usb_connection_screen.h"
#include "src/fpanel/fpan_windows.h"

namespace {

template <class Screen>
Screen* made(DsWindow window) {
    // The collection pointer and the window are read when a maker runs, not at installation, so
    // both must be set by then.
    auto* s = new Screen(systemComms);
    s->setParentWindow(window);
    return s;
}

}  // namespace

void remoteInterfacesScreens_install() {
    // The declared return type makes the lambda yield the interface pointer rather than the
    // concrete screen's; the other makers follow the same pattern.
    FpanMade<IRemoteInterfacesSummaryScreen>::maker = []() -> IRemoteInterfacesSummaryScreen* {
        return made<SystemRemoteInterfacesScreen>(systemRemoteInterfacesWindow);
    };
    FpanMade<IRemoteInterfacesManualScreen>::maker = []() -> IRemoteInterfacesManualScreen* {
        return made<SystemRemoteInterfacesManualScreen>(systemRemoteInterfacesManualWindow);
    };
    FpanMade<IRemoteInterfacesAutoIpScreen>::maker = []() -> IRemoteInterfacesAutoIpScreen* {
        return made<SystemRemoteInterfacesAutoIpScreen>(systemRemoteInterfacesAutoIpWindow);
    };
    FpanMade<IRemoteInterfacesDhcpScreen>::maker = []() -> IRemoteInterfacesDhcpScreen* {
        return made<SystemRemoteInterfacesDhcpScreen>(systemRemoteInterfacesDhcpWindow);
    };
    FpanMade<IRemoteInterfacesUsbScreen>::maker = []() -> IRemoteInterfacesUsbScreen* {
        return made<SystemRemoteInterfacesUsbScreen>(systemRemoteInterfacesUsbWindow);
    };
}
