// The string disciplines: text typed with the keypad or turned character by
// character on the wheel with the knob and step keys.  The plain variant
// starts empty; the wheel variant starts with the current value, keeps its
// cursor on a character and types a character after the one under it.  An
// entry holds as many characters as its value keeps (the application's
// EntryRoom callout says how many), and a character past them is refused as
// the full entry's (FP2_ENTRY_FULL), which the front panel tells.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzl/fpanel/fp2_access.h"

namespace {

// At most 79 characters; the buffer keeps one byte more for the wheel
// variant's placeholder (wheelAscii).
constexpr Qzl_Int16 STRING_ENTRY_BYTES = 80;
// The knob turns through the characters in this order, and a typed key may add only what stands
// here: '0' is position 0, 'a' 10, 'A' 36, '_' 62 and the space 72.
const char wheel[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_^$~!#%&-+ {}()@'`";
constexpr Qzl_Int16 WHEEL_LENGTH = sizeof wheel - 1;
static_assert(WHEEL_LENGTH == 80, "the character wheel has 80 characters");

Fp2_DiscStateStr* st(Fp2_DiscHandle d) { return static_cast<Fp2_DiscStateStr*>(d->state); }
Fp2_CommonDiscState* common(Fp2_DiscHandle d) { return &st(d)->common; }
std::size_t length(Fp2_DiscHandle d) { return std::strlen(common(d)->editBuf); }
std::size_t cursorAt(Fp2_DiscHandle d) { return static_cast<std::size_t>(common(d)->editCursor - common(d)->editBuf); }
// The limit counts the terminator: with room for 5 characters it is 6, and the entry is full at
// length 5, since 5 + 1 >= 6.
bool full(Fp2_DiscHandle d) { return length(d) + 1 >= static_cast<std::size_t>(common(d)->editBufSizLimit); }
// Zero is excluded first because strchr would find the string's own terminator and accept it.
bool onWheel(Qzl_Int16 c) { return c > 0 && c < 256 && std::strchr(wheel, c) != nullptr; }
// Drops the remembered wheel position, so that the next turn looks up the character now under the
// cursor instead of continuing from the one it turned last.
void forget(Fp2_DiscHandle d) { st(d)->dymoCurFlag = 0; }
Qzl_Happening forgetOnSuccess(Fp2_DiscHandle d, Qzl_Happening hap) {
    if (hap == hap_OK) forget(d);
    return hap;
}

// Loads the current value into the entry.
Qzl_Happening setEditBufVal(Fp2_DiscHandle d) {
    Fp2_AFHandle h = d->afHandle;
    Se_Parm value{};
    value.string.dataType = SE_DATA_STRING;
    Qzl_Happening hap = h->getSpecifiedType(h, d->afPtr, &value.op, &fp2_useArrayPtr, d->subops);
    if (hap != hap_OK) return hap;
    Fp2_CommonDiscState* c = common(d);
    std::size_t cursor = cursorAt(d);
    const char* text = value.string.value != nullptr ? value.string.value : "";
    // The count bounds the scan, so the value needs no terminator. With a limit of 9, a value of
    // 12 characters is cut to 8.
    std::size_t n = strnlen(text, value.string.count);
    if (n > static_cast<std::size_t>(c->editBufSizLimit - 1)) n = static_cast<std::size_t>(c->editBufSizLimit - 1);
    std::memcpy(c->editBuf, text, n);
    c->editBuf[n] = '\0';
    c->editCursor = c->editBuf + (cursor < n ? cursor : n);
    st(d)->displayVal = 1;
    return hap_OK;
}

// Returns to lastEditMode, which openString sets to insert, so a clear also ends overwrite mode.
// Once a value has been loaded (displayVal), a clear reads it afresh instead of leaving the entry
// empty.
Qzl_Happening clearEntry(Fp2_DiscHandle d) {
    Fp2_CommonDiscState* c = common(d);
    fp2d_setMode(d, c->lastEditMode);
    fp2d_clearEntry(d);
    forget(d);
    return st(d)->displayVal ? setEditBufVal(d) : hap_OK;
}

Qzl_Happening strKeycode(Fp2_DiscHandle d, Qzl_Int16 key, bool wheelVariant) {
    Fp2_CommonDiscState* c = common(d);
    if (key >= QZL_DIGIT0 && key <= QZL_EEX) {
        char ch = fp2d_keyToCh(key);
        return onWheel(ch) ? forgetOnSuccess(d, fp2d_addCh(d, ch)) : hap_keyIgnored;
    }
    switch (key) {
        case QZL_PLUS_MINUS: return hap_keyIgnored;
        case QZL_LEFT: return forgetOnSuccess(d, fp2d_moveCursorLeft(d));
        case QZL_RIGHT:
            // The wheel variant's cursor must stay on a character: in "abc" it stops at offset 2,
            // as 2 + 1 >= 3, and the key still counts as handled.
            if (wheelVariant && length(d) > 0 && cursorAt(d) + 1 >= length(d)) return hap_OK;
            return forgetOnSuccess(d, fp2d_moveCursorRight(d));
        case QZL_BACKSP:
        case QZL_BACKSP_CHS: return forgetOnSuccess(d, fp2d_backspace(d));
        case QZL_DEL: {
            if (!wheelVariant) return forgetOnSuccess(d, fp2d_deleteCh(d));
            // The last remaining character stays, so the knob keeps a character to turn.
            if (length(d) == 1) return hap_OK;
            Qzl_Happening hap = fp2d_deleteCh(d);
            if (hap == hap_OK) {
                forget(d);
                // Deleting the last character leaves the cursor on the terminator: with the cursor
                // on c in "abc", the text becomes "ab" and the cursor moves from offset 2 to 1.
                if (*c->editCursor == '\0' && c->editCursor != c->editBuf) --c->editCursor;
            }
            return hap;
        }
        // Switching between the two text modes keeps the typed text, because fp2d_setMode clears
        // the entry only when it comes from another kind of mode.
        case QZL_INSERT_MODE_ON: fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT); return hap_OK;
        case QZL_INSERT_MODE_OFF: fp2d_setMode(d, FP2_TEXT_EDIT_MODE_OVERWRITE); return hap_OK;
        case QZL_INSERT_MODE_TOGGLE:
            fp2d_setMode(d, c->editMode == FP2_TEXT_EDIT_MODE_INSERT ? FP2_TEXT_EDIT_MODE_OVERWRITE
                                                                     : FP2_TEXT_EDIT_MODE_INSERT);
            return hap_OK;
        case QZL_CANCEL: return hap_FPDisciplineCancel;
        case QZL_CLEAR: return clearEntry(d);
        default: return hap_FPUnknownKey;
    }
}
Qzl_Happening plainKeycode(Fp2_DiscHandle d, Qzl_Int16 key) { return strKeycode(d, key, false); }
Qzl_Happening wheelKeycode(Fp2_DiscHandle d, Qzl_Int16 key) { return strKeycode(d, key, true); }

Qzl_Happening plainAscii(Fp2_DiscHandle d, Qzl_Int16 ch) {
    if (ch == 127) return plainKeycode(d, QZL_DEL);
    if (ch == 8) return plainKeycode(d, QZL_BACKSP);
    return onWheel(ch) ? fp2d_addCh(d, static_cast<char>(ch)) : hap_FPUnknownKey;
}
// A typed character goes after the one under the cursor and the cursor ends
// on it; the full entry refuses it.
Qzl_Happening wheelAscii(Fp2_DiscHandle d, Qzl_Int16 ch) {
    if (ch == 127) return wheelKeycode(d, QZL_DEL);
    if (ch == 8) return wheelKeycode(d, QZL_BACKSP);
    // This must precede the placeholder step. At the largest room, 79, a text that passes has at
    // most 78 characters; the placeholder, the typed character and the terminator then just fill
    // the buffer's 81 bytes.
    if (full(d)) return FP2_ENTRY_FULL;
    if (!onWheel(ch)) return hap_FPUnknownKey;
    Fp2_CommonDiscState* c = common(d);
    // On the last character the cursor steps onto a placeholder space, which
    // stands past the entry's room while the character goes in.
    const bool placeholder = length(d) > 0 && cursorAt(d) + 1 == length(d);
    // In insert mode, with the cursor on c in "abc", the raised limit lets x in before the space,
    // giving "abcx " until the space is cut off. The limit must come down again whether or not
    // fp2d_addCh succeeds.
    if (placeholder) {
        std::size_t n = length(d);
        c->editBuf[n] = ' ';
        c->editBuf[n + 1] = '\0';
        ++c->editBufSizLimit;
    }
    wheelKeycode(d, QZL_RIGHT);
    Qzl_Happening hap = fp2d_addCh(d, static_cast<char>(ch));
    if (placeholder) --c->editBufSizLimit;
    std::size_t n = length(d);
    if (n > 0 && c->editBuf[n - 1] == ' ') {
        c->editBuf[n - 1] = '\0';
        if (cursorAt(d) > n - 1) c->editCursor = c->editBuf + n - 1;
    }
    return hap == hap_OK ? wheelKeycode(d, QZL_LEFT) : hap;
}

// The knob or a step key turns the character under the cursor.
Qzl_Happening dymoLabel(Fp2_DiscHandle d, Qzl_Int16 n) {
    Fp2_DiscStateStr* s = st(d);
    Fp2_CommonDiscState* c = common(d);
    Qzl_Int16 pos;  // WHEEL_LENGTH: past the wheel's end
    if (s->dymoCurFlag && s->dymoCursor != nullptr) {
        pos = static_cast<Qzl_Int16>(s->dymoCursor - wheel);
    } else {
        // An empty position, or a character the wheel lacks, gives WHEEL_LENGTH, one past the last
        // valid index.
        const char* at = *c->editCursor != '\0' ? std::strchr(wheel, *c->editCursor) : nullptr;
        pos = at != nullptr ? static_cast<Qzl_Int16>(at - wheel) : WHEEL_LENGTH;  // chosen: off the wheel as the end
    }
    int count = n;
    // Whole turns are dropped with the sign kept: 165 becomes 5 and -165 becomes -5.
    if (std::abs(count) > s->dymoLength) count = (count < 0 ? -1 : 1) * (std::abs(count) % s->dymoLength);
    // From off the wheel, a turn up lands on the first character, a turn down on the last, and 0
    // changes nothing. On the wheel the position wraps; % keeps a negative sum's sign, so the
    // length is added before the second %. Position 79 turned by 3 gives 2, and position 1 turned
    // by -3 gives 78.
    if (pos == WHEEL_LENGTH)
        pos = count > 0 ? 0 : count < 0 ? static_cast<Qzl_Int16>(WHEEL_LENGTH - 1) : pos;
    else
        pos = static_cast<Qzl_Int16>(((pos + count) % s->dymoLength + s->dymoLength) % s->dymoLength);
    if (pos == WHEEL_LENGTH) return hap_OK;
    Qzl_Happening hap = fp2d_overwriteCh(d, wheel[pos]);
    if (hap != hap_OK) return hap;
    // Undoes the advance made by fp2d_overwriteCh, so the next turn acts on the same character. It
    // must not run after a failed overwrite.
    --c->editCursor;
    s->dymoCursor = wheel + pos;
    s->dymoCurFlag = 1;
    return hap_OK;
}
Qzl_Happening strRPG(Fp2_DiscHandle d, Qzl_Int16 count) { return dymoLabel(d, count); }
Qzl_Happening strStep(Fp2_DiscHandle d, Qzl_Int16 direction) { return dymoLabel(d, direction == 1 ? 1 : -1); }

// The entry is reported as done even if the set fails; the failure goes to reportHap alone.
Qzl_Happening strTermKey(Fp2_DiscHandle d, Qzl_Int8, const Fp2_SuffixData* suffix) {
    Fp2_AFHandle h = d->afHandle;
    Se_Parm value{};
    value.string.dataType = SE_DATA_STRING;
    value.string.count = static_cast<Qzl_UInt16>(length(d));
    value.string.value = common(d)->editBuf;
    Qzl_Happening hap = h->setSpecifiedType(h, d->afPtr, &value.op, suffix, &fp2_useArrayPtr, d->subops);
    if (hap != hap_OK) h->reportHap(h, hap);
    return hap_FPDisciplineDone;
}
Qzl_Happening strFmtForAFArea(Fp2_DiscHandle d, Fp2_AFPtr, char* buffer, std::size_t size) {
    if (size > 0) std::snprintf(buffer, size, "%s", common(d)->editBuf);
    return hap_OK;
}
Qzl_Int8 strDispCursor(Fp2_DiscHandle d) { return static_cast<Qzl_Int8>(cursorAt(d)); }
std::intptr_t strControl(Fp2_DiscHandle d, Qzl_UInt16 opcode, std::intptr_t) {
    if (opcode != FP2_DISC_EDIT_MODE) return 0;
    return common(d)->editMode == FP2_TEXT_EDIT_MODE_INSERT ? 1 : 2;
}

// Slots not assigned here start as null; fp2d_openCommon fills the per-entry ones after copying
// the record.
Fp2_DiscHandleRec makeRom(bool wheelVariant) {
    Fp2_DiscHandleRec r{};
    r.processKeycode = fp2d_processKeycode;
    r.processRPG = strRPG;
    r.processStep = strStep;
    r.termKey = strTermKey;
    r.formatForAFArea = strFmtForAFArea;
    r.getDispCursor = strDispCursor;
    r.control = strControl;
    r.close = fp2d_close;
    r.QZLkeycode = wheelVariant ? wheelKeycode : plainKeycode;
    r.ASCIIkeycode = wheelVariant ? wheelAscii : plainAscii;
    return r;
}
const Fp2_DiscHandleRec plainRom = makeRom(false);
const Fp2_DiscHandleRec wheelRom = makeRom(true);

// The characters the AF's value keeps, at most the buffer's.
Qzl_Int16 entryRoom(Fp2_AFHandle h, Fp2_AFPtr af) {
    const Qzl_Int16 room = h->entryRoom != nullptr ? h->entryRoom(af, h->entryRoomParm) : 0;
    return room > 0 && room < STRING_ENTRY_BYTES - 1 ? room : STRING_ENTRY_BYTES - 1;
}

Fp2_DiscHandle openString(const Fp2_DiscHandleRec& rom, const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af,
                          Qzl_IntAlign* subops) {
    // The buffer is always 81 bytes, while the limit set next is the room plus the terminator, 80
    // at most. wheelAscii borrows the space beyond it for its placeholder.
    Fp2_DiscHandle d = fp2d_openCommon(rom, desc, h, af, subops, sizeof(Fp2_DiscStateStr), STRING_ENTRY_BYTES + 1);
    if (d == nullptr) return nullptr;
    common(d)->editBufSizLimit = static_cast<Qzl_Int16>(entryRoom(h, af) + 1);
    st(d)->dymoLength = WHEEL_LENGTH;
    fp2d_setMode(d, FP2_TEXT_EDIT_MODE_INSERT);
    // Must follow fp2d_setMode, which, coming from FP2_NO_MODE_SET, records that mode as the last
    // one; a clear would then leave insert mode for no mode at all.
    common(d)->lastEditMode = FP2_TEXT_EDIT_MODE_INSERT;
    fp2d_set_rpg_alg(d, REGULAR_RPG);
    return d;
}
Fp2_DiscHandle recall(Fp2_DiscHandle d) {
    if (d == nullptr) return nullptr;
    // A value that cannot be read is reported, but the entry stays open and empty.
    Qzl_Happening hap = setEditBufVal(d);
    if (hap != hap_OK) d->afHandle->reportHap(d->afHandle, hap);
    return d;
}

}  // namespace

