// The reference-scale axes: the range by reference position, the mapping
// clamped to the plot area, the graticule, the Y axis's reference markers
// and the annotations on screen, and what hide, close and a missing parent
// leave.
#include <string>

#include "tests/sorrel/basic/counting_observer.h"
#include "tests/src/display/widgets/graph_fixture.h"

namespace {

class Axes : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        window = makeGraphWindow(root_);
    }
    DsWindow window = 0;
};

// The range spans ten divisions, here 20 for a scale of 2. Position 1 puts the reference 5 at the
// top (-15 to 5), 2 in the middle (-5 to 15) and 3 at the bottom (5 to 25). Any other position
// tried, like an axis without objects, gives the empty range 0 to 0. No window is needed for this.
TEST(AxisRange, ByReferencePosition) {
    struct Row {
        int position;
        double min, max;
    };
    const Row rows[] = {{1, -15, 5}, {2, -5, 15}, {3, 5, 25}, {4, 0, 0}, {0, 0, 0}};
    for (const Row& r : rows) {
        AxisValues v(5, 2, r.position);
        CRefScaleLinearYAxis y;
        v.bind(y);
        EXPECT_EQ(y.getMin(), r.min) << r.position;
        EXPECT_EQ(y.getMax(), r.max) << r.position;
    }
    CRefScaleLinearXAxis unbound;
    EXPECT_EQ(unbound.getMin(), 0.0);
    EXPECT_EQ(unbound.getMax(), 0.0);
}

