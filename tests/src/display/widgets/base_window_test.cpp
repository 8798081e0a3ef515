// Windows of widgets: registration, the focus ring each window draws in its
// parent as the focus moves, and the current window.
#include <vector>

#include "sorrel/display/base_window.h"
#include "tests/src/display/widgets/widget_fixture.h"

namespace {

// A display that records what the window asks of it.
struct ProbeDisplay : CVellochBaseDisplay {
    // Only these four calls are counted; the other overrides do nothing.
    int draws = 0, opens = 0, closes = 0, raises = 0;
    void draw() override { ++draws; }
    void reDraw() override {}
    void open() override { ++opens; }
    void close() override { ++closes; }
    void hide() override {}
    void show() override {}
    void raise() override { ++raises; }
};

// A window whose parent tag is a member of its own. The base gets the tag's address, not its
// value, so a tag assigned after construction still takes effect, and while it is 0 the window has
// no parent.
struct PlainWindow : CVellochBaseWindow {
    DsWindow tag = 0;
    std::vector<CVellochBaseDisplay*> content;
    int events = 0;
    explicit PlainWindow(std::vector<CVellochBaseDisplay*> c = {}) : content(std::move(c)) { setpParentWindow(&tag); }
    void registerDisplays() override {
        for (auto* d : content) registerDisplay(d);
    }
    void layout() override {}
    tSorrelEvent onEvent(tSorrelEvent e) override {
        // Counts the event and then hands it to the base, which passes it on to the parent
        // handler. Without that call the parent would get nothing.
        ++events;
        return CVellochBaseWindow::onEvent(e);
    }
};

// Supplies two windows with background 16, a pen that differs from both ring pens, so a pixel
// tells ring from interior. Window a covers x 10 to 129 and y 20 to 99, b covers x 100 to 219 and
// y 40 to 119.
class Windows : public Widgets {
protected:
    // Two windows that overlap where x is 100 to 129 and y 40 to 99.
    void SetUp() override {
        Widgets::SetUp();
        a.tag = createWindow(root_, 10, 20, 120, 80);
        b.tag = createWindow(root_, 100, 40, 120, 80);
        background(a.tag, 16);
        background(b.tag, 16);
    }
    PlainWindow a, b;
};

TEST_F(Windows, RegisteringTwiceKeepsOneSlotAndA65thIsRefused) {
    std::vector<ProbeDisplay> probes(65);
    PlainWindow w;
    w.registerDisplay(&probes[0]);
    // The second call finds the display already there, so slot 1 stays empty.
    w.registerDisplay(&probes[0]);
    EXPECT_EQ(w.registered(0), &probes[0]);
    EXPECT_EQ(w.registered(1), nullptr);
    // Displays 1 to 63 fill the remaining slots of 64, and display 64 finds none.
    for (int i = 1; i < 65; ++i) w.registerDisplay(&probes[i]);
    EXPECT_EQ(w.registered(63), &probes[63]);
    EXPECT_EQ(probes[64].getpParentWindow(), nullptr) << "the 65th display is not registered";
    EXPECT_EQ(probes[5].getpParentWindow(), &w.tag) << "a registered display draws into the window's parent";
    w.open();
    EXPECT_EQ(probes[63].opens, 1);
    EXPECT_EQ(probes[64].opens, 0);
    w.close();
    EXPECT_EQ(probes[0].closes, 1);
    EXPECT_EQ(w.registered(0), nullptr) << "closing clears the slots";
}

TEST_F(Windows, FocusRingsFollowSetFocusAndTheFocusedWindowIsRaised) {
    a.draw();
    b.draw();
    // Pixels are read from the screen, so each group of checks has to flush the display list
    // first.
    flushSync();
    // Both thin in pen 8 on their left edges, the background inside.
    EXPECT_EQ(pixel(10, 30), 8);
    EXPECT_EQ(pixel(11, 30), 16);
    EXPECT_EQ(pixel(100, 90), 8);
    EXPECT_EQ(pixel(101, 90), 16);
    EXPECT_TRUE(isCurrentWindow(nullptr));

    a.setFocus();
    flushSync();
    EXPECT_TRUE(isCurrentWindow(&a));
    EXPECT_EQ(pCurrentEventHandler, static_cast<IEventHandler*>(&a));
    // The focused ring is three pixels wide in pen 21, x 10 to 12, where the unfocused one is a
    // single pixel in pen 8.
    for (int x = 10; x <= 12; ++x) EXPECT_EQ(pixel(x, 30), 21) << x;
    EXPECT_EQ(pixel(13, 30), 16);
    // This point lies on a's right edge and also inside b, so its pen shows which window is on
    // top.
    EXPECT_EQ(pixel(129, 50), 21) << "a raised above b, its right edge on top";

    b.setFocus();
    flushSync();
    EXPECT_TRUE(isCurrentWindow(&b));
    EXPECT_EQ(pixel(10, 30), 8);
    EXPECT_EQ(pixel(11, 30), 16);
    for (int x = 100; x <= 102; ++x) EXPECT_EQ(pixel(x, 50), 21) << "b on top in the overlap, x " << x;
    EXPECT_EQ(pixel(103, 50), 16);
    EXPECT_EQ(pixel(129, 50), 16) << "a's edge is now under b";
}

TEST_F(Windows, DrawingAWindowThatIsNotCurrentLeavesNoWindowCurrent) {
    a.setFocus();
    // Window a had the focus, yet drawing b does not make b current; it leaves none.
    b.draw();
    EXPECT_TRUE(isCurrentWindow(nullptr));
    a.setFocus();
    a.draw();
    EXPECT_TRUE(isCurrentWindow(&a)) << "drawing the current window keeps it current";
}

TEST_F(Windows, AWindowWithoutParentDrawsItsDisplaysButNoFrame) {
    ProbeDisplay d;
    // Its tag stays 0, so there is nowhere to draw a ring.
    PlainWindow none({&d});
    none.open();
    flushSync();
    const auto before = lcdVisibleImage();
    // An unchanged node count shows that no ring object was made, even one that would not be
    // visible. The window's own display must still be drawn and raised.
    const int32_t free = dsNodesAvailable();
    none.setFocus();
    none.draw();
    flushSync();
    EXPECT_EQ(d.draws, 1);
    EXPECT_GE(d.raises, 1);
    EXPECT_EQ(dsNodesAvailable(), free);
    EXPECT_EQ(lcdVisibleImage(), before);
}

TEST_F(Windows, EveryEventGoesOnToTheParent) {
    PlainWindow top;
    // The event parent is set separately from the window tag that serves as drawing parent.
    a.setpParentEventHandler(&top);
    a.handleEvent(8);
    a.handleEvent(3);
    EXPECT_EQ(a.events, 2);
    EXPECT_EQ(top.events, 2);
}

TEST_F(Windows, OpenDrawAndClose100TimesKeepsTheFreeNodes) {
    ProbeDisplay d;
    PlainWindow w({&d});
    // Borrows a's window as parent, so that rings are really made; with tag 0 there would be none
    // to give back.
    w.tag = a.tag;
    // Counted before the first round, so a single node lost per round would show as 100 missing.
    const int32_t free = dsNodesAvailable();
    for (int i = 0; i < 100; ++i) {
        w.open();
        w.setFocus();
        w.draw();
        w.close();
        flushSync();
    }
    EXPECT_EQ(dsNodesAvailable(), free);
}

}  // namespace
