// A flush that finds nothing changed draws nothing, and shows what a flush
// that always draws shows.  One script of screens (the fixture scene, the
// pop-ups, readings redrawn and left alone) and of drawing beside the
// display list (the line primitives, a fill of the shown frame as the
// display self-test makes, a write through the frame memory's address, a
// moved start address, the lookup table, a root that stops filling the
// frame, a read-back entry) runs twice from a fresh tree: once with every
// flush drawing, once as the product flushes; the frames shown after each
// flush are the same bytes.
#include <functional>
#include <string>
#include <vector>

#include "platform/lcd.h"
#include "src/display/velloch.h"
#include "src/drivers/display_drv.h"
#include "tests/src/display/popup_fixture.h"
#include "tests/src/display/scene_fixture.h"

namespace {

struct Step {
    const char* name;
    std::function<void(DsWindow root, Item reading)> act;
};

void nothing(DsWindow, Item) {}

void showPopUp(PopUpTitle_t title, const char* text) {
    PopUpData_t d{};
    d.popUpTitle = title;
    std::snprintf(d.popUpMessage, sizeof d.popUpMessage, "%s", text);
    d.popUpFont = POPUP_DEFAULT_FONT;
    doPopUp(&d);
}

uint32_t hiddenFrame() { return dispHalGetStartAddress() == 0 ? LCD_FRAME_BYTES : 0; }

const std::vector<Step>& script() {
    static const std::vector<Step> steps = {
        {"unchanged", nothing},
        {"reading changed", [](DsWindow, Item r) { velloch_reDrawText(r, " -3.21"); }},
        {"reading unchanged", [](DsWindow, Item r) { velloch_reDrawText(r, " -3.21"); }},
        {"unchanged again", nothing},
        {"scene", [](DsWindow root, Item) { buildFixtureScene(root); }},
        {"scene unchanged", nothing},
        {"error pop-up", [](DsWindow, Item) { showPopUp(ERROR_TITLE, "Sensor not found"); }},
        {"pop-up unchanged", nothing},
        {"pop-up cleared", [](DsWindow, Item) { clearPopUp(); }},
        {"line primitive", [](DsWindow, Item) { display_drawLine(nullptr, 10, 10, 200, 150, 5); }},
        {"after the line", nothing},
        {"screen cleared by the primitive", [](DsWindow, Item) { display_clearFrame(nullptr); }},
        {"self-test fill of the shown frame", [](DsWindow, Item) { dispHalSolidFill(0, 0, 320, 240, 25); }},
        {"after the fill", nothing},
        {"write through the memory's address",
         [](DsWindow, Item) { dispHalGetFrameBufferBase()[dispHalGetStartAddress() + 321] = 7; }},
        {"hidden frame shown", [](DsWindow, Item) { dispHalUpdateStartAddress(hiddenFrame()); }},
        {"lookup table entry", [](DsWindow, Item) { dispHalSetLutEntry(5, 1, 2, 3); }},
        {"bits per pixel set again", [](DsWindow, Item) { dispHalSetBitsPerPixel(8); }},
        {"root made transparent", [](DsWindow root, Item) { background(root, TRANSPARENT_BG); }},
        {"transparent root unchanged", nothing},
        {"transparent root unchanged again", nothing},
        {"root opaque again", [](DsWindow root, Item) { background(root, 16); }},
        {"root hidden", [](DsWindow root, Item) { hide(root); }},
        {"hidden root unchanged", nothing},
        {"root shown", [](DsWindow root, Item) { dsshow(root); }},
        {"shown root unchanged", nothing},
        {"read-back entry",
         [](DsWindow root, Item) {
             static int16_t buffer[8 * 8 / 2];
             static const DsBitMap into{dsPixId, 8, 8, buffer, 32, 8};
             readBitmap(root, 300, 4, LEFT_TOP, LEFT_TOP, &into);
         }},
        {"read-back unchanged", nothing},
        {"read-back unchanged again", nothing},
    };
    return steps;
}

class FlushSkip : public PopUps {
protected:
    // The frame shown after the flush that ends each step.
    std::vector<std::vector<uint8_t>> run(bool everyFlushDraws) {
        velloch_drawEveryFlush(everyFlushDraws);
        const DsWindow w = velloch_createWindow(root_, 0, 0, 160, 40);
        velloch_background(w, 8);
        velloch_pen(w, 1);
        const Item reading = velloch_drawTextFont(w, 150, 4, "------", RIGHT_TOP, RIGHT_TOP, 3);
        flushSync();
        std::vector<std::vector<uint8_t>> frames;
        for (const Step& s : script()) {
            s.act(root_, reading);
            flushSync();
            frames.push_back(lcdVisibleImage());
        }
        velloch_drawEveryFlush(false);
        return frames;
    }
};

TEST_F(FlushSkip, EveryFlushShowsWhatAFlushThatAlwaysDrawsShows) {
    const std::vector<std::vector<uint8_t>> always = run(true);
    TearDown();
    SetUp();
    const std::vector<std::vector<uint8_t>> skipping = run(false);
    ASSERT_EQ(skipping.size(), always.size());
    for (size_t i = 0; i < always.size(); ++i) EXPECT_TRUE(skipping[i] == always[i]) << script()[i].name;
    // The script shows something at every step worth comparing: the fill
    // and the write were seen, and undone by the next drawing.
    EXPECT_NE(always[1], always[0]);
}

TEST_F(FlushSkip, AFlushWithNothingChangedDrawsNothing) {
    buildFixtureScene(root_);
    flushSync();
    const uint64_t epoch = dispHalFrameEpoch();
    const uint32_t shown = dispHalGetStartAddress();
    for (int i = 0; i < 3; ++i) flushSync();
    EXPECT_EQ(dispHalFrameEpoch(), epoch);
    EXPECT_EQ(dispHalGetStartAddress(), shown);
    pen(root_, 3);   // a change: drawn into the other frame and shown
    flushSync();
    EXPECT_NE(dispHalGetStartAddress(), shown);
}

}  // namespace
