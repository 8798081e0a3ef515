// The disciplines on the tests' table: numeric, integer, enumerated and
// string entry, edited key by key and terminated through the evaluator.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/fpanel/fp2_access.h"
#include "tests/qzl/fpanel/af_fixture.h"

using namespace enginetest;

namespace {

using Entry = AFFixture;

// A key of an entry script: a character typed, or a key code.
struct K {
    Qzl_Int16 code;
    bool ascii;
};
// The two helpers differ just in the flag, which later selects FP2_ASCII_KEY or FP2_EZR_KEY.
// c('.') and k(QZL_DEC_PT) may therefore meet different rules.
K c(char ch) { return {static_cast<Qzl_Int16>(ch), true}; }
K k(Qzl_Int16 code) { return {code, false}; }

struct EntryCase {
    const char* what;
    std::vector<K> keys;
    // "?" means that the case has no entry to compare, and the cursor is then not checked either.
    const char* entry;
    int cursor;
    // What the final key returns; the results of the keys before it are not compared.
    Qzl_Happening last;
};

TEST_F(Entry, NumberEntries) {
    // A mark typed again moves. With "1.23" and the cursor before the 3, a new radix takes out the
    // old one, leaving "123", and goes in after the 2: "12.3", cursor 3. In "EEX moves with its
    // minus" the cursor is at the start of "2E-3": the old "E-" goes, a 1 is put in front of the
    // new E, and "1E23" results with the cursor at 2.
    const EntryCase cases[] = {
        {"14 characters", {c('-'), c('1'), c('2'), c('3'), c('4'), c('5'), c('6'), c('7'), c('8'), c('9'), c('0'),
                           c('1'), c('2'), c('3')}, "-1234567890123", 14, hap_OK},
        {"the 15th refused", {c('1'), c('2'), c('3'), c('4'), c('5'), c('6'), c('7'), c('8'), c('9'), c('0'),
                              c('1'), c('2'), c('3'), c('4'), c('5')}, "12345678901234", 14, FP2_ENTRY_FULL},
        {"radix first", {k(QZL_DEC_PT)}, "0.", 2, hap_OK},
        {"radix after the minus", {c('-'), c('.')}, "-0.", 3, hap_OK},
        {"radix moves", {c('1'), c('.'), c('2'), c('3'), k(QZL_LEFT), c('.')}, "12.3", 3, hap_OK},
        {"radix in the exponent", {c('1'), c('E'), c('.')}, "1E", 2, hap_keyIgnored},
        {"EEX first", {k(QZL_EEX)}, "1E", 2, hap_OK},
        {"EEX moves with its minus", {c('2'), c('E'), c('-'), c('3'), k(QZL_LEFT), k(QZL_LEFT), k(QZL_LEFT),
                                      k(QZL_LEFT), c('E')}, "1E23", 2, hap_OK},
        {"DEL on E-", {c('2'), c('E'), c('-'), c('3'), k(QZL_LEFT), k(QZL_LEFT), k(QZL_LEFT), k(QZL_DEL)}, "23",
         1, hap_OK},
        {"minus in the exponent", {c('1'), c('.'), c('5'), c('E'), c('3'), k(QZL_MINUS)}, "1.5E-3", 6, hap_OK},
        {"and plus again", {c('1'), c('.'), c('5'), c('E'), c('3'), k(QZL_MINUS), k(QZL_PLUS)}, "1.5E3", 5, hap_OK},
        {"minus on an empty entry", {k(QZL_MINUS)}, "-", 1, hap_OK},
        {"plus on an empty entry", {k(QZL_PLUS)}, "", 0, hap_OK},
        {"backspace-or-minus", {k(QZL_BACKSP_CHS)}, "-", 1, hap_OK},
        {"backspace-or-minus deletes", {c('4'), c('2'), k(QZL_BACKSP_CHS)}, "4", 1, hap_OK},
        {"hexadecimal digit", {c('4'), k(QZL_DIGITA)}, "4", 1, hap_keyIgnored},
        {"unknown code", {k(31)}, "?", 0, hap_FPUnknownKey},
        {"overwrite inside a full entry", {c('1'), c('2'), c('3'), c('4'), c('5'), c('6'), c('7'), c('8'), c('9'),
                                           c('0'), c('1'), c('2'), c('3'), c('4'), k(QZL_LEFT),
                                           k(QZL_INSERT_MODE_OFF), c('9')}, "12345678901239", 14, hap_OK},
    };
    for (const EntryCase& t : cases) {
        SCOPED_TRACE(t.what);
        activate(AFUN_count);
        Qzl_Happening last = hap_OK;
        for (const K& key : t.keys)
            last = af->keyCode(af, key.code, key.ascii ? FP2_ASCII_KEY : FP2_EZR_KEY);
        EXPECT_EQ(last, t.last);
        if (std::string(t.entry) != "?") {
            EXPECT_EQ(entry(), t.entry);
            EXPECT_EQ(cursor(), t.cursor);
        }
        // Closes the discipline, so that the next case starts from an empty entry.
        af->clearAFStack(af);
    }
}

// The radix or "E" that finds no room for the digit put in front of it is
// refused before the older mark goes: the entry stays as it was.
TEST_F(Entry, AMarkWithoutRoomChangesNothing) {
    for (char mark : {'E', '.'}) {
        SCOPED_TRACE(mark);
        activate(AFUN_count);
        type(mark == 'E' ? "12345678901E12" : "123456789012.3");
        // Both texts are 14 characters long, so 14 Left keys reach the start. A mark there needs a
        // digit in front of it: removing the old mark frees one place, but two are needed, which
        // would make 15 characters.
        for (int i = 0; i < 14; ++i) key(QZL_LEFT);
        EXPECT_EQ(ch(mark), FP2_ENTRY_FULL);
        EXPECT_EQ(entry(), mark == 'E' ? "12345678901E12" : "123456789012.3");
        af->clearAFStack(af);
    }
}

TEST_F(Entry, TerminatedEntries) {
    struct Case {
        const char* typed;
        // The power of ten that the terminator key brings: "5" with 2 gives 500, and
        // "12345678901234" with -12 gives 12.345678901234.
        Qzl_Int8 power;
        const Fp2_SuffixData* units;
        double watts;
    };
    // "E2" is read as 1E2, hence 100 W. The dBm case converts on the way in: -3 dBm is 0.001 W
    // times 10 to the power -0.3, about 0.000501 W.
    const Case cases[] = {
        {"5", 2, SUFF_levelWatt, 500.0},
        {"5", -3, SUFF_levelWatt, 0.005},
        {"E2", 0, SUFF_levelWatt, 100.0},
        {"1.5E-3", 0, SUFF_levelWatt, 0.0015},
        {"-3", 0, SUFF_levelDbm, 0.000501187234},
        {"12345678901234", -12, SUFF_levelWatt, 12.345678901234},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        activate(AFUN_level);
        type(t.typed);
        EXPECT_EQ(af->termKey(af, t.power, t.units), hap_FPDisciplineDone);
        // The tolerance is relative, because the expected values span from half a milliwatt to 500
        // W.
        EXPECT_NEAR(watts(), t.watts, t.watts * 1e-6);
        // The discipline stays active after the terminator with its buffer emptied, so a further
        // entry can begin at once.
        EXPECT_EQ(state()->editBuf[0], '\0');
        EXPECT_EQ(state()->editMode, FP2_RPG_STEP_MODE);
    }
    // An empty entry writes nothing but takes the units.
    setWatts(2);
    activate(AFUN_level);
    key(QZL_BACKSP);
    // The value stays 2 although the unit changes: with no digits there is nothing to convert or
    // write.
    EXPECT_EQ(af->termKey(af, 0, SUFF_pct), hap_FPDisciplineDone);
    EXPECT_DOUBLE_EQ(watts(), 2);
    EXPECT_EQ(af->getCurrSuffix(af, AFUN_level), SUFF_pct);
}

TEST_F(Entry, EntriesConvertToDecimalValues) {
    struct Case {
        const char* text;
        Qzl_Int16 sign;
        // The two leading mantissa digits, one digit to an element. Leading zeros of the text are
        // skipped, so "0.05" starts with 5.
        Qzl_UInt8 first, second;
        Qzl_Int16 exponent;
    };
    // For a nonzero number the first digit weighs 10 to the power exponent + 15. In "123" the 1
    // stands for hundreds, so 2 - 15 gives -13; in "0.05" the 5 gives -2 - 15, which is -17. Zero
    // has the exponent -16, and the exponent 1234 is held at 9999 before the 15 is taken off.
    const Case cases[] = {
        {"123", 0, 1, 2, -13},   {"1.5", 0, 1, 5, -15},      {"0.05", 0, 5, 0, -17}, {"E5", 0, 1, 0, -10},
        {".E5", 0, 1, 0, -10},   {"-", 1, 0, 0, -16},         {"", 0, 0, 0, -16},     {"1E1234", 0, 1, 0, 9999 - 15},
        {"12345678901234", 0, 1, 2, -2},
    };
    activate(AFUN_count);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.text);
        // Written straight into the buffer, because keys would reshape texts such as ".E5" on the
        // way in. 15 bytes hold the 14 characters of a full entry and the terminator.
        std::snprintf(state()->editBuf, 15, "%s", t.text);
        Qzl_BCD bcd{};
        fp2d_numStrToBCD(keypad(), 0, &bcd);
        EXPECT_EQ(bcd.sign, t.sign);
        EXPECT_EQ(bcd.mantissa[0], t.first);
        EXPECT_EQ(bcd.mantissa[1], t.second);
        EXPECT_EQ(bcd.exponent, t.exponent);
    }
}

