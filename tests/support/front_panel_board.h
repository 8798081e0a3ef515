// The front panel handed to the front-panel board as start-up hands it: the
// maker of the driver of the panel's processor and the splash screen the
// board puts up, for the fixtures that build the hardware model with its
// panel.  A member of the fixture: once it goes, the board finds no panel
// again.
#pragma once

#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/fpanel/splash/Splash.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "tests/support/scoped_global.h"

struct FrontPanelOnBoard {
    ScopedGlobal<FPanelDrvInst_t* (*)()> driver{FrontPanelIfaceAssembly::makeDriver, fpanelDrv_create};
    ScopedGlobal<void (*)(const char*)> splash{FrontPanelIfaceAssembly::showSplash, showSplashWithStatus};
};
