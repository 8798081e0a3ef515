// Response formatters: one result slot into SCPI response text on the
// connection's output stream.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "qzl/core/int64.h"
#include "qzl/core/scum.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi_conv.h"
#include "qzl/scpi/scpi_parser.h"

namespace {

constexpr int NR1_BUFFER = 21;
constexpr int COUNT_BUFFER = 11;
constexpr int NR3_CHARS = 16;

Se_Parm* parm(void* slot) { return static_cast<Se_Parm*>(slot); }

void put(STREAM* out, const char* text, size_t n) {
    out->vectors->putBlock(out, reinterpret_cast<const Qzl_UInt8*>(text), Qzl_Int32(n));
}
void put(STREAM* out, const char* text) { put(out, text, std::strlen(text)); }

Qzl_Happening convertOut(Scpi_OpInfo* info, void* dst, Qzl_Type typeOut, const void* src, Qzl_Type typeIn,
                         const Scpi_SuffixElement* table, const Scum_ScalingUnitStruct* outSud) {
    Scum_Handle* scum = info ? info->scumHandle : nullptr;
    if (scum == nullptr) return hap_systemError;
    return scum->convert(scum, dst, src, typeOut, outSud, typeIn, table[0].sud);
}

void writeNR1(STREAM* out, std::uint64_t magnitude, bool negative) {
    char buf[NR1_BUFFER];
    int i = NR1_BUFFER;
    do {
        buf[--i] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude && i > 1);
    buf[--i] = negative ? '-' : '+';
    put(out, buf + i, size_t(NR1_BUFFER - i));
}

void writeNR3(STREAM* out, Qzl_Float64 v, int significant) {
    char text[SCPI_NR3_TEXT];
    scpi_nr3Text(v, text, significant);
    put(out, text, NR3_CHARS);
}

// Integers widened to 32 or 64 bits, as NR1 or (with an output unit or on
// request) NR3.
enum class Form { Auto, NR1, NR3 };

Qzl_Happening formSigned(STREAM* out, std::int64_t v, bool wide, Scpi_OpInfo* info,
                         const Scpi_SuffixElement* table, Form form) {
    const Scum_ScalingUnitStruct* sud = nullptr;
    Qzl_Happening h = scpi_findOutputSud(table, &sud);
    if (h != hap_OK) return h;
    bool nr3 = form == Form::NR3 || (form == Form::Auto && sud);
    if (nr3) {
        Qzl_Float64 d = Qzl_Float64(v);
        if (sud) {
            Qzl_Int32 v32 = Qzl_Int32(v);
            Qzl_Int64 v64 = qzl_mki64(v);
            h = wide ? convertOut(info, &d, QZL_TYPE_F64, &v64, QZL_TYPE_I64, table, sud)
                     : convertOut(info, &d, QZL_TYPE_F64, &v32, QZL_TYPE_I32, table, sud);
            if (h != hap_OK) return h;
        }
        writeNR3(out, d, 15);
        return hap_OK;
    }
    if (sud) {
        if (wide) {
            Qzl_Int64 in = qzl_mki64(v), res{};
            if ((h = convertOut(info, &res, QZL_TYPE_I64, &in, QZL_TYPE_I64, table, sud)) != hap_OK) return h;
            v = qzl_i64(res);
        } else {
            Qzl_Int32 in = Qzl_Int32(v), res = 0;
            if ((h = convertOut(info, &res, QZL_TYPE_I32, &in, QZL_TYPE_I32, table, sud)) != hap_OK) return h;
            v = res;
        }
    }
    if (v == INT64_MIN) {
        put(out, "-9223372036854775808");
        return hap_OK;
    }
    writeNR1(out, std::uint64_t(v < 0 ? -v : v), v < 0);
    return hap_OK;
}

Qzl_Happening formUnsigned(STREAM* out, std::uint64_t v, bool wide, Scpi_OpInfo* info,
                           const Scpi_SuffixElement* table, Form form) {
    const Scum_ScalingUnitStruct* sud = nullptr;
    Qzl_Happening h = scpi_findOutputSud(table, &sud);
    if (h != hap_OK) return h;
    bool nr3 = !wide && (form == Form::NR3 || (form == Form::Auto && sud));
    if (nr3) {
        Qzl_Float64 d = Qzl_Float64(v);
        if (sud) {
            Qzl_UInt32 v32 = Qzl_UInt32(v);
            if ((h = convertOut(info, &d, QZL_TYPE_F64, &v32, QZL_TYPE_U32, table, sud)) != hap_OK) return h;
        }
        writeNR3(out, d, 15);
        return hap_OK;
    }
    if (sud) {
        if (wide) {
            Qzl_UInt64 in = qzl_mku64(v), res{};
            if ((h = convertOut(info, &res, QZL_TYPE_U64, &in, QZL_TYPE_U64, table, sud)) != hap_OK) return h;
            v = qzl_u64(res);
        } else {
            Qzl_UInt32 in = Qzl_UInt32(v), res = 0;
            if ((h = convertOut(info, &res, QZL_TYPE_U32, &in, QZL_TYPE_U32, table, sud)) != hap_OK) return h;
            v = res;
        }
    }
    writeNR1(out, v, false);
    return hap_OK;
}

Qzl_Happening formFloat(STREAM* out, Qzl_Float64 v, Qzl_Type type, const void* src, Scpi_OpInfo* info,
                        const Scpi_SuffixElement* table, int significant, char* keep) {
    if (scpi_check754Specials(out, v)) return hap_OK;
    const Scum_ScalingUnitStruct* sud = nullptr;
    Qzl_Happening h = scpi_findOutputSud(table, &sud);
    if (h != hap_OK) return h;
    if (sud && (h = convertOut(info, &v, QZL_TYPE_F64, src, type, table, sud)) != hap_OK) return h;
    char text[SCPI_NR3_TEXT];
    scpi_nr3Text(v, text, significant);
    if (keep) std::memcpy(keep, text, SCPI_NR3_TEXT);
    put(out, text, NR3_CHARS);
    return hap_OK;
}

Qzl_Happening writeBlock(STREAM* out, const Qzl_Block& b, bool unbuffered) {
    char head[COUNT_BUFFER + 2];
    Qzl_Index16 start = COUNT_BUFFER + 2;
    Qzl_UInt32 count = b.count < 0 ? 0 : Qzl_UInt32(b.count);
    if (count >= 1000000000u || scpi_formIntToAscii(count, head, &start) != hap_OK || start < 2)
        return hap_formatterError;
    int digits = COUNT_BUFFER + 2 - start;
    head[--start] = char('0' + digits);
    head[--start] = '#';
    put(out, head + start, size_t(COUNT_BUFFER + 2 - start));
    if (count) {
        if (unbuffered)
            out->vectors->putBlockUnbuff(out, b.blockPtr, Qzl_Int32(count));
        else
            out->vectors->putBlock(out, b.blockPtr, Qzl_Int32(count));
    }
    return hap_OK;
}

}  // namespace

