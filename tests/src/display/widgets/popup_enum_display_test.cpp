// The enumeration field and its list box on the display core: the box at
// (90, 50) of the screen window with its title bar, the highlight band
// moving one line a Down and wrapping, select setting the value, home and
// an outside onLoseFocus closing it, and a count past the ten slots.
#include <vector>

#include "sorrel/display/popup_enum_display.h"
#include "src/display/fonts/dsfonts.h"
#include "tests/src/display/widgets/widget_fixture.h"

namespace {

// An enumeration whose value lives here: the state vector is not needed
// to move the list box.
struct HeldEnum : CQzlEnumObj {
    // With the fixture's first value of 3 the choices stand for 3, 4 and 5, so 5 opens the list on
    // index 2, the last choice.
    int value = 5;
    int sets = 0;
    int get() override { return value; }
    void set(int v) override {
        // Counted before the comparison, so setting the value it already has counts too, and sets
        // == 0 proves that set was not called at all.
        ++sets;
        // An unchanged value returns before notify, so observers hear real changes alone.
        if (v == value) return;
        value = v;
        notify();
    }
};

const char* const kChoices[] = {"BUS", "HOLD", "IMMediate"};

class EnumPopups : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        form.emplace(root_);
        field.value.setAnchors(LEFT_TOP, LEFT_TOP);
        field.value.setPos(100, 40);
        field.setpData(&trig, kChoices, 3, 3);
        // The dialog needs the form's tag, so the form must exist by now. The 2 is the font, the
        // same one fh is measured in below.
        field.setDialogData(form->tag, 2);
        // The size comes from the choices and the font, so both are set before this call.
        field.setAutoHeightWidth();
        // The form stores a pointer. TearDown drops the form while the field, a fixture member,
        // still exists.
        form->fields.push_back(&field);
        form->open();
        form->draw();
        fh = queryFontCellHeightDC(2);
    }
    void TearDown() override {
        form->close();
        form.reset();
        Widgets::TearDown();
    }
    // The box's upper-left corner on the screen.
    static constexpr int BX = 90, BY = 70;
    // The row of the band's top for choice i.
    int bandRow(int i) const { return BY + (fh + 2) * (i + 1); }
    // Finds the highlighted choice by sampling one pixel two rows below the top of each choice's
    // line, where pen 5 marks the band. The title takes the first line: with a font height of 11
    // the lines are 13 rows apart and the choices start at rows 83, 96 and 109. Returns -1 when no
    // line is highlighted.
    int bandAt() {
        flushSync();
        for (int i = 0; i < 3; ++i)
            if (pixel(BX + 5, bandRow(i) + 2) == 5) return i;
        return -1;
    }
    HeldEnum trig;
    CVellochPopupEnumObjFormDisplay field;
    std::optional<TestForm> form;
    int fh = 0;
};

TEST_F(EnumPopups, DownWrapsToTheFirstChoiceAndSelectSetsIt) {
    // The events below go to the current field, so the test stops here if opening the form did not
    // give this field the focus.
    ASSERT_EQ(pCurrentFormDisplay, &field);
    EXPECT_EQ(pCurrentEnumPopup, nullptr);
    callEventHandler(FORM_EVENT_SELECT);
    EXPECT_EQ(pCurrentEnumPopup, &field.dialog());
    EXPECT_EQ(pCurrentFormDisplay, &field.dialog());
    flushSync();
    EXPECT_EQ(pixel(BX + 1, BY + 1), 21) << "the bevel";
    // Background is expected on the first line because the band starts on the third.
    EXPECT_EQ(pixel(BX + 4, bandRow(0) + 2), 8) << "the box's background";
    EXPECT_EQ(pixel(BX + 3, BY + 4), 21) << "the title bar";
    // The value 5 less the first value 3 gives index 2.
    EXPECT_EQ(bandAt(), 2);
    expectWidgetPicture("enum_list_open");
    EXPECT_EQ(screenPensFromPng(), lcdVisibleImage()) << "the screen image a client reads shows the same pens";
    callEventHandler(FORM_EVENT_DOWN);
    EXPECT_EQ(bandAt(), 0) << "Down wraps to BUS";
    callEventHandler(FORM_EVENT_DOWN);
    EXPECT_EQ(bandAt(), 1);
    // Up brings the band from 1 back to 0, and it has to stay there through Left and Right.
    callEventHandler(FORM_EVENT_UP);
    callEventHandler(FORM_EVENT_LEFT);
    callEventHandler(FORM_EVENT_RIGHT);
    EXPECT_EQ(bandAt(), 0) << "left and right do nothing";
    callEventHandler(FORM_EVENT_SELECT);
    // Index 0 plus the first value 3. Select also closes the box, gives the focus back to the
    // field and clears the box's tag.
    EXPECT_EQ(trig.value, 3);
    EXPECT_EQ(pCurrentEnumPopup, nullptr);
    EXPECT_EQ(pCurrentFormDisplay, &field);
    EXPECT_EQ(field.dialog().getDialogBox(), 0);
}

TEST_F(EnumPopups, HomeAndAnOutsideLoseFocusCloseWithoutAChange) {
    field.onSelectKeyPress();
    field.dialog().onNavDownKeyPress();
    field.dialog().onNavHomeKeyPress();
    // Down had moved the band to another choice, so this shows that moving it does not touch the
    // value before a select.
    EXPECT_EQ(trig.sets, 0);
    EXPECT_EQ(pCurrentEnumPopup, nullptr);
    EXPECT_EQ(pCurrentFormDisplay, &field);

    // Taken after one full open and close, so the second round is compared with what a closed box
    // leaves behind.
    const int32_t free = dsNodesAvailable();
    field.onSelectKeyPress();
    // The next line goes through this pointer, so the test has to stop if it is null.
    ASSERT_NE(pCurrentEnumPopup, nullptr);
    pCurrentEnumPopup->onLoseFocus();  // as a reset of the state does
    EXPECT_EQ(pCurrentEnumPopup, nullptr);
    EXPECT_EQ(dsNodesAvailable(), free) << "the box went with all it drew";
}

