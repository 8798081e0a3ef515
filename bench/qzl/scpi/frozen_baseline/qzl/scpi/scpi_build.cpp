// Build routines: one lexed parameter token into one evaluator parameter slot.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "qzl/core/int64.h"
#include "qzl/core/scum.h"
#include "qzl/scpi/scpi_conv.h"
#include "qzl/scpi/scpi_lex.h"
#include "qzl/scpi/scpi_parser.h"

namespace {

// Turns one lexed parameter token into a typed evaluator parameter. Integers and floats resolve
// their suffix first, then go either through the units converter, when the first table entry has a
// unit, or straight from the digits, and afterwards give the extension digits back to the pool.
// Integers of up to 32 bits share cvtAcd and these limits, floats share buildFloat64, and
// mnemonics share a table lookup. A slot may be read only after hap_OK, because some builders fill
// in its type even when the conversion failed.
struct IntRule {
    int width;             // most digits before the point
    std::uint64_t guard;   // largest value of the first width - 1 digits
    bool isSigned;
    std::uint64_t maxPositive;
    std::uint64_t maxNegative;  // magnitude
};
// guard is maxPositive divided by ten, here 32767 / 10 = 3276. Digits that pass it can still
// exceed the limit with the last digit, so a second test follows. The 8-bit types borrow the
// 16-bit rules and are narrowed later.
constexpr IntRule ruleInt16{5, 3276, true, 32767, 32768};
constexpr IntRule ruleUInt16{5, 6553, false, 65535, 0};
constexpr IntRule ruleInt32{10, 214748364, true, 2147483647, 2147483648ull};
constexpr IntRule ruleUInt32{10, 429496729, false, 4294967295ull, 0};

// The rounded integer of a decimal number (halves away from zero).
Qzl_Happening cvtAcd(const Qzl_BCD* b, std::int64_t* out, Qzl_Index16 scale, const IntRule& rule) {
    const Qzl_UInt8* m = b->mantissa;
    // Relies on normalised digits: a leading 0 means that the whole number is zero, whatever its
    // exponent or sign.
    if (m[0] == 0) {
        *out = 0;
        return hap_OK;
    }
    // Number of digits before the decimal point, as the mantissa is a whole number of
    // QZL_BCD_DIGITS digits. For 12.5 the digits start 1 2 5 and the exponent is 2 -
    // QZL_BCD_DIGITS, so n is 2.
    int n = b->exponent + scale + QZL_BCD_DIGITS;
    // Has to come before the loop: with at most ten digits left, mag cannot overflow its 64 bits.
    if (n > rule.width) return hap_argOutOfRange;
    std::uint64_t mag = 0;
    int last = 0;
    if (n > 0) {
        // Leaves out the last digit before the point, so that the guard can be tested first and
        // the last digit judged together with the rounding.
        for (int i = 0; i < n - 1; ++i) mag = mag * 10 + m[i];
        if (mag > rule.guard) return hap_argOutOfRange;
        last = m[n - 1];
    }
    // The first digit after the point alone decides: 12.5 has m[2] = 5 and becomes 13. With n = 0
    // the number is below 1, and 0.5 still rounds up to 1; with n negative it is below 0.1 and
    // gives 0. If n reaches QZL_BCD_DIGITS there is no further digit to look at.
    int inc = n >= 0 && n < QZL_BCD_DIGITS && m[n] > 4 ? 1 : 0;
    if (rule.isSigned) {
        mag = (n > 0 ? mag * 10 + std::uint64_t(last) : 0) + std::uint64_t(inc);
        if (b->sign) {
            // The negative side reaches one further: 32768 is accepted for 16 bits only with the
            // sign set. As rounding is already included, 32767.5 has become 32768 here and fails
            // the positive test.
            if (mag > rule.maxNegative) return hap_argOutOfRange;
            *out = -std::int64_t(mag);
        } else {
            if (mag > rule.maxPositive) return hap_argOutOfRange;
            *out = std::int64_t(mag);
        }
        return hap_OK;
    }
    // mag still lacks its last digit here. Both unsigned limits end in 5, so the last digit
    // matters only if the others equal those of the limit: 65535 passes with 5, while 65535.5
    // gives 5 + 1 = 6 and is refused.
    if (n > 0 && mag * 10 == rule.maxPositive - 5 && last + inc > 5) return hap_argOutOfRange;
    mag = n > 0 ? mag * 10 + std::uint64_t(last + inc) : std::uint64_t(inc);
    // Refuses every negative number with a nonzero first digit, even -0.2, which would round to 0.
    // Minus zero has already returned above.
    if (b->sign) return hap_argOutOfRange;
    *out = std::int64_t(mag);
    return hap_OK;
}

// Writes *out only on success. The cast keeps the value as long as the rule passed in belongs to
// T.
template <class T>
Qzl_Happening cvtTo(const Qzl_BCD* b, T* out, Qzl_Index16 scale, const IntRule& rule) {
    std::int64_t v = 0;
    Qzl_Happening h = cvtAcd(b, &v, scale, rule);
    if (h == hap_OK) *out = T(v);
    return h;
}

Se_Parm* parm(void* slot) { return static_cast<Se_Parm*>(slot); }

// The extension digits of a number go back to the pool.
void giveBackExtension(Scpi_DecimalInput* in, Scpi_OpInfo* info) {
    // Without info or its pool nothing can be released, but the pointer and length are cleared all
    // the same, so a second call for the same token does nothing.
    if (in->ebcd.ext.mantissa && info && info->pool)
        scpi_memRelease(reinterpret_cast<char*>(in->ebcd.ext.mantissa), info->pool);
    in->ebcd.ext.mantissa = nullptr;
    in->ebcd.ext.length = 0;
}

// The first table entry stands for the unit of the state variable. A null table or an entry
// without a unit means that the number is taken directly.
bool hasUnit(const Scpi_SuffixElement* table) { return table && table[0].sud; }

// Folds the suffix's power of ten into the decimal exponent, so a multiplier scales without binary
// rounding. The sum is checked as an int before it is narrowed. It changes the token, so it may
// run only once for each one.
Qzl_Happening addPower(Scpi_DecimalInput* in) {
    int e = in->ebcd.bcd.exponent + in->suffix.power;
    if (e < -32768 || e > 32767) return hap_argOutOfRange;
    in->ebcd.bcd.exponent = Qzl_Int16(e);
    return hap_OK;
}

// Through the connection's units converter into the state variable's unit.
Qzl_Happening convertUnit(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* dst, Qzl_Type type,
                          const Scpi_SuffixElement* table) {
    // Runs first, because the converter receives the number with its multiplier already applied
    // and is told only the unit.
    Qzl_Happening h = addPower(in);
    if (h != hap_OK) return h;
    Scum_Handle* scum = info ? info->scumHandle : nullptr;
    // Without a converter the number fails as a whole and is never stored unconverted.
    if (scum == nullptr) return hap_systemError;
    // suffix.value counts from 1, so 2 selects table[1]. With 0 or less no entry was chosen, and
    // the converter gets a null source unit.
    const Scum_ScalingUnitStruct* from = in->suffix.value > 0 ? table[in->suffix.value - 1].sud : nullptr;
    return scum->convert(scum, dst, &in->ebcd.bcd, type, table[0].sud, QZL_TYPE_BCD, from);
}

// Shared by the integers of 8 to 32 bits. rule limits the digit conversion, and lo and hi narrow
// it further: for SE_INT8 the number 200 passes ruleInt16 and then fails against 127. These limits
// apply only without a unit; with one, the converter is given the destination type and its result
// is taken as it is.
template <class T, class Slot>
Qzl_Happening buildInt(Scpi_DecimalInput* in, Scpi_OpInfo* info, Slot* slot, const Scpi_SuffixElement* table,
                       Se_TypeId id, Qzl_Type type, const IntRule& rule, std::int64_t lo, std::int64_t hi) {
    Qzl_Happening h = scpi_resolveSuffix(in, table);
    if (h != hap_OK) return h;
    if (hasUnit(table)) {
        h = convertUnit(in, info, &slot->value, type, table);
    } else {
        std::int64_t v = 0;
        h = cvtAcd(&in->ebcd.bcd, &v, in->suffix.power, rule);
        if (h == hap_OK && (v < lo || v > hi)) h = hap_argOutOfRange;
        if (h == hap_OK) slot->value = T(v);
    }
    // Has to follow the conversion and runs whether that succeeded or not, so the digits are not
    // kept after a range error.
    giveBackExtension(in, info);
    // These fields are set even if h holds an error, so a filled type does not prove that there is
    // a value.
    slot->dataType = SE_DATA_NUMERIC;
    slot->numType = id;
    slot->suffix = in->suffix.value;
    return h;
}

// Does the work for both float builders. *out can already hold a number when an error is returned;
// both callers pass a local variable, so their slot stays unchanged in that case.
Qzl_Happening buildFloat64(Scpi_DecimalInput* in, Scpi_OpInfo* info, const Scpi_SuffixElement* table,
                           Qzl_Float64* out) {
    Qzl_Happening h = scpi_resolveSuffix(in, table);
    if (h != hap_OK) return h;
    if (hasUnit(table)) {
        h = convertUnit(in, info, out, QZL_TYPE_F64, table);
    } else {
        // A copy, because cvt_BCD2Float64 adds the scale to the exponent of the record it is
        // given.
        Qzl_BCD b = in->ebcd.bcd;
        h = cvt_BCD2Float64(&b, out, in->suffix.power) ? hap_argOutOfRange : hap_OK;
    }
    giveBackExtension(in, info);
    if (h != hap_OK) return h;
    Qzl_Float64 v = *out;
    // Brings special values to one form: any NaN becomes the quiet NaN and an infinity becomes
    // HUGE_VAL with its sign.
    switch (qzl_fpclassify(v)) {
        case QZL_FPCLASS_QNAN:
        case QZL_FPCLASS_SNAN: *out = std::nan(""); break;
        case QZL_FPCLASS_PLUS_INF:
            // The classifier may also call a finite number infinite. Such a number counts as
            // infinity up to 9.9001E37 and is refused above that, while a true infinity passes.
            if (!std::isinf(v) && v > 9.9001E37) return hap_argOutOfRange;
            *out = HUGE_VAL;
            break;
        case QZL_FPCLASS_MINUS_INF:
            if (!std::isinf(v) && v < -9.9001E37) return hap_argOutOfRange;
            *out = -HUGE_VAL;
            break;
        default: break;
    }
    return hap_OK;
}

// True when the number rounds to something other than zero. An exponent of -QZL_BCD_DIGITS puts
// the first digit right behind the point, so 0.5 is true and 0.4 false; a larger exponent means at
// least 1, a smaller one less than 0.1. The sign is not looked at, so -1 is true.
bool cvtAcdBool(const Qzl_BCD* b) {
    if (b->mantissa[0] == 0) return false;
    int e = b->exponent;
    if (e == -QZL_BCD_DIGITS) return b->mantissa[0] > 4;
    return e > -QZL_BCD_DIGITS;
}

// Compares length and bytes, so ONE does not match ON and the case must agree. The token needs no
// terminator.
bool sameWord(const Scpi_IDInput* id, const char* word) {
    size_t n = std::strlen(word);
    return size_t(id->index) == n && std::memcmp(id->data, word, n) == 0;
}

// Value of the first entry the mnemonic names; false when none.
bool lookupEnum(const Scpi_IDInput* id, const Scpi_EnumTable* table, Qzl_Index16* value) {
    // A null entry ends the names. The values are read at the same index, so both arrays must keep
    // the same order.
    for (int i = 0; table->character_table[i]; ++i)
        if (scpi_compare(id->data, id->index, table->character_table[i]) == 0) {
            *value = table->value_table[i];
            return true;
        }
    return false;
}

// Handles mnemonics that replace a number. The table turns each into a code: 1 minimum, 2 maximum,
// 3 and 4 a step up or down, 5 default, 6 NaN, 7 and 8 plus and minus infinity. floatType is 32 or
// 64 for float parameters and 0 for integers.
Qzl_Happening buildMinMax(Scpi_IDInput* in, void* slot, const Scpi_EnumTable* table, int floatType) {
    if (table == nullptr) return hap_noCharTable;
    Qzl_Index16 code = 0;
    if (!lookupEnum(in, table, &code)) return hap_enumNotFound;
    Se_Parm* p = parm(slot);
    switch (code) {
        case 1: p->dataType = SE_DATA_MIN; return hap_OK;
        case 2: p->dataType = SE_DATA_MAX; return hap_OK;
        case 3:
        case 4:
            // Clears the whole step member first, since only its type and direction are set here.
            std::memset(&p->step, 0, sizeof p->step);
            p->step.dataType = SE_DATA_STEP;
            p->step.value = code == 3 ? 1 : -1;
            return hap_OK;
        case 5: p->dataType = SE_DATA_DEFAULT; return hap_OK;
        case 6:
        case 7:
        case 8: {
            // An integer cannot hold NaN or infinity, so for it these mnemonics count as unknown.
            if (floatType == 0) return hap_enumNotFound;
            Qzl_Float64 v = code == 6 ? std::nan("") : code == 7 ? HUGE_VAL : -HUGE_VAL;
            if (floatType == 32) {
                p->f32.dataType = SE_DATA_NUMERIC;
                p->f32.numType = SE_FLOAT32;
                p->f32.suffix = 0;
                p->f32.value = Qzl_Float32(v);
            } else {
                p->f64.dataType = SE_DATA_NUMERIC;
                p->f64.numType = SE_FLOAT64;
                p->f64.suffix = 0;
                p->f64.value = v;
            }
            return hap_OK;
        }
    }
    return hap_enumNotFound;
}

// Expects a valid digit with letters in upper case: F gives 15, but a small f would give 47.
int digitValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

Qzl_Happening convertNonD(Scpi_NondInput* in, Se_TypeId type, Qzl_UInt32* result) {
    // Marks the top bits that the next shift would push out. For hex, with base 16 and shift 4,
    // this is 15 << 28 = 0xF0000000.
    in->mask = Qzl_UInt32(in->base - 1) << (32 - in->shift);
    Qzl_UInt32 v = 0;
    for (const char* p = in->ptr; *p; ++p) {
        // Tested before each shift, so nothing is lost unnoticed: a ninth hex digit fails if the
        // first of the eight before it was nonzero, while leading zeros do no harm.
        if (v & in->mask) return hap_argOutOfRange;
        v = (v << in->shift) + Qzl_UInt32(digitValue(*p));
    }
    // The limit is the width in bits and not the signed range. Hex FF passes for SE_INT8 as 255,
    // and the later cast stores it as -1.
    if ((type == SE_INT8 || type == SE_UINT8) && v > 255) return hap_argOutOfRange;
    if ((type == SE_INT16 || type == SE_UINT16) && v > 65535) return hap_argOutOfRange;
    *result = v;
    return hap_OK;
}

// The 64-bit form of convertNonD, with the same test before each shift but no narrower types to
// check. For hex the mask is 15 << 60.
Qzl_Happening convertNonDUInt64(Scpi_NondInput* in, std::uint64_t* result) {
    std::uint64_t mask = std::uint64_t(in->base - 1) << (64 - in->shift);
    in->mask64 = qzl_mki64(std::int64_t(mask));
    std::uint64_t v = 0;
    for (const char* p = in->ptr; *p; ++p) {
        if (v & mask) return hap_argOutOfRange;
        v = (v << in->shift) | std::uint64_t(digitValue(*p));
    }
    *result = v;
    return hap_OK;
}

// Slot is the parameter structure and T its value type, while type selects the width limit. The
// slot is written only after a successful conversion. The pointer is cast directly to Slot, so
// this relies on that member lying at the start of Se_Parm.
template <class Slot, class T>
Qzl_Happening buildNonD(Scpi_NondInput* in, void* slotPtr, Se_TypeId type) {
    Qzl_UInt32 v = 0;
    Qzl_Happening h = convertNonD(in, type, &v);
    if (h != hap_OK) return h;
    auto* slot = static_cast<Slot*>(slotPtr);
    slot->dataType = SE_DATA_NUMERIC;
    slot->numType = type;
    slot->suffix = 0;
    slot->value = T(v);
    return hap_OK;
}

}  // namespace

