// The numeric accessors: a value read and written in the user's current
// units through the evaluator, incremented, and formatted for a readout.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qzl/core/casts.h"
#include "qzl/core/scum.h"
#include "qzl/fpanel/fp2_access.h"
#include "qzl/fpanel/fp2_internal.h"
#include "qzl/fpanel/fpformat.h"

namespace {

// Without a scaling unit on either side the value changes only its type,
// through float64 (or BCD), as the standard float64 unit converts.
Qzl_Happening plainCast(void* out, Se_TypeId outType, const void* in, Se_TypeId inType) {
    // Middle station of the two switches: the first brings the input into f, the second takes f to
    // the output type. A new type therefore needs one case in each switch, not one for each pair.
    Qzl_Float64 f = 0;
    Qzl_Happening hap = hap_OK;
    switch (inType) {
        case SE_INT8: hap = scum_castI8ToF64(&f, in, 0, 0); break;
        case SE_INT16: hap = scum_castI16ToF64(&f, in, 0, 0); break;
        case SE_INT32: hap = scum_castI32ToF64(&f, in, 0, 0); break;
        case SE_INT64: hap = scum_castI64ToF64(&f, in, 0, 0); break;
        case SE_UINT8: hap = scum_castU8ToF64(&f, in, 0, 0); break;
        case SE_UINT16: hap = scum_castU16ToF64(&f, in, 0, 0); break;
        case SE_UINT32: hap = scum_castU32ToF64(&f, in, 0, 0); break;
        case SE_FLOAT32: hap = scum_castF32ToF64(&f, in, 0, 0); break;
        case SE_FLOAT64: std::memcpy(&f, in, sizeof f); break;
        case SE_BCD: hap = scum_castBcdToF64(&f, in, 0, 0); break;
        // A 64-bit unsigned value bypasses f, because a float64 holds only 53 significant bits and
        // would lose the low ones. It can only be copied to the same type, and any other output
        // type is refused.
        case SE_UINT64:
            if (outType != SE_UINT64) return hap_SCUMSystemError;
            std::memcpy(out, in, sizeof(Qzl_UInt64));
            return hap_OK;
        default: return hap_SCUMSystemError;
    }
    // A failed first step returns before the output is written.
    if (hap != hap_OK) return hap;
    switch (outType) {
        case SE_INT8: return scum_castF64ToI8(out, &f, 0, 0);
        case SE_INT16: return scum_castF64ToI16(out, &f, 0, 0);
        case SE_INT32: return scum_castF64ToI32(out, &f, 0, 0);
        case SE_INT64: return scum_castF64ToI64(out, &f, 0, 0);
        case SE_UINT8: return scum_castF64ToU8(out, &f, 0, 0);
        case SE_UINT16: return scum_castF64ToU16(out, &f, 0, 0);
        case SE_UINT32: return scum_castF64ToU32(out, &f, 0, 0);
        case SE_FLOAT32: return scum_castF64ToF32(out, &f, 0, 0);
        case SE_FLOAT64: std::memcpy(out, &f, sizeof f); return hap_OK;
        case SE_BCD:
            // BCD to BCD copies the original record rather than converting f back, so decimal
            // digits are not disturbed by a binary round trip. The cast into f above must still
            // have succeeded.
            if (inType == SE_BCD) {
                std::memcpy(out, in, sizeof(Qzl_BCD));
                return hap_OK;
            }
            return scum_castF64ToBcd(out, &f, 0, 0);
        default: return hap_SCUMSystemError;
    }
}

// Scaling units for the two ends of a conversion. Once unitsOf returns, either both pointers are
// set or both are null.
struct Units {
    const Scum_ScalingUnitStruct* user = nullptr;
    const Scum_ScalingUnitStruct* state = nullptr;
};
// Finds the unit the user sees and the unit the state variable is kept in. The state unit exists
// only for a numeric active function that has common unit data.
Units unitsOf(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_SuffixData* suffix, bool raw) {
    Units u;
    // Raw access leaves both units null, which sends convert down the plain cast.
    if (raw) return u;
    const Fp2_Units* units = af->afType == FP2_NUMERIC_AF ? fpa_units(af) : nullptr;
    u.state = units != nullptr && units->unitCommon != nullptr ? fp2_unitsOf(h->actions, units->unitCommon->sud)
                                                                : nullptr;
    // No suffix given means the one now current for this active function. A setter that passes an
    // explicit suffix is converted from that suffix instead.
    if (suffix == nullptr) suffix = h->getCurrSuffix(h, af);
    u.user = suffix != nullptr ? fp2_unitsOf(h->actions, suffix->sud) : nullptr;
    // One unit alone gives no scale factor, so a half-filled pair is dropped and the value changes
    // only its type.
    if (u.user == nullptr || u.state == nullptr) u = Units{};
    return u;
}
// Destination arguments come before source arguments here and in the handle's own convert. A get
// passes the user unit as outUnit and a set passes it as inUnit, so swapping them would scale the
// wrong way.
Qzl_Happening convert(Fp2_AFHandle h, void* out, Se_TypeId outType, const Scum_ScalingUnitStruct* outUnit,
                      const void* in, Se_TypeId inType, const Scum_ScalingUnitStruct* inUnit) {
    if (outUnit == nullptr || inUnit == nullptr) return plainCast(out, outType, in, inType);
    // The converter is required only when both units are known; plain casts work without one.
    if (h->scumHandle == nullptr) return hap_fail;
    return h->scumHandle->convert(h->scumHandle, out, in, static_cast<Qzl_Type>(outType), outUnit,
                                  static_cast<Qzl_Type>(inType), inUnit);
}

// Builds a zeroed numeric record of the given type. The type must be set before fp2u_getValuePtr
// is asked where the value lies.
Se_Parm numeric(Se_TypeId type) {
    Se_Parm p{};
    p.op.dataType = SE_DATA_NUMERIC;
    p.op.numType = type;
    return p;
}

// Two types meet here: type is what the evaluator is asked for, and out->numType is what the
// caller wants back. The answer lands in a local record and convert writes the caller's value from
// it.
Qzl_Happening genericNumericGet(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* out, Se_TypeId type, const Fp2_Sopc& s,
                                bool raw) {
    if (out == nullptr || out->dataType != SE_DATA_NUMERIC) return hap_FPInvalidDataType;
    Se_Parm answer = numeric(type);
    Se_ParmOp* p = &answer.op;
    Qzl_Happening hap = fp2u_semEvaluate(h, af, SE_QUERY, &p, s);
    if (hap != hap_OK) return hap;
    Units u = unitsOf(h, af, nullptr, raw);
    void* dst = fp2u_getValuePtr(out);
    // A numeric type without a value slot is refused here, after the query has already run.
    if (dst == nullptr) return hap_FPInvalidDataType;
    return convert(h, dst, out->numType, u.user, fp2u_getValuePtr(&answer.op), type, u.state);
}

// Reverse path of genericNumericGet: the caller's value, in user units, is converted into a
// command record of the state variable's type and then sent. A conversion failure returns before
// any command reaches the evaluator.
Qzl_Happening genericNumericSet(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* in, const Fp2_SuffixData* suffix,
                                Se_TypeId type, const Fp2_Sopc& s, bool raw) {
    if (in == nullptr || in->dataType != SE_DATA_NUMERIC) return hap_FPInvalidDataType;
    Units u = unitsOf(h, af, suffix, raw);
    // The menu change is announced before the conversion and the command, so it goes out even when
    // one of those fails. A handle without an fp2Handle skips it.
    if (h->fp2Handle != nullptr) h->fp2Handle->updateChanges(h->fp2Handle, FP2_MENU_CHANGE);
    Se_Parm command = numeric(type);
    const void* src = fp2u_getValuePtr(in);
    if (src == nullptr) return hap_FPInvalidDataType;
    Qzl_Happening hap = convert(h, fp2u_getValuePtr(&command.op), type, u.state, src, in->numType, u.user);
    if (hap != hap_OK) return hap;
    Se_ParmOp* p = &command.op;
    return fp2u_semEvaluate(h, af, SE_COMMAND, &p, s);
}

// Reads, adds and writes back in float64, whatever type the state variable has. Since the get
// converts to user units, amount is in those units too: a displayed 2.5 with an amount of 0.5 is
// set as 3.0. With raw, both steps stay in the state variable's own scale.
Qzl_Happening genericIncrement(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Float64 amount, Se_TypeId type, const Fp2_Sopc& s,
                               bool raw) {
    Se_Parm value = numeric(SE_FLOAT64);
    Qzl_Happening hap = genericNumericGet(h, af, &value.op, type, s, raw);
    if (hap != hap_OK) return hap;
    value.f64.value += amount;
    // The null suffix makes the set look up the current suffix, as the get did, so the value goes
    // back in the unit it was read in.
    return genericNumericSet(h, af, &value.op, nullptr, type, s, raw);
}

// ---- formats ----
const Fp2_Format defaultFormat{nullptr, 127, FP2_POWER_NONE, FP2_POWER_NONE, 0, '\0', '\0'};

// Bundles the handle's engineering multiplier table with its lower and upper bounds, as
// fp2_BCDToNumStr takes them.
Fp2_EngPrefixes prefixesOf(Fp2_AFHandle h) { return {h->engMultipliers, h->minEngMult, h->maxEngMult}; }

// The fallback serves only a null format. A format that lacks a string, or a handle without a
// catalog, yields null, and the callers turn that into hap_fail.
const char* patternOf(Fp2_AFHandle h, const Fp2_Format* format, const char* fallback) {
    if (format == nullptr) return fallback;
    if (format->formatString == nullptr || h->mcatHandle == nullptr) return nullptr;
    return fp2_message(h->mcatHandle, *format->formatString);
}
// Tells whether an 'l' stands between the percent sign and the conversion letter: "%08lX" gives
// true and "%d" false. The callers need this because printf reads its argument by the length the
// pattern states, and a mismatch is undefined behaviour.
bool longConversion(const char* pattern, std::size_t percent) {
    for (const char* p = pattern + percent + 1; *p != '\0'; ++p) {
        if (*p == 'l') return true;
        if (std::strchr("diouxXcfeEgGsb", *p) != nullptr) return false;
    }
    return false;
}
// Replaces each '.' in place, one character for one, so the text keeps its length and columns
// found earlier stay valid.
void toRadix(char* text, char radix) {
    if (radix == '.') return;
    for (char* p = text; *p != '\0'; ++p)
        if (*p == '.') *p = radix;
}
// The column of the units digit: the last digit of the first number.
std::intptr_t unitsColumn(const char* text) {
    // Skips to the first digit, then runs to the end of that unbroken group. In "-12.50" the group
    // is "12" and the result is column 2. The letters A to F count as digits for hexadecimal
    // readouts; text with no such character gives -1.
    const char* p = text;
    while (*p != '\0' && std::strchr("0123456789ABCDEFabcdef", *p) == nullptr) ++p;
    while (p[0] != '\0' && p[1] != '\0' && std::strchr("0123456789ABCDEFabcdef", p[1]) != nullptr) ++p;
    return *p == '\0' ? -1 : p - text;
}
// Cuts the text to size - 1 characters plus the terminator; a size of zero writes nothing.
void copyOut(char* buffer, std::size_t size, const char* text) {
    if (size > 0) std::snprintf(buffer, size, "%s", text);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Takes the pattern first and lets its conversion letter choose the type the value is read in. The
// value comes through the handle's getSpecifiedType, so scaling to user units is left to that
// accessor.
Qzl_Happening genericIntrlFmtNum(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_Format* format, char* buffer,
                                 std::size_t size, const Fp2_Sopc& s, const char* fallback) {
    if (size > 0) buffer[0] = '\0';
    const char* pattern = patternOf(h, format, fallback);
    if (pattern == nullptr) return hap_fail;
    std::size_t percent = 0;
    Fp2_PrintType type = fp2_parsePrintfFormat(pattern, &percent);
    if (type == FP2_PRINT_ERROR) return hap_formatterError;
    // A string conversion reads BCD because the digits are laid out by fp2_BCDToNumStr, not by
    // printf. Signed conversions share SE_INT32, and the unsigned and binary ones SE_UINT32.
    Se_TypeId readType = type == FP2_PRINT_DOUBLE   ? SE_FLOAT64
                         : type == FP2_PRINT_STRING ? SE_BCD
                         : type == FP2_PRINT_UINT || type == FP2_PRINT_BINARY ? SE_UINT32
                                                                              : SE_INT32;
    Se_Parm value = numeric(readType);
    Qzl_Happening hap = fp2u_forward(s, h->getSpecifiedType, h, af, &value.op);
    if (hap != hap_OK) return hap;
    char text[FP2_READOUT_CHARS + 1] = {};
    // Selects the cast below: the value is read as 32 bits but has to be passed as long when the
    // pattern has an 'l', since long may be wider than int.
    bool wide = longConversion(pattern, percent);
    switch (type) {
        case FP2_PRINT_SHORT: std::snprintf(text, sizeof text, pattern, static_cast<short>(value.i32.value)); break;
        case FP2_PRINT_INT:
        case FP2_PRINT_LONG:
            if (wide)
                std::snprintf(text, sizeof text, pattern, static_cast<long>(value.i32.value));
            else
                std::snprintf(text, sizeof text, pattern, static_cast<int>(value.i32.value));
            break;
        case FP2_PRINT_UINT:
            if (wide)
                std::snprintf(text, sizeof text, pattern, static_cast<unsigned long>(value.u32.value));
            else
                std::snprintf(text, sizeof text, pattern, static_cast<unsigned>(value.u32.value));
            break;
        case FP2_PRINT_DOUBLE: std::snprintf(text, sizeof text, pattern, value.f64.value); break;
        case FP2_PRINT_BINARY: fp2_uintToBinary(text, sizeof text, pattern, value.u32.value); break;
        case FP2_PRINT_STRING: {
            char number[FP2_READOUT_CHARS + 1];
            char prefix[2] = {' ', '\0'};
            // Splits the value into digits and a one-character prefix, which starts as a blank.
            // The pattern then takes the two as its string arguments, in that order. A null format
            // is replaced by defaultFormat.
            fp2_BCDToNumStr(prefixesOf(h), value.bcd.value, format != nullptr ? *format : defaultFormat, 0, number,
                            &prefix[0], nullptr);
            fp2_cautiousSprintf(text, pattern, number, prefix);
            break;
        }
        default: return hap_formatterError;
    }
    // Done after formatting, over the whole text, so a '.' written literally in the pattern
    // changes as well.
    toRadix(text, h->nlsradix);
    // Measured on the full text before copyOut may shorten it, so the column can lie beyond what a
    // small buffer shows. For "12.5" it is 1, whichever radix character is in use.
    h->internalCargo = unitsColumn(text);
    copyOut(buffer, size, text);
    return hap_OK;
}
#pragma GCC diagnostic pop

}  // namespace

// The type named here is the one exchanged with the evaluator; the caller's record may hold
// another numeric type. Passing raw as true switches scaling off for both directions.
#define FP2ACC_DEFINE_ROW(Name, type, raw)                                                                    \
    Qzl_Happening fp2acc_get##Name(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* out, const Fp2_SopcType* sopc, ...) { \
        FP2_TAKE_SOPC(s, sopc);                                                                              \
        return genericNumericGet(h, af, out, type, s, raw);                                                  \
    }                                                                                                        \
    Qzl_Happening fp2acc_set##Name(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* in, const Fp2_SuffixData* suffix,   \
                                   const Fp2_SopcType* sopc, ...) {                                          \
        FP2_TAKE_SOPC(s, sopc);                                                                              \
        return genericNumericSet(h, af, in, suffix, type, s, raw);                                           \
    }
