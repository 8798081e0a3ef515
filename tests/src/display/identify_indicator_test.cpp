// The identification indicator: its two colourings alternating once a
// second on the virtual clock, the keys it disables, and its task ended by
// an Off even when an On follows within the second.
#include <gtest/gtest.h>

#include <set>

#include "src/display/display.h"
#include "src/display/fonts/dsfonts.h"
#include "src/display/identify_indicator.h"
#include "src/fpanel/fp2proc.h"
#include "tests/src/display/popup_fixture.h"

namespace {

constexpr int BOX_X0 = 80, BOX_Y0 = 90, BOX_X1 = 239, BOX_Y1 = 149;

// The display tree of the pop-up tests, with a display record of our own.
class Identify : public PopUps {
protected:
    void SetUp() override {
        PopUps::SetUp();
        display_initIdentificationIndicator();
        panel.keyboard = &keys;
        display = &panel;
        flushSync();
    }
    void TearDown() override {
        display_identificationIndicatorOff();
        kernelAdvance(200);
        display = nullptr;
        PopUps::TearDown();
    }
    static PenId penAt(int x, int y) { return dispHalGetFrameBufferBase()[dispHalGetStartAddress() + y * 320 + x]; }
    // The pens inside the box's rectangle after a flush.
    static std::set<PenId> boxPens() {
        flushSync();
        std::set<PenId> pens;
        for (int y = BOX_Y0; y <= BOX_Y1; ++y)
            for (int x = BOX_X0; x <= BOX_X1; ++x) pens.insert(penAt(x, y));
        return pens;
    }
    // The box's background: the pen at its upper left corner.
    static PenId boxBackground() {
        flushSync();
        return penAt(BOX_X0, BOX_Y0);
    }
    static bool blinking() { return taskNameToId("LxiIdentification") != TASK_ID(ERROR); }

    fp_Keyboard keys{nullptr, [](fp_Keyboard* k) { k->disabled = false; }, nullptr,
                     [](fp_Keyboard* k) { k->disabled = true; }, nullptr, nullptr};
    DisplayInst_t panel{};
};

TEST_F(Identify, BlinksInTwoColouringsOnceASecondWithTheKeysDisabled) {
    EXPECT_EQ(boxPens(), std::set<PenId>{16});
    display_identificationIndicatorOn();
    kernelRunUntilIdle();
    EXPECT_TRUE(getLxiIdentifyState());
    EXPECT_TRUE(keys.disabled);
    EXPECT_EQ(boxPens(), (std::set<PenId>{10, 21}));
    const PenId seen[] = {10, 21, 10, 21};
    for (PenId background : seen) {
        EXPECT_EQ(boxBackground(), background);
        kernelAdvance(100);
    }
    EXPECT_EQ(penAt(BOX_X0 - 1, BOX_Y0), 16);   // the box is no wider than its place
    EXPECT_EQ(penAt(BOX_X1 + 1, BOX_Y1), 16);
    display_identificationIndicatorOff();
    EXPECT_FALSE(getLxiIdentifyState());
    EXPECT_FALSE(keys.disabled);
    kernelAdvance(100);
    EXPECT_FALSE(blinking());
    EXPECT_EQ(boxPens(), std::set<PenId>{16});
}

TEST_F(Identify, ASecondOnNeitherStartsATaskNorDisablesAgain) {
    int disables = 0;
    static int* counter = nullptr;
    counter = &disables;
    keys.disable = [](fp_Keyboard* k) {
        ++*counter;
        k->disabled = true;
    };
    display_identificationIndicatorOn();
    kernelRunUntilIdle();
    const TASK_ID first = taskNameToId("LxiIdentification");
    display_identificationIndicatorOn();
    kernelRunUntilIdle();
    EXPECT_EQ(disables, 1);
    EXPECT_EQ(taskNameToId("LxiIdentification"), first);
}

// Off and On within a second: the first task ends at its next wake-up and
// the second blinks alone, from its own first colouring.
TEST_F(Identify, OffAndOnWithinASecondLeaveOneTaskBlinking) {
    display_identificationIndicatorOn();
    kernelRunUntilIdle();
    const TASK_ID first = taskNameToId("LxiIdentification");
    ASSERT_NE(first, TASK_ID(ERROR));
    kernelAdvance(50);
    display_identificationIndicatorOff();
    display_identificationIndicatorOn();
    kernelRunUntilIdle();
    EXPECT_EQ(boxBackground(), 10);
    kernelAdvance(50);   // the first task's wake-up
    EXPECT_EQ(taskIdVerify(first), ERROR);
    EXPECT_TRUE(blinking());
    EXPECT_EQ(boxBackground(), 10);   // the second task's box stays
    kernelAdvance(50);
    EXPECT_EQ(boxBackground(), 21);
    display_identificationIndicatorOff();
    kernelAdvance(100);
    EXPECT_FALSE(blinking());
    EXPECT_EQ(boxPens(), std::set<PenId>{16});
}

}  // namespace