// ---- helpers ------------------------------------------------------------------------------------
void scpi_nr3Text(Qzl_Float64 value, char* text, int significant) {
    cvt_Float642String(value, text, 9, 3, -308, significant);
    text[NR3_CHARS] = 0;
}

Qzl_Happening scpi_findOutputSud(const Scpi_SuffixElement* table, const Scum_ScalingUnitStruct** sud) {
    *sud = nullptr;
    if (table == nullptr || table[0].sud == nullptr) return hap_OK;
    if (table[0].eng_prefix == SCPI_SUFFIX_DEFAULT_ELEMENT1) {
        *sud = table[1].sud;
        return hap_OK;
    }
    const char* name = table[0].suffix;
    if (name == nullptr) return hap_badSuffix;
    Qzl_Int16 power = 0;
    Qzl_Int16 r = scpi_checkSuffix(Qzl_Index16(std::strlen(name)), name, table + 1, &power);
    if (r == 0) return hap_badSuffix;
    *sud = table[r].sud;
    return hap_OK;
}

Qzl_Happening scpi_formIntToAscii(Qzl_UInt32 n, char* buf, Qzl_Index16* start) {
    Qzl_Index16 i = *start;
    do {
        if (i <= 0) return hap_formatterError;
        buf[--i] = char('0' + n % 10);
        n /= 10;
    } while (n);
    *start = i;
    return hap_OK;
}

