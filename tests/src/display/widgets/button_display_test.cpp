// Push buttons, tabs and character buttons: the pressed look a push button
// flushes for 17 ticks before its callout, the tab that stays pressed, the
// focus looks and the character buttons that spell into a string.
#include <string>

#include "platform/kernel.h"
#include "sorrel/display/button_display.h"
#include "src/display/fonts/dsfonts.h"
#include "tests/src/display/widgets/widget_fixture.h"

namespace {

// Presses buttons on a form and checks the callout count, the screen pixels and the stored
// pictures. The fixture builds the form on the root window, the tests add their buttons to it and
// open it, and countPress counts the callouts. A push button waits during its press and therefore
// needs a task of its own while the test moves the clock, whereas a tab can be pressed directly.
// The count is shared by all tests and is set to zero before each.
int presses = 0;
void countPress(CVellochButtonDisplay*) { ++presses; }

class Buttons : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        presses = 0;
        // Built here rather than with the fixture because root_ is ready only after the base
        // set-up.
        form.emplace(root_);
    }
    void TearDown() override {
        // The form goes before the base tears down the display its window belongs to.
        form.reset();
        Widgets::TearDown();
    }
    // A 40 x 20 button at (20, 30) of the form, light pen 8, dark pen 10.
    void setUpButton(CVellochButtonDisplay& b, CVellochButtonDisplay::ButtonType use, DcUnits x = 20) {
        b.setDimensions(40, 20);
        b.setPosition(x, 30);
        b.setTextPosition(DcUnits(x + 4), 33);
        b.setAnchors(LEFT_TOP);
        b.setFont(2);
        b.setColors(16, 8, 10, 1);
        b.setButtonUse(use);
        b.setpData(use == CVellochButtonDisplay::tab ? "Tab" : "Push", countPress);
        // The form keeps only the address. The buttons are locals of a test and are gone before
        // TearDown, so a test that opens the form closes it before it ends.
        form->others.push_back(&b);
    }
    void openForm() {
        form->open();
        form->draw();
        flushSync();
    }
    // The pens of the top and the bottom edge of a button at x on screen.
    static std::pair<int, int> edges(int x = 20) { return {pixel(x + 20, 50), pixel(x + 20, 69)}; }
    std::optional<TestForm> form;
};

TEST_F(Buttons, APushButtonFlushesItsPressedLookFor17TicksThenRunsItsCallout) {
    CVellochButtonDisplay b;
    setUpButton(b, CVellochButtonDisplay::button);
    openForm();
    // The button's top row is 50 on screen and its height of 20 puts the last row at 69. Unpressed
    // it has the dark pen 10 on top and the light pen 8 below; pressed, the two change places.
    EXPECT_EQ(edges(), std::make_pair(10, 8));
    // Static because the task entry is a plain function pointer, so its lambda cannot capture the
    // button.
    static CVellochButtonDisplay* pressed;
    pressed = &b;
    const TASK_ID t = taskSpawn("FPAN", 140, 0, 25000, [](long, long, long, long, long, long, long, long, long, long) {
        pressed->onSelectKeyPress();
        return 0;
    });
    ASSERT_NE(t, TASK_ID(0));
    // Runs the task up to its wait. No tick has passed yet, so the pressed look must already be on
    // screen.
    kernelRunUntilIdle();
    EXPECT_EQ(edges(), std::make_pair(8, 10)) << "the reversed edges flushed at once";
    expectWidgetPicture("button_pressed");
    // Stops one tick short, after 16 of 17, to show that the callout does not come early.
    kernelAdvance(BUTTON_PRESS_TICKS - 1);
    EXPECT_EQ(presses, 0);
    kernelAdvance(1);
    EXPECT_EQ(presses, 1);
    flushSync();
    EXPECT_EQ(edges(), std::make_pair(10, 8)) << "the normal look back";
    expectWidgetPicture("button_normal");
    form->close();
}