// ---- decimal to integer ------------------------------------------------------------
Qzl_Happening scpi_cvtAcdInt16(const Qzl_BCD* n, Qzl_Int16* out, Qzl_Index16 scale) {
    // scale is a power of ten added to the exponent: 15 with scale 3 gives 15000. On an error *out
    // keeps its old value.
    return cvtTo(n, out, scale, ruleInt16);
}
Qzl_Happening scpi_cvtAcdUInt16(const Qzl_BCD* n, Qzl_UInt16* out, Qzl_Index16 scale) {
    return cvtTo(n, out, scale, ruleUInt16);
}
Qzl_Happening scpi_cvtAcdInt32(const Qzl_BCD* n, Qzl_Int32* out, Qzl_Index16 scale) {
    return cvtTo(n, out, scale, ruleInt32);
}
Qzl_Happening scpi_cvtAcdUInt32(const Qzl_BCD* n, Qzl_UInt32* out, Qzl_Index16 scale) {
    return cvtTo(n, out, scale, ruleUInt32);
}

// ---- decimal builders --------------------------------------------------------------------
Qzl_Happening scpi_buildQzlInt8(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot, const Scpi_SuffixElement* t) {
    // 300 passes the 16-bit rule and is then refused by the limits -128 to 127.
    return buildInt<Qzl_Int8>(in, info, &parm(slot)->i8, t, SE_INT8, QZL_TYPE_I8, ruleInt16, -128, 127);
}
Qzl_Happening scpi_buildQzlUInt8(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                 const Scpi_SuffixElement* t) {
    // The limit applies after rounding: 255.4 is stored as 255, while 255.5 becomes 256 and is
    // refused.
    return buildInt<Qzl_UInt8>(in, info, &parm(slot)->u8, t, SE_UINT8, QZL_TYPE_U8, ruleUInt16, 0, 255);
}
Qzl_Happening scpi_buildQzlInt16(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                 const Scpi_SuffixElement* t) {
    // For this and the wider types lo and hi only repeat the limits of the rule; the rule has
    // already refused anything outside them.
    return buildInt<Qzl_Int16>(in, info, &parm(slot)->i16, t, SE_INT16, QZL_TYPE_I16, ruleInt16, INT16_MIN,
                               INT16_MAX);
}
Qzl_Happening scpi_buildQzlUInt16(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                  const Scpi_SuffixElement* t) {
    return buildInt<Qzl_UInt16>(in, info, &parm(slot)->u16, t, SE_UINT16, QZL_TYPE_U16, ruleUInt16, 0,
                                UINT16_MAX);
}
Qzl_Happening scpi_buildQzlInt32(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                 const Scpi_SuffixElement* t) {
    return buildInt<Qzl_Int32>(in, info, &parm(slot)->i32, t, SE_INT32, QZL_TYPE_I32, ruleInt32, INT32_MIN,
                               INT32_MAX);
}
Qzl_Happening scpi_buildQzlUInt32(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                  const Scpi_SuffixElement* t) {
    return buildInt<Qzl_UInt32>(in, info, &parm(slot)->u32, t, SE_UINT32, QZL_TYPE_U32, ruleUInt32, 0,
                                UINT32_MAX);
}

