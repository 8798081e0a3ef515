// The enumerated and Boolean discipline: no entry; keys, knob and step keys
// move the value by the evaluator's own rules.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qzl/fpanel/fp2_access.h"

namespace {

Qzl_Happening enumKeycode(Fp2_DiscHandle d, Qzl_Int16 key) {
    switch (key) {
        case QZL_PLUS:
        case QZL_RIGHT: return fp2d_step(d, 1);
        case QZL_MINUS:
        case QZL_LEFT: return fp2d_step(d, -1);
        case QZL_CANCEL: return hap_FPDisciplineCancel;
        case QZL_CLEAR: return hap_OK;
        default: return hap_keyIgnored;
    }
}
Qzl_Happening enumAscii(Fp2_DiscHandle d, Qzl_Int16 ch) {
    if (ch == '+') return fp2d_step(d, 1);
    if (ch == '-') return fp2d_step(d, -1);
    return hap_FPUnknownKey;
}
Qzl_Happening enumTermKey(Fp2_DiscHandle, Qzl_Int8, const Fp2_SuffixData*) { return hap_keyIgnored; }
Qzl_Happening enumFmtForAFArea(Fp2_DiscHandle d, Fp2_AFPtr, char* buffer, std::size_t size) {
    return fp2u_iFormat(d->afHandle, d->afPtr, nullptr, buffer, size, fp2u_arrayPtr(d->subops));
}
Qzl_Int8 noCursor(Fp2_DiscHandle) { return FP2_NO_CURSOR; }
std::intptr_t noControl(Fp2_DiscHandle, Qzl_UInt16, std::intptr_t) { return 0; }

Fp2_DiscHandleRec makeEnumRom() {
    Fp2_DiscHandleRec r{};
    r.processKeycode = fp2d_processKeycode;
    r.processRPG = fp2d_rpg;
    r.processStep = fp2d_step;
    r.termKey = enumTermKey;
    r.formatForAFArea = enumFmtForAFArea;
    r.getDispCursor = noCursor;
    r.control = noControl;
    r.close = fp2d_close;
    r.QZLkeycode = enumKeycode;
    r.ASCIIkeycode = enumAscii;
    return r;
}
const Fp2_DiscHandleRec discRom = makeEnumRom();

// The value read as the record of `kind`; the string kind answers its text.
Qzl_Happening getCommon(Fp2_AFHandle h, Fp2_AFPtr af, void* out, std::size_t size, Fp2_CommonValues kind,
                        Se_DataType record, const Fp2_Sopc& s) {
    Se_Parm value{};
    value.dataType = record;
    Qzl_Happening hap = fp2u_forward(s, fp2u_descriptor(af)->getSpecifiedType, h, af, &value.op);
    if (hap != hap_OK) return hap;
    Qzl_GenericEnum v = record == SE_DATA_ENUM ? value.enumeration.value : static_cast<Qzl_UInt8>(value.boolean.value);
    switch (kind) {
        case FP2_ENUM_COMMON_VALUE:
            if (size < sizeof v) return hap_fail;
            std::memcpy(out, &v, sizeof v);
            return hap_OK;
        case FP2_STRING_COMMON_VALUE:
            if (fp2u_isEnumAF(h, af)) return fp2u_enumValToStr(h->mcatHandle, v, af, static_cast<char*>(out), size);
            if (size > 0) std::snprintf(static_cast<char*>(out), size, "%s", record == SE_DATA_ENUM ? "?" : "");
            return hap_OK;
        case FP2_FLOAT64_COMMON_VALUE: {
            if (size < sizeof(Qzl_Float64)) return hap_fail;
            Qzl_Float64 f = v;
            std::memcpy(out, &f, sizeof f);
            return hap_OK;
        }
    }
    return hap_FPInvalidCommonType;
}
Qzl_Happening setCommon(Fp2_AFHandle h, Fp2_AFPtr af, const void* in, Fp2_CommonValues kind,
                        const Fp2_SuffixData* suffix, Se_DataType record, const Fp2_Sopc& s) {
    Qzl_GenericEnum v = 0;
    Qzl_Float64 f = 0;
    if (kind == FP2_ENUM_COMMON_VALUE) {
        std::memcpy(&v, in, sizeof v);
    } else if (kind == FP2_FLOAT64_COMMON_VALUE) {
        std::memcpy(&f, in, sizeof f);
        if (!std::isfinite(f)) return hap_FPInvalidCommonType;
        if (std::fabs(f) >= 2147483648.0) return hap_FPInvalidCommonType;
        v = record == SE_DATA_ENUM ? static_cast<Qzl_GenericEnum>(std::trunc(f))
                                   : static_cast<Qzl_GenericEnum>(static_cast<std::uint32_t>(static_cast<std::int64_t>(f)) & 0xFF);
    } else {
        return hap_FPInvalidCommonType;
    }
    Se_Parm value{};
    value.dataType = record;
    if (record == SE_DATA_ENUM)
        value.enumeration.value = v;
    else
        value.boolean.value = static_cast<Qzl_Boolean>(v & 0xFF);
    return fp2u_forward(s, fp2u_descriptor(af)->setSpecifiedType, h, af, &value.op, suffix);
}

}  // namespace

Fp2_DiscHandle fp2d_enumOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af, Qzl_IntAlign* subops) {
    Fp2_DiscHandle d = fp2d_openCommon(discRom, desc, h, af, subops, sizeof(Fp2_CommonDiscState), 0);
    if (d == nullptr) return nullptr;
    fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT);
    fp2d_state(d)->lastEditMode = FP2_TEXT_EDIT_MODE_INSERT;
    fp2d_set_rpg_alg(d, REGULAR_RPG);
    return d;
}

Qzl_Happening fp2d_enumExternalFormat(Fp2_AFHandle h, Fp2_AFPtr af, char* buffer, std::size_t size, Fp2_Formats,
                                      const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    return fp2u_iFormat(h, af, nullptr, buffer, size, s);
}
Qzl_Happening fp2d_enumGetCommonValue(Fp2_AFHandle h, Fp2_AFPtr af, void* out, std::size_t size,
                                      Fp2_CommonValues kind, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    return getCommon(h, af, out, size, kind, SE_DATA_ENUM, s);
}
Qzl_Happening fp2d_boolGetCommonValue(Fp2_AFHandle h, Fp2_AFPtr af, void* out, std::size_t size,
                                      Fp2_CommonValues kind, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    return getCommon(h, af, out, size, kind, SE_DATA_BOOLEAN, s);
}
Qzl_Happening fp2d_enumSetCommonValue(Fp2_AFHandle h, Fp2_AFPtr af, const void* in, Fp2_CommonValues kind,
                                      const Fp2_SuffixData* suffix, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    return setCommon(h, af, in, kind, suffix, SE_DATA_ENUM, s);
}
Qzl_Happening fp2d_boolSetCommonValue(Fp2_AFHandle h, Fp2_AFPtr af, const void* in, Fp2_CommonValues kind,
                                      const Fp2_SuffixData* suffix, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    return setCommon(h, af, in, kind, suffix, SE_DATA_BOOLEAN, s);
}
