// Radio buttons on the display core: one group on one value, the dot on the
// button whose target is the value, select moving it through the object's
// notification, the looks, and fields without their object.
#include <array>

#include "sorrel/basic/simple_obj.h"
#include "sorrel/display/radio_button_display.h"
#include "tests/src/display/widgets/widget_fixture.h"

namespace {

class RadioButtons : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        form.emplace(root_);
        // The targets are 3, 4 and 5, so the group starts with its dot on the last button.
        value.set(5);
        for (int i = 0; i < 3; ++i) {
            auto& b = group[i];
            // The first argument is the object that decides on focus and select, the second the
            // value shown, and the third the button's target. Here one object serves as both.
            b.setpData(&value, &value, 3 + i);
            b.radioButton.setPos(50, DcUnits(40 + 20 * i));
            b.label.setAnchors(LEFT_TOP, LEFT_TOP);
            b.label.setPos(70, DcUnits(40 + 20 * i));
            b.label.setText(names[i]);
            form->others.push_back(&b);
        }
        // Down leads from button 0 to 1 to 2; the skipping of a disabled button depends on this
        // chain.
        group[0].setDownDisplay(&group[1]);
        group[1].setDownDisplay(&group[2]);
    }
    void TearDown() override {
        form.reset();
        Widgets::TearDown();
    }
    // Not part of SetUp, so a test can rewire a button before the form opens.
    void openForm() {
        form->open();
        form->draw();
        flushSync();
    }
    // The pen of the dot's pixels (x 4-7, y 5-6) of button i, or -1 when they differ.
    static int dotPen(int i) {
        // These are screen coordinates: y0 is 20 more than the button's row within the form.
        const int x0 = 50, y0 = 60 + 20 * i;
        const int p = pixel(x0 + 4, y0 + 5);
        // All eight pixels must agree, so a dot that is drawn or erased in part gives -1 and
        // matches no pen.
        for (int x = 4; x <= 7; ++x)
            for (int y = 5; y <= 6; ++y)
                if (pixel(x0 + x, y0 + y) != p) return -1;
        return p;
    }
    static constexpr const char* names[3] = {"BUS", "HOLD", "IMMediate"};
    std::optional<TestForm> form;
    CSimpleObj<int> value;
    std::array<CRadioButtonFormDisplay, 3> group;
};

TEST_F(RadioButtons, TheDotFollowsTheValue) {
    openForm();
    EXPECT_EQ(dotPen(0), 8);
    EXPECT_EQ(dotPen(1), 8);
    // Pen 1 is the dot; pen 8 is the interior of a button without dot or focus.
    EXPECT_EQ(dotPen(2), 1);
    expectWidgetPicture("radio_group");
    ASSERT_TRUE(group[0].setFocus());
    callEventHandler(FORM_EVENT_SELECT);
    // Select writes the button's target, 3, into the shared value, which moves the dot away from
    // button 2.
    EXPECT_EQ(value.get(), 3);
    flushSync();
    EXPECT_EQ(dotPen(0), 1);
    EXPECT_EQ(dotPen(1), 8);
    EXPECT_EQ(dotPen(2), 8);
    value.set(9);
    flushSync();
    // Compared against the dot's pen and not with 8, because button 0 still has the focus and a
    // different interior.
    for (int i = 0; i < 3; ++i) EXPECT_NE(dotPen(i), 1) << "no target is 9: no dot";
    form->close();
}

TEST_F(RadioButtons, FocusLightsTheInteriorAndADisabledFieldIsSkipped) {
    CSimpleObj<int> off;
    off.setEnabled(false);
    // Button 1 now hangs on a disabled object of its own; the other two still share `value`.
    group[1].setpData(&off, &off, 7);
    openForm();
    group[0].setFocus();
    flushSync();
    // The value is 5, so button 0 has no dot and its interior shows the focus pen. The disabled
    // button shows 16.
    EXPECT_EQ(dotPen(0), 5);
    EXPECT_EQ(dotPen(1), 16);
    callEventHandler(FORM_EVENT_DOWN);
    flushSync();
    EXPECT_EQ(pCurrentFormDisplay, &group[2]) << "the disabled button is skipped";
    EXPECT_EQ(dotPen(0), 8);
    form->close();
}

TEST_F(RadioButtons, AFieldWithoutItsObjectRefusesShowsNoDotAndIgnoresSelect) {
    CRadioButtonFormDisplay none, valueOnly;
    // The value is there but the object is null, so this field can show its state yet must refuse
    // focus and select.
    valueOnly.setpData(nullptr, &value, 5);
    for (CRadioButtonFormDisplay* f : {&none, &valueOnly}) {
        EXPECT_FALSE(f->setFocus());
        f->onSelectKeyPress();
    }
    EXPECT_EQ(value.get(), 5);
    // Neither field is on the form, so the test sets their parent and closes them itself.
    valueOnly.setpParentWindow(&form->tag);
    valueOnly.draw();
    EXPECT_TRUE(valueOnly.radioButton.getState()) << "the value is shown; only the object is missing";
    none.setpParentWindow(&form->tag);
    none.draw();
    EXPECT_FALSE(none.radioButton.getState());
    none.close();
    valueOnly.close();
}

TEST_F(RadioButtons, OpenDrawAndClose100TimesKeepsTheFreeNodesAndWatchesNothing) {
    const int32_t free = dsNodesAvailable();
    for (int i = 0; i < 100; ++i) {
        form->open();
        form->draw();
        group[i % 3].setFocus();
        form->close();
        // A second close in a row must change nothing.
        form->close();
        clearCurrent();
    }
    EXPECT_EQ(dsNodesAvailable(), free);
    // The group is closed by now. A button still watching the value could draw again, and the node
    // count would drop.
    value.set(4);
    EXPECT_EQ(dsNodesAvailable(), free);
}

}  // namespace