TEST_F(Buttons, ATabStaysPressedUnflushedUntilItsColoursAreSetAgain) {
    CVellochButtonDisplay tab;
    setUpButton(tab, CVellochButtonDisplay::tab);
    openForm();
    const auto before = lcdVisibleImage();
    const uint32_t ticks = tickGet();
    // Called without a task: a tab runs its callout and returns at once, with the clock standing
    // still.
    tab.onSelectKeyPress();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(tickGet(), ticks) << "no wait";
    EXPECT_EQ(lcdVisibleImage(), before) << "no flush";
    flushSync();
    EXPECT_EQ(edges(), std::make_pair(8, 10));
    expectWidgetPicture("tab_pressed");
    // The same colours as before, so it is the call itself that ends the pressed look, not a
    // change of pen.
    tab.setColors(16, 8, 10, 1);
    tab.draw();
    flushSync();
    EXPECT_EQ(edges(), std::make_pair(10, 8));
    form->close();
}

TEST_F(Buttons, FocusLightsTheButtonOnlyWithHighlight) {
    CVellochButtonDisplay plain, lit;
    setUpButton(plain, CVellochButtonDisplay::button, 20);
    setUpButton(lit, CVellochButtonDisplay::button, 100);
    lit.highlightEnable(true);
    openForm();
    // Focus goes to the plain button, the highlighted one and back, so the last step shows that
    // the highlight is also taken away.
    struct Step {
        CVellochButtonDisplay* focus;
        int plainInside, litInside;
    } steps[] = {{&plain, 16, 16}, {&lit, 16, 5}, {&plain, 16, 16}};
    for (const auto& s : steps) {
        EXPECT_TRUE(s.focus->setFocus());
        flushSync();
        // Two pixels in from the left edge and two up from the bottom row 69, clear of the edges
        // and the label.
        EXPECT_EQ(pixel(22, 67), s.plainInside);
        EXPECT_EQ(pixel(102, 67), s.litInside);
    }
    form->close();
}

TEST_F(Buttons, AnActiveFunctionIsBothTheEditAndTheFormatOne) {
    // The getters are compared with this variable's address, so its null value does not matter.
    static const Fp2_AFPtr af = nullptr;
    CVellochButtonDisplay b;
    b.setpData("x", countPress, &af);
    EXPECT_EQ(b.getEditAFUN(), &af);
    EXPECT_EQ(b.getFormatAFUN(), &af);
    EXPECT_STREQ(b.getLabel(), "x");
}

TEST_F(Buttons, CharacterButtonsCentreTheirLetterAndSpellIntoTheString) {
    // The letter's cell in font 2; a 7 x 11 cell puts it at (96, 55).
    const FontId f = 2;
    int16_t cw = 0, ch = 0;
    queryCharCellDC(&cw, &ch, 'A', f);
    ASSERT_GT(cw, 0);
    CSimpleStringObj name;
    CVellochAlphaButtonDisplay a(&name, "A", 30, 17, 0, 0, 16, 8, 10, 1);
    a.setFont(f);
    a.setPosition(85, 53);
    // With a cell of 7 x 11 this is 85 + 23 / 2 = 96, and for y 53 + 5 / 2 = 55, both rounded
    // down. The extra 1 in the height can lift the letter by a row.
    EXPECT_EQ(a.title().getX(), 85 + (30 - cw) / 2);
    EXPECT_EQ(a.title().getY(), 53 + (17 - ch - 1) / 2);
    // The last button is made without a string, so its press further down has nothing to spell
    // into and must simply return.
    CVellochAlphaButtonDisplay b(&name, "B", 30, 17, 120, 53, 16, 8, 10, 1), none;
    b.setFont(f);
    b.setPosition(120, 53);
    form->others = {&a, &b};
    openForm();
    a.setFocus();
    // The focus sends the events to the A button, and each select appends one letter.
    for (int i = 0; i < 3; ++i) callEventHandler(FORM_EVENT_SELECT);
    EXPECT_STREQ(name.get(), "AAA");
    none.onSelectKeyPress();
    expectWidgetPicture("character_buttons");
    form->close();
}

TEST_F(Buttons, OpenDrawAndClose100TimesKeepsTheFreeNodes) {
    CVellochButtonDisplay b;
    // A tab, because its press does not wait; a push button would need a task and a moving clock
    // in every round.
    setUpButton(b, CVellochButtonDisplay::tab);
    const int32_t free = dsNodesAvailable();
    for (int i = 0; i < 100; ++i) {
        form->open();
        form->draw();
        b.setFocus();
        b.onSelectKeyPress();
        form->close();
        // Drops the focus the closed button held, so each round starts alike.
        clearCurrent();
    }
    EXPECT_EQ(dsNodesAvailable(), free);
}

}  // namespace
