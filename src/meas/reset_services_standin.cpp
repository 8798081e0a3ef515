#include "src/common/standin_trace.h"
#include "src/meas/reset_services.h"

void setupScreens_synchronize() {}
void setupScreens_removeCurrentScreen() { standin_trace("current setup screen removed"); }

