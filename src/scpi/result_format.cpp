/*
 * Turns the values in a command's parameter slots into the text or bytes of its answer. A reading
 * goes through one dispatcher, which looks up the data format in the instrument state and hands
 * the slot to the ASCII or the binary formatter; the numbered reading formatters first put a ratio
 * unit table in place when their window holds a ratio. The binary and CONFigure? formatters
 * convert a local copy of the value to the output unit, so the slot keeps the stored one. The
 * CONFigure? answer is shared between two formatters: one opens the quote and the channel-list one
 * closes it, so they must run in that order.
 */
#include "src/scpi/result_format.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "qzl/core/int64.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi_conv.h"
#include "src/scpi/task_buffers.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/sud_table.h"

namespace {

// The length confWindow demands of a finite value's text; another length is answered with
// hap_formatterError.
constexpr int NR3_CHARS = 16;

// Window functions (function_t) that the CONFigure? answer names.
bool isRatioFunction(Qzl_GenericEnum f) {
    // The ratio and difference codes run in separate blocks that never overlap: 6 is a ratio, 10 a
    // difference and 13 neither. Code 0, which confWindow falls back to, is neither as well.
    return (f >= 5 && f <= 8) || (f >= 14 && f <= 19) || (f >= 26 && f <= 31);
}
bool isDifferenceFunction(Qzl_GenericEnum f) {
    return (f >= 9 && f <= 12) || (f >= 20 && f <= 25) || (f >= 32 && f <= 37);
}

// The short text of not-a-number and the infinities, else null.
const char* specialText(Qzl_Float64 v) {
    // Quiet and signalling not-a-number share one text. Null tells the caller that the value is
    // finite and still has to be converted and formatted.
    switch (qzl_fpclassify(v)) {
        case QZL_FPCLASS_QNAN:
        case QZL_FPCLASS_SNAN: return "9.91E37";
        case QZL_FPCLASS_PLUS_INF: return "9.9E37";
        case QZL_FPCLASS_MINUS_INF: return "-9.9E37";
        default: return nullptr;
    }
}

// The cast checks nothing: each formatter must read the member its slot was filled with, f64 for
// readings and i8 for the channel-list code.
Se_Parm* parm(void* slot) { return static_cast<Se_Parm*>(slot); }

// Writes exactly n bytes, zero bytes included, so it also serves binary data. The text overload
// measures with strlen and leaves the terminator out.
void put(STREAM* out, const void* bytes, size_t n) {
    out->vectors->putBlock(out, static_cast<const Qzl_UInt8*>(bytes), Qzl_Int32(n));
}
void put(STREAM* out, const char* text) { put(out, text, std::strlen(text)); }

// False when there is no state handle or the read fails. The type code must describe T, because
// the value is passed as a bare pointer. Callers set a default first or treat false as an error.
template <class T>
bool readState(const Is_IdStruct* id, Is_Index index, T* value, Qzl_Type type) {
    Is_Handle is = istateHandle;
    return is != nullptr && is->safeRead(is, id, value, index, type) == hap_OK;
}

// The value in the output unit `sud` (unchanged without one).
Qzl_Happening convertOut(Scpi_OpInfo* info, const Scpi_SuffixElement* suffixTable,
                         const Scum_ScalingUnitStruct* sud, Qzl_Float64* value, const char* routine) {
    // Without an output unit the value passes unchanged, and no conversion handle is needed.
    if (sud == nullptr) return hap_OK;
    Scum_Handle* scum = info != nullptr ? info->scumHandle : nullptr;
    if (scum == nullptr) return hap_systemError;
    // The conversion takes its target first and its source second, so the old value is copied to
    // keep the two apart. Entry 0 of the suffix table gives the unit of the stored value, which
    // means the table must not be null here.
    Qzl_Float64 stored = *value;
    Qzl_Happening hap = scum->convert(scum, value, &stored, QZL_TYPE_F64, sud, QZL_TYPE_F64, suffixTable[0].sud);
    if (hap != hap_OK) pell_printf("%s: convert error %d\n", routine, hap);
    return hap;
}

// The value in the response's output unit (unchanged when the response has none).
Qzl_Happening toOutputUnit(Scpi_OpInfo* info, const Scpi_SuffixElement* suffixTable, Qzl_Float64* value,
                           const char* routine) {
    // The unit stays null when the lookup finds none, and convertOut then leaves the value alone.
    const Scum_ScalingUnitStruct* sud = nullptr;
    Qzl_Happening hap = scpi_findOutputSud(suffixTable, &sud);
    if (hap != hap_OK) {
        pell_printf("%s: findOutputSud error %d\n", routine, hap);
        return hap;
    }
    return convertOut(info, suffixTable, sud, value, routine);
}

// The expected value of a ratio or relative configuration is a ratio: it is
// answered in the window's ratio unit, not as a power.
Qzl_Happening expectedValueOut(Scpi_OpInfo* info, const Scpi_SuffixElement* suffixTable, bool ratio, int window,
                               Qzl_Float64* value) {
    // Used for the log only; the formatters of the four windows share this name.
    const char* routine = "scpi_formQzlFloat64NR3_ConfWin";
    // The ratio path needs the stored unit from entry 0 of the table. Where that is missing, or
    // the value is no ratio, the ordinary output unit applies.
    if (!ratio || suffixTable == nullptr || suffixTable[0].sud == nullptr)
        return toOutputUnit(info, suffixTable, value, routine);
    // Indexed by the window counted from 0, so the order of the entries matters and the window
    // must be 0 to 3.
    const Scum_ScalingUnitStruct* const ratioUnit[] = {
        sud_quill_window1_scpiRatioUnitF64_unitlessF64, sud_quill_window2_scpiRatioUnitF64_unitlessF64,
        sud_quill_window3_scpiRatioUnitF64_unitlessF64, sud_quill_window4_scpiRatioUnitF64_unitlessF64};
    const Qzl_Float64 stored = *value;
    Qzl_Happening hap = convertOut(info, suffixTable, ratioUnit[window], value, routine);
    // A ratio of 0 (taken in percent) has no dB value: in a dB unit it is
    // minus infinity, as 0 W is, rather than a configuration left unanswered.
    if (hap == hap_argOutOfRange && stored == 0) {
        *value = -std::numeric_limits<Qzl_Float64>::infinity();
        // Success here lets confWindow classify the value a second time and write -9.9E37 for it.
        return hap_OK;
    }
    return hap;
}

// Builds the text up to and including the expected value and leaves the quote open. For a window
// with function 6, the relative state on and a not-a-number as expected value it writes
// "POW:AC:RAT:REL 9.91E37 with the opening quote alone.
Qzl_Happening confWindow(STREAM* out, void* slot, Scpi_OpInfo* info, const Scpi_SuffixElement* suffixTable,
                         int window) {
    Qzl_Boolean relative = 0;
    Qzl_GenericEnum function = 0;
    // A failed read sets the value back to 0, so the answer falls back to a plain, non-relative
    // power instead of failing.
    if (!readState(IST_calc_rel_state, window, &relative, QZL_TYPE_BOOLEAN)) relative = 0;
    if (!readState(IST_function, window, &function, QZL_TYPE_ENUM)) function = 0;
    Qzl_Float64 v = parm(slot)->f64.value;
    const char* special = specialText(v);
    char text[SCPI_NR3_TEXT] = {};
    // A not-a-number or an infinity skips the unit conversion and keeps its fixed text.
    if (special == nullptr) {
        Qzl_Happening hap = expectedValueOut(info, suffixTable, relative || isRatioFunction(function), window, &v);
        if (hap != hap_OK) return hap;
        special = specialText(v);  // 0 W in a dB unit is minus infinity
    }
    if (special == nullptr) {
        scpi_nr3Text(v, text, 15);
        if (std::strlen(text) != NR3_CHARS) return hap_formatterError;
    }
    const char* value = special != nullptr ? special : text;
    // Nothing is written above this line, so a failed conversion or a text of the wrong length
    // leaves no half answer in the stream.
    put(out, "\"POW:AC");
    if (isRatioFunction(function)) put(out, ":RAT");
    if (isDifferenceFunction(function)) put(out, ":DIFF");
    // Both choices end in the blank that separates the function from the value.
    put(out, relative ? ":REL " : " ");
    put(out, value);
    return hap_OK;
}

}  // namespace

