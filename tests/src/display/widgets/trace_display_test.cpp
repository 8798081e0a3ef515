// The trace display: one polyline through every point against two axes,
// points beyond an axis on the plot area's edge, replaced on every
// announcement of the trace or an axis, and nothing drawn without a trace,
// both axes or a parent.
#include "sorrel/display/trace_display.h"
#include "tests/src/display/widgets/graph_fixture.h"

namespace {

// The window spans the screen's width, 20 rows down.
int graphPixel(int x, int y) { return lcdVisiblePixel(x, 20 + y); }

// The pens of the shown frame over the window.
int countPen(int pen) {
    int n = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) n += graphPixel(x, y) == pen;
    return n;
}

// A 320 x 200 graph with axes from 0 to 10 on both sides and the display
// on the axes' default pads; the axes are bound but neither drawn nor
// watched, so the trace is alone on the screen.
class TraceOnAxes : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        window = createWindow(root_, 0, 20, 320, 200);
        setAnchor(window, LEFT_TOP);
        background(window, 16);
        for (CRefScaleLinearAxis* a : {static_cast<CRefScaleLinearAxis*>(&xAxis), static_cast<CRefScaleLinearAxis*>(&yAxis)})
            a->setpParentWindow(&window);
        xv.bind(xAxis);
        yv.bind(yAxis);
        display.setpParentWindow(&window);
        display.setWindowPad(40, 10, 10, 10);
        line(0, 10, 10, 0);
        display.open(&trace, &xAxis, &yAxis);
    }
    void TearDown() override {
        display.close();
        Widgets::TearDown();
    }
    // Two points: (start, y0) and (stop, y1).
    void line(double start, double stop, double y0, double y1) {
        trace.setStart(start);
        trace.setStop(stop);
        trace.setSize(2);
        trace.setY(0, y0);
        trace.setY(1, y1);
    }

    DsWindow window = 0;
    AxisValues xv{0, 1, 3}, yv{0, 1, 3};
    CRefScaleLinearXAxis xAxis;
    CRefScaleLinearYAxis yAxis;
    CSimpleTraceData<double> trace;
    CTraceDisplay display;
};

TEST_F(TraceOnAxes, RangeEndsLandOnThePlotCornersAndOutsidePointsOnTheEdges) {
    struct Row {
        double start, stop, y0, y1;
    };
    const Row rows[] = {
        {0, 10, 10, 0},       // x minimum with y maximum, x maximum with y minimum
        {-5, 15, 20, -20},    // beyond both ends of both axes
        {-100, 100, 1e9, -1e9},
    };
    for (const Row& r : rows) {
        line(r.start, r.stop, r.y0, r.y1);
        trace.notify();
        flushSync();
        EXPECT_EQ(graphPixel(40, 10), 5) << r.start;
        EXPECT_EQ(graphPixel(310, 190), 5) << r.start;
        EXPECT_EQ(graphPixel(175, 100), 5) << r.start;
        EXPECT_EQ(graphPixel(39, 9), 16) << r.start;
        EXPECT_EQ(graphPixel(311, 191), 16) << r.start;
        EXPECT_EQ(countPen(5), 271) << r.start;  // one pixel a column from 40 to 310
    }
}

TEST_F(TraceOnAxes, AnAxisAnnouncementRedrawsTheTrace) {
    display.draw();
    yv.scale.set(2);  // 0 to 20: the line's top end moves down to y = 10 of 20
    yAxis.reDraw();   // the axis's redraw is what tells the display
    flushSync();
    EXPECT_EQ(graphPixel(40, 100), 5);
    EXPECT_NE(graphPixel(40, 10), 5);
}

TEST_F(TraceOnAxes, AZeroPointTraceRemovesThePolyline) {
    const int32_t free = dsNodesAvailable();
    trace.notify();
    EXPECT_EQ(dsNodesAvailable(), free - 1);
    trace.setSize(0);
    trace.notify();
    flushSync();
    EXPECT_EQ(countPen(5), 0);
    EXPECT_EQ(dsNodesAvailable(), free - 1) << "an empty polyline in its place";
}

TEST_F(TraceOnAxes, APenTakesEffectAtTheNextDraw) {
    display.draw();
    display.setPen(7);
    flushSync();
    EXPECT_EQ(graphPixel(175, 100), 5);
    display.reDraw();
    flushSync();
    EXPECT_EQ(graphPixel(175, 100), 7);
}

TEST_F(TraceOnAxes, HideShowAndRaiseActOnTheDrawnPolyline) {
    display.hide();  // nothing drawn yet: nothing happens
    display.show();
    display.raise();
    display.draw();
    display.hide();
    flushSync();
    EXPECT_EQ(countPen(5), 0);
    display.show();
    flushSync();
    EXPECT_GT(countPen(5), 0);
}

TEST_F(TraceOnAxes, AfterCloseAnnouncementsDrawNothing) {
    const int32_t free = dsNodesAvailable();
    display.draw();
    display.close();
    EXPECT_EQ(dsNodesAvailable(), free);
    trace.notify();
    yAxis.reDraw();  // its markers are drawn, the trace is not
    flushSync();
    for (int x : {40, 175, 250}) EXPECT_NE(graphPixel(x, 10 + (x - 40) * 2 / 3), 5) << x;
    display.close();  // twice: harmless
}

TEST_F(TraceOnAxes, WithoutParentOrAnAxisNothingIsDrawnAndTheOldLineStays) {
    DsWindow none = 0;
    display.setpParentWindow(&none);
    const int32_t free = dsNodesAvailable();
    display.draw();
    EXPECT_EQ(dsNodesAvailable(), free) << "parent tag 0";
    display.setpParentWindow(&window);
    display.draw();
    display.setpData(&trace, &xAxis, nullptr);
    line(0, 10, 0, 10);
    display.draw();
    flushSync();
    EXPECT_EQ(graphPixel(40, 10), 5) << "the line drawn before stays";
    EXPECT_EQ(dsNodesAvailable(), free - 1);
    display.setpData(nullptr, &xAxis, &yAxis);
    display.draw();
    EXPECT_EQ(graphPixel(40, 10), 5);
    display.setpData(&trace, &xAxis, &yAxis);
}

}  // namespace
