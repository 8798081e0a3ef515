// The softkey column's buttons as the menu engine works them: a press drawn
// for 17 ticks on the virtual clock, and a key hidden and shown again; keys
// outside 1 to 4 change nothing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/kernel.h"
#include "platform/lcd.h"
#include "src/display/fixed_screen.h"
#include "tests/src/display/popup_fixture.h"

namespace {

constexpr PenId BLACK = 1, WHITE = 8;

class Softkeys : public PopUps {
protected:
    void SetUp() override {
        PopUps::SetUp();
        display_createSoftkeyWindow();
        velloch_show(fpWindows.softkeysWindow);
        for (int k = 1; k <= 4; ++k) velloch_show(getButton(k)->buttonBox);
        flushSync();
    }
    // The pens of the button's top-left and bottom-right frame lines.
    static std::pair<PenId, PenId> framePens(int key) {
        const button* b = getButton(key);
        return {peekPen(tagToPtr(b->frameTopLeftLines)), peekPen(tagToPtr(b->frameBottomRightLines))};
    }
    static bool shown(int key) { return !(tagToPtr(getButton(key)->buttonBox)->flags & obDirectHide); }
    // The press of `key` animated by a task of its own, as the menu engine's.
    static void pressInATask(int key) {
        taskSpawn("tPress", 100, 0, 8000, [](long k, long, long, long, long, long, long, long, long, long) {
            display_animateKey(int(k));
            return 0;
        }, key);
        kernelAdvance(1);
    }
};

// Pressed for 17 ticks, then raised in the column's pens whatever the
// frame showed before.
TEST_F(Softkeys, APressSwapsTheFramePensFor17Ticks) {
    velloch_pen(getButton(2)->frameTopLeftLines, 3);
    pressInATask(2);
    EXPECT_EQ(framePens(2), std::make_pair(BLACK, WHITE));
    EXPECT_EQ(framePens(1), std::make_pair(WHITE, BLACK));
    kernelAdvance(15);
    EXPECT_EQ(framePens(2), std::make_pair(BLACK, WHITE));
    kernelAdvance(1);
    EXPECT_EQ(framePens(2), std::make_pair(WHITE, BLACK));
}

TEST_F(Softkeys, RemoveAndRestoreHideAndShowTheButton) {
    display_removeKey(3);
    EXPECT_FALSE(shown(3));
    EXPECT_TRUE(shown(4));
    display_restoreKey(3);
    EXPECT_TRUE(shown(3));
}

TEST_F(Softkeys, KeysOutsideOneToFourChangeNothing) {
    const std::vector<uint8_t> before = lcdVisibleImage();
    for (int key : {0, 5, -1}) {
        SCOPED_TRACE(key);
        pressInATask(key);
        kernelAdvance(20);
        display_removeKey(key);
        display_restoreKey(key);
        flushSync();
        EXPECT_EQ(lcdVisibleImage(), before);
    }
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(shown(k));
}

}  // namespace
