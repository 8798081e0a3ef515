// Numeric enumerations with guard bands: a number is snapped to the nearest
// member of a fixed list, UP/DOWN steps and knob clicks move from member to
// member.  Runs as the alternative set function of the common set routine.
#include "qzl/core/se_internal.h"

namespace {

// ---- calculated guard bands: ascending values, closed by one not greater ------------------

const Qzl_Float64* calc(const void* list) { return static_cast<const Qzl_Float64*>(list); }
// Both access records below read values as 64-bit floats, so they fit only parameters that use
// se_parF64.
Qzl_Float64 val(const void* v) { return *static_cast<const Qzl_Float64*>(v); }

// The list carries no length. It ends where the next value is not greater: for 1, 2, 5, 0 the scan
// stops at index 2. A list without such a closing value would be read past its end.
Qzl_Int32 calcLast(const void* list) {
    const Qzl_Float64* m = calc(list);
    Qzl_Int32 i = 0;
    while (m[i] < m[i + 1]) ++i;
    return i;
}
// The band reaches half the gap to the next member below the value. For 1, 2, 5 the first member
// accepts down to 0.5, and 0.5 itself is still accepted.
Qzl_Boolean calcUnderflow(const void* v, const void* list, Qzl_Int32 i) {
    const Qzl_Float64* m = calc(list);
    return val(v) < m[i] - (m[i + 1] - m[i]) / 2;
}
const void* calcAddr(const void* list, Qzl_Int32 i) { return &calc(list)[i]; }
// Tests the upper edge only, so it gives the right member only when members are tried in ascending
// order after the underflow test. For 1, 2, 5 the edges are 1.5 and 3.5. It reads the next member,
// so it is not meant for the last one.
Qzl_Boolean calcValid(const void* v, const void* list, Qzl_Int32 i) {
    const Qzl_Float64* m = calc(list);
    return val(v) <= m[i] + (m[i + 1] - m[i]) / 2;
}
// The last member has no successor, so its band is half the gap below it: for 1, 2, 5 it ends at 5
// + 1.5 = 6.5. A single member has no band above it.
Qzl_Boolean calcOverflow(const void* v, const void* list, Qzl_Int32 last) {
    const Qzl_Float64* m = calc(list);
    Qzl_Float64 band = last > 0 ? (m[last] - m[last - 1]) / 2 : 0;
    return val(v) > m[last] + band;
}

// ---- specified guard bands ----------------------------------------------------------------------

const Se_EnumExplicitQzl_Float64* spec(const void* list) {
    return static_cast<const Se_EnumExplicitQzl_Float64*>(list);
}
// The nominal values must rise strictly, and an entry whose nominal value is not greater closes
// the list.
Qzl_Int32 specLast(const void* list) {
    const Se_EnumExplicitQzl_Float64* m = spec(list);
    Qzl_Int32 i = 0;
    while (m[i].nominal < m[i + 1].nominal) ++i;
    return i;
}
Qzl_Boolean specUnderflow(const void* v, const void* list, Qzl_Int32 i) { return val(v) < spec(list)[i].lowerLimit; }
const void* specAddr(const void* list, Qzl_Int32 i) { return &spec(list)[i].nominal; }
Qzl_Boolean specValid(const void* v, const void* list, Qzl_Int32 i) { return val(v) <= spec(list)[i].upperLimit; }
Qzl_Boolean specOverflow(const void* v, const void* list, Qzl_Int32 i) { return val(v) > spec(list)[i].upperLimit; }

// The end members as the limits, then the clip action on one side.
Qzl_Happening clipToEnds(Se_SetPdb* pdb, NumAccess a, const ParAccessS* par, Qzl_Int32 last, ClipType side) {
    // The parameter's own limits have not been read at this point of the set, so the end members
    // stand in for them. se_doClip also needs the access record, which se_doSet stores in the
    // block beforehand.
    par->assign(pdb->loP.any, a->enumAddr(pdb->enums, 0));
    par->assign(pdb->hiP.any, a->enumAddr(pdb->enums, last));
    return se_doClip(pdb, side);
}

Qzl_Happening stepMember(Se_SetPdb* pdb, NumAccess a, const ParAccessS* par, Qzl_Int32 last) {
    Qzl_Int32 count = pdb->fld.steps;
    // No movement keeps the present value, even when that value is not a member of the list.
    if (count == 0) {
        par->assign(pdb->newP.any, pdb->oldP.any);
        return hap_OK;
    }
    // Finds the present value among the members using the type's own comparison, which for floats
    // allows a tiny difference. A present value that is no member cannot be stepped from and gives
    // hap_systemError.
    Qzl_Int32 i = 0;
    while (i <= last && par->cmp(a->enumAddr(pdb->enums, i), pdb->oldP.any) != 0) ++i;
    if (i > last) return hap_systemError;
    // With three members and the present one at index 1, +2 leads to 3 and goes to the upper side,
    // -2 leads to -1 and goes to the lower side. With autoCycle the result is the opposite end
    // member, however far the step overshoots.
    if (i + count < 0 || i + count > last) return clipToEnds(pdb, a, par, last, count >= 0 ? ClipHi : ClipLo);
    par->assign(pdb->newP.any, a->enumAddr(pdb->enums, i + count));
    return hap_OK;
}

// With 1, 2, 5 a value of 3.5 becomes 2, as the edge belongs to the lower member, and 3.6 passes
// both tests in the loop and becomes 5. Below 0.5 or above 6.5 the clip action decides.
Qzl_Happening snapCalculated(Se_SetPdb* pdb, NumAccess a, const ParAccessS* par, Qzl_Int32 last) {
    const void* v = pdb->newP.any;
    if (a->underflow(v, pdb->enums, 0)) return clipToEnds(pdb, a, par, last, ClipLo);
    for (Qzl_Int32 i = 0; i < last; ++i) {
        if (a->validMemb(v, pdb->enums, i)) {
            par->assign(pdb->newP.any, a->enumAddr(pdb->enums, i));
            return hap_OK;
        }
    }
    if (a->overflow(v, pdb->enums, last)) return clipToEnds(pdb, a, par, last, ClipHi);
    par->assign(pdb->newP.any, a->enumAddr(pdb->enums, last));
    return hap_OK;
}

Qzl_Happening snapSpecified(Se_SetPdb* pdb, NumAccess a, const ParAccessS* par, Qzl_Int32 last) {
    Qzl_Int32 i = 0;
    for (; i <= last; ++i) {
        // Stops at the first band that begins above the value, which means the value lies in a gap
        // or below the list. With bands 0.9 to 1.1 and 1.9 to 2.1, a value of 1.5 stops at index
        // 1, the second member.
        if (a->underflow(pdb->newP.any, pdb->enums, i)) break;
        if (a->validMemb(pdb->newP.any, pdb->enums, i)) {
            par->assign(pdb->newP.any, a->enumAddr(pdb->enums, i));
            break;
        }
    }
    // A value above the last band runs off the loop, and the last member is then its candidate.
    if (i > last) i = last;
    const void* member = a->enumAddr(pdb->enums, i);
    // Equality means that a band matched and the new value is already the member. Otherwise the
    // attributes decide between keeping the present value and taking the candidate.
    if (par->cmp(pdb->newP.any, member) == 0) return hap_OK;
    const Se_AttrV& attr = pdb->fld.attrV;
    if (!attr.clip && !attr.autoCycle) {
        par->assign(pdb->newP.any, pdb->oldP.any);
        if (attr.limErr)
            se_writeHappening(pdb->se, hap_argOutOfRange, "outside numeric enum guard band; no change.");
    } else {
        par->assign(pdb->newP.any, member);
        if (attr.limErr)
            se_writeHappening(pdb->se, hap_argOutOfRange, "outside numeric enum guard band; close value picked.");
    }
    return hap_OK;
}

}  // namespace

