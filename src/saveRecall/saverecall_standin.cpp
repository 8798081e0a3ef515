#include "src/saveRecall/save_recall.h"

#include "src/common/standin_trace.h"

SaveRecall::SaveRecall() { standin_trace("SaveRecall"); }
CfTable::CfTable() { standin_trace("CfTable"); }
FdoTable::FdoTable() { standin_trace("FdoTable"); }
