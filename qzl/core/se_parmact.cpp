// Parameter set and query actions: the common set routine (new value from
// the request, a value block, a step or an alternative set function; then
// validity, resolution, limits, validation, write), the limit and clip
// actions, the common query routine, the per-type access records and the
// string actions.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "qzl/core/hapreporter.h"
#include "qzl/core/istate.h"
#include "qzl/core/se_coupling.h"
#include "qzl/core/se_internal.h"

// ---- state-vector access and value blocks -------------------------------------------------------------

Qzl_Happening se_isRead(Se_SetPdb* pdb, const Is_IdStruct* d, void* destination, Se_SubopIndex index,
                        Qzl_Type type) {
    // The lock flag of the evaluator is looked up at each access, so reads and writes follow the
    // same choice between the atomic and the plain call.
    Is_Handle is = pdb->is;
    return pdb->se->istateLock ? is->safeReadAtomic(is, d, destination, index, type)
                               : is->safeRead(is, d, destination, index, type);
}

Qzl_Happening se_isWrite(Se_SetPdb* pdb, const Is_IdStruct* d, const void* source, Se_SubopIndex index,
                         Qzl_Type type) {
    Is_Handle is = pdb->is;
    return pdb->se->istateLock ? is->safeWriteAtomic(is, d, source, index, type)
                               : is->safeWrite(is, d, source, index, type);
}

// Does not test for null. The engines have checked the parameter head and its isid pointer before
// any action runs.
static const Is_IdStruct* parmIsid(const Se_SetPdb* pdb) { return *pdb->romPar->isid; }

Qzl_Happening se_readValueBlock(Se_SetPdb* pdb, const Se_ValueBlock* block, Se_SubopMask mask,
                                void* destination, const ParAccessS* par) {
    // A null block is an error rather than an empty value, so callers with an optional block must
    // test for it first.
    if (block == nullptr) return hap_systemError;
    // With masterOp 3, a mask of 1 picks element 3, so each subopcode has its own value. Any other
    // mask makes all of them share element 0.
    Se_SubopIndex index = mask == 1 ? pdb->masterOp : 0;
    switch (block->access) {
        case SE_VALUE:
            return par->getBlockVal(destination, index, block);
        case SE_ISID:
            if (block->u.isid == nullptr) return hap_systemError;
            return se_isRead(pdb, *block->u.isid, destination, index, par->type);
        case SE_FUNCTION:
            if (block->u.function == nullptr) return hap_systemError;
            // The function receives the present value, so oldP must have been read before a block
            // of this kind is used. se_doSet and se_doQuery both begin with that read.
            return block->u.function(destination, pdb->oldP.any, pdb->is, index);
        case SE_UFUN_CENGINE:
            if (block->u.ufun == nullptr) return hap_systemError;
            // This kind receives the whole block, so it can also look at the new value and the
            // request.
            return block->u.ufun(pdb, destination);
        default:
            return hap_fail;
    }
}

// ---- per-type access records ------------------------------------------------------------------------------