TEST_F(Axes, ConvertClampsToThePlotArea) {
    CRefScaleLinearYAxis y;
    CRefScaleLinearXAxis x;
    y.setpParentWindow(&window);
    x.setpParentWindow(&window);
    AxisValues yv(0, 10, 1), xv(0, 26, 3);
    yv.bind(y);
    xv.bind(x);
    struct Row {
        CBaseAxis* axis;
        double value;
        DcUnits offset;
    };
    // The plot area of the 300 x 200 window is 250 wide and 180 high. Y runs from -100 to 0 and
    // counts offsets down from its maximum, so -50 gives 50 / 100 * 180 = 90. X runs from 0 to
    // 260, so 130 gives 130 / 260 * 250 = 125. Values outside stop at the nearer edge, and NAN
    // gives 0.
    const Row rows[] = {
        {&y, -50, 90}, {&y, 5, 0}, {&y, -150, 180}, {&y, 0, 0}, {&y, -100, 180}, {&y, NAN, 0},
        {&x, 0, 0},    {&x, 130, 125}, {&x, 260, 250}, {&x, 300, 250}, {&x, -1, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(r.axis->convert(r.value), r.offset) << r.value;
    // Minimum and maximum are now equal, so there is no span to divide by; the answer must be 0
    // for values on either side.
    yv.position.set(4);  // an empty range
    for (double v : {-50.0, 0.0, 50.0}) EXPECT_EQ(y.convert(v), 0) << v;

    // Two ways to have no parent: a pointer to a zero window handle, and no pointer at all.
    DsWindow none = 0;
    x.setpParentWindow(&none);
    EXPECT_EQ(x.convert(130), 0);
    x.setpParentWindow(nullptr);
    EXPECT_EQ(x.convert(130), 0);
}

TEST_F(Axes, GraticuleAndReferenceMarkersFollowThePosition) {
    CRefScaleLinearYAxis y;
    CRefScaleLinearXAxis x;
    AxisValues yv(0, 2, 3), xv(0, 26, 3);
    for (CRefScaleLinearAxis* a : {static_cast<CRefScaleLinearAxis*>(&y), static_cast<CRefScaleLinearAxis*>(&x)})
        a->setpParentWindow(&window);
    yv.open(y);
    xv.open(x);
    CountingObserver told;
    told.watch(&y);
    x.draw();
    y.draw();  // its markers over the X axis's edge lines
    EXPECT_EQ(told.updates, 1) << "the draw's redraw";
    flushSync();
    for (int i = 0; i <= 10; ++i) {
        // Eleven lines each way, 18 rows and 25 columns apart: rows 10 to 190, columns 40 to 290.
        // The points read on a row lie between the columns and the other way round, so each pixel
        // belongs to one line.
        const int row = 10 + 18 * i, column = 40 + 25 * i;
        EXPECT_EQ(graphPixel(52, row), 9) << row;
        EXPECT_EQ(graphPixel(289, row), 9) << row;
        EXPECT_EQ(graphPixel(column, 19), 9) << column;
        EXPECT_EQ(graphPixel(column, 181), 9) << column;
    }
    EXPECT_NE(graphPixel(52, 11), 9);
    EXPECT_NE(graphPixel(53, 19), 9);
    struct Point {
        int x, y;
    };
    // Each marker is a chevron with its tip on the plot's edge, at column 40 or 290 in the
    // reference row yr, and its arms reach four rows up and down outside the plot.
    auto chevrons = [](int yr) {
        return std::vector<Point>{{36, yr - 4}, {38, yr - 2}, {40, yr}, {38, yr + 2}, {36, yr + 4},
                                  {294, yr - 4}, {292, yr - 2}, {290, yr}, {292, yr + 2}, {294, yr + 4}};
    };
    // The reference is at the bottom for position 3, which is row 10 + 180 = 190; position 2 below
    // moves it to the middle, 10 + 90 = 100.
    for (const Point& p : chevrons(190)) EXPECT_EQ(graphPixel(p.x, p.y), 5) << p.x << "," << p.y;

    yv.position.set(2);  // the axis redraws on its own
    EXPECT_EQ(told.updates, 2);
    flushSync();
    for (const Point& p : chevrons(100)) EXPECT_EQ(graphPixel(p.x, p.y), 5) << p.x << "," << p.y;
    // Row 186 is the upper end of the left chevron that stood at 190. It lies outside the
    // graticule, so the window's background must show again.
    EXPECT_EQ(graphPixel(36, 186), 16) << "the old marker is gone";
    x.close();
    y.close();
}

TEST_F(Axes, HideLeavesMarkersAndAnnotations) {
    CRefScaleLinearYAxis y;
    AxisValues yv(0, 2, 3);
    y.setpParentWindow(&window);
    yv.open(y);
    y.draw();
    flushSync();
    // The band is read before hiding and again after. Row 28 of the graticule and its columns run
    // through it and do change, so only the pixels with the text's pen 1 are compared.
    const std::vector<uint8_t> annotation = [] {
        std::vector<uint8_t> pens;
        for (int py = 22; py < 36; ++py)
            for (int px = 0; px < 300; ++px) pens.push_back(uint8_t(graphPixel(px, py)));
        return pens;
    }();
    y.hide();
    flushSync();
    EXPECT_NE(graphPixel(52, 10), 9) << "the graticule hides";
    EXPECT_EQ(graphPixel(36, 186), 5) << "the markers stay";
    std::vector<uint8_t> after;
    for (int py = 22; py < 36; ++py)
        for (int px = 0; px < 300; ++px) after.push_back(uint8_t(graphPixel(px, py)));
    // Without this count, a band with no text at all would pass the comparison.
    int text = 0;
    for (size_t i = 0; i < annotation.size(); ++i)
        if (annotation[i] == 1) {
            ++text;
            EXPECT_EQ(after[i], 1) << "annotation pixel " << i;
        }
    EXPECT_GT(text, 0) << "the annotation shows";
    y.show();
    flushSync();
    EXPECT_EQ(graphPixel(52, 10), 9);
    y.close();
}

TEST_F(Axes, CloseTwiceAndReopen) {
    CRefScaleLinearYAxis y;
    AxisValues yv(0, 2, 3);
    y.setpParentWindow(&window);
    // Taken before open, so the difference after close is what the axis leaves behind: its
    // annotation texts.
    const int32_t before = dsNodesAvailable();
    yv.open(y);
    y.draw();
    CountingObserver told;
    told.watch(&y);
    y.close();
    const int32_t closed = dsNodesAvailable();
    EXPECT_EQ(before - closed, 4) << "graticule and markers gone, the four annotation texts stay";
    y.close();
    EXPECT_EQ(dsNodesAvailable(), closed);
    // The axis still knows the object but has stopped watching it, so the change is not passed on
    // to the axis's own observers.
    yv.ref.set(1.0);
    EXPECT_EQ(told.updates, 0) << "no longer watching";
    // open without arguments uses the objects bound earlier and watches them again. The two
    // updates are the draw and the change of the reference.
    y.open();
    y.draw();
    yv.ref.set(2.0);
    EXPECT_EQ(told.updates, 2);
    y.close();
}

TEST_F(Axes, AnInvalidParentDrawsNothing) {
    DsWindow none = 0;
    CRefScaleLinearYAxis y;
    CRefScaleLinearXAxis x;
    AxisValues v(0, 2, 3);
    y.setpParentWindow(&none);
    v.open(y);
    v.open(x);  // no parent pointer at all
    const int32_t before = dsNodesAvailable();
    y.draw();
    x.draw();
    EXPECT_EQ(dsNodesAvailable(), before);
    y.close();
    x.close();
}

// The pens of a window band, and a text of the same font drawn alone there.
std::vector<uint8_t> band(int top, int height) {
    // Flushing here lets callers change the display and compare bands straight away.
    flushSync();
    std::vector<uint8_t> pens;
    for (int py = top; py < top + height; ++py)
        for (int px = 0; px < kGraphW; ++px) pens.push_back(uint8_t(graphPixel(px, py)));
    return pens;
}

TEST_F(Axes, XAnnotationIsReferenceThenScaleCutTo127Characters) {
    CSimpleObj<double> ref, scale;
    CSimpleObj<int> position;
    ref.setStringFormat("%.2f us");
    scale.setStringFormat("%.2f us");
    ref.set(10.0);
    scale.set(5.0);
    position.set(3);
    CRefScaleLinearXAxis x;
    x.setpParentWindow(&window);
    x.open(&ref, &ref, &scale, &scale, &position, &position);
    x.draw();
    // The graticule's bottom line, row 190, would otherwise run through the band of rows 185 to
    // 199.
    x.hide();  // the graticule out of the picture
    const std::vector<uint8_t> drawn = band(185, 15);
    x.close();
    // close leaves the annotation on the display, so it is destroyed here; otherwise the
    // comparison text would be drawn on top of it and the bands would match whatever that text
    // was.
    destroyObject(x.annot.getTextTag());
    const Item alone = drawTextFont(window, 40, 7, "10.00 us (5.00 us)", LEFT_BOTTOM, LEFT_TOP, 12);
    EXPECT_EQ(drawn, band(185, 15));
    // Two blank bands would be equal too, so the text must have left some ink.
    int ink = 0;
    for (uint8_t p : drawn) ink += p == 1;
    EXPECT_GT(ink, 0) << "the text lies in the band";
    destroyObject(alone);


    CSimpleObj<tString> wide;  // a 200-character reference text
    wide.set(std::string(200, 'w'));
    // The reference's number and its text come from separate objects: ref still gives the range
    // while wide gives the 200 characters shown.
    x.open(&ref, &wide, &scale, &scale, &position, &position);
    x.draw();
    const Item cut = drawTextFont(window, 40, 7, std::string(127, 'w').c_str(), LEFT_BOTTOM, LEFT_TOP, 12);
    // One character more is measurably wider, so the equal width above pins the cut at 127 and not
    // 128.
    const Item whole = drawTextFont(window, 40, 7, std::string(128, 'w').c_str(), LEFT_BOTTOM, LEFT_TOP, 12);
    EXPECT_EQ(queryWidth(x.annot.getTextTag()), queryWidth(cut));
    EXPECT_LT(queryWidth(cut), queryWidth(whole));
    destroyObject(cut);
    destroyObject(whole);
    x.close();
}

}  // namespace
