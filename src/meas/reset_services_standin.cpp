#include "src/common/standin_trace.h"
#include "src/meas/reset_services.h"

bool fp_selfTestMenuShown() { return false; }

void display_takeFocusOff() { standin_trace("focus off"); }
void display_removeScreens() { standin_trace("screens removed"); }
void display_initialiseLayout() { standin_trace("layout initialised"); }
void display_initialiseAfterReset() { standin_trace("display initialised"); }
void display_resetCcdfMarkers() { standin_trace("ccdf markers reset"); }

void inputSettings_clearFreeRunRangeFlags() {}
void measConfig_updateScreenPar() { standin_trace("meas config screen"); }
void setupScreens_synchronize() {}

