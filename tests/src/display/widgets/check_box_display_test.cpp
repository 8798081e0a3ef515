// Check boxes on the display core: the tick's strokes exactly, the box's
// looks by focus and enabled state, select toggling through the object's
// notification, the array field and a field without its object.
#include "sorrel/basic/array_obj.h"
#include "sorrel/basic/simple_obj.h"
#include "sorrel/display/check_box_display.h"
#include "tests/src/display/widgets/widget_fixture.h"

namespace {

// The box's upper-left corner on the screen: (50, 40) of the form's window.
constexpr int BX = 50, BY = 60;

// The form is built on root_ once Widgets::SetUp has run and is dropped before Widgets::TearDown.
// Tests add their fields by address, and those fields are locals of the test, so a test closes the
// form before it returns.
class CheckBoxes : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        form.emplace(root_);
    }
    void TearDown() override {
        form.reset();
        Widgets::TearDown();
    }
    // Rows count from the top of the form's window, which starts at screen row 20: the default y
    // of 40 puts the box at BY = 60. A second field in the same form needs its own y.
    template <typename F>
    void place(F& f, DcUnits y = 40) {
        f.label.setAnchors(LEFT_TOP, LEFT_TOP);
        f.label.setPos(70, y);
        f.checkBox.setPos(50, y);
        form->others.push_back(&f);
    }
    void openForm() {
        form->open();
        form->draw();
        flushSync();
    }
    // True when pen 1 lies exactly on the tick's strokes of the 12 x 12 box at (x0, y0).
    static bool showsTick(int x0, int y0, int interior) {
        // Entry x - 3 is the first row of the stroke in column x, and the stroke is four pixels
        // tall: column 5 covers rows 7 to 10, column 9 rows 3 to 6. The other interior pixels must
        // hold the interior pen, so a stray pixel fails as well. Rows and columns 0 and 11 are not
        // read.
        const int from[7] = {5, 6, 7, 6, 5, 4, 3};
        bool all = true;
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y) {
                const bool stroke = x >= 3 && x <= 9 && y >= from[x - 3] && y <= from[x - 3] + 3;
                all = all && pixel(x0 + x, y0 + y) == (stroke ? 1 : interior);
            }
        return all;
    }
    static bool plain(int x0, int y0, int interior) {
        for (int x = 1; x <= 10; ++x)
            for (int y = 1; y <= 10; ++y)
                if (pixel(x0 + x, y0 + y) != interior) return false;
        return true;
    }
    std::optional<TestForm> form;
};

TEST_F(CheckBoxes, SelectTogglesTheValueAndTheNotificationDrawsTheTick) {
    CSimpleObj<bool> on;
    CCheckBoxFormDisplay f;
    f.setpData(&on, &on);
    place(f);
    openForm();
    EXPECT_TRUE(plain(BX, BY, 8));
    expectWidgetPicture("check_box_off");
    ASSERT_TRUE(f.setFocus());
    flushSync();
    EXPECT_TRUE(plain(BX, BY, 5));
    // The event goes to the field because setFocus made it the current handler. The value has
    // changed by the time the call returns; the screen is compared after the flush.
    callEventHandler(FORM_EVENT_SELECT);
    EXPECT_TRUE(on.get());
    flushSync();
    EXPECT_TRUE(showsTick(BX, BY, 5));
    expectWidgetPicture("check_box_on");
    EXPECT_EQ(screenPensFromPng(), lcdVisibleImage()) << "the screen image a client reads shows the same pens";
    f.onLoseFocus();
    flushSync();
    EXPECT_TRUE(showsTick(BX, BY, 8));
    // No draw is asked for here: the open field hears of the change from the object and takes its
    // tick away.
    on.set(false);
    flushSync();
    EXPECT_TRUE(plain(BX, BY, 8)) << "no tick is created for false";
    form->close();
}

TEST_F(CheckBoxes, ADisabledFieldRefusesTheFocusAndShowsBackground16) {
    CSimpleObj<bool> off;
    // The object's name tells of its enabled state; its value is true, so the test also shows that
    // a disabled field keeps its tick.
    off.set(true);
    off.setEnabled(false);
    CCheckBoxFormDisplay f;
    f.setpData(&off, &off);
    place(f);
    openForm();
    EXPECT_FALSE(f.setFocus());
    flushSync();
    EXPECT_TRUE(showsTick(BX, BY, 16));
    expectWidgetPicture("check_box_disabled");
    form->close();
}

TEST_F(CheckBoxes, TheArrayFieldWithoutIndexShowsAndTogglesElement0) {
    CSimpleArrayObj<bool> states;
    states.setSize(3);
    // Element 1 differs from its neighbours, so a field that took it by mistake would show a tick
    // at once. Select then turns false, true, false into true, true, false.
    states.set(1, true);
    CScrollingCheckBoxFormDisplay f;
    f.setpData(&states, &states, nullptr);
    place(f);
    openForm();
    EXPECT_TRUE(plain(BX, BY, 8));
    f.setFocus();
    f.onSelectKeyPress();
    EXPECT_TRUE(states.get(0));
    EXPECT_TRUE(states.get(1));
    EXPECT_FALSE(states.get(2));
    flushSync();
    EXPECT_TRUE(showsTick(BX, BY, 5));
    form->close();
}

TEST_F(CheckBoxes, AFieldWithoutItsObjectRefusesDrawsNoValueAndIgnoresSelect) {
    CSimpleObj<bool> value;
    CCheckBoxFormDisplay none, valueOnly;
    valueOnly.setpData(nullptr, &value);
    place(none);
    place(valueOnly, 70);
    openForm();
    // One field has no object at all, the other lacks just the first pointer. Both must survive
    // select and a redraw, and the value behind the second must stay false.
    for (CCheckBoxFormDisplay* f : {&none, &valueOnly}) {
        EXPECT_FALSE(f->setFocus());
        f->onSelectKeyPress();
        f->reDraw();
    }
    EXPECT_FALSE(value.get());
    CScrollingCheckBoxFormDisplay list;
    list.onSelectKeyPress();
    EXPECT_FALSE(list.setFocus());
    form->close();
}

TEST_F(CheckBoxes, OpenDrawAndClose100TimesKeepsTheFreeNodesAndWatchesNothing) {
    CSimpleObj<bool> on;
    on.set(true);
    CCheckBoxFormDisplay f;
    f.setpData(&on, &on);
    place(f);
    // The count is taken before the first open, so nodes left behind by even one round would show.
    const int32_t free = dsNodesAvailable();
    for (int i = 0; i < 100; ++i) {
        form->open();
        form->draw();
        f.setFocus();
        form->close();
        // setFocus left the global pointers on this field, so they are cleared before the next
        // round focuses it again.
        clearCurrent();
    }
    EXPECT_EQ(dsNodesAvailable(), free);
    on.set(false);
    EXPECT_EQ(dsNodesAvailable(), free) << "a closed field draws nothing on a change";
}

}  // namespace
