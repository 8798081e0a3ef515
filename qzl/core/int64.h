// The framework's numeric library: 64-bit integers kept as pairs of 32-bit
// words, binary-coded decimal records, conversions between them and doubles,
// the classification of doubles (with the framework's conventional values for
// infinity and not-a-number) and a fixed-format exponent formatter.
//
// The 64-bit operations wrap on overflow; only the conversions saturate.
#pragma once

#include "qzl/core/qzl_types.h"

// ---- constants -------------------------------------------------------------
extern const Qzl_UInt64 maxuint64;  // all ones
extern const Qzl_UInt64 minuint64;  // 0
extern const Qzl_Int64 maxint64;    // 0x7FFFFFFFFFFFFFFF
extern const Qzl_Int64 minint64;    // 0x8000000000000000
extern const Qzl_BCD bcdzero;       // sign 0, all digits 0, exponent -16
extern const Qzl_BCD p2to64;        // 2^64 rounded to 16 digits

// ---- 64-bit integer arithmetic ----------------------------------------------
Qzl_Int64 add64(Qzl_Int64 a, Qzl_Int64 b);
Qzl_Int64 sub64(Qzl_Int64 a, Qzl_Int64 b);
Qzl_Int64 neg64(Qzl_Int64 a);
Qzl_Int64 and64(Qzl_Int64 a, Qzl_Int64 b);
Qzl_Int64 or64(Qzl_Int64 a, Qzl_Int64 b);
Qzl_Int64 xor64(Qzl_Int64 a, Qzl_Int64 b);
Qzl_Int64 not64(Qzl_Int64 a);
Qzl_Int64 left64(Qzl_Int64 a, Qzl_Int32 cnt);
Qzl_Int64 right64(Qzl_Int64 a, Qzl_Int32 cnt);   // arithmetic
Qzl_Int64 uright64(Qzl_Int64 a, Qzl_Int32 cnt);  // logical
Qzl_Int64 rotate64(Qzl_Int64 a, Qzl_Int32 cnt);  // left; negative cnt rotates right
Qzl_UInt32 rotate32(Qzl_UInt32 a, Qzl_Int32 cnt);
Qzl_Int64 umpy64(Qzl_Int64 a, Qzl_Int64 b);
Qzl_Int64 mpy64(Qzl_Int64 a, Qzl_Int64 b);
int cmpr64(Qzl_Int64 a, Qzl_Int64 b);   // -1, 0, 1
int ucmpr64(Qzl_Int64 a, Qzl_Int64 b);  // -1, 0, 1, words unsigned
// Division by 0 gives the quotient 0 (and so the remainder a); it never traps.
Qzl_Int64 udiv64(Qzl_Int64 a, Qzl_Int64 b);
Qzl_Int64 div64(Qzl_Int64 a, Qzl_Int64 b);
Qzl_Int64 mod64(Qzl_Int64 a, Qzl_Int64 b);
Qzl_Int64 umod64(Qzl_Int64 a, Qzl_Int64 b);
Qzl_Int64 ltoint64(Qzl_Int32 l);
Qzl_Int64 ultoint64(Qzl_UInt32 l);

// ---- integers and floating point ---------------------------------------------
Qzl_Float64 uint64tod(Qzl_UInt64 a);
Qzl_Float64 int64tod(Qzl_Int64 a);
Qzl_Float32 uint64tof(Qzl_UInt64 a);
Qzl_Float32 int64tof(Qzl_Int64 a);
Qzl_UInt64 dtouint64(Qzl_Float64 d);
Qzl_Int64 dtoint64(Qzl_Float64 d);
Qzl_UInt64 ftouint64(Qzl_Float32 f);
Qzl_Int64 ftoint64(Qzl_Float32 f);

// ---- classification of doubles -----------------------------------------------
enum Qzl_FPClass {
    QZL_FPCLASS_PLUS_NORM = 0,
    QZL_FPCLASS_MINUS_NORM = 1,
    QZL_FPCLASS_PLUS_ZERO = 2,
    QZL_FPCLASS_MINUS_ZERO = 3,
    QZL_FPCLASS_PLUS_INF = 4,
    QZL_FPCLASS_MINUS_INF = 5,
    QZL_FPCLASS_PLUS_DENORM = 6,
    QZL_FPCLASS_MINUS_DENORM = 7,
    QZL_FPCLASS_SNAN = 8,
    QZL_FPCLASS_QNAN = 9,
};
// Magnitudes of 9.9E+37 and above count as infinity, those from 9.9099E+37
// to 9.9101E+37 as quiet not-a-number (the SCPI conventions 9.9E37, 9.91E37).
Qzl_FPClass qzl_fpclassify(Qzl_Float64 value);
bool qzl_isnan(Qzl_Float64 value);
bool qzl_isinf(Qzl_Float64 value);

// ---- BCD ---------------------------------------------------------------------
Qzl_UInt64 bcdtouint64(const Qzl_BCD* bcd);
Qzl_Int64 bcdtoint64(const Qzl_BCD* bcd);
Qzl_Int32 bcdtol(const Qzl_BCD* bcd);
void ultobcd(Qzl_UInt32 val, Qzl_BCD* bcd);
void ltobcd(Qzl_Int32 val, Qzl_BCD* bcd);
void uint64tobcd(Qzl_UInt64 a, Qzl_BCD* bcd);
void int64tobcd(Qzl_Int64 a, Qzl_BCD* bcd);
Qzl_Float64 bcdtod(const Qzl_BCD* bcd);
void dtobcd(Qzl_Float64 val, Qzl_BCD* bcd);
void atobcd(const char* sptr, Qzl_BCD* value);
Qzl_BCD ebcdtobcd(const Qzl_EBCD* ebcd, int block);
Qzl_Float64 getPower10(int pwr);
int MSDpwr10(Qzl_Float64 value);

// ---- framework entry points ----------------------------------------------------
// Adds scale to the record's exponent (the record is changed); 1 when the new
// exponent lies outside -322..292 (result untouched), else 0.
int cvt_BCD2Float64(Qzl_BCD* bcd, Qzl_Float64* result, Qzl_Int16 scale);
int cvt_Float642BCD(Qzl_Float64 real, Qzl_BCD* result);
// Exponent form "+d.dddE+xx": str must hold mant + 9 characters.
int cvt_Float642String(Qzl_Float64 dbl, char* str, int mant, int exp, int res, int dig_res);
Qzl_Happening ebcdtouint64(Qzl_UInt64* ret, const Qzl_EBCD* ebcd);
Qzl_Happening ebcdtoint64(Qzl_Int64* ret, const Qzl_EBCD* ebcd);

// ---- host helpers (tests and the numeric modules) ------------------------------
inline std::uint64_t qzl_u64(Qzl_UInt64 a) { return (std::uint64_t(a.msh) << 32) | a.lsh; }
inline std::int64_t qzl_i64(Qzl_Int64 a) {
    return std::int64_t((std::uint64_t(std::uint32_t(a.msh)) << 32) | a.lsh);
}
inline Qzl_UInt64 qzl_mku64(std::uint64_t v) { return Qzl_UInt64{Qzl_UInt32(v >> 32), Qzl_UInt32(v)}; }
inline Qzl_Int64 qzl_mki64(std::int64_t v) {
    return Qzl_Int64{Qzl_Int32(std::uint32_t(std::uint64_t(v) >> 32)), Qzl_UInt32(std::uint64_t(v))};
}