// The amount arrives as float64 for each type this macro serves, and genericIncrement adds it in
// that form.
#define FP2ACC_DEFINE_INCR(Name, type, raw)                                                                   \
    Qzl_Happening fp2acc_incr##Name(Fp2_AFHandle h, Fp2_AFPtr af, Qzl_Float64 amount, const Fp2_SopcType* sopc, \
                                    ...) {                                                                   \
        FP2_TAKE_SOPC(s, sopc);                                                                              \
        return genericIncrement(h, af, amount, type, s, raw);                                                \
    }
#define FP2ACC_ROW(Name, type, raw) FP2ACC_DEFINE_ROW(Name, type, raw) FP2ACC_DEFINE_INCR(Name, type, raw)
// UInt64 takes only the get and set row, because its increment works on 64-bit integers and has
// its own signature below. RawFloat64 is the one row that skips unit scaling.
FP2ACC_ROW(Int8, SE_INT8, false)
FP2ACC_ROW(UInt8, SE_UINT8, false)
FP2ACC_ROW(Int16, SE_INT16, false)
FP2ACC_ROW(UInt16, SE_UINT16, false)
FP2ACC_ROW(Int32, SE_INT32, false)
FP2ACC_ROW(UInt32, SE_UINT32, false)
FP2ACC_ROW(Int64, SE_INT64, false)
FP2ACC_DEFINE_ROW(UInt64, SE_UINT64, false)
FP2ACC_ROW(Float32, SE_FLOAT32, false)
FP2ACC_ROW(Float64, SE_FLOAT64, false)
FP2ACC_ROW(RawFloat64, SE_FLOAT64, true)
#undef FP2ACC_ROW
#undef FP2ACC_DEFINE_INCR
#undef FP2ACC_DEFINE_ROW

