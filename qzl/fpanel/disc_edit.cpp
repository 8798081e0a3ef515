// Entry editing shared by the disciplines: characters at the entry cursor,
// the sign keys on mantissa and exponent, the digit cursor with its arrow
// keys, the conversion of a finished entry and the number terminator.
#include <cstdint>
#include <cstring>
#include <string>

#include "qzl/fpanel/fp2_disc.h"

namespace {

Fp2_CommonDiscState* st(Fp2_DiscHandle d) { return fp2d_state(d); }
std::size_t length(Fp2_DiscHandle d) { return std::strlen(st(d)->editBuf); }
// Counts the terminator along with the text: with a limit of 8, an entry of 7 characters is full.
bool full(Fp2_DiscHandle d) { return st(d)->editBufSizLimit <= static_cast<Qzl_Int16>(length(d) + 1); }
std::size_t cursorAt(Fp2_DiscHandle d) { return static_cast<std::size_t>(st(d)->editCursor - st(d)->editBuf); }
// The position of the "E" at or before the cursor, or npos.
std::size_t exponentMark(Fp2_DiscHandle d) {
    // Looks for the first 'E' and accepts it only when the cursor has reached it. In "1.5E3" the
    // mark is at 3; with the cursor at 2 the result is npos, so a sign key acts on the mantissa.
    const char* e = std::strchr(st(d)->editBuf, 'E');
    if (e == nullptr) return std::string::npos;
    std::size_t at = static_cast<std::size_t>(e - st(d)->editBuf);
    return at <= cursorAt(d) ? at : std::string::npos;
}
void removeAt(Fp2_DiscHandle d, std::size_t at) {
    char* buf = st(d)->editBuf;
    // The length counted from the removed character equals the rest of the text plus its
    // terminator, so the terminator moves too. The caller must pass a position inside the text.
    std::memmove(buf + at, buf + at + 1, std::strlen(buf + at));
    // The cursor follows its character only when the removal lies to its left. That is why
    // backspace moves the cursor and delete does not.
    if (at < cursorAt(d)) --st(d)->editCursor;
}
Qzl_Happening toggleFirstSign(Fp2_DiscHandle d) {
    if (st(d)->editBuf[0] == '-') {
        char* buf = st(d)->editBuf;
        std::memmove(buf, buf + 1, std::strlen(buf));
        return fp2d_moveCursorLeft(d);
    }
    if (full(d)) return FP2_ENTRY_FULL;
    char* buf = st(d)->editBuf;
    // One byte more than the text is moved, to carry the terminator. The entry is now longer than
    // the old cursor position, so the move right below cannot be refused.
    std::memmove(buf + 1, buf, std::strlen(buf) + 1);
    buf[0] = '-';
    return fp2d_moveCursorRight(d);
}
Qzl_Happening startEntryIfNone(Fp2_DiscHandle d) {
    if (!fp2d_textMode(st(d)->editMode)) fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT);
    return hap_OK;
}
// Backspace and delete outside an entry start one; on an empty one they leave it.
bool entryStartOrLeave(Fp2_DiscHandle d, Qzl_Happening* result) {
    // The first key only opens the entry and is used up by that; true tells the caller to return
    // without removing anything.
    if (!fp2d_textMode(st(d)->editMode)) {
        fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT);
        *result = hap_OK;
        return true;
    }
    // An empty entry returns to the mode held in lastEditMode. The key is ignored if that mode is
    // refused.
    if (length(d) == 0) {
        *result = fp2d_setMode(d, st(d)->lastEditMode) ? hap_OK : hap_keyIgnored;
        return true;
    }
    return false;
}
// Gives 0 to 15 for a hexadecimal digit in either case, so 'b' is 11, and -1 for anything else.
// Callers still have to compare the result with their base.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The key code is the index into the table: 0 to 15 are the digits, 16 to 19 are ".+-E". Other
// codes give '\0', which the entry routines below do not advance over.
char fp2d_keyToCh(Qzl_Int16 key) {
    static const char keys[] = "0123456789ABCDEF.+-E";
    return key >= 0 && key < 20 ? keys[key] : '\0';
}

