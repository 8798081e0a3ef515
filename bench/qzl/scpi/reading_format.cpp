/*
 * Writes a double reading as NR3 text in one of two ways, chosen on each call by printfBaseline:
 * the framework's formatter, or a printf-based path that tries the special values first and
 * otherwise sends exactly 16 characters to the stream.
 */
#include "bench/qzl/scpi/reading_format.h"

#include <cstring>

#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "tests/support/printf_exponent_text.h"

namespace benchreading {
bool printfBaseline = false;
}  // namespace benchreading

namespace {

constexpr int kNr3Chars = 16;   // "+d.ddddddddE+ddd"

// The response formatter's steps for a double without a unit, on the
// printf-based text.
Qzl_Happening printfReading(STREAM* out, void* slot, Scpi_OpInfo* info) {
    double v = static_cast<Se_Parm*>(slot)->f64.value;
    if (scpi_check754Specials(out, v)) return hap_OK;
    char text[SCPI_NR3_TEXT];
    reference::printfExponentText(v, text, 9, 3, -308, 15);
    // Ends the text at 16 characters, so -12.3456789012 goes out as -1.23456789E+001.
    text[kNr3Chars] = 0;
    // Without an info record or its handle the copy is skipped and the text is still sent.
    if (info && info->scpi_handle) std::memcpy(info->scpi_handle->result65x, text, SCPI_NR3_TEXT);
    out->vectors->putBlock(out, reinterpret_cast<const Qzl_UInt8*>(text), kNr3Chars);
    return hap_OK;
}

}  // namespace

Qzl_Happening bench_formReading(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo* info,
                                const Scpi_SuffixElement* suffixTable) {
    if (benchreading::printfBaseline) return printfReading(out, slot, info);
    return scpi_formQzlFloat64NR3(out, slot, table, info, suffixTable);
}