Fp2_DiscHandle fp2d_strOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af, Qzl_IntAlign* subops) {
    return openString(plainRom, desc, h, af, subops);
}
Fp2_DiscHandle fp2d_strRecallOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af,
                                      Qzl_IntAlign* subops) {
    return recall(fp2d_strOpenDisc(desc, h, af, subops));
}
Fp2_DiscHandle quillonDisc_strOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af,
                                       Qzl_IntAlign* subops) {
    return openString(wheelRom, desc, h, af, subops);
}
Fp2_DiscHandle quillonDisc_strRecallOpenDisc(const Fp2_DisciplineData* desc, Fp2_AFHandle h, Fp2_AFPtr af,
                                             Qzl_IntAlign* subops) {
    return recall(quillonDisc_strOpenDisc(desc, h, af, subops));
}

Qzl_Happening fp2d_strExternalFormat(Fp2_AFHandle h, Fp2_AFPtr af, char* buffer, std::size_t size, Fp2_Formats,
                                     const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    return fp2u_iFormat(h, af, nullptr, buffer, size, s);
}
Qzl_Happening fp2d_strGetCommonValue(Fp2_AFHandle h, Fp2_AFPtr af, void* out, std::size_t size, Fp2_CommonValues kind,
                                     const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (kind != FP2_STRING_COMMON_VALUE) return hap_FPInvalidCommonType;
    char* text = static_cast<char*>(out);
    // Emptied first, so that a failed read or a null value leaves the caller an empty string.
    if (size > 0) text[0] = '\0';
    Se_Parm value{};
    value.string.dataType = SE_DATA_STRING;
    Qzl_Happening hap = fp2u_forward(s, fp2u_descriptor(af)->getSpecifiedType, h, af, &value.op);
    if (hap == hap_OK && size > 0 && value.string.value != nullptr)
        std::snprintf(text, size, "%.*s", static_cast<int>(value.string.count), value.string.value);
    return hap;
}
Qzl_Happening fp2d_strSetCommonValue(Fp2_AFHandle h, Fp2_AFPtr af, const void* in, Fp2_CommonValues kind,
                                     const Fp2_SuffixData* suffix, const Fp2_SopcType* sopc, ...) {
    FP2_TAKE_SOPC(s, sopc);
    if (kind != FP2_STRING_COMMON_VALUE) return hap_FPInvalidCommonType;
    Se_Parm value{};
    value.string.dataType = SE_DATA_STRING;
    // The input must be a non-null, terminated string, as strlen reads it to its end, and its
    // length must fit the 16-bit count.
    value.string.value = const_cast<char*>(static_cast<const char*>(in));
    value.string.count = static_cast<Qzl_UInt16>(std::strlen(value.string.value));
    return fp2u_forward(s, fp2u_descriptor(af)->setSpecifiedType, h, af, &value.op, suffix);
}