Qzl_Happening fp2d_insertCh(Fp2_DiscHandle d, char ch) {
    if (full(d)) return FP2_ENTRY_FULL;
    char* at = st(d)->editCursor;
    // Shifts the tail together with its terminator to open one place at the cursor.
    std::memmove(at + 1, at, std::strlen(at) + 1);
    *at = ch;
    if (ch != '\0') ++st(d)->editCursor;
    return hap_OK;
}
Qzl_Happening fp2d_overwriteCh(Fp2_DiscHandle d, char ch) {
    char* at = st(d)->editCursor;
    // At the end there is nothing to overwrite, so the text grows by one: that needs room and a
    // new terminator. Within the text the length stays the same and the full check is not needed.
    if (*at == '\0') {
        if (full(d)) return FP2_ENTRY_FULL;
        at[1] = '\0';
    }
    *at = ch;
    if (ch != '\0') ++st(d)->editCursor;
    return hap_OK;
}
// Only insert mode inserts; any other mode overwrites.
Qzl_Happening fp2d_addCh(Fp2_DiscHandle d, char ch) {
    return st(d)->editMode == FP2_TEXT_EDIT_MODE_INSERT ? fp2d_insertCh(d, ch) : fp2d_overwriteCh(d, ch);
}
Qzl_Happening fp2d_moveCursorRight(Fp2_DiscHandle d) {
    if (*st(d)->editCursor == '\0') return hap_keyIgnored;
    ++st(d)->editCursor;
    return hap_OK;
}
Qzl_Happening fp2d_moveCursorLeft(Fp2_DiscHandle d) {
    if (st(d)->editCursor == st(d)->editBuf) return hap_keyIgnored;
    --st(d)->editCursor;
    return hap_OK;
}
Qzl_Happening fp2d_backspace(Fp2_DiscHandle d) {
    Qzl_Happening r;
    if (entryStartOrLeave(d, &r)) return r;
    // With the cursor at the start there is nothing on its left, and subtracting 1 from 0 would
    // wrap to a huge position.
    if (cursorAt(d) == 0) return hap_keyIgnored;
    removeAt(d, cursorAt(d) - 1);
    return hap_OK;
}
Qzl_Happening fp2d_deleteCh(Fp2_DiscHandle d) {
    Qzl_Happening r;
    if (entryStartOrLeave(d, &r)) return r;
    if (*st(d)->editCursor == '\0') return hap_keyIgnored;
    removeAt(d, cursorAt(d));
    return hap_OK;
}

// Acts on the exponent when the cursor is at or past the "E", otherwise on the mantissa. A sign
// key pressed outside an entry starts one first.
Qzl_Happening fp2d_changeSign(Fp2_DiscHandle d, Qzl_Int16 key) {
    startEntryIfNone(d);
    std::size_t e = exponentMark(d);
    bool inExponent = e != std::string::npos;
    char* buf = st(d)->editBuf;
    bool minusInExponent = inExponent && buf[e + 1] == '-';
    // In the exponent the toggle key is turned into a plain plus or minus, so the cursor handling
    // below exists only once. On the mantissa it toggles directly.
    if (key == QZL_PLUS_MINUS) {
        if (!inExponent) return toggleFirstSign(d);
        key = minusInExponent ? QZL_PLUS : QZL_MINUS;
    }
    if (key == QZL_PLUS) {
        // Plus on an empty entry is accepted without storing a character.
        if (length(d) == 0) return hap_OK;
        if (inExponent) {
            if (!minusInExponent) return hap_OK;
            std::size_t cursor = cursorAt(d);
            std::memmove(buf + e + 1, buf + e + 2, std::strlen(buf + e + 2) + 1);
            // Keeps the cursor by the same digit after the minus is gone. "2E-5" with the cursor
            // at 4 becomes "2E5" with it at 3. A cursor on the "E" moves just past it.
            st(d)->editCursor = buf + (cursor == e ? e + 1 : cursor > e + 1 ? cursor - 1 : cursor);
            return hap_OK;
        }
        return buf[0] == '-' ? toggleFirstSign(d) : hap_OK;
    }
    if (key == QZL_MINUS) {
        if (inExponent) {
            if (minusInExponent) return hap_OK;
            if (full(d)) return FP2_ENTRY_FULL;
            std::size_t cursor = cursorAt(d);
            // Opens a place right after the "E" for the minus, with the terminator included in the
            // move.
            std::memmove(buf + e + 2, buf + e + 1, std::strlen(buf + e + 1) + 1);
            buf[e + 1] = '-';
            // "2E5" with the cursor at 3 becomes "2E-5" with it at 4. A cursor on the "E" itself
            // jumps behind the new minus, where the next digit belongs.
            st(d)->editCursor = buf + (cursor > e ? cursor + 1 : e + 2);
            return hap_OK;
        }
        return buf[0] == '-' ? hap_OK : toggleFirstSign(d);
    }
    return hap_keyIgnored;
}