Qzl_Happening fp2acc_incrUInt64(Fp2_AFHandle h, Fp2_AFPtr af, const Qzl_UInt64* amount, Qzl_Int32 direction,
                                const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    Se_Parm value = numeric(SE_UINT64);
    Qzl_Happening hap = genericNumericGet(h, af, &value.op, SE_UINT64, s, false);
    if (hap != hap_OK) return hap;
    // The record keeps the value as two 32-bit words, joined here so that carry and borrow cross
    // between them. Adding 1 to msh 0, lsh 0xFFFFFFFF gives msh 1, lsh 0.
    std::uint64_t v = (std::uint64_t{value.u64.value.msh} << 32) | value.u64.value.lsh;
    std::uint64_t a = (std::uint64_t{amount->msh} << 32) | amount->lsh;
    // A direction of 1 adds and any other value subtracts. The arithmetic is unsigned and wraps
    // modulo 2^64, so 0 minus 1 becomes the largest value.
    v = direction == 1 ? v + a : v - a;
    value.u64.value = {static_cast<Qzl_UInt32>(v >> 32), static_cast<Qzl_UInt32>(v)};
    return genericNumericSet(h, af, &value.op, nullptr, SE_UINT64, s, false);
}

// The fallback pattern applies only when the caller passes no format. Its conversion letter also
// decides the read type, so changing a fallback from "%ld" to "%f" would change how the value is
// fetched.
#define FP2ACC_DEFINE_FORMAT(Name, fallback)                                                                  \
    Qzl_Happening fp2acc_##Name(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_Format* format, char* buffer,          \
                                std::size_t size, const Fp2_SopcType* sopc, ...) {                           \
        FP2_TAKE_SOPC(s, sopc);                                                                              \
        return genericIntrlFmtNum(h, af, format, buffer, size, s, fallback);                                 \
    }
