// The graph screens' parts on the real framework and display core, put
// together as the graph screens do: a 300 x 200 window at (10, 20) anchored
// at its upper left; X and Y axes on the graph's reference, scale and
// position settings (0 ... 260 and 0 ... 20 at their defaults); the trace of
// 260 points from 0 to 260 and its display on the axes' pads; a trace
// marker over simple x and y objects and its diamond.  Each setting is bound
// to its generated variable, function code and active function.
#pragma once

#include <vector>

#include "sorrel/basic/marker_obj.h"
#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/display/marker_display.h"
#include "sorrel/display/trace_display.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/src/display/widgets/graph_fixture.h"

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
                  &AFUN_pavo_SystemHardkey_comms_spectrum_xRef, MESS_sorrelRefX);
        bindFloat(xScale, &IST_pavo_SystemHardkey_comms_spectrum_xScalePerDiv,
                  &FCOD_pavo_SystemHardkey_comms_spectrum_xScalePerDiv,
                  &AFUN_pavo_SystemHardkey_comms_spectrum_xScalePerDiv, MESS_sorrelScalePerDivX);
        bindEnum(xPosition, &IST_pavo_SystemHardkey_comms_spectrum_xRefPosition,
                 &FCOD_pavo_SystemHardkey_comms_spectrum_xRefPosition,
                 &AFUN_pavo_SystemHardkey_comms_spectrum_xRefPosition);
        bindFloat(yRef, &IST_pavo_SystemHardkey_comms_spectrum_yRef, &FCOD_pavo_SystemHardkey_comms_spectrum_yRef,
                  &AFUN_pavo_SystemHardkey_comms_spectrum_yRef, MESS_sorrelRefY);
        bindFloat(yScale, &IST_pavo_SystemHardkey_comms_spectrum_yScalePerDiv,
                  &FCOD_pavo_SystemHardkey_comms_spectrum_yScalePerDiv,
                  &AFUN_pavo_SystemHardkey_comms_spectrum_yScalePerDiv, MESS_sorrelScalePerDivY);
        bindEnum(yPosition, &IST_pavo_SystemHardkey_comms_spectrum_yRefPosition,
                 &FCOD_pavo_SystemHardkey_comms_spectrum_yRefPosition,
                 &AFUN_pavo_SystemHardkey_comms_spectrum_yRefPosition);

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
    void bindEnum(CQzlEnumObj& o, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af) {
        o.setQzlHandles(handles);
        o.setIstate(ist);
        o.setFcode(fcode);
        o.setAfun(af);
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
