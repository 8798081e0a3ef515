// The settings-screen manager's shows and hides of the remote-interface
// screens, which reach the screens made above this library (none made:
// nothing is shown, and hiding the summary still gives the measurement
// windows back).
#include "src/display/display.h"
#include "src/fpanel/fpan_screens.h"

namespace {

template <class Screen>
void show() {
    if (Screen* s = FpanMade<Screen>::get()) s->showScreen();
}
template <class Screen>
void hide() {
    if (Screen* s = FpanMade<Screen>::get()) s->hideScreen();
}

}  // namespace

void SorrelDisplays::showSystemRemoteInterfacesWindow() { show<IRemoteInterfacesSummaryScreen>(); }
void SorrelDisplays::showSystemRemoteInterfacesManualWindow() { show<IRemoteInterfacesManualScreen>(); }
void SorrelDisplays::showSystemRemoteInterfacesAutoIpWindow() { show<IRemoteInterfacesAutoIpScreen>(); }
void SorrelDisplays::showSystemRemoteInterfacesDhcpWindow() { show<IRemoteInterfacesDhcpScreen>(); }
void SorrelDisplays::showSystemRemoteInterfacesUsbWindow() { show<IRemoteInterfacesUsbScreen>(); }

void SorrelDisplays::hideSystemRemoteInterfacesWindow() {
    hide<IRemoteInterfacesSummaryScreen>();
    display_restoreMeasurementWindows();
}
void SorrelDisplays::hideSystemRemoteInterfacesManualWindow() { hide<IRemoteInterfacesManualScreen>(); }
void SorrelDisplays::hideSystemRemoteInterfacesAutoIpWindow() { hide<IRemoteInterfacesAutoIpScreen>(); }
void SorrelDisplays::hideSystemRemoteInterfacesDhcpWindow() { hide<IRemoteInterfacesDhcpScreen>(); }
void SorrelDisplays::hideSystemRemoteInterfacesUsbWindow() { hide<IRemoteInterfacesUsbScreen>(); }