// ---- digit cursor ----
Qzl_Boolean fp2d_setPowerOfTenCur(Fp2_DiscHandle d, Qzl_Int8 value, const Fp2_SuffixData* suffix) {
    Fp2_CommonDiscState* s = st(d);
    if (s->powerOfTenCur == nullptr) return 0;
    // The parked value is a marker, not a power, so it is stored without a range check. Without a
    // suffix there is no range to check against.
    if (value == FP2_CURSOR_PARKED || suffix == nullptr) {
        *s->powerOfTenCur = value;
        return 1;
    }
    Qzl_Int8 lo = suffix->cursorIndexMin, hi = suffix->cursorIndexMax;
    if (s->powerMinZero && lo < 0) lo = 0;
    // An out-of-range value is still stored, moved to the nearer limit, and the result tells the
    // caller it did not fit. With a range of -3 to 6, a request for 8 stores 6 and returns 0.
    Qzl_Boolean inRange = value >= lo && value <= hi;
    *s->powerOfTenCur = value < lo ? lo : value > hi ? hi : value;
    return inRange;
}
// Writes the current power back through the range check, which pulls it inside the limits of the
// suffix now in force. A parked cursor stays parked.
void fp2d_checkPowerOfTen(Fp2_DiscHandle d) {
    const Fp2_SuffixData* suffix = fpa_getAFDefaultSuff(d->afHandle, d->afPtr);
    if (st(d)->powerOfTenCur != nullptr && suffix != nullptr)
        fp2d_setPowerOfTenCur(d, *st(d)->powerOfTenCur, suffix);
}
Qzl_Happening fp2d_left_right(Fp2_DiscHandle d, Qzl_Int16 key) {
    Fp2_CommonDiscState* s = st(d);
    const Fp2_SuffixData* suffix = fpa_getAFDefaultSuff(d->afHandle, d->afPtr);
    Qzl_Int8 lo = suffix != nullptr ? suffix->cursorIndexMin : 0, hi = suffix != nullptr ? suffix->cursorIndexMax : 0;
    if (s->powerMinZero && lo < 0) lo = 0;
    int p = s->powerOfTenCur != nullptr ? *s->powerOfTenCur : 0;
    switch (s->editMode) {
        case FP2_RPG_STEP_MODE:
            if (!fp2d_setMode(d, FP2_CURSOR_MODE)) return hap_keyIgnored;
            // Waking from the parked state, the left key enters at the lowest power and the right
            // key at the highest, so the cursor comes in from the side opposite to its movement.
            if (p == FP2_CURSOR_PARKED) *s->powerOfTenCur = key == QZL_LEFT ? lo : hi;
            return hap_OK;
        case FP2_CURSOR_MODE: {
            // Smaller powers stand further right, so the right key lowers the power: from 2, the
            // hundreds, to 1, the tens.
            Qzl_Int8 next = static_cast<Qzl_Int8>(key == QZL_RIGHT ? p - 1 : p + 1);
            if (!fp2d_setPowerOfTenCur(d, next, suffix)) {
                // Stepping off either end parks the cursor in step mode. If that mode is refused
                // it wraps instead, so left past the highest power lands on the lowest.
                if (fp2d_setMode(d, FP2_RPG_STEP_MODE))
                    *s->powerOfTenCur = FP2_CURSOR_PARKED;
                else
                    *s->powerOfTenCur = key == QZL_LEFT ? lo : hi;
            }
            return hap_OK;
        }
        case FP2_TEXT_EDIT_MODE_INSERT:
        case FP2_TEXT_EDIT_MODE_OVERWRITE:
            return key == QZL_RIGHT ? fp2d_moveCursorRight(d) : fp2d_moveCursorLeft(d);
        default: return hap_fail;
    }
}

Fp2_DiscEditModes fp2d_initNumCurPtrAndMode(Fp2_DiscHandle d, const Fp2_SuffixData* suffix) {
    Fp2_CommonDiscState* s = st(d);
    s->powerOfTenCur = nullptr;
    s->powerOfTenCurMem = 0;
    if (suffix != nullptr) {
        // A cursor supplied by the active function is preferred. The state's own memory serves
        // only when there is none and the suffix names an initial index, which is then limited to
        // the suffix's range.
        s->powerOfTenCur = fpa_getAFCurrCursorPtr(d->afHandle, d->afPtr);
        if (s->powerOfTenCur == nullptr && suffix->cursorIndexInit != FP2_NO_CURSOR) {
            s->powerOfTenCur = &s->powerOfTenCurMem;
            fp2d_setPowerOfTenCur(d, suffix->cursorIndexInit, suffix);
        }
    }
    if (s->powerOfTenCur != nullptr) {
        // A parked cursor asks for step mode first; if that is refused, control falls through to
        // cursor mode. When the candidates are refused, insert mode is the last resort.
        if (*s->powerOfTenCur == FP2_CURSOR_PARKED && fp2d_setMode(d, FP2_RPG_STEP_MODE)) return FP2_RPG_STEP_MODE;
        if (fp2d_setMode(d, FP2_CURSOR_MODE)) return FP2_CURSOR_MODE;
    } else if (fp2d_setMode(d, FP2_RPG_STEP_MODE)) {
        return FP2_RPG_STEP_MODE;
    }
    fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT);
    return FP2_TEXT_EDIT_MODE_INSERT;
}