Qzl_Happening scpi_buildQzlInt64(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                 const Scpi_SuffixElement* t) {
    Se_ParmValueQzl_Int64& s = parm(slot)->i64;
    Qzl_Happening h = scpi_resolveSuffix(in, t);
    if (h != hap_OK) return h;
    // The extended record goes in whole, together with its extension digits, so these may be given
    // back only afterwards. The result is written straight into the slot, which is therefore
    // meaningful only after hap_OK.
    h = hasUnit(t) ? convertUnit(in, info, &s.value, QZL_TYPE_I64, t) : ebcdtoint64(&s.value, &in->ebcd);
    giveBackExtension(in, info);
    s.dataType = SE_DATA_NUMERIC;
    s.numType = SE_INT64;
    s.suffix = in->suffix.value;
    return h;
}
Qzl_Happening scpi_buildQzlUInt64(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                  const Scpi_SuffixElement* t) {
    Se_ParmValueQzl_UInt64& s = parm(slot)->u64;
    Qzl_Happening h = scpi_resolveSuffix(in, t);
    if (h != hap_OK) return h;
    // Same path as for the signed type, with the slot's type fields likewise set on an error.
    h = hasUnit(t) ? convertUnit(in, info, &s.value, QZL_TYPE_U64, t) : ebcdtouint64(&s.value, &in->ebcd);
    giveBackExtension(in, info);
    s.dataType = SE_DATA_NUMERIC;
    s.numType = SE_UINT64;
    s.suffix = in->suffix.value;
    return h;
}

