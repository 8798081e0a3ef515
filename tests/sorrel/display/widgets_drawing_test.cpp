// The widgets draw through the display they are handed, and only through
// it: what each asks of the display, in order, with the lock held around a
// redraw made of several calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sorrel/display/frame_3d.h"
#include "sorrel/display/text_display.h"
#include "tests/sorrel/display/recording_display.h"

namespace {

using Calls = std::vector<std::string>;

TEST(WidgetsDrawing, AFrameIsRemadeUnderOneHoldOfTheLock) {
    struct Case {
        const char* name;
        DcUnits x, y, w, h;
        Calls want;
    } cases[] = {
        {"the whole parent", -1, -1, -1, -1,
         {"@0 lock(CVelloch3DFrame::draw)", "@1 destroyObject(0)", "@1 createWindow(1,0,0,320,240)=2",
          "@1 background(2,16)", "@1 setAnchor(2,4)", "@1 drawLines(2,[0 239 0 0 319 0])=3", "@1 pen(3,10)",
          "@1 drawLines(2,[0 239 319 239 319 0])=4", "@1 pen(4,8)", "@0 unlock()"}},
        {"placed", 10, 20, 30, 5,
         {"@0 lock(CVelloch3DFrame::draw)", "@1 destroyObject(0)", "@1 createWindow(1,10,20,30,5)=2",
          "@1 background(2,16)", "@1 setAnchor(2,4)", "@1 drawLines(2,[0 4 0 0 29 0])=3", "@1 pen(3,10)",
          "@1 drawLines(2,[0 4 29 4 29 0])=4", "@1 pen(4,8)", "@0 unlock()"}},
    };
    for (const Case& c : cases) {
        RecordingDisplay display;
        DsObject root = 1;
        CVelloch3DFrame frame;
        frame.setpParentWindow(&root);
        if (c.x != -1) {
            frame.setPos(c.x, c.y);
            frame.setW(c.w);
            frame.setH(c.h);
        }
        frame.draw();
        EXPECT_EQ(display.calls, c.want) << c.name;
        EXPECT_EQ(frame.getWindowTag(), 2) << c.name;
        // Drawn again, the old window goes first; closed, it goes and is forgotten.
        display.calls.clear();
        frame.draw();
        ASSERT_GE(display.calls.size(), 3u) << c.name;
        EXPECT_EQ(display.calls[1], "@1 destroyObject(2)") << c.name;
        display.calls.clear();
        frame.close();
        EXPECT_EQ(display.calls, Calls{"@0 destroyObject(5)"}) << c.name;
        EXPECT_EQ(frame.getWindowTag(), 0) << c.name;
        EXPECT_EQ(display.depth, 0) << c.name;
    }
}

TEST(WidgetsDrawing, ATextItemIsDrawnWithItsLookAndChangedInPlace) {
    RecordingDisplay display;
    DsObject root = 1;
    CTextDisplay text;
    text.setpParentWindow(&root);
    text.setText("Gain");
    text.setPos(4, 9);
    text.setAnchors(LEFT_TOP, RIGHT_CENTER);
    text.setFont(3);
    text.setEnhancement(SET_INVERSE);
    text.draw();
    EXPECT_EQ(display.calls, (Calls{"@0 lock(CTextDisplay::draw)", "@1 destroyObject(0)",
                                    "@1 drawTextFont(1,4,9,\"Gain\",4,9,3)=2", "@1 enhanceText(2,4)",
                                    "@1 background(2,16)", "@1 pen(2,1)", "@0 unlock()"}));
    display.calls.clear();
    text.reDraw();
    text.setTextColorNow(5);
    text.setFontNow(2);
    text.hide();
    text.show();
    text.raise();
    text.close();
    EXPECT_EQ(display.calls, (Calls{"@0 reDrawText(2,\"Gain\")", "@0 pen(2,5)", "@0 font(2,2)", "@0 hide(2)",
                                    "@0 show(2)", "@0 raise(2)", "@0 destroyObject(2)"}));
    EXPECT_EQ(text.getTextTag(), 0);
}

// Drawn again, the item stays while it lives and is wanted in its window as
// it was made: text, place and look change in place and it comes up on top,
// as a new one would; new anchors, font, enhancement or window make it
// anew, and an item gone with its window is not destroyed again.
TEST(WidgetsDrawing, ATextItemDrawnAgainIsKeptWhileItLivesWhereItWasMade) {
    struct Case {
        const char* name;
        std::function<void(CTextDisplay&, RecordingDisplay&, DsObject& window)> change;
        Calls want;
    };
    const Calls kept{"@0 lock(CTextDisplay::draw)", "@1 background(3,16)", "@1 pen(3,1)", "@1 show(3)",
                     "@1 raise(3)",                 "@0 unlock()"};
    auto remade = [](const char* font, const char* anchors, const char* enhancement) {
        return Calls{"@0 lock(CTextDisplay::draw)",
                     "@1 destroyObject(3)",
                     std::string("@1 drawTextFont(2,4,9,\"Gain\",") + anchors + "," + font + ")=4",
                     std::string("@1 enhanceText(4,") + enhancement + ")",
                     "@1 background(4,16)",
                     "@1 pen(4,1)",
                     "@0 unlock()"};
    };
    const Case cases[] = {
        {"unchanged", [](CTextDisplay&, RecordingDisplay&, DsObject&) {}, kept},
        {"the same text in another buffer", [](CTextDisplay& t, RecordingDisplay&, DsObject&) { t.setText("Gain"); },
         kept},
        {"another text",
         [](CTextDisplay& t, RecordingDisplay&, DsObject&) { t.setText("Loss"); },
         {"@0 lock(CTextDisplay::draw)", "@1 reDrawText(3,\"Loss\")", "@1 background(3,16)", "@1 pen(3,1)",
          "@1 show(3)", "@1 raise(3)", "@0 unlock()"}},
        {"another look",
         [](CTextDisplay& t, RecordingDisplay&, DsObject&) {
             t.setBackground(7);
             t.setTextColor(5);
         },
         {"@0 lock(CTextDisplay::draw)", "@1 background(3,7)", "@1 pen(3,5)", "@1 show(3)", "@1 raise(3)",
          "@0 unlock()"}},
        {"hidden", [](CTextDisplay& t, RecordingDisplay& d, DsObject&) {
             t.hide();
             d.calls.clear();
         }, kept},
        {"another font", [](CTextDisplay& t, RecordingDisplay&, DsObject&) { t.setFont(2); }, remade("2", "4,9", "4")},
        {"the font changed on the item",
         [](CTextDisplay& t, RecordingDisplay& d, DsObject&) {
             t.setFontNow(2);
             d.calls.clear();
         },
         remade("2", "4,9", "4")},
        {"other anchors", [](CTextDisplay& t, RecordingDisplay&, DsObject&) { t.setAnchors(LEFT_TOP, LEFT_TOP); },
         remade("3", "4,4", "4")},
        {"another enhancement", [](CTextDisplay& t, RecordingDisplay&, DsObject&) { t.setEnhancement(SET_UNDERLINE); },
         remade("3", "4,9", "3")},
        {"moved and another text",
         [](CTextDisplay& t, RecordingDisplay&, DsObject&) {
             t.setPos(5, 7);
             t.setText("Loss");
         },
         {"@0 lock(CTextDisplay::draw)", "@1 reDrawText(3,\"Loss\")", "@1 place(3,5,7,4,9)",
          "@1 background(3,16)", "@1 pen(3,1)", "@1 show(3)", "@1 raise(3)", "@0 unlock()"}},
        {"in another window",
         [](CTextDisplay&, RecordingDisplay& d, DsObject& window) {
             window = d.createWindow(1, 0, 0, 10, 10);
             d.calls.clear();
         },
         {"@0 lock(CTextDisplay::draw)", "@1 destroyObject(3)", "@1 drawTextFont(4,4,9,\"Gain\",4,9,3)=5",
          "@1 enhanceText(5,4)", "@1 background(5,16)", "@1 pen(5,1)", "@0 unlock()"}},
        {"gone with its window",
         [](CTextDisplay&, RecordingDisplay& d, DsObject& window) {
             d.destroyObject(window);
             window = d.createWindow(1, 0, 0, 10, 10);
             d.calls.clear();
         },
         {"@0 lock(CTextDisplay::draw)", "@1 destroyObject(0)", "@1 drawTextFont(4,4,9,\"Gain\",4,9,3)=5",
          "@1 enhanceText(5,4)", "@1 background(5,16)", "@1 pen(5,1)", "@0 unlock()"}},
    };
    for (const Case& c : cases) {
        RecordingDisplay display;
        DsObject window = display.createWindow(1, 0, 0, 100, 50);
        std::string gain = "Gain";
        CTextDisplay text;
        text.setpParentWindow(&window);
        text.setText(gain.c_str());
        text.setPos(4, 9);
        text.setAnchors(LEFT_TOP, RIGHT_CENTER);
        text.setFont(3);
        text.setEnhancement(SET_INVERSE);
        text.draw();
        ASSERT_EQ(text.getTextTag(), 3) << c.name;
        display.calls.clear();
        c.change(text, display, window);
        text.draw();
        EXPECT_EQ(display.calls, c.want) << c.name;
        EXPECT_EQ(display.depth, 0) << c.name;
    }
}

// Closed once its window took it along, a text item destroys nothing: its
// tag may be another object's by then.
TEST(WidgetsDrawing, ATextItemGoneWithItsWindowIsNotDestroyedAgain) {
    RecordingDisplay display;
    DsObject window = display.createWindow(1, 0, 0, 100, 50);
    CTextDisplay text;
    text.setpParentWindow(&window);
    text.setText("Gain");
    text.draw();
    display.destroyObject(window);
    display.calls.clear();
    text.close();
    EXPECT_EQ(display.calls, Calls{"@0 destroyObject(0)"});
    EXPECT_EQ(text.getTextTag(), 0);
}

// Before start-up hands a display over, a widget draws nothing and keeps no
// tag; the display handed over afterwards gets the whole next drawing.
TEST(WidgetsDrawing, NothingIsDrawnBeforeADisplayIsHandedOver) {
    DsObject root = 1;
    CVelloch3DFrame frame;
    frame.setpParentWindow(&root);
    CTextDisplay text;
    text.setpParentWindow(&root);
    text.setText("A");
    frame.draw();
    text.draw();
    EXPECT_EQ(frame.getWindowTag(), 0);
    EXPECT_EQ(text.getTextTag(), 0);

    RecordingDisplay display;
    frame.draw();
    text.draw();
    EXPECT_EQ(frame.getWindowTag(), 2);
    EXPECT_EQ(text.getTextTag(), 5);
    EXPECT_EQ(display.maxDepth, 1);
    EXPECT_EQ(display.depth, 0);
}

}  // namespace
