// The widgets draw through the display they are handed, and only through
// it: what each asks of the display, in order, with the lock held around a
// redraw made of several calls.
#include <gtest/gtest.h>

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
