// The windows and texts FPAN makes in the display's root window.
#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "src/display/display.h"
#include "src/display/velloch.h"
#include "src/fpanel/fpan_windows.h"

namespace {

// Each test starts with a kernel on virtual time, a fresh display and the windows made under the
// root window. The order matters both ways: the windows need a display to hang in, and teardown
// deletes them before it frees the display object and stops the kernel.
class FpanWindows : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        display = display_create();
        fpan_createWindows(fpWindows.rootWindow);
    }
    void TearDown() override {
        display_deleteWindows(display);
        delete display;
        display = nullptr;
        kernelShutdown();
    }
};

TEST_F(FpanWindows, EachWindowHasItsPlaceSizeVisibilityAndBackground) {
    // Marks a row whose background is compared with a pen read at run time instead of a number
    // written in the table.
    constexpr PenId asMade = -2;   // background left as the window was made
    struct Case {
        const char* name;
        DsWindow id;
        DcUnits x, y, width, height;
        bool hidden;
        PenId background;
    };
    // The reference pen is taken from sorrelWindow, so the asMade rows require commsSorrelWindow
    // to have the same background as sorrelWindow.
    const PenId made = tagToPtr(sorrelWindow)->bgpen;
    const Case cases[] = {
        {"intGatesTrace", intGatesTraceWindow, 0, 0, 320, 240, true, 17},
        {"inputSettings", inputSettingsWindow, 1, 16, 236, 208, true, 16},
        {"measSelect", measSelectWindow, 0, 0, 320, 240, true, 17},
        {"stringEdit", stringEditWindow, 0, 0, 320, 240, true, 16},
        {"systemRemoteInterfacesUsb", systemRemoteInterfacesUsbWindow, 1, 16, 236, 208, true, 16},
        {"measConfig", measConfigWindow, 1, 16, 236, 208, true, 16},
        {"sorrel", sorrelWindow, 0, 0, 244, 240, false, asMade},
        {"commsSorrel", commsSorrelWindow, 0, -40, 244, 240, false, asMade},
        {"graphSorrel", graphSorrelWindow, 0, 110, 244, 110, true, 1},
        {"triggerControl", triggerControlWindow, 0, 110, 320, 110, true, 1},
        {"termination", terminationWindow, 243, 1, 75, 238, true, 8},
        {"timeTermination", timeTerminationWindow, 243, 1, 75, 238, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A zero id ends the test here, before tagToPtr's result is dereferenced.
        ASSERT_NE(c.id, 0);
        const DsNode* n = tagToPtr(c.id);
        EXPECT_EQ(n->parent, tagToPtr(fpWindows.rootWindow));
        EXPECT_EQ(n->ulc.x, c.x);
        // The node stores the top edge counted from the top. For graphSorrel, 240 - 110 - 110
        // gives 20; for commsSorrel, y = -40 gives 240 + 40 - 240 = 40, so its lower 40 rows lie
        // below the bottom edge.
        EXPECT_EQ(n->ulc.y, 240 - c.y - c.height);   // y counts from the bottom
        EXPECT_EQ(n->dx, c.width);
        EXPECT_EQ(n->dy, c.height);
        EXPECT_EQ((n->flags & obDirectHide) != 0, c.hidden);
        EXPECT_EQ(n->bgpen, c.background == asMade ? made : c.background);
    }
    // The windows made one after the other are distinct.
    EXPECT_NE(terminationWindow, timeTerminationWindow);
    // This pair already differs in y. The two termination windows have equal rows in the table, so
    // only the inequality of their ids tells them apart.
    EXPECT_NE(sorrelWindow, commsSorrelWindow);
}

// Go by the texts here, not the identifiers: my_s carries "ms", ms carries "us", and us carries an
// empty text.
TEST_F(FpanWindows, TheTerminationWindowsCarryTheirTexts) {
    struct Case {
        Item item;
        DsWindow window;
        const char* text;
    };
    const Case cases[] = {
        {enter, terminationWindow, "Enter"},
        {my_s, timeTerminationWindow, "ms"},
        {ms, timeTerminationWindow, "us"},
        {us, timeTerminationWindow, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NE(c.item, 0);
        EXPECT_EQ(velloch_textOf(c.item), c.text);
        EXPECT_EQ(tagToPtr(c.item)->parent, tagToPtr(c.window));
        // The attribute bits are masked off, so only the pen number itself has to be 1.
        EXPECT_EQ(tagToPtr(c.item)->pen & ~PEN_ATTR_MASK, 1);
    }
}

}  // namespace