FP2ACC_DEFINE_FORMAT(numFormatLong, "%ld")
FP2ACC_DEFINE_FORMAT(numFormatULong, "%lu")
FP2ACC_DEFINE_FORMAT(numFormatDouble, "%f")
FP2ACC_DEFINE_FORMAT(binFormat, "%b")
FP2ACC_DEFINE_FORMAT(octFormat, "%lo")
FP2ACC_DEFINE_FORMAT(decFormat, "%ld")
FP2ACC_DEFINE_FORMAT(hexFormat, "%lX")
FP2ACC_DEFINE_FORMAT(intFormat, "%lX")
#undef FP2ACC_DEFINE_FORMAT

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
Qzl_Happening fp2acc_uint64hexFormat(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_Format* format, char* buffer,
                                     std::size_t size, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (size > 0) buffer[0] = '\0';
    const char* pattern = patternOf(h, format, "%08lX%08lX");  // chosen: both words, eight digits each
    if (pattern == nullptr) return hap_fail;
    // parseHexFormat: the pattern must hold two integer conversions.
    std::size_t first = 0, second = 0;
    // The second parse starts just past the first percent sign, so it finds the next conversion.
    // With the default pattern the remainder is "08lX%08lX", which still holds one.
    Fp2_PrintType t1 = fp2_parsePrintfFormat(pattern, &first);
    if (t1 != FP2_PRINT_UINT || fp2_parsePrintfFormat(pattern + first + 1, &second) != FP2_PRINT_UINT)
        return hap_formatterError;
    Se_Parm value = numeric(SE_UINT64);
    Qzl_Happening hap = fp2u_forward(s, h->getSpecifiedType, h, af, &value.op);
    if (hap != hap_OK) return hap;
    char text[FP2_READOUT_CHARS + 1];
    // The first conversion decides the type of both arguments, so the two must carry the same
    // length. The high word is printed first: msh 1 and lsh 2 give "0000000100000002".
    if (longConversion(pattern, first))
        std::snprintf(text, sizeof text, pattern, static_cast<unsigned long>(value.u64.value.msh),
                      static_cast<unsigned long>(value.u64.value.lsh));
    else
        std::snprintf(text, sizeof text, pattern, static_cast<unsigned>(value.u64.value.msh),
                      static_cast<unsigned>(value.u64.value.lsh));
    copyOut(buffer, size, text);
    return hap_OK;
}

