// Units of SCPI values: the conversion routines that the units table's
// descriptors name (stored power in watts, stored ratios as plain numbers;
// the user's dBm and dB-per-watt units, dB, percent, the window's SCPI power
// and ratio units, the front-panel units of windows, recorders, display
// windows and traces, the resolution index).
//
// The units table's descriptors refer to these routines, so every program
// that converts through the table links them.
#include <cmath>

#include "include/meas_types.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/scpi_utils.h"
#include "src/scpi/unit_conversions.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr Qzl_Float64 NOT_A_NUMBER_MARKER = 9.91E37;
constexpr int FEEDS_PER_WINDOW = 2;

Qzl_Float64 in64(const void* in) { return *static_cast<const Qzl_Float64*>(in); }
void out64(void* out, Qzl_Float64 v) { *static_cast<Qzl_Float64*>(out) = v; }

Qzl_Happening logged(const char* routine, Qzl_Happening hap) {
    if (hap != hap_OK) pell_printf("%s: hap %d\n", routine, hap);
    return hap;
}

// Element `index` of a state variable, read as `type`.
Qzl_Happening readState(Scum_Handle* hand, const Is_IdStruct* id, Is_Index index, void* dst, Qzl_Type type) {
    Is_Handle is = hand ? hand->isHandle : nullptr;
    if (is == nullptr) return hap_SCUMISReadFail;
    return is->safeRead(is, id, dst, index, type) == hap_OK ? hap_OK : hap_SCUMISReadFail;
}

// The descriptor's selector: the first state variable of its unit record.
Qzl_Happening selector(Scum_Handle* hand, const Scum_UnitStruct* unit, Qzl_GenericEnum* value) {
    if (unit == nullptr) return hap_SCUMISReadFail;
    return scum_readIsid(hand, unit->unitIsids, unit->maxIsids, 0, value, QZL_TYPE_ENUM);
}

// dB of a plain ratio; zero (or less) has none.
Qzl_Happening dbFromRatio(Qzl_Float64 in, Qzl_Float64* out) {
    Qzl_Float64 magnitude = std::fabs(in);
    if (!(magnitude > 0)) {
        *out = magnitude;
        return hap_argOutOfRange;
    }
    *out = 10 * std::log10(magnitude);
    return hap_OK;
}

Qzl_Float64 ratioFromDb(Qzl_Float64 in) { return std::pow(10.0, in / 10); }

}  // namespace

// Offset in dB of a SCPI power unit: dBm and dB-per-watt units relative to one watt.
Qzl_Float64 getOffsetFromSCPIPowerUnit(Scum_Handle* hand, Qzl_GenericEnum unit) {
    static const Is_IdStruct* const* const offsets[] = {
        nullptr,          &IST_offset_dbmw, &IST_offset_dbexw, &IST_offset_dbpew, &IST_offset_dbtw,
        &IST_offset_dbgw, &IST_offset_dbmaw, &IST_offset_dbkw, &IST_offset_dbw,   &IST_offset_dbmw,
        &IST_offset_dbuw, &IST_offset_dbnw, &IST_offset_dbpw, &IST_offset_dbfw,  &IST_offset_dbaw};
    Qzl_Float64 offset = 0;
    if (unit >= 1 && unit <= 14) readState(hand, *offsets[unit], 0, &offset, QZL_TYPE_F64);
    return offset;
}