// The two buffers must not overlap, since bytes still to be read would be overwritten. With a
// count of 4, d[0] takes s[3]; a count of 0 or less copies nothing.
void swapBytes(const void* source, void* destination, Qzl_Int8 count) {
    const auto* s = static_cast<const Qzl_UInt8*>(source);
    auto* d = static_cast<Qzl_UInt8*>(destination);
    for (int i = 0; i < count; ++i) d[i] = s[count - 1 - i];
}

Qzl_Happening scpi_formQzlFloat64Real(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo* info,
                                      const Scpi_SuffixElement* suffixTable) {
    Qzl_Float64 v = parm(slot)->f64.value;
    // A true result ends the formatter here, before any unit conversion or byte ordering.
    if (scpi_check754Specials(out, v)) return hap_OK;
    Qzl_Happening hap = toOutputUnit(info, suffixTable, &v, "scpi_formQzlFloat64Real");
    if (hap != hap_OK) return hap;
    // The result of the read is not checked: the order was set to normal beforehand.
    Qzl_GenericEnum order = NORMAL_BYTE_ORDER;
    readState(IST_form_bord, 0, &order, QZL_TYPE_ENUM);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    Qzl_UInt8 msbFirst[sizeof bits], bytes[sizeof bits];
    // Shifting picks the bytes by weight, so the result does not depend on the processor's own
    // byte order. The value 1.0 has the bits 3FF0000000000000 and gives 3F F0 followed by six zero
    // bytes; swapped, the six zeros come first, then F0 3F.
    for (size_t i = 0; i < sizeof bits; ++i) msbFirst[i] = Qzl_UInt8(bits >> (8 * (sizeof bits - 1 - i)));
    if (order == SWAPPED_BYTE_ORDER) {
        swapBytes(msbFirst, bytes, Qzl_Int8(sizeof bytes));
    } else {
        std::memcpy(bytes, msbFirst, sizeof bytes);
    }
    put(out, bytes, sizeof bytes);
    return hap_OK;
}