std::intptr_t fp2d_numControl(Fp2_DiscHandle d, Qzl_UInt16 opcode, std::intptr_t) {
    // Reports 1 for insert mode and 2 for any other mode.
    if (opcode == FP2_DISC_EDIT_MODE) return st(d)->editMode == FP2_TEXT_EDIT_MODE_INSERT ? 1 : 2;
    if (opcode != FP2_DISC_SUFFIX_CHANGED) return 0;
    // The suffix change rebuilds the cursor, and the resulting mode becomes the one an empty entry
    // returns to.
    st(d)->lastEditMode = fp2d_initNumCurPtrAndMode(d, fpa_getAFDefaultSuff(d->afHandle, d->afPtr));
    return 1;
}

// ---- conversion ----
void fp2d_numStrToBCD(Fp2_DiscHandle d, Qzl_Int8 powerTen, Qzl_BCD* bcd) {
    const char* p = st(d)->editBuf;
    char radix = d->afHandle->nlsradix;
    *bcd = Qzl_BCD{};
    if (*p == '-') bcd->sign = 1, ++p;
    const char* e = std::strchr(p, 'E');
    std::size_t mantissaChars = e != nullptr ? static_cast<std::size_t>(e - p) : std::strlen(p);
    char digits[32];
    int n = 0, fraction = 0;
    // A missing mantissa counts as 1, so "E3" means 1000. A lone radix character before the "E" is
    // treated the same way.
    if (e != nullptr && (mantissaChars == 0 || (mantissaChars == 1 && *p == radix))) {
        digits[n++] = 1;
    } else {
        bool afterRadix = false;
        // Stops at 30 digits, which keeps the writes within the array. Characters that are neither
        // digits nor the radix are passed over.
        for (std::size_t i = 0; i < mantissaChars && n < 30; ++i) {
            if (p[i] == radix) {
                afterRadix = true;
                continue;
            }
            if (p[i] < '0' || p[i] > '9') continue;
            digits[n++] = static_cast<char>(p[i] - '0');
            if (afterRadix) ++fraction;
        }
    }
    int first = 0;
    while (first < n && digits[first] == 0) ++first;
    // Leading zeros are dropped so the first stored digit is significant. Digits beyond the
    // mantissa's capacity are counted in cut, not rounded in.
    int stored = 0, cut = 0;
    for (int i = first; i < n; ++i) {
        if (stored < QZL_BCD_DIGITS)
            bcd->mantissa[stored++] = static_cast<Qzl_UInt8>(digits[i]);
        else
            ++cut;
    }
    int exponent = 0;
    if (e != nullptr) {
        const char* x = e + 1;
        bool negative = *x == '-';
        if (negative) ++x;
        std::size_t len = std::strlen(x);
        // Four or more characters after the sign give 9999 without being parsed, which keeps the
        // sum below small enough for a 16-bit exponent.
        if (len >= 4) {
            exponent = 9999;
        } else {
            for (; *x >= '0' && *x <= '9'; ++x) exponent = exponent * 10 + (*x - '0');
        }
        if (negative) exponent = -exponent;
    }
    // Places the decimal point for a left-aligned mantissa read as a sixteen-digit whole number.
    // "12.5" stores 3 digits, 1 of them a fraction, so the exponent is -16 + 3 - 1 = -14, and
    // 1250000000000000 times 10^-14 is 12.5. Each cut digit adds one to make up for its lost
    // place.
    bcd->exponent = static_cast<Qzl_Int16>(exponent - 16 + stored - fraction + cut + powerTen);
}

Qzl_Happening fp2d_numStrToParm(Fp2_DiscHandle d, Qzl_Int8 powerBase, const Fp2_SuffixData*, Se_TypeId numType,
                                Se_Parm* parm) {
    parm->bcd.dataType = SE_DATA_NUMERIC;
    parm->bcd.numType = numType;
    parm->bcd.suffix = 0;
    // The BCD member is filled whatever numType says, so the caller must pass the type that
    // matches it.
    fp2d_numStrToBCD(d, powerBase, &parm->bcd.value);
    return hap_OK;
}