namespace {

struct WindowUnit {
    Qzl_GenericEnum unit;
    Qzl_GenericEnum mode;
};

// The window's SCPI power unit and the measurement mode of its first feed.
Qzl_Happening windowUnit(Scum_Handle* hand, const Scum_UnitStruct* unitDesc, Qzl_GenericEnum* window,
                         WindowUnit* wu) {
    Qzl_Happening hap = selector(hand, unitDesc, window);
    if (hap == hap_OK) hap = readState(hand, IST_meas_units, *window, &wu->unit, QZL_TYPE_ENUM);
    wu->mode = 0;
    if (hap == hap_OK) readState(hand, IST_calc_measMode, *window * FEEDS_PER_WINDOW, &wu->mode, QZL_TYPE_ENUM);
    return hap;
}

// Front-panel units of measurement window w, into or out of the stored value.
Qzl_Happening windowValue(Scum_Handle* hand, void* out, const void* in, Qzl_GenericEnum window, bool into,
                          const char* routine) {
    Qzl_Float64 v = in64(in);
    out64(out, v);
    Qzl_GenericEnum units = 0;
    Qzl_Happening hap = readState(hand, IST_fpUnits, window, &units, QZL_TYPE_ENUM);
    if (hap != hap_OK) return logged(routine, hap);
    pell_printf("%s: in %f\n", routine, v);
    Qzl_Float64 r = v;
    switch (units) {
        case FP_DBM:
            if (into) {
                r = std::pow(10.0, (v - 30) / 10);
            } else {
                r = 10 * std::log10(std::fabs(v)) + 30;
            }
            break;
        case FP_WATTS: break;
        case FP_DB:
            if (into) {
                r = ratioFromDb(v);
            } else {
                hap = dbFromRatio(v, &r);
            }
            break;
        case FP_PERCENT: r = into ? v / 100 : v * 100; break;
        default: hap = hap_systemError;  // a units value outside its enumeration
    }
    out64(out, r);
    pell_printf("%s: out %f\n", routine, r);
    return logged(routine, hap);
}

// Trace units of channel c, into or out of the stored watts.
Qzl_Happening traceValue(Scum_Handle* hand, void* out, const void* in, Qzl_GenericEnum channel, bool into,
                         const char* routine) {
    Qzl_Float64 v = in64(in);
    out64(out, v);
    Qzl_GenericEnum units = 0;
    Qzl_Happening hap = readState(hand, IST_trac_unit, channel, &units, QZL_TYPE_ENUM);
    if (hap != hap_OK) return logged(routine, hap);
    pell_printf("%s: in %f\n", routine, v);
    Qzl_Float64 r = v;
    const auto unit = TraceUnit(units);
    if (unit != TraceUnit::watts && unit != TraceUnit::dBm) {
        hap = hap_systemError;
    } else if (traceUnitsLogarithmic(unit)) {
        r = into ? std::pow(10.0, (v - 30) / 10) : 10 * std::log10(std::fabs(v)) + 30;
    }
    out64(out, r);
    pell_printf("%s: out %f\n", routine, r);
    return logged(routine, hap);
}

}  // namespace

#define SCUM_UNIT_ROUTINE(name) \
    Qzl_Happening name(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit, Scum_ScaleType)

// ---- dBm and dB per watt: 10 log10(W) - offset --------------------------------------------------
SCUM_UNIT_ROUTINE(scum_dbmF64_to_WattsF64) {
    Qzl_Float64 offset = 0;
    Qzl_Happening hap = unit ? scum_readIsid(hand, unit->unitIsids, unit->maxIsids, 0, &offset, QZL_TYPE_F64) : hap_OK;
    if (hap != hap_OK) {
        out64(out, in64(in));
        return logged("scum_dbmF64_to_WattsF64", hap);
    }
    out64(out, std::pow(10.0, (in64(in) + offset) / 10));
    return hap_OK;
}

SCUM_UNIT_ROUTINE(scum_dbmF64_from_WattsF64) {
    Qzl_Float64 offset = 0;
    Qzl_Happening hap = unit ? scum_readIsid(hand, unit->unitIsids, unit->maxIsids, 0, &offset, QZL_TYPE_F64) : hap_OK;
    if (hap != hap_OK) {
        out64(out, in64(in));
        return logged("scum_dbmF64_from_WattsF64", hap);
    }
    out64(out, 10 * std::log10(std::fabs(in64(in))) - offset);
    return hap_OK;
}

// ---- dB and percent of plain ratios ---------------------------------------------------------------
SCUM_UNIT_ROUTINE(scum_dbF64_to_unitlessF64) {
    (void)hand, (void)unit;
    out64(out, ratioFromDb(in64(in)));
    return hap_OK;
}

SCUM_UNIT_ROUTINE(scum_dbF64_from_unitlessF64) {
    (void)hand, (void)unit;
    Qzl_Float64 r = 0;
    Qzl_Happening hap = dbFromRatio(in64(in), &r);
    out64(out, r);
    return logged("scum_dbF64_from_unitlessF64", hap);
}

SCUM_UNIT_ROUTINE(scum_percentF64_to_unitlessF64) {
    (void)hand, (void)unit;
    out64(out, in64(in) / 100);
    return hap_OK;
}

SCUM_UNIT_ROUTINE(scum_percentF64_from_unitlessF64) {
    (void)hand, (void)unit;
    out64(out, in64(in) * 100);
    return hap_OK;
}

// ---- the window's SCPI power unit (UNIT:POWer) ------------------------------------------------------
SCUM_UNIT_ROUTINE(scum_scpiPowerUnitsF64_to_WattsF64) {
    Qzl_Float64 v = in64(in);
    out64(out, v);
    Qzl_GenericEnum window = 0;
    WindowUnit wu{};
    Qzl_Happening hap = windowUnit(hand, unit, &window, &wu);
    if (hap != hap_OK) return logged("scum_scpiPowerUnitsF64_to_WattsF64", hap);
    if (wu.mode == PEAK_TO_AVERAGE) {
        out64(out, wu.unit == WATTS ? v / 100 : ratioFromDb(v));
    } else if (wu.unit != WATTS) {
        out64(out, std::pow(10.0, (v + getOffsetFromSCPIPowerUnit(hand, wu.unit)) / 10));
    }
    return hap_OK;
}

