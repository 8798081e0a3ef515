// The two sample graphs: their traces drawn from the chosen pulses with the
// C library's noise, shown by the sample-trace menu's keys inside the pulse's
// band and marked as samples on the screen; the full-width graph's fields.
#include "tests/src/display/sorrelScreens/screens_fixture.h"

namespace {

constexpr int kTracePen = 5;

class SampleGraphs : public GraphicalScreens {
protected:
    void SetUp() override {
        GraphicalScreens::SetUp();
        if (HasFatalFailure()) return;
        menuHandle->menu(menuHandle, MENU_sorrelTraceExamples);
    }
    static CSorrelSampleGraph& shortGraph() { return *dynamic_cast<CSorrelSampleGraph*>(sorrelGraph); }
    static CFullWidthSorrelSampleGraph& fullGraph() { return *dynamic_cast<CFullWidthSorrelSampleGraph*>(fullWidthTrace); }
    // The trace pen's rows in screen columns x0 to x1 of the graph's window
    // (rows 20 to 129 from the top).
    static std::vector<int> traceRows(const std::vector<uint8_t>& pens, int x0, int x1) {
        std::vector<int> rows;
        for (int y = 20; y < 130; ++y)
            for (int x = x0; x < x1; ++x)
                if (pens[size_t(y) * 320 + size_t(x)] == kTracePen) rows.push_back(y);
        return rows;
    }
    static int countPen(const std::vector<uint8_t>& pens, int pen, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pens[size_t(y) * 320 + size_t(x)] == pen;
        return n;
    }
};

TEST_F(SampleGraphs, EachPointIsItsPulseScaledWithAtMostSevenOfNoise) {
    const struct {
        CSimpleTraceData<double>& trace;
        int (*waveform)(int);
    } graphs[] = {{shortGraph().traceData, sampleWaveform1}, {fullGraph().traceData, sampleWaveform2}};
    for (const auto& g : graphs) {
        SCOPED_TRACE(&g - graphs);
        ASSERT_EQ(g.trace.getSize(), 234);
        EXPECT_DOUBLE_EQ(g.trace.getX(0), 0.0);
        EXPECT_DOUBLE_EQ(g.trace.getX(233), 240.0);
        int noisy = 0;
        for (int i = 0; i < 234; ++i) {
            const double base = 0.45 * g.waveform(i);
            EXPECT_GE(g.trace.getY(i), base) << i;
            EXPECT_LE(g.trace.getY(i), base + 7) << i;
            noisy += g.trace.getY(i) != base;
        }
        EXPECT_GT(noisy, 100) << "the noise is the C library's";
    }
}

// The pulse's baseline low in the graph, its top high, on each graph's
// scale (the small one 0 to 20 over 0 to 240, the full-width one the
// graph settings' 0 to 20 over 0 to 260, 110 pixels high from row 20).
TEST_F(SampleGraphs, ShownByTheirKeysInsideThePulsesBandAndMarkedAsSamples) {
    const struct {
        LEX_CHAR key;
        DsWindow* window;
        const char* picture;
        CTextDisplay& notice;
        int lowX0, lowX1, highX0, highX1;   // screen columns of baseline and top
        int lowRow, highRow;                // baseline below, top above (screen rows)
        int noticeX0;
    } cases[] = {
        {kKey1, &graphSorrelWindow, "sample_short", shortGraph().notice, 3, 48, 70, 172, 20 + 66, 20 + 46, 150},
        {kKey2, &fullWidthSingleGraphWindow, "sample_full_width", fullGraph().notice, 3, 48, 76, 224, 20 + 68, 20 + 52,
         226},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        press({c.key});
        EXPECT_EQ((tagToPtr(*c.window)->flags & obDirectHide), 0);
        const std::vector<uint8_t> pens = screenPens(c.picture);
        ASSERT_EQ(pens.size(), 320u * 240u);
        const std::vector<int> low = traceRows(pens, c.lowX0, c.lowX1);
        const std::vector<int> high = traceRows(pens, c.highX0, c.highX1);
        ASSERT_FALSE(low.empty());
        ASSERT_FALSE(high.empty());
        EXPECT_GE(*std::min_element(low.begin(), low.end()), c.lowRow);
        EXPECT_LE(*std::max_element(high.begin(), high.end()), c.highRow);
        // (the y axis's reference markers reach a few rows below the window)
        EXPECT_EQ(countPen(pens, kTracePen, 2, 136, 240, 222), 0) << "nothing of the trace below its window";
        EXPECT_EQ(itemText(const_cast<CTextDisplay&>(c.notice).getTextTag()), "Sample trace");
        EXPECT_GT(countPen(pens, 8, c.noticeX0, 22, c.noticeX0 + 92, 38), 40) << "the notice, white on black";
        press({kKey0});
        EXPECT_NE((tagToPtr(*c.window)->flags & obDirectHide), 0);
        menuHandle->menu(menuHandle, MENU_sorrelTraceExamples);
    }
}

// The full-width graph focuses its gate field; down walks the gate and the
// two marker times; its readouts show their fixed values.
TEST_F(SampleGraphs, TheFullWidthGraphsFieldsAndReadouts) {
    press({kKey2});
    CFullWidthSorrelSampleGraph& g = fullGraph();
    ASSERT_EQ(pCurrentFormDisplay, static_cast<CFormKeyHandler*>(&g.gate));
    CFormKeyHandler* const ring[] = {&g.GateMarkerOneTime, &g.GateMarkerTwoTime, &g.gate};
    for (CFormKeyHandler* next : ring) {
        press({DOWN});
        EXPECT_EQ(pCurrentFormDisplay, next);
    }
    press({RIGHT});
    EXPECT_EQ(pCurrentFormDisplay, static_cast<CFormKeyHandler*>(&g.yScalePerDivDisplay));
    const struct {
        CTextualObjDisplay* readout;
        const char* value;
    } readouts[] = {{&g.GateMarkerOnePower, "19.87 w"}, {&g.GateMarkerTwoPower, "19.87 w"}, {&g.deltaTime, "68.20 us"},
                    {&g.average, "37.90 mW"},           {&g.peak, "238.0 nW"},              {&g.peakAvg, "690.0 %"}};
    for (const auto& r : readouts) EXPECT_EQ(itemText(r.readout->value.getTextTag()), r.value) << r.value;
    EXPECT_EQ(itemText(g.zoomHeading.getTextTag()), "Zoom");
}

}  // namespace
