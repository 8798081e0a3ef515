// The enumerated and Boolean accessors: either kind of record read from and
// written to either kind of state variable, and the value's text.
#include <cstring>

#include "qzl/fpanel/fp2_access.h"
#include "qzl/fpanel/fp2_internal.h"

namespace {

// Guards the record a caller hands in: a null pointer or another data kind makes both get and set
// stop with hap_FPInvalidDataType before the evaluator is called.
bool enumOrBool(const Se_ParmOp* p) {
    return p != nullptr && (p->dataType == SE_DATA_ENUM || p->dataType == SE_DATA_BOOLEAN);
}
// Zeroes the whole record before it sets the kind, so no leftover value travels with a query or a
// command.
Se_Parm templateOf(Se_DataType kind) {
    Se_Parm p{};
    p.dataType = kind;
    return p;
}
// Copies one record's value into the other, changing kind as needed.
void assign(Se_Parm* to, const Se_Parm* from) {
    // Reads the member that matches the source's kind. A Boolean counts as 1 only when it is
    // exactly 1, so a stored 2 becomes enumeration value 0.
    Qzl_GenericEnum v = from->dataType == SE_DATA_ENUM ? from->enumeration.value : from->boolean.value == 1 ? 1 : 0;
    // Towards a Boolean, a nonzero enumeration value becomes 1, so 3 is stored as 1. Between two
    // Booleans the value is copied as it stands, without being reduced to 0 or 1.
    if (to->dataType == SE_DATA_ENUM)
        to->enumeration.value = from->dataType == SE_DATA_ENUM ? v : v;
    else
        to->boolean.value = from->dataType == SE_DATA_BOOLEAN ? from->boolean.value : (v != 0 ? 1 : 0);
}

// Queries in the state variable's own kind, then lets assign turn the answer into the kind the
// caller's record already has. When the query fails, the caller's record keeps its old value.
Qzl_Happening genericEnumBoolGet(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* out, Se_DataType kind, const Fp2_Sopc& s) {
    if (!enumOrBool(out)) return hap_FPInvalidDataType;
    Se_Parm answer = templateOf(kind);
    Se_ParmOp* p = &answer.op;
    Qzl_Happening hap = fp2u_semEvaluate(h, af, SE_QUERY, &p, s);
    if (hap != hap_OK) return hap;
    assign(se_parm(out), &answer);
    return hap_OK;
}
// Works from a copy: the value is first turned into the state variable's kind, and the evaluator
// receives that copy, not the caller's record.
Qzl_Happening genericEnumBoolSet(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* in, Se_DataType kind, const Fp2_Sopc& s) {
    if (!enumOrBool(in)) return hap_FPInvalidDataType;
    Se_Parm command = templateOf(kind);
    assign(&command, se_parm(in));
    Se_ParmOp* p = &command.op;
    return fp2u_semEvaluate(h, af, SE_COMMAND, &p, s);
}
Qzl_Happening genericIntrlFmtEnumBool(Fp2_AFHandle h, Fp2_AFPtr af, char* buffer, std::size_t size, Se_DataType kind,
                                      const Fp2_Sopc& s) {
    // Emptied first, so the early returns below leave a terminated string. A size of zero means
    // the buffer is not touched.
    if (size > 0) buffer[0] = '\0';
    Se_Parm value = templateOf(SE_DATA_ENUM);
    Qzl_Happening hap = genericEnumBoolGet(h, af, &value.op, kind, s);
    // An active function that is not enumerated ends here with hap_OK and an empty buffer. The
    // others have their value turned into text through the handle's mcatHandle.
    if (hap != hap_OK || !fp2u_isEnumAF(h, af)) return hap;
    return fp2u_enumValToStr(h->mcatHandle, value.enumeration.value, af, buffer, size);
}

}  // namespace

// The state variable's kind is fixed by the macro argument, while the caller's record may be of
// either kind. The setter accepts suffix data to fit the common signature and ignores it.
#define FP2ACC_ENUM_KIND(Name, kind)                                                                              \
    Qzl_Happening fp2acc_get##Name(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* out, const Fp2_SopcType* sopc, ...) {  \
        FP2_TAKE_SOPC(s, sopc);                                                                                   \
        return genericEnumBoolGet(h, af, out, kind, s);                                                           \
    }                                                                                                             \
    Qzl_Happening fp2acc_set##Name(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* in, const Fp2_SuffixData*,            \
                                   const Fp2_SopcType* sopc, ...) {                                               \
        FP2_TAKE_SOPC(s, sopc);                                                                                   \
        return genericEnumBoolSet(h, af, in, kind, s);                                                            \
    }
FP2ACC_ENUM_KIND(Enum, SE_DATA_ENUM)
FP2ACC_ENUM_KIND(Boolean, SE_DATA_BOOLEAN)
#undef FP2ACC_ENUM_KIND

Qzl_Happening fp2acc_enumFormat(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_Format*, char* buffer, std::size_t size,
                                const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    return genericIntrlFmtEnumBool(h, af, buffer, size, SE_DATA_ENUM, s);
}
Qzl_Happening fp2acc_booleanFormat(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_Format*, char* buffer, std::size_t size,
                                   const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    return genericIntrlFmtEnumBool(h, af, buffer, size, SE_DATA_BOOLEAN, s);
}
// Reports success and changes nothing, which lets the enumerated and Boolean descriptors fill
// their increment slot.
Qzl_Happening fp2acc_incrEnumNOP(Fp2_AFHandle, Fp2_AFPtr, Qzl_Float64, const Fp2_SopcType*, ...) { return hap_OK; }
