#include "qzl/core/semeval.h"

// The front panel's own limit functions, which value blocks of the front-panel
// function codes name.  The entry engine that computes them is not built: a
// request that needs one fails, and no front-panel request is made yet.
Qzl_Happening fpanel_float64LowerLimit(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_float64UpperLimit(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_linearUpperLimit(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_measModeLimitLow(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
Qzl_Happening fpanel_measModeLimitUp(void*, const void*, Is_Handle, Se_SubopIndex) { return hap_fail; }
