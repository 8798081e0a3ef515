#include "src/scpi/status_report_standin.h"

#include <string>

#include "src/common/standin_trace.h"

void status_report(Qzl_Happening happening) { standin_trace("status_report " + std::to_string(happening)); }
