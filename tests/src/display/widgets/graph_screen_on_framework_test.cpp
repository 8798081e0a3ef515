// A graph screen on the real framework and display core
// (tests/src/display/widgets/graph_screen_fixture.h), read back as a client
// reads it: the instrument's PNG decoded by Pillow.
#include <cmath>

#include "tests/sorrel/basic/counting_observer.h"
#include "tests/src/display/widgets/graph_screen_fixture.h"

namespace {

// The screens' trace shapes.
double flat(int) { return 5.0; }
// Samples 80 to 179 are high, so a marker on sample 100 has level trace on both sides.
double pulse(int i) { return i >= 80 && i < 180 ? 15.0 : 2.0; }

TEST_F(GraphScreen, GraticuleMarkersAndAFlatTrace) {
    // The marker gets its x while the trace is not yet filled; the announcement in fill then
    // brings trace and marker to the screen.
    markerX.set(200.0);
    drawScreen();
    fill(flat);
    readScreen();
    for (int i = 0; i <= 10; ++i) {
        const int row = 10 + 18 * i, column = 40 + 25 * i;
        for (int x : {41, 52, 120, 289}) {
            if (row == 28 && x != 120) continue;  // under the Y annotation's texts
            EXPECT_EQ(pen(x, row), 9) << x << "," << row;
        }
        for (int y : {11, 19, 100, 189}) EXPECT_EQ(pen(column, y), 9) << column << "," << y;
    }
    for (int x : {36, 294}) {
        EXPECT_EQ(pen(x, 186), 5) << x;
        EXPECT_EQ(pen(x, 194), 5) << x;
    }
    EXPECT_EQ(pen(40, 190), 5);
    EXPECT_EQ(pen(290, 190), 5);
    // The x is read back from the object, since the marker may have moved it to a sample. On the
    // default range of 0 to 20 the value 5 lies at row 10 + 15 / 20 * 180 = 145.
    const int tip = 40 + xAxis.convert(markerX.get());
    EXPECT_EQ(pen(tip, 145), 8) << "the diamond's tip on the trace";
    for (int x = 40; x <= 290; ++x)
        if (std::abs(x - tip) > 3) {
            EXPECT_EQ(pen(x, 145), 5) << x;
        }
    // The rows next to the trace must be free of its pen: the line is one pixel thick.
    EXPECT_NE(pen(100, 144), 5);
    EXPECT_NE(pen(100, 146), 5);
}

TEST_F(GraphScreen, ANewScaleMovesTheTraceRedrawingEachPartOnce) {
    markerX.set(200.0);
    drawScreen();
    fill(flat);
    CountingObserver chevrons;
    chevrons.watch(&yAxis);
    // Counting starts after the first drawing and the fill, so the counts below belong to the
    // scale change alone.
    traceDisplay.draws = markerDisplay.draws = 0;
    yScale.set(1.0);  // through the evaluator; the group signal's coupling tells the axis
    EXPECT_EQ(yScale.get(), 1.0);
    EXPECT_EQ(chevrons.updates, 1);
    EXPECT_EQ(traceDisplay.draws, 1);
    EXPECT_EQ(markerDisplay.draws, 1);
    readScreen();
    // One unit per division makes the range 0 to 10, so the value 5 moves from row 145 to the
    // middle, 10 + 90 = 100.
    EXPECT_EQ(pen(100, 100), 5);
    EXPECT_NE(pen(100, 145), 5);
    EXPECT_EQ(pen(40 + xAxis.convert(markerX.get()), 100), 8);
}

TEST_F(GraphScreen, AMarkerSnapsToItsSampleWithItsDiamondOnTheTrace) {
    drawScreen();
    fill(pulse);
    markerX.set(100.0);
    EXPECT_EQ(markerX.get(), trace.getX(100));
    // 260 samples from 0 to 260 have 259 gaps, so sample 100 lies at about 100.39, the nearest to
    // 100; the marker writes that x back into its object.
    EXPECT_DOUBLE_EQ(markerX.get(), 100.0 * 260 / 259);
    EXPECT_EQ(markerY.get(), 15.0);
    readScreen();
    const int tx = 40 + xAxis.convert(markerX.get());
    const int ty = 10 + yAxis.convert(15.0);
    ASSERT_EQ(ty, 55);
    // Offsets from the lower tip, which sits on the trace: the diamond stands above it, six rows
    // high and three columns to either side.
    for (auto [dx, dy] : {std::pair{0, 0}, {-3, -3}, {0, -6}, {3, -3}, {-1, -1}, {1, -5}})
        EXPECT_EQ(pen(tx + dx, ty + dy), 8) << dx << "," << dy;
    EXPECT_EQ(pen(tx - 5, ty), 5) << "the trace on either side";
    EXPECT_EQ(pen(tx + 5, ty), 5);
}

TEST_F(GraphScreen, TheWholeScreen) {
    // Ten divisions of 20 show x from 0 to 200, which holds the bell's peak near 130 and the
    // marker near 150.
    xScale.set(20.0);
    drawScreen();
    fill([](int i) { return 2.0 + 14.0 * std::exp(-std::pow((i - 130) / 35.0, 2)); });
    markerX.set(150.0);
    readScreen();
    expectWidgetPicture("graph_screen");
}

TEST_F(GraphScreen, AnnouncementsLeaveTheFreeNodesAsTheyWere) {
    drawScreen();
    fill(pulse);
    markerX.set(100.0);
    const int32_t free = dsNodesAvailable();
    for (int n = 0; n < 1000; ++n) {
        // Sample 100 is the one under the marker, so each announcement changes its y too. The last
        // round, n = 999, is odd and leaves 15.
        trace.setY(100, n % 2 == 0 ? 10.0 : 15.0);
        trace.notify();
    }
    EXPECT_EQ(dsNodesAvailable(), free);
    EXPECT_EQ(markerY.get(), 15.0);
}

}  // namespace