namespace {

// Values are read and written through memcpy, so the untyped pointers need no particular alignment
// and no type-aliasing rule is broken.
template <class T>
T get(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void put(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

template <class T>
void assignT(void* d, const void* s) {
    std::memcpy(d, s, sizeof(T));
}
template <class T>
Qzl_Boolean isZeroT(const void* v) {
    return get<T>(v) == 0;
}
template <class T>
int cmpT(const void* x, const void* y) {
    T a = get<T>(x), b = get<T>(y);
    return a < b ? -1 : a > b ? 1 : 0;
}
// Used by the integer records, where each bit pattern is a valid number.
Qzl_Happening acceptAll(void*) { return hap_OK; }

// The index is not checked against the table, so the table must have an element for each index
// that se_readValueBlock can choose.
template <class T>
Qzl_Happening getBlockValT(void* d, Se_SubopIndex index, const Se_ValueBlock* block) {
    if (block->u.value == nullptr) return hap_systemError;
    put<T>(d, static_cast<const T*>(block->u.value)[index]);
    return hap_OK;
}

// Request values of each type.
void fopI8(void* d, const Se_Parm* p) { put(d, p->i8.value); }
// The width written comes from the type of the request field, so that field must match the type of
// the access record that uses this function.
void fopI16(void* d, const Se_Parm* p) { put(d, p->i16.value); }
void fopI32(void* d, const Se_Parm* p) { put(d, p->i32.value); }
void fopU8(void* d, const Se_Parm* p) { put(d, p->u8.value); }
void fopU16(void* d, const Se_Parm* p) { put(d, p->u16.value); }
void fopU32(void* d, const Se_Parm* p) { put(d, p->u32.value); }
void fopF32(void* d, const Se_Parm* p) { put(d, p->f32.value); }
void fopF64(void* d, const Se_Parm* p) { put(d, p->f64.value); }
void fopEnum(void* d, const Se_Parm* p) { put(d, p->enumeration.value); }
void fopBool(void* d, const Se_Parm* p) { put(d, p->boolean.value); }

// Integers: steps wrap at the type's width; rounding to the nearest multiple
// of the resolution, halves away from zero (computed in 64 bits, saturated).
template <class T>
Se_Direction doStepInt(void* r, const void* old, const void* step, Qzl_Int16 steps, Qzl_Boolean) {
    using U = std::make_unsigned_t<T>;
    T s = get<T>(step);
    // Computed in 64 bits, where a 32-bit value plus a 32-bit step times a 16-bit count cannot
    // overflow. The result is then cut to the width of the type: for an unsigned byte, 250 plus
    // one step of 10 is 260 and becomes 4.
    std::int64_t exact = static_cast<std::int64_t>(get<T>(old)) + static_cast<std::int64_t>(s) * steps;
    put<T>(r, static_cast<T>(static_cast<U>(static_cast<std::uint64_t>(exact))));
    if constexpr (std::is_signed_v<T>)
        return ((s >= 0) == (steps >= 0)) ? Se_DirUp : Se_DirDown;
    else
        return steps < 0 ? Se_DirDown : Se_DirUp;
}

template <class T>
void setOverflowsInt(Qzl_Boolean* pos, Qzl_Boolean* neg, Se_Direction dir, const void* r, const void* old) {
    // A wrapped step lands on the wrong side of the old value. Going up from 250 to 4 gives 4 <
    // 250, a positive overflow. With Se_DirNone, as for a plain number, neither flag is set.
    T n = get<T>(r), o = get<T>(old);
    *neg = dir == Se_DirDown && o < n;
    *pos = dir == Se_DirUp && n < o;
}

template <class T>
Qzl_Happening doRoundInt(void* value, const void* resolution) {
    if constexpr (std::is_signed_v<T>) {
        // The sign of the resolution does not matter. With 10, 24 becomes 20, 25 becomes 30 and
        // -25 becomes -30. The 64-bit width lets even the most negative 32-bit value change its
        // sign.
        std::int64_t r = get<T>(resolution);
        if (r == 1) return hap_OK;
        std::int64_t n = get<T>(value);
        std::int64_t a = r < 0 ? -r : r;
        if (a == 0) return hap_OK;
        std::int64_t v = n < 0 ? -n : n;
        std::int64_t m = v % a;
        v = v - m + (2 * m >= a ? a : 0);
        if (n < 0) v = -v;
        // Rounding up may leave the type's range: a signed byte of 127 with resolution 10 gives
        // 130 and is held at 127. The held value need not be a multiple of the resolution.
        if (v > std::numeric_limits<T>::max()) v = std::numeric_limits<T>::max();
        if (v < std::numeric_limits<T>::min()) v = std::numeric_limits<T>::min();
        put<T>(value, static_cast<T>(v));
    } else {
        // Same rounding without signs. It can only overshoot at the top: an unsigned byte of 255
        // with resolution 10 gives 260 and is held at 255.
        std::uint64_t r = get<T>(resolution);
        if (r == 1 || r == 0) return hap_OK;
        std::uint64_t v = get<T>(value);
        std::uint64_t m = v % r;
        v = v - m + (2 * m >= r ? r : 0);
        if (v > std::numeric_limits<T>::max()) v = std::numeric_limits<T>::max();
        put<T>(value, static_cast<T>(v));
    }
    return hap_OK;
}

// Floating point: values within about two units in the last place are equal.
template <class T>
int cmpFloat(const void* xp, const void* yp) {
    T x = get<T>(xp), y = get<T>(yp);
    // Settles exact matches first, including two equal infinities, whose ratio would be NaN.
    if (x == y) return 0;
    const T tiny = std::numeric_limits<T>::min();
    auto plain = [&] { return x < y ? -1 : x > y ? 1 : 0; };
    // The ratio below divides by x, so an x of zero or next to zero is handled apart: it equals
    // any y that is just as small, and otherwise the plain order holds.
    if (std::fabs(x) <= tiny) return std::fabs(y) <= tiny ? 0 : plain();
    // Takes the ratio so that the tolerance scales with the values. In double precision 0.1 + 0.2
    // and 0.3 differ in the last place and count as equal here, so a stepped value that lands on a
    // limit is not taken for one beyond it.
    T q = y / x;
    T lo, hi;
    if constexpr (sizeof(T) == 8) {
        lo = 0.9999999999999998;
        hi = 1.0000000000000002;
    } else {
        lo = 0.9999998807907104f;
        hi = 1.0000001192092896f;
    }
    if (q >= lo && q <= hi) return 0;
    // With a NaN each comparison is false and the result would be 0, equal. The validity check
    // must therefore come before any limit comparison.
    return plain();
}

// Only NaN is refused. Infinities pass and are left to the limit action.
template <class T>
Qzl_Happening validFloat(void* v) {
    return std::isnan(get<T>(v)) ? hap_illegalParmValue : hap_OK;
}

// Floats do not wrap, so overshoot shows up only in the comparison with the limits. Three steps of
// -0.5 from 10 give 8.5 with direction down.
template <class T>
Se_Direction doStepFloat(void* r, const void* old, const void* step, Qzl_Int16 steps, Qzl_Boolean) {
    T s = get<T>(step);
    put<T>(r, static_cast<T>(get<T>(old) + static_cast<T>(steps) * s));
    return ((s >= 0) == (steps >= 0)) ? Se_DirUp : Se_DirDown;
}

// For types whose steps cannot wrap around the type's width unnoticed: floats, and booleans, which
// are folded to one bit.
void noOverflows(Qzl_Boolean* pos, Qzl_Boolean* neg, Se_Direction, const void*, const void*) {
    *pos = 0;
    *neg = 0;
}

template <class T>
Qzl_Happening doRoundFloat(void* value, const void* resolution) {
    double n = get<T>(value);
    double r = std::fabs(static_cast<double>(get<T>(resolution)));
    int cls = std::fpclassify(n);
    // Zero and infinity are left as they are. fmod of an infinity would be NaN, and the limit
    // action could then no longer clip the value.
    if ((cls != FP_NORMAL && cls != FP_SUBNORMAL) || r == 0 || std::isnan(r) || std::isinf(r)) return hap_OK;
    double v = std::fabs(n);
    // Works on magnitudes, so halves go away from zero: with resolution 0.5, 2.25 becomes 2.5 and
    // -2.25 becomes -2.5.
    double m = std::fmod(v, r);
    v = v - m + (2 * m >= r ? r : 0);
    put<T>(value, static_cast<T>(n < 0 ? -v : v));
    return hap_OK;
}

// Booleans: any non-zero value is 1.
Qzl_Happening validBool(void* v) {
    if (get<Qzl_UInt8>(v) != 0) put<Qzl_UInt8>(v, 1);
    return hap_OK;
}
// Ignores the resolution, since there is nothing to round between 0 and 1.
Qzl_Happening roundBool(void* v, const void*) { return validBool(v); }
Se_Direction doStepBool(void* r, const void* old, const void* step, Qzl_Int16 steps, Qzl_Boolean autoCycle) {
    auto s = static_cast<Qzl_Int8>(get<Qzl_UInt8>(old) + steps * static_cast<Qzl_Int8>(get<Qzl_UInt8>(step)));
    // With autoCycle the value toggles: 1 plus 1 gives 2 and becomes 0. From 0 a step of -1 leaves
    // -1 here, which validBool turns into 1 afterwards. Without autoCycle the value stays at the
    // end: 2 becomes 1 and -1 becomes 0.
    Qzl_Int8 v = autoCycle ? static_cast<Qzl_Int8>(s % 2) : static_cast<Qzl_Int8>(s > 0 ? 1 : 0);
    put<Qzl_Int8>(r, v);
    return steps < 0 ? Se_DirDown : Se_DirUp;
}

// The initialisers are positional and must follow the field order of ParAccessS. The template type
// must have the size of the state value that the type code stands for, as it fixes how many bytes
// are copied.
template <class T>
constexpr ParAccessS intRecord(Qzl_Type code, void (*fop)(void*, const Se_Parm*)) {
    return {ParStandard, code, assignT<T>, isZeroT<T>, cmpT<T>, acceptAll, fop, getBlockValT<T>,
            doRoundInt<T>, doStepInt<T>, setOverflowsInt<T>};
}
// Differs from the integer record in the tolerant comparison, the NaN check and the absence of
// wrap flags.
template <class T>
constexpr ParAccessS floatRecord(Qzl_Type code, void (*fop)(void*, const Se_Parm*)) {
    return {ParStandard, code, assignT<T>, isZeroT<T>, cmpFloat<T>, validFloat<T>, fop, getBlockValT<T>,
            doRoundFloat<T>, doStepFloat<T>, noOverflows};
}

constexpr ParAccessS parI8 = intRecord<Qzl_Int8>(0, fopI8);
constexpr ParAccessS parI16 = intRecord<Qzl_Int16>(1, fopI16);
constexpr ParAccessS parI32 = intRecord<Qzl_Int32>(2, fopI32);
constexpr ParAccessS parU8 = intRecord<Qzl_UInt8>(4, fopU8);
constexpr ParAccessS parU16 = intRecord<Qzl_UInt16>(5, fopU16);
constexpr ParAccessS parU32 = intRecord<Qzl_UInt32>(6, fopU32);
constexpr ParAccessS parF32 = floatRecord<Qzl_Float32>(9, fopF32);
constexpr ParAccessS parF64 = floatRecord<Qzl_Float64>(10, fopF64);
// Enumerations are handled as plain integers, so a step moves by the numeric value of the step
// block and not from member to member.
constexpr ParAccessS parEnum = intRecord<Qzl_GenericEnum>(14, fopEnum);
constexpr ParAccessS parBool = {ParStandard, 13, assignT<Qzl_UInt8>, isZeroT<Qzl_UInt8>, cmpT<Qzl_UInt8>,
                                validBool, fopBool, getBlockValT<Qzl_UInt8>, roundBool, doStepBool, noOverflows};

}  // namespace

// The records themselves are local to this source file. Other files reach them through these
// pointers, which have external linkage through their extern declarations in the header.
const ParAccessS* const se_parI8 = &parI8;
const ParAccessS* const se_parI16 = &parI16;
const ParAccessS* const se_parI32 = &parI32;
const ParAccessS* const se_parU8 = &parU8;
const ParAccessS* const se_parU16 = &parU16;
const ParAccessS* const se_parU32 = &parU32;
const ParAccessS* const se_parF32 = &parF32;
const ParAccessS* const se_parF64 = &parF64;
const ParAccessS* const se_parEnum = &parEnum;
const ParAccessS* const se_parBool = &parBool;

// ---- common set routine --------------------------------------------------------------------------------

Qzl_Happening se_doSet(Se_SetPdb* pdb, const ParAccessS* par) {
    const Is_IdStruct* d = parmIsid(pdb);
    const Se_ParTail* tail = pdb->romPar->info;
    // Stored before anything else runs, because se_doClip and se_doLimit take the record from the
    // block, and an alternative function may clip.
    pdb->par = par;
    Se_Direction direction = Se_DirNone;

    // The present value is needed early: steps start from it, value functions receive it, and a
    // refused value falls back to it.
    Qzl_Happening h = se_isRead(pdb, d, pdb->oldP.any, pdb->masterOp, par->type);
    if (h != hap_OK) return h;

    // An alternative function replaces only the way the new value is found. The checks after this
    // branch apply to its result as well.
    if (pdb->altFun != nullptr) {
        h = pdb->altFun(pdb, &direction, pdb->altCargo);
        if (h != hap_OK) return h;
    } else {
        switch (pdb->fopPar->dataType) {
            case SE_DATA_MIN:
            case SE_DATA_MAX:
            case SE_DATA_DEFAULT:
                h = se_readValueBlock(pdb, pdb->fld.desc, pdb->fld.mask, pdb->newP.any, par);
                if (h != hap_OK) return h;
                break;
            case SE_DATA_STEP:
            case SE_DATA_RPG:
                // The step size goes into the scratch buffer, because the new value is computed
                // from it and from the present value.
                h = se_readValueBlock(pdb, pdb->fld.desc, pdb->fld.mask, pdb->tmpP.any, par);
                if (h != hap_OK) return h;
                direction = par->doStep(pdb->newP.any, pdb->oldP.any, pdb->tmpP.any, pdb->fld.steps,
                                        pdb->fld.attrV.autoCycle);
                break;
            case SE_DATA_NUMERIC:
            case SE_DATA_ENUM:
            case SE_DATA_BOOLEAN:
                par->getFopVal(pdb->newP.any, pdb->fopPar);
                break;
            default:
                return hap_systemError;
        }
    }

    // Must come before rounding and limits. It refuses NaN, which would compare equal to each
    // limit, and brings booleans to 0 or 1.
    h = par->validNum(pdb->newP.any);
    if (h != hap_OK) return h;

    if (tail->resOp != nullptr) {
        h = se_readValueBlock(pdb, tail->resOp->valueBlock, tail->resOp->subopMask, pdb->tmpP.any, par);
        if (h != hap_OK) return h;
        // A resolution of 0 is a fault of the definition. It is reported here with its own text,
        // and the result tells the caller that the report is done.
        if (par->isZero(pdb->tmpP.any)) {
            se_writeHappening(pdb->se, hap_fail, "invalid parameter resolution (0) specified");
            return hap_hapReported;
        }
        h = par->doRound(pdb->newP.any, pdb->tmpP.any);
        if (h != hap_OK) return h;
    }

    // Runs after rounding, which can carry a value over a limit: with resolution 10 and an upper
    // limit of 95, 95 becomes 100 and must be caught again. A limit put in its place is not
    // rounded.
    if (tail->limOp != nullptr && tail->limOp->action != nullptr) {
        h = tail->limOp->action(pdb, direction);
        if (h != hap_OK) return h;
    }

    // The scratch value starts as true, so a validation routine that does not write to it accepts
    // the value. It runs last so that it can judge the value that will really be stored.
    if (pdb->doValid && tail->validOp != nullptr) {
        *pdb->tmpP.Bool = 1;
        h = se_readValueBlock(pdb, tail->validOp->valueBlock, tail->validOp->subopMask, pdb->tmpP.any, se_parBool);
        if (h != hap_OK) return h;
        if (*pdb->tmpP.Bool == 0) return hap_validReturnedFalse;
    }

    // The only write to the parameter in this routine. With any earlier return this routine has
    // not touched the setting.
    return se_isWrite(pdb, d, pdb->newP.any, pdb->masterOp, par->type);
}

// ---- limits and clipping ------------------------------------------------------------------------------------

Qzl_Happening se_doClip(Se_SetPdb* pdb, ClipType side) {
    // For limits 0 to 100, a present value of 40 and a new value of 120, clip gives 100, autoCycle
    // gives 0 and neither gives 40. When both attributes are set, clip wins. Both limit buffers
    // must be filled before the call.
    const ParAccessS* par = pdb->par;
    const Se_AttrV& a = pdb->fld.attrV;
    bool low = side == ClipLo;
    const void* value;
    const char* text;
    if (a.clip) {
        value = low ? pdb->loP.any : pdb->hiP.any;
        text = low ? "value clipped to lower limit." : "value clipped to upper limit.";
    } else if (a.autoCycle) {
        value = low ? pdb->hiP.any : pdb->loP.any;
        text = low ? "value wrapped to upper limit." : "value wrapped to lower limit.";
    } else {
        value = pdb->oldP.any;
        text = low ? "lower limit exceeded; no change." : "upper limit exceeded; no change.";
    }
    par->assign(pdb->newP.any, value);
    // The report does not make the set fail. The result is still hap_OK, so the replaced value
    // goes on to validation and is written.
    if (a.limErr) se_writeHappening(pdb->se, low ? pdb->lowerLimitHap : pdb->upperLimitHap, text);
    return hap_OK;
}

Qzl_Happening se_doLimit(Se_SetPdb* pdb, Se_Direction direction) {
    const Se_LimitInfo* lim = pdb->romPar->info->limOp;
    const ParAccessS* par = pdb->par;
    if (lim == nullptr || par == nullptr) return hap_systemError;
    // Both limits are read before any test, since wrapping at one side needs the limit of the
    // other. They share one subopcode mask.
    Qzl_Happening h = se_readValueBlock(pdb, lim->upperLimit, lim->subopMask, pdb->hiP.any, par);
    if (h != hap_OK) return h;
    h = se_readValueBlock(pdb, lim->lowerLimit, lim->subopMask, pdb->loP.any, par);
    if (h != hap_OK) return h;
    Qzl_Boolean positive = 0, negative = 0;
    par->setOverflows(&positive, &negative, direction, pdb->newP.any, pdb->oldP.any);
    // Wrapped steps are tested before the comparisons because a wrapped value can lie within the
    // limits. An unsigned byte stepped from 250 by 10 is 4, which fits 0 to 255, yet it must count
    // as too high.
    if (negative) return se_doClip(pdb, ClipLo);
    if (positive) return se_doClip(pdb, ClipHi);
    if (par->cmp(pdb->newP.any, pdb->loP.any) < 0) return se_doClip(pdb, ClipLo);
    if (par->cmp(pdb->newP.any, pdb->hiP.any) > 0) return se_doClip(pdb, ClipHi);
    return hap_OK;
}

// A limit action for parameters without limits: the new value passes unchanged, and the limit
// blocks are not read.
Qzl_Happening se_limActionNothing(Se_SetPdb*, Se_Direction) { return hap_OK; }

// ---- common query routine -------------------------------------------------------------------------------------

static Qzl_Happening se_doQuery(Se_SetPdb* pdb, Se_DataType queryType, void* answer, const ParAccessS* par) {
    pdb->par = par;
    // Read even for a minimum or maximum query, because a limit given by a function receives the
    // present value.
    Qzl_Happening h = se_isRead(pdb, parmIsid(pdb), pdb->oldP.any, pdb->masterOp, par->type);
    if (h != hap_OK) return h;
    if (queryType == SE_DATA_DEFAULT) {
        par->assign(answer, pdb->oldP.any);
        return hap_OK;
    }
    return se_readValueBlock(pdb, pdb->fld.desc, pdb->fld.mask, answer, par);
}

// ---- the actions of each type ----------------------------------------------------------------------------------

#define SE_TYPE_ACTIONS(Suffix, field)                                                   \
    Qzl_Happening se_anySet##Suffix(Se_SetPdb* pdb) { return se_doSet(pdb, se_par##Suffix); } \
    Qzl_Happening se_query##Suffix(Se_SetPdb* pdb, Se_DataType queryType, Se_Parm* answer) {  \
        return se_doQuery(pdb, queryType, &answer->field.value, se_par##Suffix);          \
    }
// Each line makes a set and a query action. This one gives se_anySetI8 and se_queryI8, which use
// se_parI8 and the i8 member of the answer. Suffix and member must belong to the same type, as the
// answer is written with the record's width.
SE_TYPE_ACTIONS(I8, i8)
SE_TYPE_ACTIONS(I16, i16)
SE_TYPE_ACTIONS(I32, i32)
SE_TYPE_ACTIONS(U8, u8)
SE_TYPE_ACTIONS(U16, u16)
SE_TYPE_ACTIONS(U32, u32)
SE_TYPE_ACTIONS(F32, f32)
SE_TYPE_ACTIONS(F64, f64)
SE_TYPE_ACTIONS(Enum, enumeration)
SE_TYPE_ACTIONS(Bool, boolean)
#undef SE_TYPE_ACTIONS

// ---- strings ------------------------------------------------------------------------------------------------------

namespace {

// The kind selects the wording of a report and whether a default that is too long is refused or
// cut. How the state is accessed depends on the type code instead.
enum StringKind { DO_EXPR = 0, DO_STRING = 1, DO_CHAR = 2 };
constexpr Qzl_Type STRING_TYPE = 15;
constexpr Qzl_Type CHAR_TYPE = 16;

// A NUL-terminated copy of at most size - 1 characters of text, in a buffer
// on the stack or (for long variables) from the evaluator's memory manager.
class TextCopy {
public:
    // The size counts the closing NUL. Up to 256 bytes the local buffer is used, above that one
    // from the memory manager.
    TextCopy(Se_SetPdb* pdb, const char* text, size_t length, size_t size) {
        if (size > sizeof local_) {
            mm_ = static_cast<MemoryHandle>(*pdb->se->memHandle);
            heap_ = mm_ != nullptr ? static_cast<char*>(mm_->malloc(mm_, size)) : nullptr;
        }
        char* b = buffer();
        if (b == nullptr || size == 0) return;
        // The result is cut to leave room for the NUL: a text of 10 characters with a size of 8
        // keeps 7 of them.
        size_t n = length < size ? length : size - 1;
        if (n > 0 && text != nullptr) std::memcpy(b, text, n);
        b[n] = '\0';
    }
    ~TextCopy() {
        if (heap_ != nullptr) mm_->free(mm_, heap_);
    }
    // Once a manager is set, this returns the heap pointer even if the allocation failed. Callers
    // see that as null and must test for it, instead of getting the shorter local buffer.
    char* buffer() { return mm_ != nullptr ? heap_ : local_; }

private:
    char local_[256];
    MemoryHandle mm_ = nullptr;
    char* heap_ = nullptr;
};

// Looks at no more than max characters, so the text needs no NUL of its own.
size_t boundedLength(const char* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n] != '\0') ++n;
    return n;
}

// Shared by the three set actions for text, which go around se_doSet: no resolution, limit or
// validation step applies to them.
Qzl_Happening se_setString(Se_SetPdb* pdb, Qzl_Type type, StringKind kind) {
    const Is_IdStruct* d = parmIsid(pdb);
    Is_Size size = pdb->is->getSize(pdb->is, d);
    if (size == 0) return hap_systemError;
    const Se_ParmOpString& s = pdb->fopPar->string;
    size_t count = s.value != nullptr ? boundedLength(s.value, s.count) : 0;
    // A text longer than the setting holds is refused whole: cut, it would
    // be another value (a host name, a file name) than the one sent.
    if (s.count >= size) {
        // A setting of 8 bytes takes at most 7 characters besides the NUL. The test uses the count
        // given by the request, even if a NUL comes earlier in the text.
        se_writeHappening(pdb->se, hap_stringTooLong, kind == DO_EXPR ? "expression too long." : "string too long.");
        return hap_hapReported;
    }
    TextCopy text(pdb, s.value, count, size);
    if (text.buffer() == nullptr) return hap_systemError;
    return se_isWrite(pdb, d, text.buffer(), pdb->masterOp, type);
}

// Takes the default either from a table of text pointers or from another state variable. Other
// kinds of value block end in hap_fail.
Qzl_Happening se_defaultString(Se_SetPdb* pdb, Qzl_Type type, StringKind kind) {
    const Is_IdStruct* d = parmIsid(pdb);
    Is_Size size = pdb->is->getSize(pdb->is, d);
    const Se_ValueBlock* block = pdb->fld.desc;
    if (block == nullptr) return hap_systemError;
    size_t length;
    const char* value = nullptr;
    const Is_IdStruct* source = nullptr;
    if (block->access == SE_VALUE) {
        if (block->u.value == nullptr) return hap_systemError;
        value = static_cast<const char* const*>(block->u.value)[pdb->masterOp];
        if (value == nullptr) return hap_systemError;
        // Counts the NUL, so that the length can be compared directly with the size of the
        // setting.
        length = std::strlen(value) + 1;
    } else if (block->access == SE_ISID) {
        if (block->u.isid == nullptr) return hap_systemError;
        source = *block->u.isid;
        // This is the declared size of the source, not the length of the text it holds now. An
        // expression from a larger source is thus refused even when its present text is short.
        length = pdb->is->getSize(pdb->is, source);
    } else {
        return hap_fail;
    }
    // A cut expression would no longer mean the same, so it is refused before anything is written.
    // Strings and characters go on and are cut.
    if (kind == DO_EXPR && length > size) {
        se_writeHappening(pdb->se, hap_stringTooLong, "expression too long");
        return hap_hapReported;
    }
    Qzl_Happening h;
    if (value != nullptr) {
        // The NUL is left out of the count because the copy adds its own. For a setting of 8
        // bytes, a default of 10 characters has length 11 here and is stored as its first 7.
        TextCopy text(pdb, value, length - 1, size);
        if (text.buffer() == nullptr) return hap_systemError;
        h = se_isWrite(pdb, d, text.buffer(), pdb->masterOp, type);
    } else {
        Is_Handle is = pdb->is;
        // Copies within the state without a buffer of its own, from the same element index in the
        // source as in the target.
        h = pdb->se->istateLock ? is->safeCopyAtomic(is, d, pdb->masterOp, source, pdb->masterOp)
                                : is->safeCopy(is, d, pdb->masterOp, source, pdb->masterOp);
    }
    Qzl_Happening remembered = hap_OK;
    // The cut text has already been written when this is reported. A failure of the write itself
    // takes precedence in the result.
    if (length > size) {
        se_writeHappening(pdb->se, hap_stringTooLong, "string too long, truncated.");
        remembered = hap_hapReported;
    }
    return h != hap_OK ? h : remembered;
}

// The answer is headed by its data kind, as the parameters the parser
// builds; the state type is only the read's.
Qzl_Happening se_queryString(Se_SetPdb* pdb, Se_Parm* answer, Se_DataType kind, Qzl_Type type) {
    Se_Handle se = pdb->se;
    const Is_IdStruct* d = parmIsid(pdb);
    Is_Size size = pdb->is->getSize(pdb->is, d);
    // One buffer in the evaluator serves all string queries and only grows. An answer points into
    // it, so its text holds only until the next string query, which may overwrite or move it.
    if (size > se->queryStrSize) {
        MemoryHandle mm = se->coupling->mmgr;  // the evaluator's own manager, which frees it on close
        // The result is kept apart until it is known to be good, since a failed realloc leaves the
        // old buffer valid and still owned by the evaluator.
        char* grown = static_cast<char*>(mm->realloc(mm, se->queryStrPtr, size));
        if (grown == nullptr) return hap_systemError;
        se->queryStrPtr = grown;
        se->queryStrSize = size;
    }
    answer->string.dataType = kind;
    // The count is the full size of the setting, not the length of the text, so a reader has to
    // look for the NUL.
    answer->string.count = static_cast<Qzl_UInt16>(size);
    answer->string.value = se->queryStrPtr;
    // The answer is already filled in when the read takes place, so after a failure its text must
    // not be used.
    return se_isRead(pdb, d, se->queryStrPtr, pdb->masterOp, type);
}

}  // namespace

