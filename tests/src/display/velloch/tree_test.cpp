// The display-object tree: tags and the node pool, the error queue, anchors,
// placing and moving, inherited hiding and the drawing order.
#include <functional>
#include <string>
#include <vector>

#include "src/display/velloch/text.h"
#include "tests/src/display/velloch/layer_fixture.h"

namespace {

// Exercises the display-object tree through its public calls and checks the results on three
// levels: the pool node behind a tag, the query functions, and the raw words of the object's
// display-list segment. A tag is an index into the node pool, so a test can go from a tag to its
// node and to its segment and compare them. Changes made on a window are followed down to its
// children, since position, pen, background and visibility pass to the subtree. Refused calls are
// checked through the returned tag 0 and the error queue.
TEST_F(Layer, TagsConvertOnlyInsideThePool) {
    struct Case {
        DsObject tag;
        const DsNode* node;
    };
    // The cases sit on both sides of each bound: 0 and 3000 lie just outside and give null, while
    // 1 and 2999 are the first and last tags that convert. A negative tag such as -3000 must be
    // refused as well, not used as an index.
    const Case cases[] = {{0, nullptr}, {-1, nullptr}, {-3000, nullptr}, {3000, nullptr},
                          {1, &dsNodePool()[1]}, {2999, &dsNodePool()[2999]}};
    for (const Case& c : cases) EXPECT_EQ(tagToPtr(c.tag), c.node) << c.tag;
    EXPECT_EQ(ptrToTag(nullptr), 0);
    EXPECT_EQ(ptrToTag(&dsNodePool()[2999]), 2999);
    EXPECT_EQ(hide(2999), 0);   // a free node has no segment: ignored
    EXPECT_EQ(queryClass(2999), UNDEFINED_C);
}

TEST_F(Layer, ThePoolHoldsTheRootAnd2998ObjectsThenRefusesWithAnError) {
    EXPECT_EQ(dsNodesAvailable(), 2998);
    // Index 0 stands for no object and index 1 is the root, so of 3000 nodes 2998 are left, with
    // tags 2 to 2999.
    DsWindow first = 0, made = 0;
    for (int i = 0; i < 2998; ++i) {
        const DsWindow w = createWindow(root_, 0, 0, 2, 2);
        ASSERT_NE(w, 0) << i;
        if (first == 0) first = w;
        made = w;
    }
    EXPECT_EQ(first, 2);   // handed out in index order
    EXPECT_EQ(made, 2999);
    EXPECT_EQ(createWindow(root_, 0, 0, 2, 2), 0);
    // A frame takes a node of its own, so it is refused just like the window before it. Each
    // refusal records one error, which is why two are drained below.
    EXPECT_EQ(drawFrame(root_), 0);
    EXPECT_EQ(drainErrors(), (std::vector<DsError>{DS_ERR_TOO_MANY_OBJECTS, DS_ERR_TOO_MANY_OBJECTS}));
    // One destroyed window gives back exactly one node, and the next creation can use it.
    destroyObject(made);
    EXPECT_EQ(dsNodesAvailable(), 1);
    EXPECT_NE(createWindow(root_, 0, 0, 2, 2), 0);
}

TEST_F(Layer, DestroyingAWindowFreesItsWholeSubtree) {
    const DsWindow w = createWindow(root_, 0, 0, 100, 100);
    const DsWindow inner = createWindow(w, 0, 0, 50, 50);
    drawFrame(inner);
    drawFrame(w);
    const int32_t before = dsNodesAvailable();
    EXPECT_EQ(destroyObject(w), 0);
    // Four nodes come back: the two windows and the frame drawn in each. The frames count because
    // they are children in the tree, not part of their window's node.
    EXPECT_EQ(dsNodesAvailable(), before + 4);
    EXPECT_EQ(queryClass(inner), UNDEFINED_C);
    // Besides freeing the nodes, destroying must take the call out of the parent's list, or the
    // root would still call a freed segment.
    EXPECT_EQ(words(root_)[WINDOW_CALL_LIST], dlWord(RETURN_DL));   // the root's call list is empty again
}

// The tags of a destroyed window's subtree come back for the next objects
// made, each under an identity of its own.
TEST_F(Layer, AnObjectMadeUnderAFreedTagHasAnotherIdentity) {
    const DsWindow w = createWindow(root_, 0, 0, 100, 100);
    const Item text = drawTextFont(w, 0, 0, "A", LEFT_TOP, LEFT_TOP, -1);
    // The identities are read while both objects live, because the query returns 0 once they are
    // destroyed.
    const uint32_t window = queryIdentity(w), item = queryIdentity(text);
    EXPECT_NE(window, 0u);
    EXPECT_NE(item, 0u);
    EXPECT_NE(window, item);
    EXPECT_EQ(queryIdentity(w), window) << "the same while it lives";
    destroyObject(w);
    EXPECT_EQ(queryIdentity(w), 0u);
    EXPECT_EQ(queryIdentity(text), 0u);
    const DsWindow again = createWindow(root_, 0, 0, 100, 100);
    const Item other = drawTextFont(again, 0, 0, "B", LEFT_TOP, LEFT_TOP, -1);
    // Asserted first because the identity checks below only mean something if the tags really are
    // reused. A holder of an old tag can't tell from the tag that its object is gone, but it can
    // from the identity.
    ASSERT_EQ(std::vector<Item>({again, other}), std::vector<Item>({w, text})) << "the freed tags, handed out again";
    EXPECT_NE(queryIdentity(again), window);
    EXPECT_NE(queryIdentity(other), item);
    // Identity 0 means no object, for tags outside the pool as well as for 2999, whose node is
    // free here.
    for (DsObject none : {0, -1, 3000, 2999}) EXPECT_EQ(queryIdentity(none), 0u) << none;
}

TEST_F(Layer, TheErrorQueueKeeps14ErrorsAndOneOverflowMarker) {
    // Codes 100 to 113 fill the 14 places. The next one, 114, leaves the overflow marker instead
    // of itself, and 115 to 119 leave no further trace.
    for (int i = 0; i < 20; ++i) recordError(DsError(100 + i), "test");
    std::vector<DsError> expected;
    for (int i = 0; i < 14; ++i) expected.push_back(DsError(100 + i));
    expected.push_back(DS_ERR_TOO_MANY_ERRORS);
    EXPECT_EQ(drainErrors(), expected);
    EXPECT_EQ(dsError(), DS_ERR_NONE);
    // The queue has been emptied, so it takes errors again and the marker does not linger.
    sr_assert_test();
    EXPECT_EQ(drainErrors(), std::vector<DsError>{DsError(42)});
}

TEST_F(Layer, AnchorLocationsAndTheirInverse) {
    struct Case {
        DcUnits dx, dy;
        AnchorPoint p;
        DcPoint at;   // of an object at (10, 20)
    };
    // Far edges are inclusive: a width of 11 from x 10 ends at 10 + 10 = 20 and has its centre at
    // 10 + 5 = 15, while a height of 21 from y 20 ends at 40. A size of 0 must act like a size of
    // 1 and add nothing, rather than step back to 9. The anchor numbers 0 and 10 fall back to the
    // upper left corner.
    const Case cases[] = {
        {11, 21, LEFT_BOTTOM, {10, 40}},  {11, 21, CENTER_BOTTOM, {15, 40}}, {11, 21, RIGHT_BOTTOM, {20, 40}},
        {11, 21, LEFT_TOP, {10, 20}},     {11, 21, CENTER_TOP, {15, 20}},    {11, 21, RIGHT_TOP, {20, 20}},
        {11, 21, LEFT_CENTER, {10, 30}},  {11, 21, CENTER_CENTER, {15, 30}}, {11, 21, RIGHT_CENTER, {20, 30}},
        {0, 0, CENTER_CENTER, {10, 20}},  {1, 1, CENTER_CENTER, {10, 20}},   {0, 0, RIGHT_BOTTOM, {10, 20}},
        {11, 21, AnchorPoint(0), {10, 20}}, {11, 21, AnchorPoint(10), {10, 20}},
    };
    for (const Case& c : cases) {
        DsNode n{};
        n.ulc = {10, 20};
        n.dx = c.dx;
        n.dy = c.dy;
        const DcPoint at = getAnchorLocation(&n, c.p);
        EXPECT_EQ(at.x, c.at.x) << c.dx << " " << c.p;
        EXPECT_EQ(at.y, c.at.y) << c.dx << " " << c.p;
        // The copy starts from a corner of 0, 0, so the corner found afterwards can only come from
        // setUlc working back from the anchor point.
        DsNode m = n;
        m.ulc = {0, 0};
        setUlc(&m, c.p, at);
        EXPECT_EQ(m.ulc.x, 10) << c.p;
        EXPECT_EQ(m.ulc.y, 20) << c.p;
    }
}

TEST_F(Layer, PlaceMeasuresOffsetsInwardFromTheReferencePoint) {
    const DsWindow parent = createWindow(root_, 50, 50, 101, 61);   // 50 from the left, 50 up from the bottom
    const DsNode* p = tagToPtr(parent);
    ASSERT_EQ(p->ulc.x, 50);
    // The parent's bottom row is 239 - 50 = 189, and a height of 61 puts its top row 60 higher, at
    // 129.
    ASSERT_EQ(p->ulc.y, 239 - 50 - 60);
    struct Case {
        AnchorPoint ref;
        DcPoint anchorAt;   // where the child's LEFT_TOP lands
    };
    // With the parent's top at 129, an offset of 10, 10 gives (140, 139) from RIGHT_TOP, (60, 179)
    // from LEFT_BOTTOM and (110, 149) from CENTER_CENTER. From an edge the offset points into the
    // parent; from the centre it points right and up.
    const Case cases[] = {
        {RIGHT_TOP, {DcUnits(150 - 10), DcUnits(p->ulc.y + 10)}},
        {LEFT_BOTTOM, {DcUnits(50 + 10), DcUnits(p->ulc.y + 60 - 10)}},
        {CENTER_CENTER, {DcUnits(100 + 10), DcUnits(p->ulc.y + 30 - 10)}},
    };
    // One child is placed again for each case, so a result that depended on its previous position
    // would show.
    const DsWindow child = createWindow(parent, 0, 0, 5, 5);
    for (const Case& c : cases) {
        place(child, 10, 10, c.ref, LEFT_TOP);
        EXPECT_EQ(tagToPtr(child)->ulc.x, c.anchorAt.x) << c.ref;
        EXPECT_EQ(tagToPtr(child)->ulc.y, c.anchorAt.y) << c.ref;
        EXPECT_EQ(words(child)[4], c.anchorAt.x);   // the origin words follow
        EXPECT_EQ(words(child)[5], c.anchorAt.y);
        EXPECT_EQ(queryRefAnchor(child), c.ref);
        EXPECT_EQ(queryAnchor(child), LEFT_TOP);
    }
}

TEST_F(Layer, MoveTakesTheDescendantsAlongAndPositiveDyIsUp) {
    const DsWindow w = createWindow(root_, 10, 10, 100, 100);
    const DsWindow inner = createWindow(w, 5, 5, 20, 20);
    const DsObject frame = drawFrame(inner);
    // These are copies of the corners, not pointers to the nodes, so they keep the old positions
    // after the move.
    const DcPoint before[] = {tagToPtr(w)->ulc, tagToPtr(inner)->ulc, tagToPtr(frame)->ulc};
    move(w, 3, 5);
    const DsObject moved[] = {w, inner, frame};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tagToPtr(moved[i])->ulc.x, before[i].x + 3);
        // Screen y grows downward, so moving up by 5 subtracts 5. The segment's y word has to
        // change with the node, for the descendants too.
        EXPECT_EQ(tagToPtr(moved[i])->ulc.y, before[i].y - 5);
        EXPECT_EQ(words(moved[i])[5], before[i].y - 5);
    }
}