Qzl_Happening scpi_buildQzlFloat64(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                   const Scpi_SuffixElement* t) {
    Se_ParmValueQzl_Float64& s = parm(slot)->f64;
    // The number is built here and not in the slot, so a failure leaves the slot unchanged.
    Qzl_Float64 v = 0;
    Qzl_Happening h = buildFloat64(in, info, t, &v);
    if (h != hap_OK) return h;
    s.dataType = SE_DATA_NUMERIC;
    s.numType = SE_FLOAT64;
    s.suffix = in->suffix.value;
    s.value = v;
    return hap_OK;
}

Qzl_Happening scpi_buildQzlFloat32(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                   const Scpi_SuffixElement* t) {
    Se_ParmValueQzl_Float32& s = parm(slot)->f32;
    Qzl_Float64 v = 0;
    Qzl_Happening h = buildFloat64(in, info, t, &v);
    if (h != hap_OK) return h;
    // Anything smaller than the least normal float is stored as zero and not as a denormal: 1E-39
    // becomes 0.
    if (!std::isnan(v) && std::fabs(v) < 1.17549435E-38) v = 0;
    s.dataType = SE_DATA_NUMERIC;
    s.numType = SE_FLOAT32;
    s.suffix = in->suffix.value;
    s.value = Qzl_Float32(v);
    return hap_OK;
}

