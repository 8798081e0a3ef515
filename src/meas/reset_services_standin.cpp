#include "src/common/standin_trace.h"
#include "src/meas/reset_services.h"

void inputSettings_clearFreeRunRangeFlags() {}

