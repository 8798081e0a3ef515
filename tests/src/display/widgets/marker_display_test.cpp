// The marker display: a closed diamond standing on its lower tip at the
// marker's point, one object however often it is redrawn, opening and
// closing the marker with it, and nothing drawn without a marker, both axes
// or a parent.
#include "sorrel/display/marker_display.h"
#include "tests/sorrel/basic/counting_observer.h"
#include "tests/src/display/widgets/graph_fixture.h"

namespace {

// An axis that puts every value at one offset.
struct FixedAxis : CBaseAxis {
    // The offset stays public so a test can move the axis by assigning `at`. The assignment tells
    // nobody; an observer learns of it at the next announcement.
    explicit FixedAxis(DcUnits at) : at(at) {}
    DcUnits convert(double) override { return at; }
    double getMin() override { return 0; }
    double getMax() override { return 0; }
    void draw() override {}
    // Announces without drawing, so the node counts in these tests hold no nodes from the axes.
    void reDraw() override { notify(); }
    void open() override {}
    void close() override {}
    void hide() override {}
    void show() override {}
    void raise() override {}
    DcUnits at;
};

class MarkerOnAxes : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        window = makeGraphWindow(root_);
        // The marker takes x and y from objects of the fixture, so a test moves it with x.set or
        // y.set, which reaches the display through the marker.
        marker.setpData(&x, &x, &y, &y);
        display.setpParentWindow(&window);
        // The pads are added to the axis offsets: the diamond's tip lands at 100 + 5 = 105 across
        // and 50 + 5 = 55 down.
        display.setWindowPad(5, 5, 5, 5);
    }
    // The display closes while the display core and its window still exist; the base class takes
    // those down afterwards.
    void TearDown() override {
        display.close();
        Widgets::TearDown();
    }
    // The pens at the diamond's five points, tip first.
    static std::vector<int> outline(int tx, int ty) {
        // Pending drawing has to reach the visible frame before the pixels are read.
        flushSync();
        // For a tip at (105, 55) the points are (105, 55), (102, 52), (105, 49), (108, 52) and
        // (104, 54). The last one lies on the edge from the tip to the left corner, so it checks
        // the line between two corners.
        return {graphPixel(tx, ty), graphPixel(tx - 3, ty - 3), graphPixel(tx, ty - 6), graphPixel(tx + 3, ty - 3),
                graphPixel(tx - 1, ty - 1)};
    }

    DsWindow window = 0;
    CSimpleObj<double> x, y;
    CMarkerBaseObj<double> marker;
    FixedAxis xAxis{100}, yAxis{50};
    // Declared last and so destroyed first, before the marker, axes and window variable it was
    // given pointers to.
    CMarkerDisplay<double> display;
};

const std::vector<int> kDrawn{8, 8, 8, 8, 8};

TEST_F(MarkerOnAxes, TheDiamondStandsOnItsTipAtThePaddedOffsets) {
    display.open(&marker, &xAxis, &yAxis);
    display.draw();
    EXPECT_EQ(outline(105, 55), kDrawn);
    // Row 52 is halfway between the top corner at 49 and the tip at 55, which makes this the
    // diamond's centre.
    EXPECT_EQ(graphPixel(105, 52), 16) << "an outline, not a fill";
    EXPECT_EQ(graphPixel(105, 56), 16) << "nothing below the tip";
    // The side corners are at columns 102 and 108; 101 and 109 lie one pixel outside them.
    EXPECT_EQ(graphPixel(101, 52), 16);
    EXPECT_EQ(graphPixel(109, 52), 16);
}

TEST_F(MarkerOnAxes, RedrawsReplaceTheOneDiamond) {
    display.open(&marker, &xAxis, &yAxis);
    // Counted after open, so the single node missing below is the diamond's own.
    const int32_t free = dsNodesAvailable();
    display.draw();
    display.reDraw();
    EXPECT_EQ(dsNodesAvailable(), free - 1);
    xAxis.at = 200;
    // FixedAxis ignores the value passed to convert, so the move to 200 + 5 = 205 comes from
    // xAxis.at; x.set just triggers the redraw.
    x.set(1.0);  // the marker tells the display
    EXPECT_EQ(dsNodesAvailable(), free - 1);
    EXPECT_EQ(outline(205, 55), kDrawn);
    EXPECT_EQ(graphPixel(105, 55), 16) << "the old one is gone";
    yAxis.at = 80;
    yAxis.reDraw();  // an axis tells it too
    EXPECT_EQ(outline(205, 85), kDrawn);
}

