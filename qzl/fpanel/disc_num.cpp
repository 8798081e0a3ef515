// The numeric discipline: decimal entries with a radix and an exponent,
// handed over as BCD; the knob and step keys by the evaluator's rules or by
// one digit under the digit cursor.
#include <cstdio>
#include <cstring>

#include "qzl/fpanel/fp2_access.h"

namespace {

constexpr Qzl_Int16 NUMBER_ENTRY_BYTES = 15;

Fp2_CommonDiscState* st(Fp2_DiscHandle d) { return fp2d_state(d); }
std::size_t length(Fp2_DiscHandle d) { return std::strlen(st(d)->editBuf); }
std::size_t cursorAt(Fp2_DiscHandle d) { return static_cast<std::size_t>(st(d)->editCursor - st(d)->editBuf); }
std::size_t freePlaces(Fp2_DiscHandle d) {
    return static_cast<std::size_t>(st(d)->editBufSizLimit - 1) - length(d);
}
void removeAt(Fp2_DiscHandle d, std::size_t at) {
    char* buf = st(d)->editBuf;
    std::memmove(buf + at, buf + at + 1, std::strlen(buf + at));
    if (at < cursorAt(d)) --st(d)->editCursor;
}
std::ptrdiff_t find(Fp2_DiscHandle d, char c) {
    const char* p = std::strchr(st(d)->editBuf, c);
    return p == nullptr ? -1 : p - st(d)->editBuf;
}

// The radix or "E" typed: the checks, the room for the "0" or "1" put in
// front of it, then the older mark removed, so that a refusal changes nothing.
Qzl_Happening addMark(Fp2_DiscHandle d, char ch, char lead) {
    std::ptrdiff_t old = find(d, ch);
    std::size_t cursor = cursorAt(d);
    bool withMinus = ch == 'E' && old >= 0 && st(d)->editBuf[old + 1] == '-';
    std::size_t removed = old < 0 ? 0 : withMinus ? 2 : 1;
    bool oldBefore = old >= 0 && static_cast<std::size_t>(old) < cursor;
    std::size_t cursorAfter = cursor;
    if (oldBefore) cursorAfter -= withMinus && static_cast<std::size_t>(old) + 1 < cursor ? 2 : 1;
    bool leadNeeded = !oldBefore && (cursorAfter == 0 || (cursorAfter == 1 && st(d)->editBuf[0] == '-'));
    bool atEndAfter = cursorAfter >= length(d) - removed;
    std::size_t needed = leadNeeded ? 2 : st(d)->editMode == FP2_TEXT_EDIT_MODE_INSERT || atEndAfter ? 1 : 0;
    if (freePlaces(d) + removed < needed) return FP2_ENTRY_FULL;
    if (withMinus) removeAt(d, static_cast<std::size_t>(old) + 1);
    if (old >= 0) removeAt(d, static_cast<std::size_t>(old));
    if (leadNeeded) fp2d_insertCh(d, lead);
    return fp2d_addCh(d, ch);
}

Qzl_Happening addChrNum(Fp2_DiscHandle d, char ch) {
    if (!fp2d_textMode(st(d)->editMode)) fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT);
    char radix = d->afHandle->nlsradix;
    if (ch == '.') ch = radix;
    const char* buf = st(d)->editBuf;
    std::size_t cursor = cursorAt(d);
    std::ptrdiff_t e = find(d, 'E');
    if (ch == radix) {
        if (buf[cursor] == radix) return hap_keyIgnored;
        if (e >= 0 && static_cast<std::size_t>(e) < cursor) return hap_keyIgnored;
        return addMark(d, radix, '0');
    }
    if (ch == 'E') {
        if (buf[cursor] == 'E') return hap_keyIgnored;
        std::ptrdiff_t r = find(d, radix);
        if (r >= 0) {
            bool insert = st(d)->editMode == FP2_TEXT_EDIT_MODE_INSERT;
            if (insert ? cursor <= static_cast<std::size_t>(r) : cursor < static_cast<std::size_t>(r))
                return hap_keyIgnored;
        }
        return addMark(d, 'E', '1');
    }
    return fp2d_addCh(d, ch);
}