Qzl_Happening scpi_buildQzlBoolNrf(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                   const Scpi_SuffixElement*) {
    // A boolean has no unit or multiplier, so a suffix is refused before the number is looked at.
    if (in->suffix.index != 0) return hap_suffixNotAllowed;
    bool v = cvtAcdBool(&in->ebcd.bcd);
    giveBackExtension(in, info);
    parm(slot)->boolean.dataType = SE_DATA_BOOLEAN;
    parm(slot)->boolean.value = v ? 1 : 0;
    return hap_OK;
}

// Reads the number as scpi_buildQzlBoolNrf does, so 2 also becomes 1, but stores it as an
// enumeration.
Qzl_Happening scpi_buildQzlAutoNrf(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                   const Scpi_SuffixElement*) {
    if (in->suffix.index != 0) return hap_suffixNotAllowed;
    bool v = cvtAcdBool(&in->ebcd.bcd);
    giveBackExtension(in, info);
    parm(slot)->enumeration.dataType = SE_DATA_ENUM;
    parm(slot)->enumeration.value = v ? 1 : 0;
    return hap_OK;
}

// An enumeration given by its number (a selector written as 13 rather than
// by a mnemonic): the integer becomes the enumeration's value unchecked, the
// handler judges it.
Qzl_Happening scpi_buildQzlEnumNrf(Scpi_DecimalInput* in, Scpi_OpInfo* info, void* slot,
                                   const Scpi_SuffixElement*) {
    if (in->suffix.index != 0) return hap_suffixNotAllowed;
    Qzl_Int32 v = 0;
    // Rounds as for any integer, so 13.5 selects 14. The scale is 0 because a suffix has just been
    // refused.
    Qzl_Happening h = scpi_cvtAcdInt32(&in->ebcd.bcd, &v, 0);
    // Comes before the error test, so that the extension digits go back in both cases.
    giveBackExtension(in, info);
    if (h != hap_OK) return h;
    parm(slot)->enumeration.dataType = SE_DATA_ENUM;
    parm(slot)->enumeration.value = v;
    return hap_OK;
}

