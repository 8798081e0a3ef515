// The trigger settings that channels A and B share (level, delay, holdoff,
// hysteresis, slope) and the per-channel trigger count: the handlers built
// so far.
#include "src/scpi/handler_support.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

// SEQuence1 (or none) addresses the settings shared by A and B; the command
// tree offers SEQuence2 as well, which the handlers refuse.
bool sharedSequence(const Qzl_IntAlignStruct* subop) { return scpi_suffixIndex(subop) == 0; }

}  // namespace

// TRIGger[:SEQuence[1]]:DELay? [MIN|MAX]
Qzl_Happening trig_delay_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 ist_trig_delay_min,
                           Qzl_Float64 ist_trig_delay_max, Qzl_Float64 istIndexed_trig_delay,
                           Qzl_IntAlignStruct* subop) {
    if (!sharedSequence(subop)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = scpi_valueOrLimit(fop, istIndexed_trig_delay, ist_trig_delay_min, ist_trig_delay_max);
    return hap_OK;
}