TEST_F(Layer, ABitmapAnchoredRightBottomSitsAgainstTheParentsCorner) {
    const DsWindow w = createWindow(root_, 0, 0, 100, 50);
    int16_t map[8] = {};
    // The second field comes back as the height, 8, and the third as the width, 16.
    const DsBitMap bm{dsPixId, 8, 16, map, 8, 8};
    const Item b = drawBitmap(w, 0, 0, RIGHT_BOTTOM, RIGHT_BOTTOM, &bm);
    const DsNode* p = tagToPtr(w);
    // The right columns coincide: the parent's is 99 past its left edge and the bitmap's 15 past
    // its own, which leaves the bitmap 84 to the right. Vertically it is 49 - 7 = 42 down.
    EXPECT_EQ(tagToPtr(b)->ulc.x, p->ulc.x + 99 - 15);
    EXPECT_EQ(tagToPtr(b)->ulc.y, p->ulc.y + 49 - 7);
    EXPECT_EQ(queryWidth(b), 16);
    EXPECT_EQ(queryHeight(b), 8);
}

TEST_F(Layer, HidingIsInheritedAndADirectHideOutlastsTheParents) {
    const DsWindow outer = createWindow(root_, 0, 0, 100, 100);
    hide(outer);
    const DsWindow born = createWindow(outer, 0, 0, 10, 10);
    // show is the object's own flag and visible also takes in its ancestors; both use -1 for yes
    // and 0 for no. segmentOff means the segment's first word is a return, so calling it draws
    // nothing.
    struct State {
        DsObject tag;
        int16_t show, visible;
        bool segmentOff;
    };
    auto expectStates = [&](const std::vector<State>& states, const char* when) {
        for (const State& s : states) {
            EXPECT_EQ(isShow(s.tag), s.show) << when << " " << s.tag;
            EXPECT_EQ(isVisible(s.tag), s.visible) << when << " " << s.tag;
            EXPECT_EQ(words(s.tag)[0] == dlWord(RETURN_DL), s.segmentOff) << when << " " << s.tag;
        }
    };
    expectStates({{outer, 0, 0, true}, {born, -1, 0, true}}, "born inside a hidden window");
    dsshow(outer);
    expectStates({{outer, -1, -1, false}, {born, -1, -1, false}}, "outer shown");
    // The child is hidden before its parent, so showing the parent again must tell a hide of the
    // child's own from an inherited one. Only the inherited kind is lifted.
    hide(born);
    hide(outer);
    dsshow(outer);
    expectStates({{outer, -1, -1, false}, {born, 0, 0, true}}, "child hidden, parent hidden and shown");
    // Tag 0 names no object and gets -2, distinct from both yes and no.
    EXPECT_EQ(isShow(0), -2);
    EXPECT_EQ(isVisible(0), -2);
}