// The snap routine is chosen by the limit style, so the style must agree with the functions beside
// it. The record is held through the address of se_parF64, whose value is defined in another
// source file.
const NumAccessStruct se_nEnumCalcF64 = {LimitsCalculated, &se_parF64, calcLast, calcUnderflow,
                                         calcAddr,         calcValid,  calcOverflow};
const NumAccessStruct se_nEnumSpecF64 = {LimitsSpecified, &se_parF64, specLast, specUnderflow,
                                         specAddr,        specValid,  specOverflow};

// Called by se_doSet after the present value has been read. The direction stays Se_DirNone because
// overshoot is handled here, so the later limit action sees no wrapped step.
Qzl_Happening se_numDoEnumNumeric(Se_SetPdb* pdb, Se_Direction* direction, const void* cargo) {
    auto a = static_cast<NumAccess>(cargo);
    if (a == nullptr || pdb->enums == nullptr) return hap_systemError;
    const ParAccessS* par = *a->parP;
    *direction = Se_DirNone;
    Qzl_Int32 last = a->getLastMemb(pdb->enums);
    switch (pdb->fopPar->dataType) {
        case SE_DATA_STEP:
        case SE_DATA_RPG:
            return stepMember(pdb, a, par, last);
        case SE_DATA_NUMERIC: {
            par->getFopVal(pdb->newP.any, pdb->fopPar);
            // A number that is none (NaN) fits no guard band: refuse it before snapping.
            Qzl_Happening h = par->validNum(pdb->newP.any);
            // Such a value would fail every band test, and snapCalculated would then settle on the
            // last member.
            if (h != hap_OK) return h;
            return a->limStyle == LimitsCalculated ? snapCalculated(pdb, a, par, last)
                                                   : snapSpecified(pdb, a, par, last);
        }
        // Minimum, maximum and default requests are not handled on this path and end in
        // hap_systemError.
        default:
            return hap_systemError;
    }
}

// Both alternative fields must be set before se_doSet, which tests them to choose its path. The
// snapped value still passes through the resolution, limit and validation steps there.
Qzl_Happening se_enumNum(Se_SetPdb* pdb, const void* list, NumAccess access) {
    if (pdb == nullptr || list == nullptr || access == nullptr) return hap_systemError;
    pdb->enums = list;
    pdb->altFun = se_numDoEnumNumeric;
    pdb->altCargo = access;
    return se_doSet(pdb, *access->parP);
}