Qzl_Happening scpi_getSubopsFromInfo(Scpi_OpInfo* info, const Qzl_IntAlignStruct** subops) {
    if (info == nullptr || info->in == nullptr || subops == nullptr) return hap_fail;
    *subops = info->in->subopcodes;
    return hap_OK;
}

bool scpi_check754Specials(STREAM* out, Qzl_Float64 value) {
    switch (qzl_fpclassify(value)) {
        case QZL_FPCLASS_QNAN:
        case QZL_FPCLASS_SNAN: put(out, "9.91E37"); return true;
        case QZL_FPCLASS_PLUS_INF: put(out, "9.9E37"); return true;
        case QZL_FPCLASS_MINUS_INF: put(out, "-9.9E37"); return true;
        default: return false;
    }
}

// ---- numbers ---------------------------------------------------------------------------------------
#define SCPI_FORM_ARGS STREAM *out, void *slot, const Scpi_EnumTable *, Scpi_OpInfo *info, const Scpi_SuffixElement *t
#define SCPI_SIGNED(name, field, form) \
    Qzl_Happening name(SCPI_FORM_ARGS) { return formSigned(out, parm(slot)->field.value, false, info, t, form); }
#define SCPI_UNSIGNED(name, field, form) \
    Qzl_Happening name(SCPI_FORM_ARGS) { return formUnsigned(out, parm(slot)->field.value, false, info, t, form); }
SCPI_SIGNED(scpi_formQzlInt8, i8, Form::Auto)
SCPI_SIGNED(scpi_formQzlInt16, i16, Form::Auto)
SCPI_SIGNED(scpi_formQzlInt32, i32, Form::Auto)
SCPI_SIGNED(scpi_formQzlInt8NR1, i8, Form::NR1)
SCPI_SIGNED(scpi_formQzlInt16NR1, i16, Form::NR1)
SCPI_SIGNED(scpi_formQzlInt32NR1, i32, Form::NR1)
SCPI_SIGNED(scpi_formQzlInt8NR3, i8, Form::NR3)
SCPI_SIGNED(scpi_formQzlInt16NR3, i16, Form::NR3)
SCPI_SIGNED(scpi_formQzlInt32NR3, i32, Form::NR3)
SCPI_UNSIGNED(scpi_formQzlUInt8, u8, Form::Auto)
SCPI_UNSIGNED(scpi_formQzlUInt16, u16, Form::Auto)
SCPI_UNSIGNED(scpi_formQzlUInt32, u32, Form::Auto)
SCPI_UNSIGNED(scpi_formQzlUInt8NR1, u8, Form::NR1)
SCPI_UNSIGNED(scpi_formQzlUInt16NR1, u16, Form::NR1)
SCPI_UNSIGNED(scpi_formQzlUInt32NR1, u32, Form::NR1)
SCPI_UNSIGNED(scpi_formQzlUInt8NR3, u8, Form::NR3)
SCPI_UNSIGNED(scpi_formQzlUInt16NR3, u16, Form::NR3)
SCPI_UNSIGNED(scpi_formQzlUInt32NR3, u32, Form::NR3)
#undef SCPI_SIGNED
#undef SCPI_UNSIGNED

Qzl_Happening scpi_formQzlInt64(SCPI_FORM_ARGS) {
    return formSigned(out, qzl_i64(parm(slot)->i64.value), true, info, t, Form::Auto);
}
Qzl_Happening scpi_formQzlInt64NR1(SCPI_FORM_ARGS) {
    return formSigned(out, qzl_i64(parm(slot)->i64.value), true, info, t, Form::NR1);
}
Qzl_Happening scpi_formQzlInt64NR3(SCPI_FORM_ARGS) {
    return formSigned(out, qzl_i64(parm(slot)->i64.value), true, info, t, Form::NR3);
}
Qzl_Happening scpi_formQzlUInt64(SCPI_FORM_ARGS) {
    return formUnsigned(out, qzl_u64(parm(slot)->u64.value), true, info, t, Form::NR1);
}

