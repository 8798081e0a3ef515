// Form key handling: the navigation events walk the wired neighbours past
// fields that refuse the focus, select reaches the field, anything else
// goes up to the window.
#include <vector>

#include "sorrel/display/base_window.h"
#include "sorrel/display/form_key_handler.h"
#include "tests/src/display/widgets/widget_fixture.h"

namespace {

// Counts the calls it gets and answers a focus request with accepts, so a test can tell which
// fields a walk asked and which one kept the focus.
struct ProbeField final : CFormKeyHandler {
    bool accepts = true;
    int gets = 0, loses = 0, selects = 0;
    explicit ProbeField(bool a = true) : accepts(a) {}
    bool onGetFocus() override {
        ++gets;
        return accepts;
    }
    void onLoseFocus() override { ++loses; }
    void onSelectKeyPress() override { ++selects; }
};

// Stands for the window behind the fields: it records the events that reach it and returns them
// unchanged, which marks them as not handled, where a handled event gives 0.
struct EventWindow : CVellochBaseWindow {
    std::vector<tSorrelEvent> seen;
    void registerDisplays() override {}
    void layout() override {}
    tSorrelEvent onEvent(tSorrelEvent e) override {
        seen.push_back(e);
        return e;
    }
};

// Fields wired left to right.
void chainRight(std::vector<ProbeField>& f) {
    // Written as i + 1 < size so that an empty vector runs no round; size() - 1 would wrap around.
    // The links are plain addresses of elements, so the vector must not grow after this call.
    for (size_t i = 0; i + 1 < f.size(); ++i) {
        f[i].setRightDisplay(&f[i + 1]);
        f[i + 1].setLeftDisplay(&f[i]);
    }
}

class FormKeys : public Widgets {};

TEST_F(FormKeys, RightMovesToTheFirstFieldThatAcceptsAndKeepsItAtTheEnd) {
    struct Case {
        const char* name;
        std::vector<bool> accepts;  // field 0 has the focus
        int focused;                // after one right key
    } cases[] = {
        {"neighbour accepts", {true, true, true}, 1},
        {"a disabled neighbour is skipped", {true, false, true}, 2},
        {"no right neighbour keeps the focus", {true}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields of the previous row are gone, and the global pointers would still refer to
        // them when the new field 0 takes the focus.
        clearCurrent();
        std::vector<ProbeField> f;
        for (bool a : c.accepts) f.emplace_back(a);
        chainRight(f);
        ASSERT_TRUE(f[0].setFocus());
        EXPECT_EQ(f[0].onEvent(FORM_EVENT_RIGHT), 0);
        EXPECT_EQ(pCurrentFormDisplay, &f[c.focused]);
        EXPECT_EQ(pCurrentEventHandler, static_cast<IEventHandler*>(&f[c.focused]));
        // The start field loses the focus once however many neighbours are skipped, and not at all
        // when there is nowhere to go.
        EXPECT_EQ(f[0].loses, c.focused == 0 ? 0 : 1);
    }
}

TEST_F(FormKeys, EachEventReachesItsActionAndOthersGoToTheWindow) {
    EventWindow w;
    // The window takes the focus first, because a field picks up the current window as its parent
    // when it gets the focus.
    w.setFocus();
    std::vector<ProbeField> f(2);
    f[0].setDownDisplay(&f[1]);
    f[1].setUpDisplay(&f[0]);
    f[0].setFocus();
    EXPECT_EQ(f[0].pParentEventHandler, static_cast<IEventHandler*>(&w)) << "the current window is the parent";
    callEventHandler(FORM_EVENT_DOWN);
    EXPECT_EQ(pCurrentFormDisplay, &f[1]);
    callEventHandler(FORM_EVENT_UP);
    EXPECT_EQ(pCurrentFormDisplay, &f[0]);
    callEventHandler(FORM_EVENT_SELECT);
    EXPECT_EQ(f[0].selects, 1);
    // Called directly, the field just hands the event back; callEventHandler is what carries it on
    // to the parent. That is why the window has seen 8 once after both calls.
    EXPECT_EQ(f[0].onEvent(8), 8);
    callEventHandler(8);
    EXPECT_EQ(w.seen, std::vector<tSorrelEvent>{8}) << "event 8 passed on, the others handled";
}

TEST_F(FormKeys, SetFocusOnTheFocusedFieldDoesNotLoseIt) {
    ProbeField f;
    f.setFocus();
    f.setFocus();
    EXPECT_EQ(f.loses, 0);
    EXPECT_EQ(f.gets, 2);
}

// The pointer moves and the old field is told of its loss before the answer counts, so a refusal
// does not bring the old focus back.
TEST_F(FormKeys, ARefusedFocusStillMovesThePointer) {
    ProbeField on, off(false);
    on.setFocus();
    EXPECT_FALSE(off.setFocus());
    EXPECT_EQ(pCurrentFormDisplay, &off);
    EXPECT_EQ(on.loses, 1);
}

TEST_F(FormKeys, ACircularChainOfRefusingFieldsEnds) {
    // Back to the start: 0 -> 1 -> 2 -> 0, and a loop that never comes
    // back: 0 -> 1 -> 2 -> 1.
    for (int back : {0, 1}) {
        SCOPED_TRACE(back);
        clearCurrent();
        std::vector<ProbeField> f(3, ProbeField(false));
        // Field 0 must accept to hold the focus at the start; the two others refuse, so no step of
        // the walk can end it by success.
        f[0].accepts = true;
        chainRight(f);
        f[2].setRightDisplay(&f[back]);
        f[0].setFocus();
        f[0].onNavRightKeyPress();
        // In the loop 1 -> 2 -> 1 the start field never turns up again, so the limit on steps is
        // what stops the walk.
        EXPECT_LE(f[1].gets + f[2].gets, FORM_MAX_WALK);
        EXPECT_GE(f[1].gets, 1);
        // The one request counted here is the setFocus above.
        EXPECT_EQ(f[0].gets, 1) << "the start field is not asked again";
    }
}

TEST_F(FormKeys, HomeGoesToTheHomeNeighbour) {
    std::vector<ProbeField> f(2);
    f[1].setHomeDisplay(&f[0]);
    f[1].setFocus();
    f[1].onNavHomeKeyPress();
    EXPECT_EQ(pCurrentFormDisplay, &f[0]);
}

}  // namespace
