// Frames and text fields drawn on the display core: the bevel, the field's
// frame that follows the value and only grows, the focused, unfocused and
// disabled looks, and the scrolling list of an array's elements.
#include <algorithm>
#include <string>
#include <vector>

#include "sorrel/basic/simple_obj.h"
#include "sorrel/display/frame_3d.h"
#include "sorrel/display/scrolling_textual_obj_display.h"
#include "sorrel/display/textual_obj_display.h"
#include "tests/src/display/widgets/widget_fixture.h"
#include "tests/support/popup_requests.h"

namespace {

class TextWidgets : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        // This format makes a wide text, which the growth test later replaces with a narrower one.
        power.setStringFormat(12, 5, "W");
        power.set(0.0012345);
        power.setName("power");
    }
    // A field on the form, its value at (x, y) of the form's window.
    void place(CTextualObjFormDisplay& f, DcUnits x, DcUnits y, AnchorPoint a = LEFT_TOP) {
        f.label.setAnchors(LEFT_TOP, LEFT_TOP);
        f.label.setPos(10, y);
        // The second anchor picks the point of the text that sits at (x, y). With RIGHT_BOTTOM the
        // right end stays put and a longer value grows to the left.
        f.value.setAnchors(LEFT_TOP, a);
        f.value.setPos(x, y);
    }
    // The frame window's upper-left pixel on the screen.
    static std::pair<int, int> frameCorner(const CVelloch3DFrame& f) {
        // The frame must be drawn when this is called: a closed frame's tag is 0, which names no
        // window to look up.
        const DsNode* n = tagToPtr(f.getWindowTag());
        return {n->ulc.x, n->ulc.y};
    }
    CSimpleObj<double> power;
};

TEST_F(TextWidgets, TheBevelDarkAboveAndLeftLightBelowAndRight) {
    DsWindow w = createWindow(root_, 0, 20, 320, 200);
    CVelloch3DFrame f;
    // The frame gets the address of w, so w has to outlive its use of it.
    f.setpParentWindow(&w);
    f.setPos(20, 30);
    f.setW(60);
    f.setH(30);
    f.setBackground(11);
    f.draw();
    flushSync();
    // The window starts at row 20, so the frame's y of 30 is screen row 50. It covers columns 20
    // to 79 and rows 50 to 79: pen 10 runs along the top and left, pen 8 along the bottom row and
    // right column 79.
    EXPECT_EQ(pixel(20, 50), 10);
    EXPECT_EQ(pixel(78, 50), 10);
    EXPECT_EQ(pixel(20, 78), 10);
    EXPECT_EQ(pixel(21, 79), 8);
    EXPECT_EQ(pixel(79, 60), 8);
    EXPECT_EQ(pixel(50, 65), 11);
    // Column 80 is the first one past the right edge, 20 + 60.
    EXPECT_EQ(pixel(80, 65), 16) << "nothing outside the frame";
    expectWidgetPicture("frame_3d");
    const int32_t free = dsNodesAvailable();
    f.draw();
    EXPECT_EQ(dsNodesAvailable(), free) << "a redraw replaces the frame";
    f.close();
    EXPECT_EQ(f.getWindowTag(), 0);
}

TEST_F(TextWidgets, TheFieldsFrameFollowsTheValueAndOnlyGrows) {
    TestForm form(root_);
    CTextualObjFormDisplay field;
    place(field, 200, 80, RIGHT_BOTTOM);
    field.setpData(&power);
    form.fields.push_back(&field);
    form.open();
    form.draw();
    // The frame is 6 pixels wider than the text, 3 on each side.
    const DcUnits width = DcUnits(queryWidth(field.value.getTextTag()) + 6);
    EXPECT_EQ(field.getW(), width);
    // The text's right end is fixed at 200 and the frame reaches 3 pixels beyond it. A 40-pixel
    // text gives a width of 46 and a left edge at 200 - 46 + 3 = 157.
    EXPECT_EQ(frameCorner(field.frame).first, 200 - width + 3) << "for a 40-pixel value: from 157, 46 wide";
    power.setStringFormat(2, 1, "W");
    power.set(1.0);
    field.draw();
    EXPECT_EQ(field.getW(), width) << "a shorter value keeps the widest frame";
    // Setting the width to 0 drops the remembered maximum, so the next draw fits the frame to the
    // present text.
    field.setW(0);
    field.draw();
    EXPECT_LT(field.getW(), width);
    EXPECT_EQ(field.getW(), queryWidth(field.value.getTextTag()) + 6);
    // The field is declared after the form and destroyed before it, so the form closes while the
    // field still exists.
    form.close();
}