TEST_F(MarkerOnAxes, AHiddenDiamondShowsAgainAtTheNextChange) {
    display.open(&marker, &xAxis, &yAxis);
    display.draw();
    display.hide();
    EXPECT_EQ(outline(105, 55), std::vector<int>(5, 16));
    // No show() is called: the redraw that y's change causes must itself make the diamond visible
    // again.
    y.set(2.0);
    EXPECT_EQ(outline(105, 55), kDrawn);
    display.raise();
    display.hide();
    display.show();
    EXPECT_EQ(outline(105, 55), kDrawn);
}

TEST_F(MarkerOnAxes, CloseClosesTheMarkerAndRemovesTheDiamond) {
    CountingObserver told;
    // The observer watches the marker and not x, so it counts what the marker passes on.
    told.watch(&marker);
    const int32_t free = dsNodesAvailable();
    display.open(&marker, &xAxis, &yAxis);
    x.set(1.0);
    EXPECT_EQ(told.updates, 1) << "opening the display opened the marker";
    display.close();
    EXPECT_EQ(dsNodesAvailable(), free);
    // The marker no longer listens to x, so neither the observer nor the display hears of this
    // change.
    x.set(2.0);
    EXPECT_EQ(told.updates, 1) << "closed with it";
    EXPECT_EQ(dsNodesAvailable(), free) << "and nothing drawn";
    display.close();
}

TEST_F(MarkerOnAxes, WithoutAMarkerOnlyTheAxesAreWatched) {
    const int32_t free = dsNodesAvailable();
    // The axes are watched even with a null marker, so the announcement on the next line reaches a
    // display that must cope without one.
    display.open(nullptr, &xAxis, &yAxis);
    yAxis.reDraw();
    display.draw();
    EXPECT_EQ(dsNodesAvailable(), free);
    // Handing over the marker while open keeps the axis subscriptions; the diamond appears at the
    // next axis announcement.
    display.setpData(&marker, &xAxis, &yAxis);
    yAxis.reDraw();  // still watched: now it draws
    EXPECT_EQ(dsNodesAvailable(), free - 1);
    x.set(1.0);
    display.close();
}

TEST_F(MarkerOnAxes, WithoutParentOrAnAxisNothingIsDrawnAndTheOldDiamondStays) {
    // The parent pointer is not null here; it points to a window tag of 0, which counts as no
    // parent.
    DsWindow none = 0;
    display.setpParentWindow(&none);
    display.open(&marker, &xAxis, &yAxis);
    const int32_t free = dsNodesAvailable();
    display.draw();
    EXPECT_EQ(dsNodesAvailable(), free);
    display.setpParentWindow(&window);
    display.draw();
    display.setpData(&marker, nullptr, &yAxis);
    // The axis moves while the display has no X axis. A redraw would put the tip at 205, so
    // finding it at 105 shows the old diamond was left alone.
    xAxis.at = 200;
    display.draw();
    EXPECT_EQ(outline(105, 55), kDrawn);
    EXPECT_EQ(dsNodesAvailable(), free - 1);
    display.setpData(&marker, &xAxis, &yAxis);
}

TEST_F(MarkerOnAxes, EveryElementTypePlacesItsY) {
    // A Y axis of 0 ... 10 on the window: y = 5 lies in the middle row.
    AxisValues yv(0, 1, 3);
    CRefScaleLinearYAxis realY;
    realY.setpParentWindow(&window);
    yv.bind(realY);
    // The lambda is generic because each element type gives a different marker and display class.
    // Its parameter `display` hides the fixture's member of that name.
    auto check = [&](auto& m, auto& display) {
        display.setpParentWindow(&window);
        display.setWindowPad(5, 5, 10, 5);
        display.setpData(&m, &xAxis, &realY);
        display.draw();
        EXPECT_EQ(outline(105, 100), kDrawn);
        // Each display closes while its marker and realY, both local to the test, still exist.
        display.close();
    };
    CSimpleObj<long> yl;
    CSimpleObj<long long> yll;
    CSimpleObj<float> yf;
    yl.set(5);
    yll.set(5);
    yf.set(5.0f);
    CMarkerBaseObj<long> ml;
    CMarkerBaseObj<long long> mll;
    CMarkerBaseObj<float> mf;
    ml.setpData(&x, &x, &yl, &yl);
    mll.setpData(&x, &x, &yll, &yll);
    mf.setpData(&x, &x, &yf, &yf);
    CMarkerDisplay<long> dl;
    CMarkerDisplay<long long> dll;
    CMarkerDisplay<float> df;
    check(ml, dl);
    check(mll, dll);
    check(mf, df);
}

}  // namespace