Qzl_Happening numKeycode(Fp2_DiscHandle d, Qzl_Int16 key) {
    if (key >= QZL_DIGIT0 && key <= QZL_DIGIT9) return addChrNum(d, fp2d_keyToCh(key));
    switch (key) {
        case QZL_DEC_PT: return addChrNum(d, '.');
        case QZL_EEX: return addChrNum(d, 'E');
        case QZL_PLUS:
        case QZL_MINUS:
        case QZL_PLUS_MINUS: return fp2d_changeSign(d, key);
        case QZL_LEFT:
        case QZL_RIGHT: return fp2d_left_right(d, key);
        case QZL_BACKSP: return fp2d_backspace(d);
        case QZL_BACKSP_CHS:
            if (!fp2d_textMode(st(d)->editMode)) fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT);
            return length(d) == 0 ? addChrNum(d, '-') : fp2d_backspace(d);
        case QZL_DEL: {
            std::size_t c = cursorAt(d);
            if (fp2d_textMode(st(d)->editMode) && st(d)->editBuf[c] == 'E' && st(d)->editBuf[c + 1] == '-') {
                Qzl_Happening hap = fp2d_deleteCh(d);
                return hap == hap_OK ? fp2d_deleteCh(d) : hap;
            }
            return fp2d_deleteCh(d);
        }
        case QZL_INSERT_MODE_ON: fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT); return hap_OK;
        case QZL_INSERT_MODE_OFF: fp2d_setMode(d, FP2_TEXT_EDIT_MODE_OVERWRITE); return hap_OK;
        case QZL_INSERT_MODE_TOGGLE:
            fp2d_setMode(d, st(d)->editMode == FP2_TEXT_EDIT_MODE_INSERT ? FP2_TEXT_EDIT_MODE_OVERWRITE
                                                                         : FP2_TEXT_EDIT_MODE_INSERT);
            return hap_OK;
        case QZL_CANCEL: return hap_FPDisciplineCancel;
        case QZL_CLEAR:
            fp2d_clearEntry(d);
            fp2d_setMode(d, st(d)->lastEditMode);
            return hap_OK;
        default: return key > QZL_CLEAR || key < 0 ? hap_FPUnknownKey : hap_keyIgnored;
    }
}

Qzl_Happening numAscii(Fp2_DiscHandle d, Qzl_Int16 ch) {
    switch (ch) {
        case '+': return numKeycode(d, QZL_PLUS);
        case '-': return numKeycode(d, QZL_MINUS);
        case 127: return numKeycode(d, QZL_DEL);
        case 8: return numKeycode(d, QZL_BACKSP);
        case 'e': ch = 'E'; break;
        default: break;
    }
    if ((ch >= '0' && ch <= '9') || ch == 'E' || ch == '.' || ch == d->afHandle->nlsradix)
        return addChrNum(d, static_cast<char>(ch));
    return hap_FPUnknownKey;
}

}  // namespace

// Knob and step keys of the number kinds, by mode.
Qzl_Happening fp2d_numKnob(Fp2_DiscHandle d, Qzl_Int16 count, Qzl_Index8 base, bool step) {
    Fp2_DiscEditModes mode = st(d)->editMode;
    if (mode == FP2_CURSOR_MODE) return fp2d_incrNum(d, base, step ? (count == 1 ? 1 : -1) : count);
    if (mode != FP2_RPG_STEP_MODE && !fp2d_setMode(d, FP2_RPG_STEP_MODE)) return hap_keyIgnored;
    return step ? fp2d_step(d, count == 1 ? 1 : -1) : fp2d_rpg(d, count);
}