TEST_F(EnumPopups, TheBoxFitsItsChoicesAndNeverNarrows) {
    CVellochPopupEnumObjDialog box;
    box.setData(form->tag, 2);
    box.setpData(&trig, kChoices, 3);
    box.setAutoHeightWidth();
    // Three choices and the title make four lines of fh + 2, and 2 more pixels are added: 13 * 4 +
    // 2 = 54.
    EXPECT_EQ(box.getBoxHeight(), (fh + 2) * 4 + 2) << "54 for font height 11";
    int32_t widest = 0;
    for (const char* c : {"IMMediate"}) {
        int32_t w = 0;
        // Plain char may be signed; the cast keeps character codes from 128 up from turning
        // negative.
        for (const char* p = c; *p; ++p) w += queryCharCellWidthDC(uint8_t(*p), 2);
        widest = w;
    }
    // The text's width is a lower bound, since the box may be wider than its longest choice.
    EXPECT_GE(box.getBoxWidth(), widest);
    // The height becomes 70 and the width 300. Sizing again keeps the 300, although the choices
    // need less.
    box.setHeightWidth(70, 300);
    box.setAutoHeightWidth();
    EXPECT_EQ(box.getBoxWidth(), 300) << "the width never shrinks";
}

TEST_F(EnumPopups, ACountPastTheTenSlotsIsCut) {
    std::vector<const char*> eleven(11, "x");
    CVellochPopupEnumObjFormDisplay many;
    many.setpData(&trig, eleven.data(), 11);
    EXPECT_EQ(many.dialog().getNumStrings(), 10);
    // A negative count is taken as no choices.
    many.setpData(&trig, eleven.data(), -3, 0);
    EXPECT_EQ(many.dialog().getNumStrings(), 0);
    many.setpData(&trig, eleven.data(), 11, 0);
    many.setDialogData(form->tag, 2);
    many.setAutoHeightWidth();
    // Ten choices are kept of the eleven, and the title adds a line: 11 lines, or 13 * 11 + 2 =
    // 145 for a font height of 11.
    EXPECT_EQ(many.dialog().getBoxHeight(), (fh + 2) * 11 + 2);
    // The first value is 0 here, so 9 is index 9, the last slot kept.
    trig.value = 9;
    many.dialog().setFocus();
    many.dialog().onNavDownKeyPress();
    EXPECT_EQ(many.dialog().getIndex(), 0) << "the last of ten wraps to the first";
    // Losing the focus closes the box while `many`, a local, still exists.
    many.dialog().onLoseFocus();
}

// A value none of the choices holds: the box opens on no choice, select
// takes nothing, Down goes to the first choice and Up to the last.
TEST_F(EnumPopups, AValueOnNoChoiceIsKeptUntilOneIsChosen) {
    trig.value = 9;
    const struct {
        const char* what;
        // A pointer to a member function lets both keys run through the same steps. From no
        // choice, Down must land on index 0 and Up on index 2.
        void (CVellochPopupEnumObjDialog::*key)();
        int band;
    } cases[] = {{"Down", &CVellochPopupEnumObjDialog::onNavDownKeyPress, 0},
                 {"Up", &CVellochPopupEnumObjDialog::onNavUpKeyPress, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        field.onSelectKeyPress();
        EXPECT_EQ(bandAt(), -1) << "no choice highlighted";
        // Select with no choice highlighted closes the box and leaves the value as it was.
        field.dialog().onSelectKeyPress();
        EXPECT_EQ(trig.sets, 0) << "select took nothing";
        EXPECT_EQ(pCurrentEnumPopup, nullptr);
        field.onSelectKeyPress();
        (field.dialog().*c.key)();
        EXPECT_EQ(bandAt(), c.band);
        // Leaving by Home keeps the value at 9, so the next key starts from no choice as well.
        field.dialog().onNavHomeKeyPress();
    }
    EXPECT_EQ(trig.value, 9);
}

TEST_F(EnumPopups, AListWithoutItsEnumerationIgnoresSelect) {
    CVellochPopupEnumObjFormDisplay none;
    none.setpData(static_cast<CQzlEnumObj*>(nullptr), kChoices, 3);
    EXPECT_FALSE(none.setFocus());
    // The dialog gets its window and font, which leaves the missing enumeration as the reason
    // nothing opens.
    none.setDialogData(form->tag, 2);
    none.onSelectKeyPress();
    none.dialog().onSelectKeyPress();
    EXPECT_EQ(pCurrentEnumPopup, nullptr);
}

TEST_F(EnumPopups, OpenAndClose100TimesKeepsTheFreeNodes) {
    // The form is already open and drawn, so its own nodes are part of the baseline. A single node
    // lost in each round would show up as 100 missing.
    const int32_t free = dsNodesAvailable();
    for (int i = 0; i < 100; ++i) {
        field.onSelectKeyPress();
        field.dialog().onNavDownKeyPress();
        field.dialog().onNavHomeKeyPress();
    }
    EXPECT_EQ(dsNodesAvailable(), free);
}

}  // namespace