SCUM_UNIT_ROUTINE(scum_scpiPowerUnitsF64_from_WattsF64) {
    Qzl_Float64 v = in64(in);
    out64(out, v);
    Qzl_GenericEnum window = 0;
    WindowUnit wu{};
    Qzl_Happening hap = windowUnit(hand, unit, &window, &wu);
    if (hap != hap_OK) return logged("scum_scpiPowerUnitsF64_from_WattsF64", hap);
    if (wu.mode == PEAK_TO_AVERAGE) {
        if (wu.unit == WATTS) {
            out64(out, v * 100);
            return hap_OK;
        }
        Qzl_Float64 r = 0;
        hap = dbFromRatio(v, &r);
        out64(out, r);
        return logged("scum_scpiPowerUnitsF64_from_WattsF64", hap);
    }
    if (wu.unit == WATTS || scpi_windowFeedAtFastSpeed(window_t(window)) || v == NOT_A_NUMBER_MARKER) return hap_OK;
    out64(out, 10 * std::log10(std::fabs(v)) - getOffsetFromSCPIPowerUnit(hand, wu.unit));
    return hap_OK;
}

// ---- the window's SCPI ratio unit (UNIT:POWer:RATio): percent for W, dB otherwise ---------------------
SCUM_UNIT_ROUTINE(scum_scpiRatioUnitsF64_to_unitlessF64) {
    out64(out, in64(in));
    Qzl_GenericEnum window = 0;
    WindowUnit wu{};
    Qzl_Happening hap = windowUnit(hand, unit, &window, &wu);
    if (hap != hap_OK) return logged("scum_scpiRatioUnitsF64_to_unitlessF64", hap);
    return wu.unit == WATTS ? scum_percentF64_to_unitlessF64(hand, out, in, nullptr, 0)
                            : scum_dbF64_to_unitlessF64(hand, out, in, nullptr, 0);
}

SCUM_UNIT_ROUTINE(scum_scpiRatioUnitsF64_from_unitlessF64) {
    out64(out, in64(in));
    Qzl_GenericEnum window = 0;
    WindowUnit wu{};
    Qzl_Happening hap = windowUnit(hand, unit, &window, &wu);
    if (hap != hap_OK) return logged("scum_scpiRatioUnitsF64_from_unitlessF64", hap);
    return wu.unit == WATTS ? scum_percentF64_from_unitlessF64(hand, out, in, nullptr, 0)
                            : scum_dbF64_from_unitlessF64(hand, out, in, nullptr, 0);
}

// ---- front-panel units of a measurement window, a recorder's window, a display window -----------------
Qzl_Happening scpi_scpiunitlessF64_to_windowF64(Scum_Handle* hand, void* out, const void* in,
                                                const Scum_UnitStruct*, Scum_ScaleType, window_t window) {
    return windowValue(hand, out, in, window, true, "scpi_scpiunitlessF64_to_windowF64");
}

Qzl_Happening scpi_scpiunitlessF64_from_windowF64(Scum_Handle* hand, void* out, const void* in,
                                                  const Scum_UnitStruct*, Scum_ScaleType, window_t window) {
    return windowValue(hand, out, in, window, false, "scpi_scpiunitlessF64_from_windowF64");
}

namespace {

enum WindowOf { MEAS_WINDOW, RECORDER, DISPLAY_WINDOW };

// The measurement window that a descriptor's selector stands for.
Qzl_Happening windowOf(Scum_Handle* hand, const Scum_UnitStruct* unit, WindowOf kind, Qzl_GenericEnum* window) {
    Qzl_GenericEnum sel = 0;
    Qzl_Happening hap = selector(hand, unit, &sel);
    if (hap != hap_OK) return hap;
    switch (kind) {
        case MEAS_WINDOW: *window = sel; return hap_OK;
        case RECORDER: return readState(hand, IST_recorderWindow, sel, window, QZL_TYPE_ENUM);
        case DISPLAY_WINDOW: *window = scpi_displayWindowMeasurement(sel); return hap_OK;
    }
    return hap_SCUMISReadFail;
}

Qzl_Happening windowRoutine(Scum_Handle* hand, void* out, const void* in, const Scum_UnitStruct* unit, WindowOf kind,
                            bool into, const char* routine) {
    Qzl_GenericEnum window = 0;
    Qzl_Happening hap = windowOf(hand, unit, kind, &window);
    if (hap != hap_OK) {
        out64(out, in64(in));
        return logged(routine, hap);
    }
    return into ? scpi_scpiunitlessF64_to_windowF64(hand, out, in, unit, 0, window_t(window))
                : scpi_scpiunitlessF64_from_windowF64(hand, out, in, unit, 0, window_t(window));
}

}  // namespace

