#include "src/common/standin_trace.h"
#include "src/meas/zero_cal_services.h"

bool resetInProgress = false;

void qv651_zeroing_clear() { standin_trace("qv651 zeroing clear"); }
