// A graph screen on the real framework and display core, put together as
// the graph screens do: the trace of 260 points from 0 to 260 on X and Y
// axes bound to the graph's reference, scale and position settings, its
// trace display, and a trace marker with its diamond.  The screen is read
// back as a client reads it, the instrument's PNG decoded by Pillow.
#include <cmath>

#include "sorrel/basic/marker_obj.h"
#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/display/marker_display.h"
#include "sorrel/display/trace_display.h"
#include "src/vrex_tabs/mcat_table.h"
#include "tests/sorrel/basic/counting_observer.h"
#include "tests/sorrel/display/framework_widgets_fixture.h"
#include "tests/sorrel/display/graph_fixture.h"

namespace {

// Stand-ins for the generated active functions of the six settings: the
// engine formats each value through its function code, the numbers in the
// float discipline's own format, the positions as numbers.
constexpr Fp2_AFNumeric numberAF(Fp2_FcodCell fcode) {
    return Fp2_AFNumeric{{fcode, &DISC_std_float64, nullptr, nullptr, nullptr, 0, 0, FP2_NO_RPGA, nullptr,
                          FP2_NUMERIC_AF, nullptr, nullptr},
                         nullptr, nullptr};
}
const Fp2_AFNumeric xRefAF = numberAF(&FCOD_pavo_SystemHardkey_comms_spectrum_xRef);
const Fp2_AFNumeric xScaleAF = numberAF(&FCOD_pavo_SystemHardkey_comms_spectrum_xScalePerDiv);
const Fp2_AFNumeric yRefAF = numberAF(&FCOD_pavo_SystemHardkey_comms_spectrum_yRef);
const Fp2_AFNumeric yScaleAF = numberAF(&FCOD_pavo_SystemHardkey_comms_spectrum_yScalePerDiv);
const Fp2_AFPtr AFUN_testXRef = &xRefAF.header;
const Fp2_AFPtr AFUN_testXScale = &xScaleAF.header;
const Fp2_AFPtr AFUN_testYRef = &yRefAF.header;
const Fp2_AFPtr AFUN_testYScale = &yScaleAF.header;

// A display that counts its draws.
template <typename Base>
struct Counted : Base {
    void draw() override {
        ++draws;
        Base::draw();
    }
    int draws = 0;
};

class GraphScreen : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        bindFloat(xRef, &IST_pavo_SystemHardkey_comms_spectrum_xRef, &FCOD_pavo_SystemHardkey_comms_spectrum_xRef,
                  &AFUN_testXRef, MESS_sorrelRefX);
        bindFloat(xScale, &IST_pavo_SystemHardkey_comms_spectrum_xScalePerDiv,
                  &FCOD_pavo_SystemHardkey_comms_spectrum_xScalePerDiv, &AFUN_testXScale, MESS_sorrelScalePerDivX);
        bindEnum(xPosition, &IST_pavo_SystemHardkey_comms_spectrum_xRefPosition,
                 &FCOD_pavo_SystemHardkey_comms_spectrum_xRefPosition);
        bindFloat(yRef, &IST_pavo_SystemHardkey_comms_spectrum_yRef, &FCOD_pavo_SystemHardkey_comms_spectrum_yRef,
                  &AFUN_testYRef, MESS_sorrelRefY);
        bindFloat(yScale, &IST_pavo_SystemHardkey_comms_spectrum_yScalePerDiv,
                  &FCOD_pavo_SystemHardkey_comms_spectrum_yScalePerDiv, &AFUN_testYScale, MESS_sorrelScalePerDivY);
        bindEnum(yPosition, &IST_pavo_SystemHardkey_comms_spectrum_yRefPosition,
                 &FCOD_pavo_SystemHardkey_comms_spectrum_yRefPosition);

        window = makeGraphWindow(root);
        xAxis.setpParentWindow(&window);
        yAxis.setpParentWindow(&window);
        xAxis.open(&xRef, &xRef, &xScale, &xScale, &xPosition, &xPosition);
        yAxis.open(&yRef, &yRef, &yScale, &yScale, &yPosition, &yPosition);

        trace.setStart(0.0);
        trace.setStop(260.0);
        trace.setSize(260);
        traceDisplay.setpParentWindow(&window);
        traceDisplay.setWindowPad(40, 10, 10, 10);
        traceDisplay.open(&trace, &xAxis, &yAxis);