SCUM_UNIT_ROUTINE(scum_scpiunitlessF64_to_windowF64) {
    return windowRoutine(hand, out, in, unit, MEAS_WINDOW, true, "scum_scpiunitlessF64_to_windowF64");
}
SCUM_UNIT_ROUTINE(scum_scpiunitlessF64_from_windowF64) {
    return windowRoutine(hand, out, in, unit, MEAS_WINDOW, false, "scum_scpiunitlessF64_from_windowF64");
}
SCUM_UNIT_ROUTINE(scum_scpiunitlessF64_to_recorderF64) {
    return windowRoutine(hand, out, in, unit, RECORDER, true, "scum_scpiunitlessF64_to_recorderF64");
}
SCUM_UNIT_ROUTINE(scum_scpiunitlessF64_from_recorderF64) {
    return windowRoutine(hand, out, in, unit, RECORDER, false, "scum_scpiunitlessF64_from_recorderF64");
}
SCUM_UNIT_ROUTINE(scum_scpiunitlessF64_to_uppLowWindowF64) {
    return windowRoutine(hand, out, in, unit, DISPLAY_WINDOW, true, "scum_scpiunitlessF64_to_uppLowWindowF64");
}
SCUM_UNIT_ROUTINE(scum_scpiunitlessF64_from_uppLowWindowF64) {
    return windowRoutine(hand, out, in, unit, DISPLAY_WINDOW, false, "scum_scpiunitlessF64_from_uppLowWindowF64");
}

// ---- trace units of channel A or B ---------------------------------------------------------------------
Qzl_Happening scpi_scpiunitlessF64_to_trace_dBmW_F64(Scum_Handle* hand, void* out, const void* in,
                                                     const Scum_UnitStruct*, Scum_ScaleType, channel_t channel) {
    return traceValue(hand, out, in, channel, true, "scpi_scpiunitlessF64_to_trace_dBmW_F64");
}

Qzl_Happening scpi_scpiunitlessF64_from_trace_dBmW_F64(Scum_Handle* hand, void* out, const void* in,
                                                       const Scum_UnitStruct*, Scum_ScaleType, channel_t channel) {
    return traceValue(hand, out, in, channel, false, "scpi_scpiunitlessF64_from_trace_dBmW_F64");
}

SCUM_UNIT_ROUTINE(scum_scpiunitlessF64_to_trace12_dBmW_F64) {
    Qzl_GenericEnum channel = 0;
    Qzl_Happening hap = selector(hand, unit, &channel);
    if (hap != hap_OK) {
        out64(out, in64(in));
        return logged("scum_scpiunitlessF64_to_trace12_dBmW_F64", hap);
    }
    return scpi_scpiunitlessF64_to_trace_dBmW_F64(hand, out, in, unit, 0, channel_t(channel));
}

SCUM_UNIT_ROUTINE(scum_scpiunitlessF64_from_trace12_dBmW_F64) {
    Qzl_GenericEnum channel = 0;
    Qzl_Happening hap = selector(hand, unit, &channel);
    if (hap != hap_OK) {
        out64(out, in64(in));
        return logged("scum_scpiunitlessF64_from_trace12_dBmW_F64", hap);
    }
    return scpi_scpiunitlessF64_from_trace_dBmW_F64(hand, out, in, unit, 0, channel_t(channel));
}

// ---- measurement resolution: the number given into the index 0..3 -----------------------------------
SCUM_UNIT_ROUTINE(scum_cvtFloatResToEnumRes) {
    (void)hand, (void)unit;
    Qzl_Float64 v = in64(in);
    Qzl_Float64 index = 4;
    if (v == 0.001 || v == 4) {
        index = 3;
    } else if (v == 0.01 || v == 3) {
        index = 2;
    } else if (v == 0.1 || v == 2) {
        index = 1;
    } else if (v == 1) {
        index = 0;
    } else {
        out64(out, index);
        vantor1_printf(logLevelWarning, "scum_cvtFloatResToEnumRes: argOutOfRange\n");
        return logged("scum_cvtFloatResToEnumRes", hap_argOutOfRange);
    }
    out64(out, index);
    return hap_OK;
}

SCUM_UNIT_ROUTINE(scum_cvtEnumResToFloatRes) {
    (void)hand, (void)unit;
    out64(out, in64(in));
    return hap_OK;
}
