// The integer disciplines: whole numbers typed in a base (2, 8, 10, 16 or the
// suffix's), handed over as floats, or for 64-bit entry as unsigned 64-bit
// values.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qzl/fpanel/fp2_access.h"

namespace {

constexpr Qzl_Int16 NUMBER_ENTRY_BYTES = 15;

Fp2_DiscStateInt* st(Fp2_DiscHandle d) { return static_cast<Fp2_DiscStateInt*>(d->state); }
int charToDigit(Qzl_Int16 c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Qzl_Happening intAscii(Fp2_DiscHandle d, Qzl_Int16 ch);

Qzl_Happening intKeycode(Fp2_DiscHandle d, Qzl_Int16 key) {
    Fp2_CommonDiscState* c = &st(d)->common;
    if (key >= QZL_DIGIT0 && key <= QZL_DIGITF) return intAscii(d, fp2d_keyToCh(key));
    switch (key) {
        case QZL_PLUS:
        case QZL_MINUS:
        case QZL_PLUS_MINUS: return fp2d_changeSign(d, key);
        case QZL_LEFT:
        case QZL_RIGHT: return fp2d_left_right(d, key);
        case QZL_BACKSP: return fp2d_backspace(d);
        case QZL_BACKSP_CHS:
            if (!fp2d_textMode(c->editMode)) fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT);
            return c->editBuf[0] == '\0' ? fp2d_addCh(d, '-') : fp2d_backspace(d);
        case QZL_DEL: return fp2d_deleteCh(d);
        case QZL_INSERT_MODE_ON: fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT); return hap_OK;
        case QZL_INSERT_MODE_OFF: fp2d_setMode(d, FP2_TEXT_EDIT_MODE_OVERWRITE); return hap_OK;
        case QZL_INSERT_MODE_TOGGLE:
            fp2d_setMode(d, c->editMode == FP2_TEXT_EDIT_MODE_INSERT ? FP2_TEXT_EDIT_MODE_OVERWRITE
                                                                     : FP2_TEXT_EDIT_MODE_INSERT);
            return hap_OK;
        case QZL_CANCEL: return hap_FPDisciplineCancel;
        case QZL_CLEAR:
            fp2d_clearEntry(d);
            fp2d_setMode(d, c->lastEditMode);
            return hap_OK;
        default: return key > QZL_CLEAR || key < 0 ? hap_FPUnknownKey : hap_keyIgnored;
    }
}

Qzl_Happening intAscii(Fp2_DiscHandle d, Qzl_Int16 ch) {
    switch (ch) {
        case '+': return intKeycode(d, QZL_PLUS);
        case '-': return intKeycode(d, QZL_MINUS);
        case 127: return intKeycode(d, QZL_DEL);
        case 8: return intKeycode(d, QZL_BACKSP);
        default: break;
    }
    int v = charToDigit(ch);
    if (v < 0 || (st(d)->baseKnown && v >= st(d)->base)) return hap_FPUnknownKey;
    if (!fp2d_textMode(st(d)->common.editMode)) fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT);
    return fp2d_addCh(d, static_cast<char>(ch));
}

Qzl_Happening intRPG(Fp2_DiscHandle d, Qzl_Int16 count) { return fp2d_numKnob(d, count, st(d)->base, false); }
Qzl_Happening intStep(Fp2_DiscHandle d, Qzl_Int16 direction) { return fp2d_numKnob(d, direction, st(d)->base, true); }
Qzl_Happening intTermKey(Fp2_DiscHandle d, Qzl_Int8 power, const Fp2_SuffixData* suffix) {
    return fp2d_genericTermKey(d, power, suffix, SE_FLOAT64, fp2d_intStrToParm);
}

// 64-bit entry: the amount is exact, base^p times the count.
Qzl_Happening rpgUInt64(Fp2_DiscHandle d, Qzl_Int16 count) {
    Fp2_CommonDiscState* c = &st(d)->common;
    if (c->editMode != FP2_CURSOR_MODE) {
        if (c->editMode != FP2_RPG_STEP_MODE && !fp2d_setMode(d, FP2_RPG_STEP_MODE)) return hap_keyIgnored;
        return fp2d_rpg(d, count);
    }
    std::uint64_t amount = 1;
    for (int p = c->powerOfTenCur != nullptr ? *c->powerOfTenCur : 0; p > 0; --p) amount *= st(d)->base;
    amount *= static_cast<std::uint64_t>(count < 0 ? -count : count);
    Qzl_UInt64 words{static_cast<Qzl_UInt32>(amount >> 32), static_cast<Qzl_UInt32>(amount)};
    return fp2acc_incrUInt64(d->afHandle, d->afPtr, &words, count >= 0 ? 1 : -1, &fp2_useArrayPtr, d->subops);
}
Qzl_Happening stepUInt64(Fp2_DiscHandle d, Qzl_Int16 direction) { return rpgUInt64(d, direction == 1 ? 1 : -1); }
Qzl_Happening termKeyUInt64(Fp2_DiscHandle d, Qzl_Int8, const Fp2_SuffixData* suffix) {
    return fp2d_genericTermKey(d, 0, suffix, SE_UINT64, fp2d_intStrToParm);
}