Qzl_Happening scpi_formQzlFloat64ScpiFormat(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info,
                                            const Scpi_SuffixElement* suffixTable) {
    // The flag suppresses a single answer: it is cleared as it is used, so the next reading is
    // formatted again unless the flag has been set anew.
    if (fastModeConversionDone) {
        fastModeConversionDone = false;
        return hap_OK;
    }
    Qzl_GenericEnum format = FORMAT_ASC;
    // Stands when the format cannot be read; a format code outside the three known ones gives the
    // same error.
    Qzl_Happening hap = hap_SCUMISReadFail;
    if (readState(IST_format_main, 0, &format, QZL_TYPE_ENUM)) {
        switch (format) {
            case FORMAT_ASC: hap = scpi_formQzlFloat64NR3(out, slot, table, info, suffixTable); break;
            case FORMAT_REAL: hap = scpi_formQzlFloat64Real(out, slot, table, info, suffixTable); break;
            // The null format succeeds without writing anything.
            case NULL_FORMAT: hap = hap_OK; break;
            default: hap = hap_SCUMISReadFail;
        }
    }
    if (hap != hap_OK) pell_printf("scpi_formQzlFloat64ScpiFormat: hap %d\n", hap);
    return hap;
}

// A plain power reading of window n (FETCh[n]?): a window that holds a ratio
// answers in its ratio unit (UNIT:POWer:RATio), as the ratio forms do; any
// other window in its power unit.
Qzl_Happening readingWindow(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info,
                            const Scpi_SuffixElement* suffixTable, int window) {
    Qzl_GenericEnum function = 0;
    // A window whose function cannot be read is answered in its power unit, like one that holds no
    // ratio.
    if (!readState(IST_function, window, &function, QZL_TYPE_ENUM) || !isRatioFunction(function))
        return scpi_formQzlFloat64ScpiFormat(out, slot, table, info, suffixTable);
    const Scum_ScalingUnitStruct* const ratioUnit[] = {
        sud_quill_window1_scpiRatioUnitF64_unitlessF64, sud_quill_window2_scpiRatioUnitF64_unitlessF64,
        sud_quill_window3_scpiRatioUnitF64_unitlessF64, sud_quill_window4_scpiRatioUnitF64_unitlessF64};
    // Replaces the caller's table for this one call. Entry 0 names the unit of the stored value, a
    // plain ratio, which convertOut takes as its source; entry 1 offers the window's ratio unit;
    // the null entry ends the list. The table is local, so it must not be kept beyond the call.
    const Scpi_SuffixElement ratio[] = {{"DUMMY_DEFAULT", sud_quill_unitlessF64_unitlessF64, SCPI_SUFFIX_DEFAULT_ELEMENT1},
                                        {"DUMMY_DEFAULT", ratioUnit[window], 0},
                                        {nullptr, nullptr, 0}};
    return scpi_formQzlFloat64ScpiFormat(out, slot, table, info, ratio);
}