namespace {

Qzl_Happening numRPG(Fp2_DiscHandle d, Qzl_Int16 count) { return fp2d_numKnob(d, count, 10, false); }
Qzl_Happening numStep(Fp2_DiscHandle d, Qzl_Int16 direction) { return fp2d_numKnob(d, direction, 10, true); }
Qzl_Happening numTermKey(Fp2_DiscHandle d, Qzl_Int8 power, const Fp2_SuffixData* suffix) {
    return fp2d_genericTermKey(d, power, suffix, SE_BCD, fp2d_numStrToParm);
}
Qzl_Happening numFmtForAFArea(Fp2_DiscHandle d, Fp2_AFPtr, char* buffer, std::size_t size) {
    Fp2_CommonDiscState* s = st(d);
    if (fp2d_textMode(s->editMode)) {
        if (size > 0) std::snprintf(buffer, size, "%s", s->editBuf);
        return hap_OK;
    }
    const Fp2_SuffixData* suffix = fpa_getAFDefaultSuff(d->afHandle, d->afPtr);
    const Fp2_Format* format = suffix != nullptr ? suffix->afFormat : nullptr;
    if (s->editMode == FP2_CURSOR_MODE) return fp2acc_numFmtForCursorMode(d, buffer, size, format);
    return fp2u_iFormat(d->afHandle, d->afPtr, format, buffer, size, fp2u_arrayPtr(d->subops));
}
Qzl_Int8 numDispCursor(Fp2_DiscHandle d) {
    Fp2_CommonDiscState* s = st(d);
    if (fp2d_textMode(s->editMode)) return static_cast<Qzl_Int8>(cursorAt(d));
    return s->editMode == FP2_CURSOR_MODE ? s->lastCursorIndex : FP2_NO_CURSOR;
}

Fp2_DiscHandleRec makeNumRom() {
    Fp2_DiscHandleRec r{};
    r.processKeycode = fp2d_processKeycode;
    r.processRPG = numRPG;
    r.processStep = numStep;
    r.termKey = numTermKey;
    r.formatForAFArea = numFmtForAFArea;
    r.getDispCursor = numDispCursor;
    r.control = fp2d_numControl;
    r.close = fp2d_close;
    r.QZLkeycode = numKeycode;
    r.ASCIIkeycode = numAscii;
    return r;
}
const Fp2_DiscHandleRec discRom = makeNumRom();

}  // namespace

Fp2_DiscHandle fp2d_numOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af, Qzl_IntAlign* subops) {
    Fp2_DiscHandle d = fp2d_openCommon(discRom, desc, h, af, subops, sizeof(Fp2_CommonDiscState), NUMBER_ENTRY_BYTES);
    if (d == nullptr) return nullptr;
    st(d)->powerMinZero = 0;
    d->control(d, FP2_DISC_SUFFIX_CHANGED, 0);
    return d;
}

Qzl_Happening fp2d_numExternalFormat(Fp2_AFHandle h, Fp2_AFPtr af, char* buffer, std::size_t size, Fp2_Formats kind,
                                     const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    const Fp2_SuffixData* suffix = fpa_getAFDefaultSuff(h, af);
    const Fp2_Format* format = nullptr;
    if (suffix != nullptr) {
        if (kind == FP2_SOFTKEY_FORMAT)
            format = suffix->softkeyFormat;
        else if (kind == FP2_AFAREA_FORMAT)
            format = suffix->afFormat;
        else
            return hap_fail;
    }
    return fp2u_iFormat(h, af, format, buffer, size, s);
}
Qzl_Happening fp2d_numGetCommonValue(Fp2_AFHandle h, Fp2_AFPtr af, void* out, std::size_t size, Fp2_CommonValues kind,
                                     const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (kind != FP2_FLOAT64_COMMON_VALUE) return hap_FPInvalidCommonType;
    if (size < sizeof(Qzl_Float64)) return hap_fail;
    Se_Parm value{};
    value.f64.dataType = SE_DATA_NUMERIC;
    value.f64.numType = SE_FLOAT64;
    Qzl_Happening hap = fp2u_forward(s, fp2u_descriptor(af)->getSpecifiedType, h, af, &value.op);
    Qzl_Float64 v = hap == hap_OK ? value.f64.value : 0.0;
    std::memcpy(out, &v, sizeof v);
    return hap;
}
Qzl_Happening fp2d_numSetCommonValue(Fp2_AFHandle h, Fp2_AFPtr af, const void* in, Fp2_CommonValues kind,
                                     const Fp2_SuffixData* suffix, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (kind != FP2_FLOAT64_COMMON_VALUE) return hap_FPInvalidCommonType;
    Se_Parm value{};
    value.f64.dataType = SE_DATA_NUMERIC;
    value.f64.numType = SE_FLOAT64;
    std::memcpy(&value.f64.value, in, sizeof(Qzl_Float64));
    return fp2u_forward(s, fp2u_descriptor(af)->setSpecifiedType, h, af, &value.op, suffix);
}
