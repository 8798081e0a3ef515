#include "src/scpi/memory_lists.h"

#include <algorithm>

#include "src/meas/meas_state.h"
#include "qzl/core/scpi_status.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"

namespace {

bool inside(double v, const Is_IdStruct* min, const Is_IdStruct* max) {
    return v >= istReadF64(min, 0) && v <= istReadF64(max, 0);
}

}  // namespace

uint16_t memoryListValues(const Se_Fop* fop, uint16_t slots, double* values) {
    uint16_t n = 0;
    const uint16_t count = fop != nullptr ? std::min<uint16_t>(fop->nparms, slots) : 0;
    for (uint16_t i = 0; i < count; ++i) {
        Se_ParmOp* p = fop->parmPtr[i];
        if (p == nullptr || p->dataType != SE_DATA_NUMERIC) continue;
        values[n++] = se_parm(p)->f64.value;
    }
    return n;
}

MemoryListCheck memoryCheckFrequencies(const double* hz, uint16_t n) {
    Qzl_Happening range = hap_OK;
    bool ascending = true;
    for (uint16_t i = 0; i < n; ++i) {
        if (!inside(hz[i], IST_conf_frequency_min, IST_conf_frequency_max)) range = hap_argOutOfRange;
        if (i > 0 && !(hz[i] > hz[i - 1])) ascending = false;
    }
    if (!ascending && hrScpiHandle != nullptr)
        hrScpiHandle->writeString(hrScpiHandle, HAP_PARAMETER_ERROR, "%s", "Frequency list must be in ascending order");
    return {range == hap_OK && ascending, range};
}

MemoryListCheck memoryCheckValues(const double* values, uint16_t n, const Is_IdStruct* min, const Is_IdStruct* max) {
    for (uint16_t i = 0; i < n; ++i)
        if (!inside(values[i], min, max)) return {false, hap_argOutOfRange};
    return {true, hap_OK};
}