// Formats the value for digit editing and records in lastCursorIndex which column of the text the
// cursor digit occupies.
Qzl_Happening fp2acc_numFmtForCursorMode(Fp2_DiscHandle d, char* buffer, std::size_t size, const Fp2_Format* format) {
    Fp2_AFHandle h = d->afHandle;
    if (size > 0) buffer[0] = '\0';
    Se_Parm value = numeric(SE_BCD);
    Qzl_Happening hap = h->getSpecifiedType(h, d->afPtr, &value.op, &fp2_useArrayPtr, d->subops);
    if (hap != hap_OK) return hap;
    Fp2_CommonDiscState* st = fp2d_state(d);
    // Without a digit cursor the units digit, power 0, is used.
    Qzl_Int8 power = st->powerOfTenCur != nullptr ? *st->powerOfTenCur : 0;
    char number[FP2_READOUT_CHARS + 1];
    char prefix[2] = {' ', '\0'};
    int column = 0;
    // Reports through column where the digit of the chosen power stands within number alone; the
    // loop below moves it to its place in the finished text.
    fp2_BCDToNumStr(prefixesOf(h), value.bcd.value, format != nullptr ? *format : defaultFormat, power, number,
                    &prefix[0], &column);
    // No fallback is offered here, so a null format ends in hap_fail even though the digits could
    // be made with defaultFormat.
    const char* pattern = patternOf(h, format, nullptr);
    if (pattern == nullptr) return hap_fail;
    // Only the digits are changed, before they enter the pattern, so literal dots in the pattern
    // stay as they are.
    toRadix(number, h->nlsradix);
    char text[FP2_READOUT_CHARS + 1];
    fp2_cautiousSprintf(text, pattern, number, prefix);
    // Adds the literal characters printed ahead of the first conversion. "%%" takes two characters
    // in the pattern but prints one, so it counts once. With the pattern "F: %s" a column of 2
    // becomes 5.
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            ++column;
            ++p;
        } else if (p[0] == '%') {
            break;
        } else {
            ++column;
        }
    }
    st->lastCursorIndex = static_cast<Qzl_Int8>(column);
    copyOut(buffer, size, text);
    return hap_OK;
}
#pragma GCC diagnostic pop