Qzl_Happening intFmtForAFArea(Fp2_DiscHandle d, Fp2_AFPtr, char* buffer, std::size_t size) {
    Fp2_CommonDiscState* c = &st(d)->common;
    if (fp2d_textMode(c->editMode)) {
        if (size > 0) std::snprintf(buffer, size, "%s", c->editBuf);
        return hap_OK;
    }
    const Fp2_SuffixData* suffix = fpa_getAFDefaultSuff(d->afHandle, d->afPtr);
    Qzl_Happening hap = fp2u_iFormat(d->afHandle, d->afPtr, suffix != nullptr ? suffix->afFormat : nullptr, buffer,
                                     size, fp2u_arrayPtr(d->subops));
    c->lastCursorIndex = static_cast<Qzl_Int8>(d->afHandle->internalCargo);
    return hap;
}
Qzl_Int8 intDispCursor(Fp2_DiscHandle d) {
    Fp2_CommonDiscState* c = &st(d)->common;
    if (fp2d_textMode(c->editMode)) return static_cast<Qzl_Int8>(c->editCursor - c->editBuf);
    if (c->editMode != FP2_CURSOR_MODE) return FP2_NO_CURSOR;
    return static_cast<Qzl_Int8>(c->lastCursorIndex - (c->powerOfTenCur != nullptr ? *c->powerOfTenCur : 0));
}
std::intptr_t intControl(Fp2_DiscHandle d, Qzl_UInt16 opcode, std::intptr_t param) {
    std::intptr_t r = fp2d_numControl(d, opcode, param);
    if (opcode == FP2_DISC_SUFFIX_CHANGED) {
        const Fp2_SuffixData* suffix = fpa_getAFDefaultSuff(d->afHandle, d->afPtr);
        st(d)->base = suffix != nullptr ? suffix->base : 16;
    }
    return r;
}

Fp2_DiscHandleRec makeIntRom() {
    Fp2_DiscHandleRec r{};
    r.processKeycode = fp2d_processKeycode;
    r.processRPG = intRPG;
    r.processStep = intStep;
    r.termKey = intTermKey;
    r.formatForAFArea = intFmtForAFArea;
    r.getDispCursor = intDispCursor;
    r.control = intControl;
    r.close = fp2d_close;
    r.QZLkeycode = intKeycode;
    r.ASCIIkeycode = intAscii;
    return r;
}
const Fp2_DiscHandleRec discRom = makeIntRom();

// base 0: the suffix's, not fixed.
Fp2_DiscHandle multiBaseOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af, Qzl_IntAlign* subops,
                                 Qzl_Index8 base) {
    Fp2_DiscHandle d = fp2d_openCommon(discRom, desc, h, af, subops, sizeof(Fp2_DiscStateInt), NUMBER_ENTRY_BYTES);
    if (d == nullptr) return nullptr;
    st(d)->common.powerMinZero = 1;
    d->control(d, FP2_DISC_SUFFIX_CHANGED, 0);
    st(d)->baseKnown = base != 0;
    if (base != 0) st(d)->base = base;
    return d;
}

}  // namespace

Fp2_DiscHandle fp2d_decOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af, Qzl_IntAlign* s) {
    return multiBaseOpenDisc(desc, h, af, s, 10);
}
Fp2_DiscHandle fp2d_hexOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af, Qzl_IntAlign* s) {
    return multiBaseOpenDisc(desc, h, af, s, 16);
}
Fp2_DiscHandle fp2d_octOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af, Qzl_IntAlign* s) {
    return multiBaseOpenDisc(desc, h, af, s, 8);
}
Fp2_DiscHandle fp2d_binOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af, Qzl_IntAlign* s) {
    return multiBaseOpenDisc(desc, h, af, s, 2);
}
Fp2_DiscHandle fp2d_baseOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af, Qzl_IntAlign* s) {
    return multiBaseOpenDisc(desc, h, af, s, 0);
}
Fp2_DiscHandle fp2d_uint64hexOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af,
                                      Qzl_IntAlign* s) {
    Fp2_DiscHandle d = multiBaseOpenDisc(desc, h, af, s, 16);
    if (d == nullptr) return nullptr;
    d->termKey = termKeyUInt64;
    d->processStep = stepUInt64;
    d->processRPG = rpgUInt64;
    return d;
}