// The formatter signature has no place for a window, so each window gets a function of its own.
// The suffix n counts from 1 and the index passed on from 0.
#define SCPI_READING_WINDOW(n)                                                                              \
    Qzl_Happening scpi_formQzlFloat64Reading##n(STREAM* out, void* slot, const Scpi_EnumTable* table,        \
                                                Scpi_OpInfo* info, const Scpi_SuffixElement* sfx) {          \
        return readingWindow(out, slot, table, info, sfx, (n) - 1);                                           \
    }
SCPI_READING_WINDOW(1)
SCPI_READING_WINDOW(2)
SCPI_READING_WINDOW(3)
SCPI_READING_WINDOW(4)
#undef SCPI_READING_WINDOW

#define SCPI_CONF_WINDOW(n)                                                                              \
    Qzl_Happening scpi_formQzlFloat64NR3_ConfWin##n(STREAM* out, void* slot, const Scpi_EnumTable*,        \
                                                    Scpi_OpInfo* info, const Scpi_SuffixElement* sfx) { \
        return confWindow(out, slot, info, sfx, (n) - 1);                                                \
    }
SCPI_CONF_WINDOW(1)
SCPI_CONF_WINDOW(2)
SCPI_CONF_WINDOW(3)
SCPI_CONF_WINDOW(4)
#undef SCPI_CONF_WINDOW

Qzl_Happening scpi_formQzlInt8_ChannelListPair(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                               const Scpi_SuffixElement*) {
    // The position in the table is the code itself, so entries must not be moved: code 3 gives
    // (@3) and code 12 gives (@2),(@1).
    static const char* const lists[] = {
        "",          "(@1)",      "(@2)",      "(@3)",      "(@4)",      "(@1),(@1)", "(@2),(@2)",
        "(@3),(@3)", "(@4),(@4)", "(@1),(@2)", "(@1),(@3)", "(@1),(@4)", "(@2),(@1)", "(@2),(@3)",
        "(@2),(@4)", "(@3),(@1)", "(@3),(@2)", "(@3),(@4)", "(@4),(@1)", "(@4),(@2)", "(@4),(@3)"};
    Qzl_Int8 code = parm(slot)->i8.value;
    // Code 0 writes the closing quote alone, which still ends the text that confWindow opened.
    if (code >= 0 && code <= 20) {
        put(out, lists[code]);
        put(out, "\"");
    }
    return hap_OK;
}