TEST_F(Entry, ATextEntryShowsItsTerminatorMenuAndTheKnobLeavesIt) {
    activate(AFUN_level);
    EXPECT_EQ(state()->editMode, FP2_RPG_STEP_MODE);
    // Kept for comparison: the first character puts the terminator menu on top, and dropping the
    // entry must bring this one back.
    const Fp2_MenuData* before = menu->getMenu(menu);
    type("12");
    EXPECT_EQ(menu->getMenu(menu), MENU_test_b);
    EXPECT_EQ(area(), "12");
    EXPECT_EQ(af->getDispCursor(af, FP2_ROLE_KEYPAD), 2);
    // Set while "12" is still being edited. The knob must start from this 10 and not from the
    // typed 12.
    setWatts(10);
    EXPECT_EQ(af->RPG(af, 2), hap_OK);  // the entry is dropped, the value moves by the knob's rule
    EXPECT_DOUBLE_EQ(watts(), 10.5);
    EXPECT_EQ(menu->getMenu(menu), before);
    // 10.5 W is 10 times the decimal logarithm of 10.5 / 0.001, about 40.21 dBm.
    EXPECT_EQ(area(), " 40.21 dBm");  // 10.5 W
    type("3");  // a new entry
    EXPECT_EQ(entry(), "3");
    // The user leaving the terminator menu clears the entry.
    menu->popMenu(menu);
    EXPECT_EQ(entry(), "");
    EXPECT_EQ(state()->editMode, FP2_RPG_STEP_MODE);
}

