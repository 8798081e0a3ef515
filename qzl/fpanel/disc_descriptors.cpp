// The discipline descriptors the control table's active functions name: the
// opener, the common-value operations and the typed accessors of each.
#include "qzl/fpanel/fp2_access.h"

namespace {

// The initialisers are positional: opener, external format, common-value get and set, typed get
// and set, formatter, increment. Entries with the same signature could be swapped without a
// compile error, so the order needs care.
const Fp2_DisciplineData std_float64{fp2d_numOpenDisc,       fp2d_numExternalFormat, fp2d_numGetCommonValue,
                                     fp2d_numSetCommonValue, fp2acc_getFloat64,      fp2acc_setFloat64,
                                     fp2acc_numFormatDouble, fp2acc_incrFloat64};
// Shares its first four entries with std_float64; the typed accessors, the formatter and the
// increment carry the difference in type.
const Fp2_DisciplineData std_int32{fp2d_numOpenDisc,       fp2d_numExternalFormat, fp2d_numGetCommonValue,
                                   fp2d_numSetCommonValue, fp2acc_getInt32,        fp2acc_setInt32,
                                   fp2acc_numFormatLong,   fp2acc_incrInt32};
// Uses the same Int32 get, set and increment as std_int32. The opener and the formatter set it
// apart.
const Fp2_DisciplineData std_int32Decimal{fp2d_decOpenDisc,       fp2d_numExternalFormat, fp2d_numGetCommonValue,
                                          fp2d_numSetCommonValue, fp2acc_getInt32,        fp2acc_setInt32,
                                          fp2acc_decFormat,       fp2acc_incrInt32};
// The 16-bit accessors read and write the state variable, while decFormat picks its own read type
// from the pattern.
const Fp2_DisciplineData std_int16Decimal{fp2d_decOpenDisc,       fp2d_numExternalFormat, fp2d_numGetCommonValue,
                                          fp2d_numSetCommonValue, fp2acc_getInt16,        fp2acc_setInt16,
                                          fp2acc_decFormat,       fp2acc_incrInt16};
const Fp2_DisciplineData std_uint8Decimal{fp2d_decOpenDisc,       fp2d_numExternalFormat, fp2d_numGetCommonValue,
                                          fp2d_numSetCommonValue, fp2acc_getUInt8,        fp2acc_setUInt8,
                                          fp2acc_decFormat,       fp2acc_incrUInt8};
// Incrementing reports success but does nothing, so a caller cannot tell from the result that the
// value stayed the same.
const Fp2_DisciplineData std_enum{fp2d_enumOpenDisc,       fp2d_enumExternalFormat, fp2d_enumGetCommonValue,
                                  fp2d_enumSetCommonValue, fp2acc_getEnum,          fp2acc_setEnum,
                                  fp2acc_enumFormat,       fp2acc_incrEnumNOP};
// Opener and external format are the enumerated ones; common values, typed accessors and the
// formatter are the Boolean versions.
const Fp2_DisciplineData std_boolean{fp2d_enumOpenDisc,       fp2d_enumExternalFormat, fp2d_boolGetCommonValue,
                                     fp2d_boolSetCommonValue, fp2acc_getBoolean,       fp2acc_setBoolean,
                                     fp2acc_booleanFormat,    fp2acc_incrEnumNOP};
// Typed access passes the caller's string record through without conversion, and an increment has
// no effect.
const Fp2_DisciplineData std_string{fp2d_strOpenDisc,       fp2d_strExternalFormat, fp2d_strGetCommonValue,
                                    fp2d_strSetCommonValue, fp2acc_getString,       fp2acc_setString,
                                    fp2acc_stringFormat,    fp2acc_incrStrNOP};
// Differs from std_string in the opener alone, so a change to the string accessors reaches both.
const Fp2_DisciplineData quillon_stringRecall{quillonDisc_strRecallOpenDisc, fp2d_strExternalFormat,
                                              fp2d_strGetCommonValue,        fp2d_strSetCommonValue,
                                              fp2acc_getString,              fp2acc_setString,
                                              fp2acc_stringFormat,           fp2acc_incrStrNOP};

}  // namespace

// Pointers and records are both const, so the tables are shared and cannot be altered through
// these names. A const at namespace scope has internal linkage unless an extern declaration comes
// first, so each name needs one in an included header to be seen elsewhere.
const Fp2_DisciplineData* const DISC_std_float64 = &std_float64;
const Fp2_DisciplineData* const DISC_std_int32 = &std_int32;
const Fp2_DisciplineData* const DISC_std_int32Decimal = &std_int32Decimal;
const Fp2_DisciplineData* const DISC_std_int16Decimal = &std_int16Decimal;
const Fp2_DisciplineData* const DISC_std_uint8Decimal = &std_uint8Decimal;
const Fp2_DisciplineData* const DISC_std_enum = &std_enum;
const Fp2_DisciplineData* const DISC_std_boolean = &std_boolean;
const Fp2_DisciplineData* const DISC_std_string = &std_string;
const Fp2_DisciplineData* const DISC_quillon_stringRecall = &quillon_stringRecall;
