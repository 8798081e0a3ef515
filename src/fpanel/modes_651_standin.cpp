// The 651 zero and filter modes of the front panel, until the front-panel
// engine is built: recorded.
#include "src/common/standin_trace.h"
#include "src/fpanel/fp2proc.h"

void zero_modes_651() { standin_trace("fpanel zero modes 651"); }
void filter_modes_651() { standin_trace("fpanel filter modes 651"); }