// Expressions and strings use the same state type. They differ in the report texts and, for
// defaults, in the refusal of one that is too long.
Qzl_Happening se_actSetExprPtr(Se_SetPdb* pdb) { return se_setString(pdb, STRING_TYPE, DO_EXPR); }
Qzl_Happening se_actSetStringPtr(Se_SetPdb* pdb) { return se_setString(pdb, STRING_TYPE, DO_STRING); }
Qzl_Happening se_actSetCharPtr(Se_SetPdb* pdb) { return se_setString(pdb, CHAR_TYPE, DO_CHAR); }
Qzl_Happening se_actDefExprPtr(Se_SetPdb* pdb) { return se_defaultString(pdb, STRING_TYPE, DO_EXPR); }
Qzl_Happening se_actDefStringPtr(Se_SetPdb* pdb) { return se_defaultString(pdb, STRING_TYPE, DO_STRING); }
Qzl_Happening se_actDefCharPtr(Se_SetPdb* pdb) { return se_defaultString(pdb, CHAR_TYPE, DO_CHAR); }

// The query type is ignored, so the stored text is answered whichever type was asked for.
Qzl_Happening se_queryStringPtr(Se_SetPdb* pdb, Se_DataType, Se_Parm* answer) {
    return se_queryString(pdb, answer, SE_DATA_STRING, STRING_TYPE);
}
// An expression is answered as the string it is stored as; chosen: a
// character's answer is headed SE_DATA_CHARACTER, its own kind.
Qzl_Happening se_queryExprPtr(Se_SetPdb* pdb, Se_DataType, Se_Parm* answer) {
    return se_queryString(pdb, answer, SE_DATA_STRING, STRING_TYPE);
}
Qzl_Happening se_queryCharPtr(Se_SetPdb* pdb, Se_DataType, Se_Parm* answer) {
    return se_queryString(pdb, answer, SE_DATA_CHARACTER, CHAR_TYPE);
}