// Answers the common-value kind named for float64, but the bytes handed over are a Qzl_UInt64, so
// the caller must read them as that type.
Qzl_Happening fp2d_uint64GetCommonValue(Fp2_AFHandle h, Fp2_AFPtr af, void* out, std::size_t size,
                                        Fp2_CommonValues kind, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (kind != FP2_FLOAT64_COMMON_VALUE) return hap_FPInvalidCommonType;
    // Checked before the value is fetched; a larger buffer is accepted and only the first
    // sizeof(Qzl_UInt64) bytes are written.
    if (size < sizeof(Qzl_UInt64)) return hap_fail;
    Se_Parm value = numeric(SE_UINT64);
    // The accessor is taken from the active function's own descriptor, not from the handle. On
    // failure out is left unwritten.
    const Fp2_DisciplineData* desc = fp2u_descriptor(af);
    Qzl_Happening hap = fp2u_forward(s, desc->getSpecifiedType, h, af, &value.op);
    if (hap == hap_OK) std::memcpy(out, &value.u64.value, sizeof(Qzl_UInt64));
    return hap;
}
Qzl_Happening fp2d_uint64SetCommonValue(Fp2_AFHandle h, Fp2_AFPtr af, const void* in, Fp2_CommonValues kind,
                                        const Fp2_SuffixData* suffix, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (kind != FP2_FLOAT64_COMMON_VALUE) return hap_FPInvalidCommonType;
    Se_Parm value = numeric(SE_UINT64);
    // No size is passed, so the caller must supply sizeof(Qzl_UInt64) readable bytes. Copying them
    // by memcpy means the source needs no particular alignment.
    std::memcpy(&value.u64.value, in, sizeof(Qzl_UInt64));
    const Fp2_DisciplineData* desc = fp2u_descriptor(af);
    return fp2u_forward(s, desc->setSpecifiedType, h, af, &value.op, suffix);
}
