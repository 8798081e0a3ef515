#include "src/meas/reset_services.h"

#include "src/fpanel/fpan_screens.h"

void measConfig_updateScreenPar() {
    if (sorrelDisplays != nullptr) sorrelDisplays->measConfigScreen().updateScreenPar();
}
