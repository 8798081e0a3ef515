// The table screens' end, until the table screens are built: recorded.
#include "src/common/standin_trace.h"
#include "src/saveRecall/cf_table.h"

void CfTable::allDone() { standin_trace("cf table screens all done"); }
