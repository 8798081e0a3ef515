// SI-prefix multipliers of front-panel entry, and the trace units of the
// channel a display window traces.
#include "src/scpi/unit_multipliers.h"

#include "qzl/core/scum.h"
#include "src/scpi/scpi_utils.h"
#include "src/scpi/unit_conversions.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

Qzl_Float64 getLinearMultFromSuffix(watts_multiplier_t suffix) {
    static const Qzl_Float64 factor[] = {1E-18, 1E-15, 1E-12, 1E-9, 1E-6, 1E-3, 1, 1E3, 1E6, 1E9, 1E12, 1E15, 1E18, 1};
    if (suffix < FP_ATTOWATT || suffix > FP_DEFAULT) {
        handle_assert_error("suffix <= FP_DEFAULT", __FILE__, __LINE__);
        return 1;
    }
    return factor[suffix];
}

namespace {

Qzl_Float64 in64(const void* in) { return *static_cast<const Qzl_Float64*>(in); }
void out64(void* out, Qzl_Float64 v) { *static_cast<Qzl_Float64*>(out) = v; }
Qzl_Float64 entryFactor() { return getLinearMultFromSuffix(watts_multiplier_t(scpi_entrySuffix())); }

// The channel traced in the display window a descriptor's selector names.
Qzl_Happening tracedChannel(Scum_Handle* hand, const Scum_UnitStruct* unit, channel_t* channel) {
    Qzl_GenericEnum displayWindow = 0;
    if (unit == nullptr) return hap_SCUMISReadFail;
    Qzl_Happening hap = scum_readIsid(hand, unit->unitIsids, unit->maxIsids, 0, &displayWindow, QZL_TYPE_ENUM);
    if (hap != hap_OK) return hap;
    Qzl_GenericEnum feed = scpi_displayWindowTraceFeed(displayWindow);
    *channel = feed <= CHANNEL_C ? channel_t(feed) : CHANNEL_D;
    return hap_OK;
}

}  // namespace

#define SCUM_UNIT_ROUTINE(name) \
    Qzl_Happening name(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit, Scum_ScaleType)

SCUM_UNIT_ROUTINE(scum_wattsMultiplier_to_watts) {
    (void)hand, (void)unit;
    out64(out, in64(in) * entryFactor());
    return hap_OK;
}
SCUM_UNIT_ROUTINE(scum_wattsMultiplier_from_watts) {
    (void)hand, (void)unit;
    out64(out, in64(in) / entryFactor());
    return hap_OK;
}
SCUM_UNIT_ROUTINE(scum_percentMultiplier_to_percent) {
    (void)hand, (void)unit;
    out64(out, (in64(in) / 100) * entryFactor());
    return hap_OK;
}
SCUM_UNIT_ROUTINE(scum_percentMultiplier_from_percent) {
    (void)hand, (void)unit;
    out64(out, (in64(in) * 100) / entryFactor());
    return hap_OK;
}

SCUM_UNIT_ROUTINE(scum_scpiunitlessF64_to_traceUppLowWnd_dBmW_F64) {
    channel_t channel = CHANNEL_A;
    Qzl_Happening hap = tracedChannel(hand, unit, &channel);
    if (hap != hap_OK) {
        out64(out, in64(in));
        pell_printf("scum_scpiunitlessF64_to_traceUppLowWnd_dBmW_F64: hap %d\n", hap);
        return hap;
    }
    return scpi_scpiunitlessF64_to_trace_dBmW_F64(hand, out, in, unit, 0, channel);
}
SCUM_UNIT_ROUTINE(scum_scpiunitlessF64_from_traceUppLowWnd_dBmW_F64) {
    channel_t channel = CHANNEL_A;
    Qzl_Happening hap = tracedChannel(hand, unit, &channel);
    if (hap != hap_OK) {
        out64(out, in64(in));
        pell_printf("scum_scpiunitlessF64_from_traceUppLowWnd_dBmW_F64: hap %d\n", hap);
        return hap;
    }
    return scpi_scpiunitlessF64_from_trace_dBmW_F64(hand, out, in, unit, 0, channel);
}
