// The one stand-in of every binding stub whose command handler is not built
// yet: the request fails visibly, nothing changes.
#include "qzl/core/hapreporter.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {
constexpr int HANDLE_HAPREPORTER = 4;
}  // namespace

Qzl_Happening se_stubNotImplemented(Is_Handle, void** handles, const Se_Fop*, Se_Parm**) {
    HrHandle* hr = handles ? static_cast<HrHandle*>(handles[HANDLE_HAPREPORTER]) : nullptr;
    if (hr == nullptr) return hap_execGenError;
    hr->writeString(hr, hap_execGenError, "not implemented");
    return hap_hapReported;
}