TEST_F(TextWidgets, FocusedUnfocusedAndDisabledLooks) {
    CSimpleObj<double> off;
    off.set(2.0);
    off.setEnabled(false);
    TestForm form(root_);
    CTextualObjFormDisplay a, b, c;
    place(a, 100, 50);
    place(b, 100, 80);
    place(c, 100, 110);
    a.setpData(&power);
    b.setpData(&off);
    c.setpData(&power);
    // Right leads from a through b to c. With b disabled, one key press has to end on c.
    a.setRightDisplay(&b);
    b.setRightDisplay(&c);
    form.fields = {&a, &b, &c};
    form.open();
    form.draw();
    flushSync();
    // The frame's inside, left of the value text.
    auto look = [&](CTextualObjFormDisplay& f) {
        const auto [x, y] = frameCorner(f.frame);
        return pixel(x + 1, y + 2);
    };
    EXPECT_EQ(pCurrentFormDisplay, &a);
    EXPECT_EQ(look(a), 5);
    EXPECT_EQ(look(b), 16);
    EXPECT_EQ(look(c), 8);
    expectWidgetPicture("text_fields");
    callEventHandler(FORM_EVENT_RIGHT);
    flushSync();
    EXPECT_EQ(pCurrentFormDisplay, &c) << "the disabled field is skipped";
    EXPECT_EQ(look(a), 8);
    EXPECT_EQ(look(c), 5);
    // The refusal holds for a direct call too, not just for the move by key.
    EXPECT_FALSE(b.setFocus());
    form.close();
}

TEST_F(TextWidgets, AValueFollowsItsObjectWhileOpenOnly) {
    TestForm form(root_);
    CTextualObjFormDisplay field;
    place(field, 100, 50);
    field.setpData(&power);
    form.fields.push_back(&field);
    form.open();
    form.draw();
    flushSync();
    // Kept as a copy and taken after a flush, so a later difference comes from the new value.
    const auto before = lcdVisibleImage();
    power.set(0.5);
    flushSync();
    EXPECT_NE(lcdVisibleImage(), before);
    form.close();
    power.set(0.25);
    EXPECT_EQ(field.value.getTextTag(), 0) << "a closed field watches nothing";
}

TEST_F(TextWidgets, AnEmptyValueOrNoObjectIsOneSpace) {
    CSimpleObj<tString> empty;
    CTextualObjDisplay shown, none;
    shown.setpData(&empty);
    // An empty string and a missing object give the same single space, while the label of a
    // missing object is an empty string.
    EXPECT_STREQ(shown.buildString(), " ");
    EXPECT_STREQ(none.buildString(), " ");
    EXPECT_STREQ(none.buildLabelString(), "");
    CTextualObjFormDisplay field;
    EXPECT_FALSE(field.setFocus()) << "a field without an object refuses the focus";
    // Select without an object must return without using the missing pointer.
    field.onSelectKeyPress();
}

// An array of elements "e<i>" (or long ones) with a current index.
struct ListArray : IArrayObj {
    int current = 0;
    // Left empty, it makes each element "e" and its index; otherwise every element has this same
    // text, as the length test needs.
    std::string element;
    // Holds the characters that getString returns a pointer to. The next call overwrites them, so
    // a caller must use or copy the text before asking for another element.
    std::string text;
    void setState(tIndex, tState) override {}
    tState getState(tIndex) override { return STATE_ok; }
    const char* getName() override { return "list"; }
    const char* getLabel() override { return ""; }
    const char* getString() override { return getString(current); }
    const char* getString(tIndex i) override {
        text = element.empty() ? "e" + std::to_string(i) : element;
        return text.c_str();
    }
    // The index source is ignored; tests move the list by setting `current`.
    void setpIndex(IObj*, ISubject*, IScalar<long>*) override {}
    tIndex getCurIndex() override { return current; }
    void setCurIndex(tIndex i) override { current = i; }
};

