// The measurement window objects not built yet, as far as the display core
// asks of them: the trace and CCDF-table kinds are copies of the shared
// base, whose slots do nothing.
#include "src/display/measwnd.h"

#include <string>

#include "src/common/standin_trace.h"
#include "src/display/display.h"
#include "src/display/measwnd_kind.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

template <class K>
MeasWndInst_t* baseCopy(measWndType_t type) {
    return measWnd_newKind<K>(type, __LINE__);
}

}  // namespace

MeasWndInst_t* traceWnd_create() { return baseCopy<TraceWnd_Tag>(WND_TRACE); }
MeasWndInst_t* ccdfTabWnd_create() { return baseCopy<CcdfTabWnd_Tag>(WND_CCDF_TABLE); }


