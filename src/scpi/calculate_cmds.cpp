// CALCulate handlers of the measurement windows: the ones built so far.
#include "src/scpi/handler_support.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

// CALCulate[n]:RELative:STATe?: the stored state of window n.
Qzl_Happening calc_rel_state_q(Qzl_Boolean* resp1data, Qzl_Boolean istIndexed_calc_rel_state,
                               Qzl_IntAlignStruct* subop) {
    if (!scpi_isWindow(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_calc_rel_state;
    return hap_OK;
}