TEST_F(Layer, RaiseAndLowerReorderTheCallListOnly) {
    const DsWindow a = createWindow(root_, 0, 0, 5, 5), b = createWindow(root_, 0, 0, 5, 5);
    auto order = [&] {
        // Words 14 and 17 of the root's segment hold the tags of its first and second child calls.
        // A later call draws over an earlier one, so this order is the stacking order.
        const std::vector<int16_t> w = words(root_);
        return std::vector<int16_t>{w[14], w[17]};
    };
    EXPECT_EQ(order(), (std::vector<int16_t>{a, b}));
    dsraise(b);   // already last
    lower(a);     // already first
    EXPECT_EQ(order(), (std::vector<int16_t>{a, b}));
    dsraise(a);
    EXPECT_EQ(order(), (std::vector<int16_t>{b, a}));
    lower(a);
    EXPECT_EQ(order(), (std::vector<int16_t>{a, b}));
}

TEST_F(Layer, PropertiesReachTheWholeSubtree) {
    const DsWindow w = createWindow(root_, 0, 0, 50, 50);
    const DsWindow inner = createWindow(w, 0, 0, 10, 10);
    const Item frame = drawFrame(inner);
    pen(w, 7);
    background(w, 3);
    // The inner window and its frame are one and two levels down, so a change that stopped at the
    // direct children would fail here. Word 7 of a segment holds the pen and word 8 the
    // background.
    for (DsObject t : {w, inner, frame}) {
        EXPECT_EQ(queryPen(t), 7) << t;
        EXPECT_EQ(queryBackground(t), 3) << t;
        EXPECT_EQ(words(t)[7], 7);
        EXPECT_EQ(words(t)[8], 3);
    }
    EXPECT_EQ(words(inner)[9], dlWord(FILL_DL));   // opaque now
    background(w, TRANSPARENT_BG);
    // A transparent background turns the fill into a no-operation in the same place, so the words
    // after it need not move.
    EXPECT_EQ(words(inner)[9], dlWord(NOP_DL));
    font(w, 4);
    EXPECT_EQ(queryFont(w), 4);
    EXPECT_EQ(queryFont(inner), 0);   // the font is the node's only
    EXPECT_EQ(queryFont(0), -1);
}