// ---- character data ------------------------------------------------------------------------
Qzl_Happening scpi_buildQzlBoolChar(Scpi_IDInput* in, Scpi_OpInfo*, void* slot, Scpi_MemoryPool*,
                                    const Scpi_EnumTable*) {
    Se_ParmOpQzl_Boolean& s = parm(slot)->boolean;
    // The two words are fixed here and no table is consulted. Any other word returns before the
    // type is set.
    if (sameWord(in, "ON"))
        s.value = 1;
    else if (sameWord(in, "OFF"))
        s.value = 0;
    else
        return hap_enumNotFound;
    s.dataType = SE_DATA_BOOLEAN;
    return hap_OK;
}

Qzl_Happening scpi_buildQzlChar(Scpi_IDInput* in, Scpi_OpInfo*, void* slot, Scpi_MemoryPool* pool,
                                const Scpi_EnumTable*) {
    // Room for the longest mnemonic kept, its terminator and one spare byte. The memory belongs to
    // the pool, and the slot only points to it.
    auto* text = static_cast<char*>(scpi_memAlloc(SCPI_MAX_MNEMONIC + 2, pool));
    if (text == nullptr) return hap_tooMuchData;
    // Longer words are shortened without an error, and count gives the shortened length.
    int n = in->index > SCPI_MAX_MNEMONIC ? SCPI_MAX_MNEMONIC : in->index;
    std::memcpy(text, in->data, size_t(n));
    text[n] = 0;
    Se_ParmOpCharacter& s = parm(slot)->character;
    s.dataType = SE_DATA_CHARACTER;
    s.count = Qzl_UInt16(n);
    s.value = text;
    return hap_OK;
}