        markerX.set(-1.0);
        marker.setpData(&trace, &markerX, &markerX, &markerY, &markerY);
        markerDisplay.setpParentWindow(&window);
        markerDisplay.setWindowPad(40, 10, 10, 10);
        markerDisplay.open(&marker, &xAxis, &yAxis);
    }
    void TearDown() override {
        markerDisplay.close();
        traceDisplay.close();
        yAxis.close();
        xAxis.close();
        WidgetsOnFramework::TearDown();
    }
    void bindFloat(CQzlFloat64Obj& o, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af, Mcat_Message name) {
        o.setQzlHandles(handles);
        o.setIstate(ist);
        o.setFcode(fcode);
        o.setAfun(af);
        o.setNameMess(name);
        o.setLabelMess(name);  // the Y annotation shows the label
    }
    void bindEnum(CQzlEnumObj& o, Qzl_IstCell ist, Qzl_FcodCell fcode) {
        o.setQzlHandles(handles);
        o.setIstate(ist);
        o.setFcode(fcode);
        o.setAfun(&AFUN_testOther);
        o.setNameMess(MESS_sorrelRefPos);
    }
    // The screen drawn as the screen's window draws its displays.
    void drawScreen() {
        xAxis.draw();
        yAxis.draw();
        traceDisplay.draw();
        markerDisplay.draw();
    }
    // Fills the trace with notification off and announces it once.
    template <typename F>
    void fill(F y) {
        trace.values().setNotification(0);
        for (int i = 0; i < trace.getSize(); ++i) trace.setY(i, y(i));
        trace.values().setNotification(1);
        trace.notify();
    }
    // The pen at a window point of the screen a client reads.
    int pen(int x, int y) const { return pens[(kGraphY + y) * 320 + kGraphX + x]; }
    void readScreen() {
        flushSync();
        pens = screenPensFromPng();
        ASSERT_EQ(pens.size(), 320u * 240u);
    }

    CQzlFloat64Obj xRef, xScale, yRef, yScale;
    CQzlEnumObj xPosition, yPosition;
    DsWindow window = 0;
    CRefScaleLinearXAxis xAxis;
    CRefScaleLinearYAxis yAxis;
    CSimpleTraceData<double> trace;
    Counted<CTraceDisplay> traceDisplay;
    CSimpleObj<double> markerX, markerY;
    CMarkerTraceObj<double> marker;
    Counted<CMarkerDisplay<double>> markerDisplay;
    std::vector<uint8_t> pens;
};

// The screens' trace shapes.
double flat(int) { return 5.0; }
double pulse(int i) { return i >= 80 && i < 180 ? 15.0 : 2.0; }

TEST_F(GraphScreen, GraticuleMarkersAndAFlatTrace) {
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
    const int tip = 40 + xAxis.convert(markerX.get());
    EXPECT_EQ(pen(tip, 145), 8) << "the diamond's tip on the trace";
    for (int x = 40; x <= 290; ++x)
        if (std::abs(x - tip) > 3) {
            EXPECT_EQ(pen(x, 145), 5) << x;
        }
    EXPECT_NE(pen(100, 144), 5);
    EXPECT_NE(pen(100, 146), 5);
}

TEST_F(GraphScreen, ANewScaleMovesTheTraceRedrawingEachPartOnce) {
    markerX.set(200.0);
    drawScreen();
    fill(flat);
    CountingObserver chevrons;
    chevrons.watch(&yAxis);
    traceDisplay.draws = markerDisplay.draws = 0;
    yScale.set(1.0);  // through the evaluator; the group signal's coupling tells the axis
    EXPECT_EQ(yScale.get(), 1.0);
    EXPECT_EQ(chevrons.updates, 1);
    EXPECT_EQ(traceDisplay.draws, 1);
    EXPECT_EQ(markerDisplay.draws, 1);
    readScreen();
    EXPECT_EQ(pen(100, 100), 5);
    EXPECT_NE(pen(100, 145), 5);
    EXPECT_EQ(pen(40 + xAxis.convert(markerX.get()), 100), 8);
}

TEST_F(GraphScreen, AMarkerSnapsToItsSampleWithItsDiamondOnTheTrace) {
    drawScreen();
    fill(pulse);
    markerX.set(100.0);
    EXPECT_EQ(markerX.get(), trace.getX(100));
    EXPECT_DOUBLE_EQ(markerX.get(), 100.0 * 260 / 259);
    EXPECT_EQ(markerY.get(), 15.0);
    readScreen();
    const int tx = 40 + xAxis.convert(markerX.get());
    const int ty = 10 + yAxis.convert(15.0);
    ASSERT_EQ(ty, 55);
    for (auto [dx, dy] : {std::pair{0, 0}, {-3, -3}, {0, -6}, {3, -3}, {-1, -1}, {1, -5}})
        EXPECT_EQ(pen(tx + dx, ty + dy), 8) << dx << "," << dy;
    EXPECT_EQ(pen(tx - 5, ty), 5) << "the trace on either side";
    EXPECT_EQ(pen(tx + 5, ty), 5);
}

TEST_F(GraphScreen, TheWholeScreen) {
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
    const int32_t free = availDsNodes;
    for (int n = 0; n < 1000; ++n) {
        trace.setY(100, n % 2 == 0 ? 10.0 : 15.0);
        trace.notify();
    }
    EXPECT_EQ(availDsNodes, free);
    EXPECT_EQ(markerY.get(), 15.0);
}

}  // namespace
