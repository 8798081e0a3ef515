// The string accessors: the text of a string state variable read, written
// and copied into a readout.
#include <cstdio>

#include "qzl/fpanel/fp2_access.h"

namespace {

// Both typed accessors refuse a null record or one of another kind, since a string has no
// conversion to the other kinds here.
bool isString(const Se_ParmOp* p) { return p != nullptr && p->dataType == SE_DATA_STRING; }

}  // namespace

// The caller's record goes straight to the evaluator, with no local answer in between, because no
// unit or kind has to be converted.
Qzl_Happening fp2acc_getString(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* out, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (!isString(out)) return hap_FPInvalidDataType;
    return fp2u_semEvaluate(h, af, SE_QUERY, &out, s);
}
// Suffix data is ignored; text carries no unit.
Qzl_Happening fp2acc_setString(Fp2_AFHandle h, Fp2_AFPtr af, Se_ParmOp* in, const Fp2_SuffixData*,
                               const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (!isString(in)) return hap_FPInvalidDataType;
    return fp2u_semEvaluate(h, af, SE_COMMAND, &in, s);
}
Qzl_Happening fp2acc_stringFormat(Fp2_AFHandle h, Fp2_AFPtr af, const Fp2_Format*, char* buffer, std::size_t size,
                                  const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (size > 0) buffer[0] = '\0';
    // Zeroed so that value.string.value is null until the query fills it, which the check below
    // relies on.
    Se_Parm value{};
    value.string.dataType = SE_DATA_STRING;
    Se_ParmOp* p = &value.op;
    Qzl_Happening hap = fp2u_semEvaluate(h, af, SE_QUERY, &p, s);
    if (hap != hap_OK) return hap;
    // The count limits how much is read, so the text need not be terminated: a count of 3 over
    // "ABCDEF" prints "ABC". A null pointer leaves the buffer empty, and longer text is cut to
    // size - 1 characters.
    if (size > 0 && value.string.value != nullptr)
        std::snprintf(buffer, size, "%.*s", static_cast<int>(value.string.count), value.string.value);
    return hap_OK;
}
// Reports success without touching the state variable, which fills the increment slot of the
// string descriptors.
Qzl_Happening fp2acc_incrStrNOP(Fp2_AFHandle, Fp2_AFPtr, Qzl_Float64, const Fp2_SopcType*, ...) { return hap_OK; }