Qzl_Happening scpi_buildQzlEnum(Scpi_IDInput* in, Scpi_OpInfo*, void* slot, Scpi_MemoryPool*,
                                const Scpi_EnumTable* table) {
    if (table == nullptr) return hap_noCharTable;
    Qzl_Index16 v = 0;
    if (!lookupEnum(in, table, &v)) return hap_enumNotFound;
    parm(slot)->enumeration.dataType = SE_DATA_ENUM;
    parm(slot)->enumeration.value = v;
    return hap_OK;
}

Qzl_Happening scpi_buildQzlIntEnum(Scpi_IDInput* in, Scpi_OpInfo*, void* slot, Scpi_MemoryPool*,
                                   const Scpi_EnumTable* table) {
    // 0 marks an integer parameter, for which the NaN and infinity mnemonics are refused.
    return buildMinMax(in, slot, table, 0);
}
Qzl_Happening scpi_buildQzlFloat32Enum(Scpi_IDInput* in, Scpi_OpInfo*, void* slot, Scpi_MemoryPool*,
                                       const Scpi_EnumTable* table) {
    return buildMinMax(in, slot, table, 32);
}
Qzl_Happening scpi_buildQzlFloat64Enum(Scpi_IDInput* in, Scpi_OpInfo*, void* slot, Scpi_MemoryPool*,
                                       const Scpi_EnumTable* table) {
    return buildMinMax(in, slot, table, 64);
}

// ---- non-decimal numbers ------------------------------------------------------------------
Qzl_Happening scpi_buildQzlNonD2Int8(Scpi_NondInput* in, Scpi_OpInfo*, void* slot) {
    return buildNonD<Se_ParmValueQzl_Int8, Qzl_Int8>(in, slot, SE_INT8);
}
Qzl_Happening scpi_buildQzlNonD2UInt8(Scpi_NondInput* in, Scpi_OpInfo*, void* slot) {
    return buildNonD<Se_ParmValueQzl_UInt8, Qzl_UInt8>(in, slot, SE_UINT8);
}
Qzl_Happening scpi_buildQzlNonD2Int16(Scpi_NondInput* in, Scpi_OpInfo*, void* slot) {
    return buildNonD<Se_ParmValueQzl_Int16, Qzl_Int16>(in, slot, SE_INT16);
}
Qzl_Happening scpi_buildQzlNonD2UInt16(Scpi_NondInput* in, Scpi_OpInfo*, void* slot) {
    return buildNonD<Se_ParmValueQzl_UInt16, Qzl_UInt16>(in, slot, SE_UINT16);
}
Qzl_Happening scpi_buildQzlNonD2Int32(Scpi_NondInput* in, Scpi_OpInfo*, void* slot) {
    return buildNonD<Se_ParmValueQzl_Int32, Qzl_Int32>(in, slot, SE_INT32);
}
Qzl_Happening scpi_buildQzlNonD2UInt32(Scpi_NondInput* in, Scpi_OpInfo*, void* slot) {
    return buildNonD<Se_ParmValueQzl_UInt32, Qzl_UInt32>(in, slot, SE_UINT32);
}
Qzl_Happening scpi_buildQzlNonD2Int64(Scpi_NondInput* in, Scpi_OpInfo*, void* slot) {
    std::uint64_t v = 0;
    // Uses the full 64 bits; the cast below then reads them as signed, so sixteen hex digits F
    // give -1.
    Qzl_Happening h = convertNonDUInt64(in, &v);
    if (h != hap_OK) return h;
    Se_ParmValueQzl_Int64& s = parm(slot)->i64;
    s.dataType = SE_DATA_NUMERIC;
    s.numType = SE_INT64;
    s.suffix = 0;
    s.value = qzl_mki64(std::int64_t(v));
    return hap_OK;
}
Qzl_Happening scpi_buildQzlNonD2UInt64(Scpi_NondInput* in, Scpi_OpInfo*, void* slot) {
    std::uint64_t v = 0;
    Qzl_Happening h = convertNonDUInt64(in, &v);
    if (h != hap_OK) return h;
    Se_ParmValueQzl_UInt64& s = parm(slot)->u64;
    s.dataType = SE_DATA_NUMERIC;
    s.numType = SE_UINT64;
    s.suffix = 0;
    s.value = qzl_mku64(v);
    return hap_OK;
}
Qzl_Happening scpi_buildQzlNonD2Float32(Scpi_NondInput* in, Scpi_OpInfo*, void* slot) {
    // Converts as SE_UINT32, which allows the full 32 bits, and then corrects the type that
    // buildNonD stored. Hex 10 becomes 16.0; above 24 significant bits the float may round.
    // Replacing the error loses nothing, as hap_argOutOfRange is the only one buildNonD can
    // return.
    return buildNonD<Se_ParmValueQzl_Float32, Qzl_Float32>(in, slot, SE_UINT32) == hap_OK
               ? (parm(slot)->f32.numType = SE_FLOAT32, hap_OK)
               : hap_argOutOfRange;
}
Qzl_Happening scpi_buildQzlNonD2Float64(Scpi_NondInput* in, Scpi_OpInfo*, void* slot) {
    // As for the 32-bit float, but a double holds every 32-bit integer exactly.
    return buildNonD<Se_ParmValueQzl_Float64, Qzl_Float64>(in, slot, SE_UINT32) == hap_OK
               ? (parm(slot)->f64.numType = SE_FLOAT64, hap_OK)
               : hap_argOutOfRange;
}

