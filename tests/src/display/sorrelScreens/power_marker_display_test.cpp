// The power marker display on the display core: the vertical line at the
// marker's column with its foot and the number below the plot area, one line
// object however often it is drawn, nothing without a marker, and no redraw
// once closed.
#include "sorrel/basic/qzl_2d_arrays.h"
#include "src/display/sorrelScreens/power_marker_display.h"
#include "tests/src/display/widgets/widget_fixture.h"
#include "tests/support/popup_requests.h"

namespace {

// An axis that puts every value at one column.
struct FixedAxis : CBaseAxis {
    explicit FixedAxis(DcUnits at) : at(at) {}
    DcUnits convert(double) override { return at; }
    double getMin() override { return 0; }
    double getMax() override { return 0; }
    void draw() override {}
    void reDraw() override { notify(); }
    void open() override {}
    void close() override {}
    void hide() override {}
    void show() override {}
    void raise() override {}
    DcUnits at;
};

// The marker's time, one element whatever the pair.
struct Times : TwoDArray<double> {
    double t = 0;
    void update(ISubject*) override {}
    void set(long, long, double x) override { t = x; }
    double get(long, long) override { return t; }
    void setSize(long, long) override {}
    tIndex getSize() override { return 1; }
    const char* getString(long, long) override { return ""; }
};

constexpr int kMarkerPen = 3;

// A 100 x 240 window at the root's upper left, and a marker display in it
// padded (10, 0, 0, 20) on an axis that converts every time to 50.
class PowerMarkerLine : public Widgets {
protected:
    void SetUp() override {
        Widgets::SetUp();
        window = createWindow(root_, 0, 0, 100, 240);
        setAnchor(window, LEFT_TOP);
        background(window, 16);
        marker.setpData(&times, &subject, &power, &power);
        display.setpParentWindow(&window);
        display.setWindowPad(10, 0, 0, 20);
    }
    void TearDown() override {
        display.close();
        Widgets::TearDown();
    }
    static int at(int x, int y) {
        flushSync();
        return pixel(x, y);
    }

    DsWindow window = 0;
    Times times;
    CSimpleSubject subject;
    CSimpleObj<double> power;
    CPowerMarkerObj<double> marker;
    FixedAxis axis{50};
    CPowerMarkerDisplay<double> display;
};

TEST_F(PowerMarkerLine, TheLineRunsDownThePlotAreaWithItsFootAndNumberBelow) {
    display.open(1);
    display.open(&marker, &axis);
    display.draw();
    for (int y : {0, 100, 219, 220}) EXPECT_EQ(at(60, y), kMarkerPen) << y;
    EXPECT_EQ(at(61, 220), kMarkerPen) << "the foot";
    EXPECT_EQ(at(61, 219), 16) << "one pixel wide";
    EXPECT_EQ(at(59, 100), 16);
    // The label's top-left corner at the line's foot: its background is the
    // marker's pen, its text the number.
    EXPECT_EQ(at(62, 222), kMarkerPen);
    EXPECT_EQ(itemText(display.lineTag()), "");
    EXPECT_EQ(queryPen(display.lineTag()), kMarkerPen);
}

TEST_F(PowerMarkerLine, DrawingTwiceLeavesOneLineAndAMoveReplacesIt) {
    display.open(2);
    display.open(&marker, &axis);
    display.draw();
    const int32_t free = dsNodesAvailable();
    display.draw();
    EXPECT_EQ(dsNodesAvailable(), free) << "the line and the label replaced, not added";
    axis.at = 30;
    subject.notify();  // the marker tells the display
    EXPECT_EQ(at(40, 100), kMarkerPen);
    EXPECT_EQ(at(60, 100), 16) << "the old line is gone";
    EXPECT_EQ(dsNodesAvailable(), free);
}

// Without a marker, drawing draws nothing however often; with number 3 the
// label has no text; after close nothing it watched redraws it.
TEST_F(PowerMarkerLine, NothingWithoutAMarkerNoNumberPastTwoAndNoRedrawWhenClosed) {
    const int32_t free = dsNodesAvailable();
    display.open(3);
    display.setpData(nullptr, &axis);
    display.open();
    for (int i = 0; i < 3; ++i) display.draw();
    EXPECT_EQ(dsNodesAvailable(), free);
    EXPECT_EQ(at(60, 100), 16);

    display.open(&marker, &axis);
    display.draw();
    EXPECT_EQ(at(60, 100), kMarkerPen);
    EXPECT_EQ(at(62, 222), 16) << "number 3: the label is no text, nothing drawn";

    display.close();
    EXPECT_EQ(display.lineTag(), 0);
    EXPECT_EQ(at(60, 100), 16);
    axis.at = 20;
    subject.notify();
    axis.reDraw();
    EXPECT_EQ(at(30, 100), 16) << "closed: no redraw";
    EXPECT_EQ(dsNodesAvailable(), free);
}

}  // namespace