TEST_F(TextWidgets, TheListShowsAWindowOfElementsOneALine) {
    struct Case {
        // The window moves just far enough to hold the current element. From start 1 with 5 lines
        // it covers 1 to 5, so current 7 shifts it to 7 - 5 + 1 = 3 and shows e3 to e7. Current 0
        // lies before the start and pulls it back to 0. Current 2 is already within 1 to 3, so
        // nothing moves.
        int current, start, lines;
        const char* shown;
    } cases[] = {
        {7, 1, 5, "e3\ne4\ne5\ne6\ne7"},
        {0, 1, 5, "e0\ne1\ne2\ne3\ne4"},
        {2, 1, 3, "e1\ne2\ne3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ListArray a;
        a.current = c.current;
        CScrollingTextualObjDisplay list(c.start, c.lines);
        list.setpData(&a, nullptr, nullptr);
        EXPECT_STREQ(list.buildString(), c.shown);
    }
    // The start of 2 and the 4 lines must survive the three rejected settings below. Current 3
    // lies within 2 to 5, so the start does not scroll either.
    CScrollingTextualObjDisplay list(2, 4);
    list.setLines(26);
    list.setLines(0);
    list.setStartIndex(-1);
    ListArray a;
    a.current = 3;
    list.setpData(&a, nullptr, nullptr);
    EXPECT_EQ(list.getStartIndex(), 2);
    EXPECT_STREQ(list.buildString(), "e2\ne3\ne4\ne5") << "26, 0 and -1 were ignored";
}

TEST_F(TextWidgets, TheListStaysBelow3000Characters) {
    ListArray a;
    // Fourteen elements take 14 * 200 characters and 13 line breaks, 2813 in all. A fifteenth
    // would bring it to 3014, past the limit of 3000, so it is left out whole and not cut.
    a.element = std::string(200, 'x');
    CScrollingTextualObjDisplay list(0, 25);
    list.setpData(&a, nullptr, nullptr);
    const std::string built = list.buildString();
    EXPECT_LT(built.size(), SCROLLING_TEXT_SIZE);
    EXPECT_EQ(std::count(built.begin(), built.end(), '\n'), 13) << "14 whole elements fit";
}

TEST_F(TextWidgets, TheScrollingFieldOnTheForm) {
    ListArray a;
    a.current = 7;
    // Passed as the list's second object: its enabled state decides whether the list takes the
    // focus, while the text comes from the array.
    CSimpleObj<double> enabled;
    TestForm form(root_);
    CScrollingTextualObjFormDisplay list;
    list.setStartIndex(1);
    list.setLines(5);
    list.value.setAnchors(LEFT_TOP, LEFT_TOP);
    list.value.setPos(120, 40);
    list.setpData(&a, &enabled, nullptr);
    form.others.push_back(&list);
    form.open();
    form.draw();
    EXPECT_TRUE(list.setFocus());
    expectWidgetPicture("scrolling_list");
    // The change counts at the next setFocus, without the form being opened again.
    enabled.setEnabled(false);
    EXPECT_FALSE(list.setFocus());
    form.close();
}

// A text item kept and changed in place by a draw shows what a new item
// made there shows: its new text about its anchor, moved, its look, shown
// again after a hide and above a frame made over it since.
TEST_F(TextWidgets, ATextDrawnAgainInPlaceShowsWhatANewItemShows) {
    struct Case {
        const char* name;
        AnchorPoint parentAnchor, objAnchor;
        DcUnits x, y;
    } cases[] = {
        {"a title about its centre", CENTER_TOP, CENTER_TOP, 0, 10},
        {"a value against its right", LEFT_TOP, RIGHT_BOTTOM, 200, 60},
        {"a label from its left", LEFT_TOP, LEFT_TOP, 10, 60},
    };
    for (const Case& c : cases) {
        // Each case gets a window of its own and destroys it at the end, so nothing from one
        // picture shows in the next.
        DsWindow w = createWindow(root_, 0, 20, 320, 200);
        background(w, 16);
        // Sets up either text in the same way, so the kept and the new item differ in their
        // history alone.
        auto placed = [&](CTextDisplay& t, const char* text, DcUnits dx, DcUnits dy) {
            t.setpParentWindow(&w);
            t.setAnchors(c.parentAnchor, c.objAnchor);
            t.setPos(DcUnits(c.x + dx), DcUnits(c.y + dy));
            t.setText(text);
        };
        CTextDisplay kept;
        placed(kept, "Gain", 0, 0);
        kept.draw();
        const Item tag = kept.getTextTag();
        // Covers the text's area and is newer than the text, so the later draw has to bring the
        // kept item above it.
        CVelloch3DFrame over;  // made over the text since
        over.setpParentWindow(&w);
        over.setPos(0, 0);
        over.setW(320);
        over.setH(100);
        over.setBackground(11);
        over.draw();
        // Hidden, then given a new text, place and colours: the one draw below has to apply all of
        // it and show the item again.
        kept.hide();
        placed(kept, "Frequency", 3, 5);
        kept.setTextColor(3);
        kept.setBackground(5);
        kept.draw();
        // The same tag shows that the item was changed in place. A new item here would leave the
        // picture comparison below with nothing to tell apart.
        EXPECT_EQ(kept.getTextTag(), tag) << c.name << ": kept";
        flushSync();
        const std::vector<uint8_t> inPlace = lcdVisibleImage();
        // The kept text goes before the new one is drawn, so the second picture holds one text
        // over the same frame.
        kept.close();
        CTextDisplay made;
        placed(made, "Frequency", 3, 5);
        made.setTextColor(3);
        made.setBackground(5);
        made.draw();
        flushSync();
        EXPECT_EQ(lcdVisibleImage(), inPlace) << c.name;
        made.close();
        over.close();
        destroyObject(w);
    }
}

// A text item's window destroyed and another made, its tags come back for
// another widget's items: the first widget's draw and close leave those be.
TEST_F(TextWidgets, ATextWhoseWindowWentLeavesTheNextOwnersItemBe) {
    DsWindow w = createWindow(root_, 0, 20, 320, 200);
    CTextDisplay first, second;
    first.setpParentWindow(&w);
    first.setText("First");
    first.setPos(10, 10);
    first.draw();
    const Item firstTag = first.getTextTag();
    // The text's item goes with the window, while `first` still has the tag it was given.
    destroyObject(w);
    // Stored in the same variable, so `first`, which was given its address, now has the new window
    // as its parent.
    w = createWindow(root_, 0, 20, 320, 200);
    second.setpParentWindow(&w);
    second.setText("Second");
    second.setPos(10, 100);
    second.draw();
    // The test rests on the tag being reused; without that there is no mix-up to check, so it
    // stops here.
    ASSERT_EQ(second.getTextTag(), firstTag) << "the freed tag, handed out again";
    // The remembered tag now belongs to the second text. The draw must notice this and make an
    // item of its own instead of changing that one.
    first.draw();
    EXPECT_NE(first.getTextTag(), firstTag);
    EXPECT_EQ(itemText(first.getTextTag()), "First");
    EXPECT_EQ(itemText(second.getTextTag()), "Second");
    // Removes the first text's new item and leaves the second's alone.
    first.close();
    EXPECT_EQ(itemText(second.getTextTag()), "Second");
    second.close();
    destroyObject(w);
}

TEST_F(TextWidgets, OpenDrawAndClose100TimesKeepsTheFreeNodes) {
    ListArray a;
    TestForm form(root_);
    CTextualObjFormDisplay field;
    CScrollingTextualObjFormDisplay list;
    field.setpData(&power);
    list.setpData(&a, &power, nullptr);
    place(field, 100, 50);
    form.fields.push_back(&field);
    form.others.push_back(&list);
    // Taken before the first open, so each closed form has to give back all that its frame, texts
    // and list used.
    const int32_t free = dsNodesAvailable();
    for (int i = 0; i < 100; ++i) {
        form.open();
        form.draw();
        // Taking the focus changes the list's look, so the nodes of the focused state are part of
        // every round.
        list.setFocus();
        form.close();
        clearCurrent();
    }
    EXPECT_EQ(dsNodesAvailable(), free);
}

}  // namespace
