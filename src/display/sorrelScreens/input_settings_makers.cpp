#include "src/display/sorrelScreens/input_settings_makers.h"

#include "src/display/sorrelScreens/input_settings_screen.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/meas_services.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/scpi_services.h"

namespace {

// Made on the collection the application's parameters made before it, in
// its window, and opened once.
IInputSettingsScreen* makeScreen() {
    if (inputSettingsScreen != nullptr || qzlManager == nullptr) return inputSettingsScreen;
    InputSettingsParamCollection* params = FpanMade<InputSettingsParamCollection>::get();
    if (params == nullptr) return nullptr;
    inputSettingsScreen = new InputSettingsScreen(params);
    inputSettingsScreen->setParentWindow(inputSettingsWindow);
    return inputSettingsScreen;
}

}  // namespace

void inputSettingsScreens_install() {
    FpanMade<InputSettingsParamCollection>::maker = inputSettingsParams_create;
    FpanMade<IInputSettingsScreen>::maker = makeScreen;
    // The trigger source's note of a wexel head running free in peak, and
    // the reset's clearing of the range bookkeeping.
    scpi_services.setFreeRunRangeFlag = [](channel_t c, bool lowerRange) {
        if (InputSettingsScreen* s = inputSettingsScreen) s->setFreeRunRangeFlag(c, lowerRange);
    };
    meas_services.clearFreeRunRangeFlags = [] {
        if (InputSettingsScreen* s = inputSettingsScreen) s->clearFreeRunRangeFlags();
    };
}