Qzl_Happening fp2d_baseStrToFloat64(const char* text, Qzl_Index8 base, Qzl_Int32 powerBase, Qzl_Float64* out) {
    bool negative = *text == '-';
    if (negative) ++text;
    Qzl_Float64 value = 0;
    // Multiplies by the base and adds each digit: "1F" in base 16 is 1 * 16 + 15 = 31. A radix
    // character or a digit too large for the base fails before out is written.
    for (; *text != '\0'; ++text) {
        int v = digitValue(*text);
        if (v < 0 || v >= base) return hap_fail;
        value = value * base + v;
    }
    // At most one of these loops runs, depending on the sign of powerBase. In base 16 a powerBase
    // of 2 multiplies by 256.
    for (Qzl_Int32 i = 0; i < powerBase; ++i) value *= base;
    for (Qzl_Int32 i = 0; i > powerBase; --i) value /= base;
    *out = negative ? -value : value;
    return hap_OK;
}

Qzl_Happening fp2d_baseStrToUInt64(const char* text, Qzl_Index8 base, Qzl_UInt64* out) {
    // A negative base must be refused here, because the cast to unsigned below would turn it into
    // a huge multiplier.
    if (*text == '-' || base < 0) return hap_fail;
    std::uint64_t value = 0;
    for (; *text != '\0'; ++text) {
        int v = digitValue(*text);
        if (v < 0 || v >= base) return hap_fail;
        // In base 16, sixteen F digits just fit; one more digit overflows the multiplication.
        if (__builtin_mul_overflow(value, static_cast<std::uint64_t>(base), &value) ||
            __builtin_add_overflow(value, static_cast<std::uint64_t>(v), &value))
            return hap_fail;  // beyond 64 bits: refused, not wrapped
        *out = {static_cast<Qzl_UInt32>(value >> 32), static_cast<Qzl_UInt32>(value)};
    }
    return hap_OK;
}

Qzl_Happening fp2d_intStrToParm(Fp2_DiscHandle d, Qzl_Int8 powerBase, const Fp2_SuffixData* suffix,
                                Se_TypeId numType, Se_Parm* parm) {
    auto* s = static_cast<Fp2_DiscStateInt*>(d->state);
    // A base already known to the state wins over the suffix's base, and 16 applies when neither
    // is given. The state must be an Fp2_DiscStateInt.
    Qzl_Index8 base = s->baseKnown ? s->base : suffix != nullptr ? suffix->base : 16;
    parm->op.dataType = SE_DATA_NUMERIC;
    parm->op.numType = numType;
    // Only the float64 path applies powerBase; a 64-bit integer is stored as typed, and other
    // types are refused.
    if (numType == SE_UINT64) return fp2d_baseStrToUInt64(s->common.editBuf, base, &parm->u64.value);
    if (numType == SE_FLOAT64) return fp2d_baseStrToFloat64(s->common.editBuf, base, powerBase, &parm->f64.value);
    return hap_fail;
}

Qzl_Happening fp2d_genericTermKey(Fp2_DiscHandle d, Qzl_Int8 powerBase, const Fp2_SuffixData* suffix,
                                  Se_TypeId numType, Fp2d_BuildRoutine build) {
    Fp2_AFHandle h = d->afHandle;
    // Remembered now, because the calls below may change the mode and the ending depends on how
    // the key found it.
    bool inEntry = fp2d_textMode(st(d)->editMode);
    if (inEntry && length(d) > 0) {
        Se_Parm parm{};
        // An entry that cannot be converted makes the key ignored and stays open, with neither
        // value nor suffix changed.
        if (build(d, powerBase, suffix, numType, &parm) != hap_OK) return hap_keyIgnored;
        Qzl_Happening hap = h->setSpecifiedType(h, d->afPtr, &parm.op, suffix, &fp2_useArrayPtr, d->subops);
        // A refused value is reported but does not stop the sequence: the suffix is still taken
        // over and the entry is still closed.
        if (hap != hap_OK) h->reportHap(h, hap);
    }
    // Follows the set, which was given the suffix explicitly. It also runs without an entry, so
    // the key alone can change the displayed unit.
    if (suffix != nullptr && h->trackUserSuffix) h->setCurrSuffix(h, d->afPtr, suffix);
    if (!inEntry) return hap_OK;
    // Feeds a clear key to the discipline to end the entry, then tells the caller that the
    // discipline is done.
    d->processKeycode(d, QZL_CLEAR, FP2_EZR_KEY);
    return hap_FPDisciplineDone;
}