TEST_F(Entry, TheDigitCursorParksOrWraps) {
    setWatts(100);
    activate(AFUN_freq);
    EXPECT_EQ(state()->editMode, FP2_CURSOR_MODE);
    EXPECT_EQ(area(), " 0100.000 Hz");
    // Position 4 of " 0100.000 Hz" is the units digit, counting the leading space as 0. One step
    // right skips the radix at 5 and lands on the tenths at 6.
    EXPECT_EQ(af->getDispCursor(af, FP2_ROLE_KEYPAD), 4);
    key(QZL_RIGHT);
    EXPECT_EQ(af->RPG(af, 3), hap_OK);  // three tenths
    EXPECT_NEAR(watts(), 100.3, 1e-9);
    af->setNlsRadix(af, ',');
    // Only the readout changes with the radix; the comma takes the same single place, so the
    // cursor position holds for both.
    EXPECT_EQ(area(), " 0100,300 Hz");
    EXPECT_EQ(af->getDispCursor(af, FP2_ROLE_KEYPAD), 6);  // the tenths
    af->setNlsRadix(af, '.');
    // From the tenths, two steps lead to the thousandths, power -3, the lowest digit shown.
    for (int i = 0; i < 2; ++i) key(QZL_RIGHT);
    EXPECT_EQ(*state()->powerOfTenCur, -3);
    key(QZL_RIGHT);  // past the lowest digit: knob step mode, parked
    EXPECT_EQ(state()->editMode, FP2_RPG_STEP_MODE);
    EXPECT_EQ(*state()->powerOfTenCur, FP2_CURSOR_PARKED);
    EXPECT_EQ(af->getDispCursor(af, FP2_ROLE_KEYPAD), FP2_NO_CURSOR);
    key(QZL_LEFT);  // back in from the least significant end
    EXPECT_EQ(*state()->powerOfTenCur, -3);
    EXPECT_EQ(af->getCurrCursor(af, AFUN_freq), -3);  // kept by the module

    activate(AFUN_freqNoKnob);
    // The cursor is kept apart from the active discipline: closing and activating again takes up
    // power 2, the hundreds.
    af->setCurrCursor(af, AFUN_freqNoKnob, 2);
    af->clearAFStack(af);
    activate(AFUN_freqNoKnob);
    key(QZL_LEFT);  // past the highest digit without a knob step mode: wraps
    EXPECT_EQ(state()->editMode, FP2_CURSOR_MODE);
    EXPECT_EQ(*state()->powerOfTenCur, -3);
    // One step at power -3 adds 0.001 to the 100.3 left by the first half of the test.
    EXPECT_EQ(af->step(af, 1), hap_OK);
    EXPECT_NEAR(watts(), 100.301, 1e-9);
}

