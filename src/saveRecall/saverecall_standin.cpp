// The state registers until they arrive: start-up makes the object.
#include "src/saveRecall/save_recall.h"

#include "src/common/standin_trace.h"

SaveRecall::SaveRecall() { standin_trace("SaveRecall"); }
