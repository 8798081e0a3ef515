// UNIT and FORMat handlers: the power unit in which a window takes and
// returns values over SCPI (seen as a ratio unit too), kept in step with the
// window's front-panel units; and the result format.  The evaluator stores
// the values; the conversions are the units table's.
#include "src/meas/meas_state.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/panel_services.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/scpi/scpi_settings.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

bool isQuotient(Qzl_GenericEnum f) {
    return (f >= FUNCTION_A_OVER_A && f <= FUNCTION_D_OVER_D) || (f >= FUNCTION_A_OVER_B && f <= FUNCTION_B_OVER_D) ||
           (f >= FUNCTION_C_OVER_A && f <= FUNCTION_D_OVER_C);
}

}  // namespace

Qzl_Happening unit_pow_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_UInt8, Qzl_Boolean istIndexed_calc_rel_state,
                         Qzl_GenericEnum istIndexed_function) {
    const int w = scpi_suffixIndex(subop);
    if (!scpi_isWindow(w)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const Qzl_GenericEnum unit = istReadEnum(IST_meas_units, w, DBM);
    const bool ratio = istIndexed_calc_rel_state || isQuotient(istIndexed_function) ||
                       istReadEnum(IST_calc_measMode, 2 * w) == PEAK_TO_AVERAGE;
    fpUnits_t key = FP_DBM;  // every dB-power unit shows as dBm on the panel
    if (unit == DBM) key = ratio ? FP_DB : FP_DBM;
    if (unit == WATTS) key = ratio ? FP_PERCENT : FP_WATTS;
    fpanel_unitsKeyPressed(key, afHandle, AFUN_fpUnits, AFUN_anaMax, window_t(w));
    display_measurementUpdate(window_t(w), scpi_windowFunction(window_t(w)));
    return hap_OK;
}

Qzl_Happening unit_pow_q(Qzl_IntAlignStruct* subop, Qzl_UInt8, Qzl_GenericEnum istIndexed_meas_units,
                         Qzl_GenericEnum* resp1data) {
    if (!scpi_isWindow(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_meas_units;
    return hap_OK;
}

// The evaluator's store is the whole of the setting.
Qzl_Happening form_read_data_c(Qzl_GenericEnum) { return hap_OK; }