Qzl_Happening scpi_formQzlFloat64NR3(SCPI_FORM_ARGS) {
    Qzl_Float64 v = parm(slot)->f64.value;
    char* keep = info && info->scpi_handle ? info->scpi_handle->result65x : nullptr;
    return formFloat(out, v, QZL_TYPE_F64, &parm(slot)->f64.value, info, t, 15, keep);
}
Qzl_Happening scpi_formQzlFloat32NR3(SCPI_FORM_ARGS) {
    Qzl_Float32 f = parm(slot)->f32.value;
    return formFloat(out, Qzl_Float64(f), QZL_TYPE_F32, &parm(slot)->f32.value, info, t, 7, nullptr);
}

// ---- booleans, mnemonics and text --------------------------------------------------------------
Qzl_Happening scpi_formQzlBoolean(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                  const Scpi_SuffixElement*) {
    put(out, parm(slot)->boolean.value ? "1" : "0");
    return hap_OK;
}

Qzl_Happening scpi_formQzlAuto(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                               const Scpi_SuffixElement*) {
    Qzl_GenericEnum v = parm(slot)->enumeration.value;
    if (v != 0 && v != 1) return hap_formatterError;
    put(out, v ? "1" : "0");
    return hap_OK;
}

Qzl_Happening scpi_formQzlEnum(STREAM* out, void* slot, const Scpi_EnumTable* table, Scpi_OpInfo*,
                               const Scpi_SuffixElement*) {
    if (table == nullptr) return hap_noCharTable;
    Qzl_GenericEnum v = parm(slot)->enumeration.value;
    for (int i = 0; table->character_table[i]; ++i)
        if (table->value_table[i] == v) {
            put(out, table->character_table[i]);
            return hap_OK;
        }
    return hap_formatterError;
}

Qzl_Happening scpi_formQzlChar(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                               const Scpi_SuffixElement*) {
    const Se_ParmOpCharacter& c = parm(slot)->character;
    if (c.count && c.value) put(out, c.value, c.count);
    return hap_OK;
}

Qzl_Happening scpi_formQzlStringUnquoted(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                         const Scpi_SuffixElement*) {
    const char* text = parm(slot)->string.value;
    if (text) put(out, text);
    return hap_OK;
}

Qzl_Happening scpi_formQzlStringQuoted(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                       const Scpi_SuffixElement*) {
    const char* text = parm(slot)->string.value;
    out->vectors->putChar(out, '"');
    for (const char* p = text; p && *p; ++p) {
        if (*p == '"') out->vectors->putChar(out, '"');
        out->vectors->putChar(out, Qzl_UInt8(*p));
    }
    out->vectors->putChar(out, '"');
    return hap_OK;
}

Qzl_Happening scpi_formQzlArbAscii(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                   const Scpi_SuffixElement*) {
    const Qzl_Block& b = parm(slot)->block.value;
    if (b.count > 0) out->vectors->putBlock(out, b.blockPtr, b.count);
    return hap_impliedRMT;
}

Qzl_Happening scpi_formQzlDefBlock(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                   const Scpi_SuffixElement*) {
    return writeBlock(out, parm(slot)->block.value, false);
}

Qzl_Happening scpi_formUnbuffQzlDefBlock(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                         const Scpi_SuffixElement*) {
    return writeBlock(out, parm(slot)->block.value, true);
}

Qzl_Happening scpi_formQzlIndefBlock(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                     const Scpi_SuffixElement*) {
    const Qzl_Block& b = parm(slot)->block.value;
    put(out, "#0");
    if (b.count > 0) out->vectors->putBlock(out, b.blockPtr, b.count);
    return hap_impliedRMT;
}
