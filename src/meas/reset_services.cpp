#include "src/meas/reset_services.h"

#include "src/fpanel/fpan_screens.h"

void measConfig_updateScreenPar() {
    if (sorrelDisplays != nullptr) sorrelDisplays->measConfigScreen().updateScreenPar();
}

void setupScreens_removeCurrentScreen() {
    if (sorrelDisplays != nullptr) sorrelDisplays->removeCurrentScreen();
}

void setupScreens_synchronize() {
    if (sorrelDisplays == nullptr) return;
    sorrelDisplays->synchronizeCertainParameters();
    sorrelDisplays->synchronizeSystemRemoteInterfacesUsbWindow();
}