// A pen, show or hide that would change nothing returns without taking the
// display-list lock (its record still names the holder before); a change
// takes it, and so does any pen on a window, which passes it on to children
// that may differ.
TEST_F(Layer, CallsThatChangeNothingLeaveTheLockAlone) {
    const DsWindow w = createWindow(root_, 0, 0, 50, 50);
    const Item text = drawText(w, 5, 5, "x", LEFT_TOP, LEFT_TOP);
    const Item frame = drawFrame(w);
    const PenId windowPen = queryPen(w), textPen = queryPen(text);
    // Gives the frame a pen other than its window's, so the later call with the window's own pen
    // has something to change.
    pen(frame, 9);
    struct Case {
        const char* what;
        std::function<DsStatus()> call;
        const char* holder;   // null: the lock was not taken
    };
    // The cases run in order and build on each other: pen 5 is new in the second and already set
    // in the third, and the same goes for the hides and shows. The bad tag still takes the lock,
    // though it returns 0 like the rest.
    const Case cases[] = {
        {"the text's own pen", [&] { return pen(text, textPen); }, nullptr},
        {"a new pen on the text", [&] { return pen(text, 5); }, "pen"},
        {"that pen again", [&] { return pen(text, 5); }, nullptr},
        {"a show of a shown text", [&] { return dsshow(text); }, nullptr},
        {"a hide", [&] { return hide(text); }, "hide"},
        {"a hide of a hidden text", [&] { return hide(text); }, nullptr},
        {"a show", [&] { return dsshow(text); }, "dsshow"},
        {"the window's own pen", [&] { return pen(w, windowPen); }, "pen"},
        {"a bad tag", [&] { return pen(0, 5); }, "pen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        { DisplayListLock mark("before"); }
        EXPECT_EQ(c.call(), 0);
        // Each case first takes the lock under the name "before", so finding that name still
        // recorded proves the call did not take it.
        EXPECT_EQ(std::string(displayLock_lastFunction()), std::string("U ") + (c.holder != nullptr ? c.holder : "before"));
    }
    // Before the window's call the text had pen 5 and the frame pen 9.
    EXPECT_EQ(queryPen(text), windowPen);   // the window's pen reached the text and the frame
    EXPECT_EQ(queryPen(frame), windowPen);
    EXPECT_EQ(words(frame)[7], windowPen);
    EXPECT_EQ(isShow(text), -1);
}

}  // namespace
