// The end of the table and register screens, until those screens are
// built: recorded.
#include "src/common/standin_trace.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/save_recall.h"

void CfTable::allDone() { standin_trace("cf table screens all done"); }
void FdoTable::allDone() { standin_trace("fdo table screens all done"); }
void SaveRecall::allDone() { standin_trace("save/recall screens all done"); }