// ---- strings, expressions, blocks ------------------------------------------------------------
Qzl_Happening scpi_buildQzlString(Scpi_StringInput* in, Scpi_OpInfo*, void* slot) {
    // The token knows its length; if strlen finds a different one, for instance because of a NUL
    // inside the text, the string is refused.
    if (std::strlen(in->ptr) != size_t(in->index)) return hap_stringInvalid;
    Se_ParmOpString& s = parm(slot)->string;
    s.dataType = SE_DATA_STRING;
    s.count = Qzl_UInt16(in->index);
    // Borrowed and not copied, so the token's text must stay in place as long as the parameter is
    // used.
    s.value = in->ptr;
    return hap_OK;
}

Qzl_Happening scpi_buildQzlExpr(Scpi_OpInfo*, void* slot, Qzl_Boolean, STREAM* input, Scpi_MemoryPool* pool) {
    constexpr Qzl_Int16 room0 = SCPI_TEXT_BUFFER;
    auto* text = static_cast<char*>(scpi_memAlloc(room0 + 1, pool));
    if (text == nullptr) return hap_tooMuchData;
    char* dest = text;
    // Leaves out the extra byte allocated above, so the terminator still fits when the text fills
    // all the room.
    Qzl_Int16 room = room0;
    Qzl_Happening h = scpi_lexExpression(input, &dest, &room);
    if (h != hap_OK) return h;
    *dest = 0;
    // Cuts the allocation down to the text and its NUL. The old pointer is used afterwards, so
    // shrinking has to leave the block where it is.
    scpi_memReAlloc(text, Qzl_UInt32(dest - text + 1), pool);
    Se_ParmOpExpr& s = parm(slot)->expr;
    s.dataType = SE_DATA_EXPRESSION;
    // The room used up is the length without the NUL: if room falls by 5, count is 5.
    s.count = Qzl_UInt16(room0 - room);
    s.value = text;
    return hap_OK;
}

Qzl_Happening scpi_buildQzlBlock(Scpi_BlockInput* in, Scpi_OpInfo*, void* slot, Qzl_Boolean, STREAM* input,
                                 Scpi_MemoryPool* pool) {
    constexpr Qzl_Int32 indefiniteRoom = 511;
    // A definite block states its length beforehand. An indefinite one does not, so it gets a
    // fixed room of 511 bytes, which is also handed to the lexer as its limit.
    Qzl_Int32 size = in->indefinite ? indefiniteRoom : in->count;
    // Has to precede the allocation, where a negative size would turn into a huge unsigned one.
    if (size < 0) return hap_badBlock;
    auto* data = static_cast<Qzl_UInt8*>(scpi_memAlloc(Qzl_UInt32(size), pool));
    if (data == nullptr) return hap_tooMuchData;
    Qzl_Int32 got = 0;
    Qzl_Happening h = scpi_lexBlock(input, in->indefinite, data, size, &got);
    if (h != hap_OK) return h;
    // Only an indefinite block can have spare room, as a definite one was allocated at its stated
    // size. As with expressions, data must stay where it is.
    if (in->indefinite) scpi_memReAlloc(data, Qzl_UInt32(got), pool);
    Se_ParmOpBlock& s = parm(slot)->block;
    s.dataType = SE_DATA_BLOCK;
    // The count of bytes read and not the size of the allocation, which differ for a short
    // indefinite block.
    s.value.count = got;
    s.value.blockPtr = data;
    return hap_OK;
}