TEST_F(Entry, IntegerEntriesInABase) {
    struct Case {
        Fp2_AFPtr af;
        const char* typed;
        Qzl_Happening last;
        // The value after the terminator. A refused character leaves the entry as it was, so "1G"
        // still ends as 1.
        Qzl_Int32 written;
    };
    const Case cases[] = {
        {AFUN_hex, "1F", hap_OK, 31},
        {AFUN_hex, "1G", hap_FPUnknownKey, 1},
        {AFUN_average, "12", hap_OK, 12},
        {AFUN_average, "1A", hap_FPUnknownKey, 1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        activate(t.af);
        Qzl_Happening last = hap_OK;
        for (const char* p = t.typed; *p != '\0'; ++p) last = ch(*p);
        EXPECT_EQ(last, t.last);
        EXPECT_EQ(af->termKey(af, 0, nullptr), hap_FPDisciplineDone);
        EXPECT_EQ(count(), t.written);
    }
    // 26 is 1 times 16 plus 10, hence "1A" in the hexadecimal readout.
    setCount(26);
    activate(AFUN_hex);
    EXPECT_EQ(area(), "1A");
    EXPECT_EQ(key(QZL_DEC_PT), hap_keyIgnored);
}

TEST_F(Entry, ASixtyFourBitEntryBeyondSixtyFourBitsIsRefused) {
    // Filled with a pattern, so that the check of the upper half proves that the conversion wrote
    // it.
    Qzl_UInt64 out{7, 7};
    EXPECT_EQ(fp2d_baseStrToUInt64("FFFFFFFFFFFFFFFF", 16, &out), hap_OK);
    EXPECT_EQ(out.msh, 0xFFFFFFFFu);
    // A 1 with 16 zeros in base 16 and 18446744073709551616 in base 10 are the same number, 2 to
    // the power 64, the first one that no longer fits.
    EXPECT_EQ(fp2d_baseStrToUInt64("10000000000000000", 16, &out), hap_fail);
    EXPECT_EQ(fp2d_baseStrToUInt64("18446744073709551616", 10, &out), hap_fail);
    // Empty text converts without error but leaves the output alone, so a caller must set it
    // beforehand if it relies on the value.
    Qzl_UInt64 untouched{7, 7};
    EXPECT_EQ(fp2d_baseStrToUInt64("", 16, &untouched), hap_OK);
    EXPECT_EQ(untouched.lsh, 7u);
    // A signed entry does not convert: the entry stays open.
    activate(AFUN_wide);
    type("-5");
    EXPECT_EQ(af->termKey(af, 0, nullptr), hap_keyIgnored);
    EXPECT_EQ(entry(), "-5");
}

TEST_F(Entry, EnumeratedKeys) {
    write<Qzl_GenericEnum>(IST_form_bord, 1);
    activate(AFUN_choice);
    struct Case {
        K key;
        Qzl_Happening hap;
    };
    // Of these keys just Clear is accepted, and it changes nothing either, as the value check
    // after the loop shows. An ignored key code and an unknown character give different
    // happenings.
    const Case cases[] = {
        {k(QZL_DIGIT0 + 5), hap_keyIgnored}, {k(QZL_DEC_PT), hap_keyIgnored}, {k(QZL_BACKSP), hap_keyIgnored},
        {k(QZL_INSERT_MODE_ON), hap_keyIgnored}, {k(31), hap_keyIgnored}, {k(QZL_CLEAR), hap_OK},
        {c('x'), hap_FPUnknownKey},
    };
    for (const Case& t : cases)
        EXPECT_EQ(af->keyCode(af, t.key.code, t.key.ascii ? FP2_ASCII_KEY : FP2_EZR_KEY), t.hap) << t.key.code;
    EXPECT_EQ(read<Qzl_GenericEnum>(IST_form_bord), 1);
    EXPECT_EQ(area(), "On");
    EXPECT_EQ(af->getDispCursor(af, FP2_ROLE_KEYPAD), FP2_NO_CURSOR);
    // Nothing can be typed here, so there is no entry for a terminator to end.
    EXPECT_EQ(af->termKey(af, 0, nullptr), hap_keyIgnored);
}

TEST_F(Entry, TheCharacterWheel) {
    struct Case {
        const char* value;
        Qzl_Int16 detents;
        const char* entry;
    };
    // The wheel starts with 0 and closes with the backquote. From 0, 85 detents end on 5, where
    // five detents would, so 80 come back to the start. -85 then ends where -5 does, on the fifth
    // character from the end, the parenthesis.
    const Case cases[] = {
        {"9", 1, "a"}, {"`", 1, "0"}, {"0", 85, "5"}, {"0", -85, "("}, {"Z", 1, "_"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.value);
        setName(t.value);
        activate(AFUN_host);
        EXPECT_EQ(af->RPG(af, t.detents), hap_OK);
        EXPECT_EQ(entry(), t.entry);
        af->clearAFStack(af);
    }
    // Left, then a turn: from the character now under the cursor.
    setName("ab");
    activate(AFUN_host);
    EXPECT_EQ(af->RPG(af, -1), hap_OK);
    EXPECT_EQ(entry(), "9b");
    // Moving away and back makes the wheel pick up the 9 now in the entry, not the "a" loaded at
    // first; one detent on from 9 is "a" again.
    key(QZL_RIGHT);
    key(QZL_LEFT);
    EXPECT_EQ(af->RPG(af, 1), hap_OK);
    EXPECT_EQ(entry(), "ab");
    // At the end of the entry a turn back appends the last wheel character.
    af->clearAFStack(af);
    activate(AFUN_name);
    EXPECT_EQ(af->RPG(af, -1), hap_OK);
    EXPECT_EQ(entry(), "`");
    EXPECT_EQ(cursor(), 0);
}

TEST_F(Entry, WheelVariantTyping) {
    setName("abc");
    activate(AFUN_host);
    EXPECT_EQ(ch('X'), hap_OK);  // after the character under the cursor, and on it
    EXPECT_EQ(entry(), "aXbc");
    EXPECT_EQ(cursor(), 1);
    key(QZL_INSERT_MODE_OFF);
    // With insert mode off the character still goes after the cursor, but replaces what stands
    // there: with the cursor on X, Y takes the place of b.
    EXPECT_EQ(ch('Y'), hap_OK);
    EXPECT_EQ(entry(), "aXYc");
    EXPECT_EQ(cursor(), 2);
    // Delete keeps one character; deleting the last leaves the cursor on the new last.
    setName("ab");
    af->clearAFStack(af);
    // This variant loads the current name on activation, so the name is set and the old discipline
    // closed before this call.
    activate(AFUN_host);
    key(QZL_RIGHT);
    EXPECT_EQ(key(QZL_DEL), hap_OK);
    EXPECT_EQ(entry(), "a");
    EXPECT_EQ(cursor(), 0);
    // Deleting the sole remaining character is accepted with hap_OK but has no effect.
    EXPECT_EQ(key(QZL_DEL), hap_OK);
    EXPECT_EQ(entry(), "a");
    // Clear loads the value again; the terminator writes the whole entry.
    key(QZL_DIGIT0 + 7);
    EXPECT_EQ(key(QZL_CLEAR), hap_OK);
    EXPECT_EQ(entry(), "ab");
    EXPECT_EQ(af->termKey(af, 0, nullptr), hap_FPDisciplineDone);
    EXPECT_EQ(name(), "ab");
}

// An entry holds as many characters as the EntryRoom callout says its
// value keeps: a character past them, typed, keyed or turned on at the
// end, is refused as the full entry's and reported, and the entry keeps
// what it holds.  A room of 0 is the buffer's 79.
TEST_F(Entry, AnEntryHoldsTheCharactersItsValueKeeps) {
    // The callout gets the address of this variable, so a case changes the room by assigning to
    // it, without registering again.
    Qzl_Int16 room = 0;
    const Fp2_EntryRoomCallout told = [](Fp2_AFPtr, void* parm) { return *static_cast<Qzl_Int16*>(parm); };
    ASSERT_EQ(af->registerFunction(af, "EntryRoom", told, &room), hap_OK);
    enum Key { TYPED, DIGIT, KNOB };
    // Typing goes after the character under the cursor, so "abcd" with room 5 becomes "aXbcd". A
    // value of seven characters is cut to "abcde" on loading, and one detent then turns its a into
    // b: "bbcde".
    const struct {
        const char* what;
        Fp2_AFPtr entryOf;
        Qzl_Int16 room;
        const char* value;   // the current value the wheel variant starts with
        int rights;          // Right keys before the character
        Key key;
        const char* entry;
        Qzl_Happening hap;
    } cases[] = {
        {"typed to the room", AFUN_host, 5, "abcd", 0, TYPED, "aXbcd", hap_OK},
        {"typed onto the last to the room", AFUN_host, 5, "abcd", 3, TYPED, "abcdX", hap_OK},
        {"typed past the room", AFUN_host, 5, "abcde", 0, TYPED, "abcde", FP2_ENTRY_FULL},
        {"typed onto the last past the room", AFUN_host, 5, "abcde", 4, TYPED, "abcde", FP2_ENTRY_FULL},
        {"a digit key past the room", AFUN_host, 5, "abcde", 2, DIGIT, "abcde", FP2_ENTRY_FULL},
        {"a value longer than the room, cut to it", AFUN_host, 5, "abcdefg", 0, KNOB, "bbcde", hap_OK},
        {"room 0: the buffer's, past 12 characters", AFUN_host, 0, "abcdefghijklmn", 0, TYPED, "aXbcdefghijklmn",
         hap_OK},
        {"the plain entry's digit past the room", AFUN_name, 3, "", 0, DIGIT, "abc", FP2_ENTRY_FULL},
        {"the knob at the plain entry's end past the room", AFUN_name, 3, "", 0, KNOB, "abc", FP2_ENTRY_FULL},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        room = t.room;
        setName(t.value);
        af->clearAFStack(af);
        activate(t.entryOf);
        // The plain entry starts empty instead of with the current name, so its room of 3 is
        // filled by typing first.
        if (t.entryOf == AFUN_name) type("abc");
        for (int i = 0; i < t.rights; ++i) key(QZL_RIGHT);
        // Emptied after the preparing keys, so that the list holds just what the character under
        // test reports.
        reported().clear();
        const Qzl_Happening hap = t.key == TYPED ? ch('X') : t.key == DIGIT ? key(QZL_DIGIT0 + 1) : af->RPG(af, 1);
        EXPECT_EQ(hap, t.hap);
        EXPECT_EQ(entry(), t.entry);
        // The limit counts the terminator too: room 5 gives 6, and room 0 gives 79 + 1.
        EXPECT_EQ(state()->editBufSizLimit, (t.room > 0 ? t.room : 79) + 1);
        // Success must report nothing, and a refusal exactly one happening, the same one that the
        // key returned.
        EXPECT_EQ(reported(), t.hap == hap_OK ? std::vector<Qzl_Happening>{} : std::vector<Qzl_Happening>{t.hap});
    }
}

TEST_F(Entry, PlainStringEntry) {
    activate(AFUN_name);
    struct Case {
        K key;
        Qzl_Happening hap;
    };
    // The radix is turned away under two names: its key code is ignored, while the character '.'
    // is unknown. The accepted keys add up to "1A+Ez".
    const Case cases[] = {
        {k(QZL_DIGIT0 + 1), hap_OK}, {k(QZL_DIGITA), hap_OK}, {k(QZL_PLUS), hap_OK}, {k(QZL_EEX), hap_OK},
        {k(QZL_DEC_PT), hap_keyIgnored}, {k(QZL_PLUS_MINUS), hap_keyIgnored}, {c('.'), hap_FPUnknownKey},
        {c('z'), hap_OK},
    };
    for (const Case& t : cases)
        EXPECT_EQ(af->keyCode(af, t.key.code, t.key.ascii ? FP2_ASCII_KEY : FP2_EZR_KEY), t.hap) << t.key.code;
    EXPECT_EQ(entry(), "1A+Ez");
    // 79 characters at most; the readout's 33 bytes hold 32 of them.
    for (int i = 0; i < 80; ++i) ch('q');
    EXPECT_EQ(entry().size(), 79u);
    EXPECT_EQ(area().size(), 32u);
    key(QZL_CLEAR);
    EXPECT_EQ(af->termKey(af, 0, nullptr), hap_FPDisciplineDone);  // the empty string
    EXPECT_EQ(name(), "");
}

// The display task reads the entry while FPAN types: both under the
// module's lock, so that the reader never sees a half-edited entry.
struct Reader {
    Fp2_AFHandle af;
    SEM_ID done;
    int reads;
    // Written by the reader task alone and looked at by the test after taking the semaphore.
    bool torn;
};
// taskSpawn passes ten long arguments; the first carries the address of the Reader.
int readEntryArea(long r0, long, long, long, long, long, long, long, long, long) {
    auto* r = reinterpret_cast<Reader*>(r0);
    for (int i = 0; i < r->reads; ++i) {
        char text[33];
        r->af->format(r->af, r->af->getAFPtr(r->af, FP2_ROLE_KEYPAD), text, sizeof text, FP2_AFAREA_FORMAT,
                      &fp2_useTables);
        r->af->getDispCursor(r->af, FP2_ROLE_KEYPAD);
        // A numeric readout consists of digits, minus, space and point, so another character means
        // that the text was caught in the middle of an edit.
        for (const char* p = text; *p != '\0'; ++p)
            if (*p != '1' && *p != '-' && *p != ' ' && *p != '.' && (*p < '0' || *p > '9')) r->torn = true;
    }
    // Given last: the Reader lives on the test's stack, and the test may move on as soon as it has
    // the semaphore.
    semGive(r->done);
    return 0;
}

TEST_F(Entry, TheEntryAreaIsReadUnderTheLockWhileKeysEditIt) {
    activate(AFUN_count);
    Reader r{af, semBCreate(SEM_Q_FIFO, SEM_EMPTY), 400, false};
    taskSpawn("tReader", 100, 0, 20000, readEntryArea, reinterpret_cast<long>(&r));
    for (int i = 0; i < 400; ++i) {
        ch('1');
        // The entry is cleared at its 13th character, one short of full, so the reader meets
        // lengths from 0 to 13 and no key is refused for lack of room.
        if (i % 13 == 12) key(QZL_CLEAR);
    }
    // The reader must have finished before the semaphore is deleted, the flag is read and TearDown
    // closes the engine it uses.
    semTake(r.done, WAIT_FOREVER);
    semDelete(r.done);
    EXPECT_FALSE(r.torn);
}

}  // namespace
