/*
 * Answers the 651 zeroing-clear call by recording it, nothing more.
 */
#include "src/common/standin_trace.h"
#include "src/meas/zero_cal_services.h"

void qv651_zeroing_clear() { standin_trace("qv651 zeroing clear"); }
