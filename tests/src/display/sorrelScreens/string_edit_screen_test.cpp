// The string edit screen as task FPAN makes it, presented as a test would
// present it (nothing in the instrument does): the keyboard walked with the
// panel's arrows through the widgets' focus, characters appended up to the
// string's 15, the front panel's back-space, the block cursor behind the
// last character, and the softkey-style buttons counting their presses.
#include "tests/src/display/sorrelScreens/screens_fixture.h"

namespace {

class NameEditor : public GraphicalScreens {
protected:
    void SetUp() override {
        GraphicalScreens::SetUp();
        if (HasFatalFailure()) return;
        dsshow(stringEditWindow);
        screen().open();
        screen().setFocus();
        widgetScreenFocus().focusField();
        screen().draw();
    }
    static StringEditScreen& screen() { return *dynamic_cast<StringEditScreen*>(testNameScreen); }
    // The cursor's x in its window.
    static int cursorX() {
        return tagToPtr(screen().cursor.getWindowTag())->ulc.x - tagToPtr(stringEditWindow)->ulc.x;
    }
    static int width(const char* s) {
        int w = 0;
        for (; *s != '\0'; ++s) w += queryCharCellWidthDC(uint8_t(*s), 2);
        return w;
    }
    static void type(const char* keys) {
        for (; *keys != '\0'; ++keys) {
            screen().key(*keys)->setFocus();
            widgetScreenFocus().select();
        }
    }
};

TEST_F(NameEditor, TheArrowsWalkTheKeyboardWrappingAtTheRowEnds) {
    StringEditScreen& e = screen();
    ASSERT_EQ(pCurrentFormDisplay, e.key('Q'));
    const struct {
        CFormKeyHandler* from;
        FormKey key;
        CFormKeyHandler* to;
    } cases[] = {
        {e.key('P'), FormKey::Right, e.key('Q')}, {e.key('A'), FormKey::Left, e.key('L')},
        {e.key('1'), FormKey::Left, e.key('0')},  {e.key('-'), FormKey::Right, e.key('Z')},
        {e.key('1'), FormKey::Up, e.key('Z')},    {e.key('0'), FormKey::Up, e.key('-')},
        {e.key('P'), FormKey::Down, e.key('L')},  {e.key('K'), FormKey::Down, e.key('-')},
        {e.key('Z'), FormKey::Down, e.key('2')},  {e.key('-'), FormKey::Up, e.key('K')},
        {e.key('-'), FormKey::Down, e.softkey(1)}, {e.softkey(1), FormKey::Down, e.softkey(2)},
        {e.softkey(6), FormKey::Down, e.key('9')}, {e.softkey(3), FormKey::Right, e.key('Z')},
        {e.softkey(3), FormKey::Left, e.key('M')}, {e.softkey(3), FormKey::Up, e.key('K')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        c.from->setFocus();
        widgetScreenFocus().navigate(c.key);
        EXPECT_EQ(pCurrentFormDisplay, c.to);
    }
}

TEST_F(NameEditor, TypedCharactersMoveTheCursorUpToFifteenAndBackSpaceTakesThemBack) {
    StringEditScreen& e = screen();
    type("AB");
    EXPECT_STREQ(e.name->get(), "AB");
    EXPECT_EQ(cursorX(), 59 + width("AB"));
    EXPECT_EQ(itemText(e.value.value.getTextTag()), "AB");
    type("CDEFGHIJKLMNO");
    ASSERT_STREQ(e.name->get(), "ABCDEFGHIJKLMNO");
    const int full = cursorX();
    EXPECT_EQ(full, 59 + width("ABCDEFGHIJKLMNO"));
    type("P");
    EXPECT_STREQ(e.name->get(), "ABCDEFGHIJKLMNO") << "a 16th character is refused";
    EXPECT_EQ(cursorX(), full);
    screenPens("name_editor");
    for (int i = 0; i < 16; ++i) widgetScreenFocus().editedTextBackspace();
    EXPECT_STREQ(e.name->get() != nullptr ? e.name->get() : "", "");
    EXPECT_EQ(cursorX(), 59) << "an empty name: the cursor at its start";
    EXPECT_EQ(itemText(e.value.label.getTextTag()), "Name: ");
}

// The softkey-style buttons' presses counted from 1 (a push button holds the
// front-panel task for its pressed look).
TEST_F(NameEditor, TheSoftkeyStyleButtonsCountTheirPressesFromOne) {
    EXPECT_EQ(StringEditScreen::timesCalledCount(), 0);
    const TASK_ID t = taskSpawn("FPAN", 140, 0, 25000, [](long, long, long, long, long, long, long, long, long, long) {
        screen().softkey(1)->onSelectKeyPress();
        screen().softkey(4)->onSelectKeyPress();
        return 0;
    });
    ASSERT_NE(t, TASK_ID(0));
    kernelRunUntilIdle();
    kernelAdvance(2 * BUTTON_PRESS_TICKS);
    EXPECT_EQ(StringEditScreen::timesCalledCount(), 2);
    EXPECT_STREQ(screen().softkey(1)->getLabel(), "Softkey 1");
    EXPECT_STREQ(screen().softkey(6)->getLabel(), "Softkey 6");
}

}  // namespace
