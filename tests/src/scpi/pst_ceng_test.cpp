// The CCDF statistics handlers through a connection: a dorrit head on channel
// A, running free in peak mode, its CCDF control holding a result set here.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/meas/ccdf_ctrl.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/scpi/display_services.h"
#include "tests/src/scpi/panel_display.h"
#include "tests/src/scpi/channels_fixture.h"
#include "tests/support/popup_requests.h"

namespace {

class Ccdf : public ChannelsAB {
protected:
    void SetUp() override {
        ChannelsAB::SetUp();
        panelDisplayCreate(heap);
        dorrit(CHANNEL_A);
    }
    void TearDown() override {
        panelDisplayDelete();
        ChannelsAB::TearDown();
    }
    static MarkerCCDFWnd_Tag* marker() { return ccdfMarkerWindow(); }
    static FullGraphCCDFWnd_Tag* full() { return ccdfFullWindow(); }
    void dorrit(channel_t c) {
        channels[c]->sensor->setType(channels[c]->sensor, T_SERIES, DORRIT, STD);
        peak(c);
        writeEnum(IST_acquisitionMode, ACQ_FREE_RUN, c);
        writeEnum(IST_trig_source, IMMEDIATE, c);
    }
    void restore() {
        dorrit(CHANNEL_A);
        writeEnum(IST_sense_speed, NORMAL_SPEED, CHANNEL_A);
    }
    CCDFCtrl* ccdf() { return channels[CHANNEL_A]->ccdf; }
    // A finished result: the table as given, the gathering stopped.
    void result(const resultsTable_t& table) {
        ccdf()->resultsTable = table;
        ccdf()->ccdfState = CCDF_STOPPED;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> t;
        for (const QueueEntry& q : queue()) t.push_back(std::to_string(q.number) + " " + q.text);
        return t;
    }
};

TEST_F(Ccdf, SampleCountIsWholeHundredMillions) {
    const struct {
        const char* given;
        std::vector<int> errors;
        double stored;
    } cases[] = {
        {"2.5e8", {}, 2e8}, {"1e10", {}, 1e10}, {"1e8", {}, 1e8}, {"5e7", {-222}, 1e10}, {"1.01e10", {-222}, 1e10},
    };
    double stored = 1e8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ask(std::string("PST1:CCDF:COUN ") + c.given);
        EXPECT_EQ(errors(), c.errors);
        if (c.errors.empty()) stored = c.stored;
        EXPECT_DOUBLE_EQ(std::stod(ask("PST1:CCDF:COUN?")), stored);
        EXPECT_EQ(errors(), std::vector<int>{});
    }
}

// The count and continuous settings need a free-running dorrit head.
TEST_F(Ccdf, SampleSettingsNeedAFreeRunningDorrit) {
    const struct {
        const char* name;
        sensor_type_t type;
        acquisitionMode_t acquisition;
        int error;
    } cases[] = {
        {"kesto head", KESTO, ACQ_FREE_RUN, -241},
        {"wexel head", WEXEL, ACQ_FREE_RUN, -241},
        {"triggered", DORRIT, ACQ_CONT_TRIG, -221},
        {"single trigger", DORRIT, ACQ_SINGLE_TRIG, -221},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        channels[CHANNEL_A]->sensor->setType(channels[CHANNEL_A]->sensor, T_SERIES, c.type, STD);
        writeEnum(IST_acquisitionMode, c.acquisition, CHANNEL_A);
        for (const char* command : {"PST1:CCDF:COUN 3e8", "PST1:CCDF:CONT OFF", "PST1:CCDF:COUN?", "PST1:CCDF:CONT?"}) {
            ask(command);
            EXPECT_EQ(errors(), std::vector<int>{c.error}) << command;
        }
        EXPECT_DOUBLE_EQ(readF64(IST_sample_counts), 1e8);
    }
    dorrit(CHANNEL_A);
    ask("PST1:CCDF:CONT OFF");
    EXPECT_EQ(ask("PST1:CCDF:CONT?"), "0");
    ask("PST1:CCDF:CONT ON");
    EXPECT_EQ(ask("PST1:CCDF:CONT?"), "1");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// The statistics are taken untriggered, at the normal or double rate, from a
// dorrit head on A or B.
TEST_F(Ccdf, StatisticsChecks) {
    result({});
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* query;
        int error;
    } cases[] = {
        {"no sensor", [] { channels[CHANNEL_A]->sensor->setType(channels[CHANNEL_A]->sensor, NO_SENSOR, KESTO, STD); },
         "PST1:CCDF:TAB?", -241},
        {"wexel", [] { channels[CHANNEL_A]->sensor->setType(channels[CHANNEL_A]->sensor, T_SERIES, WEXEL, STD); },
         "PST1:CCDF:PROB? 5", -241},
        {"fast rate", [this] { fast(CHANNEL_A); }, "PST1:CCDF:POW? 10", -221},
        {"internal trigger", [this] { writeEnum(IST_trig_source, INTernal1, CHANNEL_A); }, "PST1:CCDF:TAB?", -221},
        {"continuous trigger", [this] { writeEnum(IST_acquisitionMode, ACQ_CONT_TRIG, CHANNEL_A); },
         "PST1:CCDF:DAT?", -221},
        {"channel B without a dorrit", [] {}, "PST2:CCDF:TAB?", -241},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        ask(c.query);
        EXPECT_EQ(errors(), std::vector<int>{c.error});
        restore();
    }
}

TEST_F(Ccdf, TableAnswersTheTenItems) {
    resultsTable_t t{};
    t.avePowerDbm = -10.0f;
    t.prob_ave_per = 10.0f;
    t.prob_10_per = 9.5f;
    t.prob_1_per = 10.0f;
    t.prob_pt1_per = 10.25f;
    t.prob_pt01_per = 10.5f;
    t.prob_pt001_per = 10.75f;
    t.prob_pt0001_per = 11.0f;
    t.peakPowerDb = 12.5f;
    t.peakPower = 2.5f;
    t.sampleCount = (uint64_t(1) << 32) + 300000000u;   // the integer is the lower 32 bits
    result(t);
    EXPECT_EQ(ask("PST1:CCDF:TAB?"),
              "-1.00000000E+001,+1.00000000E+001,+9.50000000E+000,+1.00000000E+001,+1.02500000E+001,+1.05000000E+001,"
              "+1.07500000E+001,+1.10000000E+001,+1.25000000E+001,+300000000");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// The point queries take 0..50 dB and 0..100 %; the level is kept for the panel.
TEST_F(Ccdf, PointQueryRanges) {
    result({});
    const struct {
        const char* query;
        int error;
    } cases[] = {{"PST1:CCDF:PROB? 51", -220}, {"PST1:CCDF:PROB? -0.1", -220}, {"PST1:CCDF:PROB? 50", 0},
                 {"PST1:CCDF:POW? 100.5", -220}, {"PST1:CCDF:POW? 100", 0}, {"PST1:CCDF:POW? 0", 0}};
    for (const auto& c : cases) {
        ask(c.query);
        EXPECT_EQ(errors(), c.error ? std::vector<int>{c.error} : std::vector<int>{}) << c.query;
    }
    EXPECT_DOUBLE_EQ(readF64(IST_ccdf_xscaledB), 0.5);
}

// Without a result the table query fails instead of answering stale zeros,
// and the trace powers answer 0.
TEST_F(Ccdf, NoResultYet) {
    ask("PST1:CCDF:TAB?");
    EXPECT_EQ(errors(), std::vector<int>{-230});
    full()->isVisible = true;
    EXPECT_EQ(ask("PST1:CCDF:TRAC:POW:AVER?"), "+0.00000000E+000");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(Ccdf, CurveIsA2004ByteBlock) {
    result({});
    const std::string r = askRaw("PST1:CCDF:DAT?");
    ASSERT_GE(r.size(), 6u + 2004u);
    EXPECT_EQ(r.substr(0, 6), "#42004");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// Window checks give their own texts.
TEST_F(Ccdf, WindowTexts) {
    const struct {
        const char* name;
        bool expanded, full;
        const char* command;
        const char* text;
    } cases[] = {
        {"no window", false, false, "PST:CCDF:REF:DAT?", "-221 Settings conflict;Requires CCDF window"},
        {"no reference", false, true, "PST:CCDF:REF:DAT?", "-221 Settings conflict;No reference trace saved"},
        {"full graph only", false, true, "PST:CCDF:GAUS:STAT ON", "-221 Settings conflict;Requires CCDF expanded window"},
        {"no gaussian line", true, false, "PST:CCDF:GAUS:MARK2", "-221 Settings conflict;Trace Not Present"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        marker()->isVisible = c.expanded;
        full()->isVisible = c.full;
        ask(c.command);
        EXPECT_EQ(texts(), std::vector<std::string>{c.text});
    }
    EXPECT_FALSE(marker()->trace->graph_gauss_Visible);
    EXPECT_EQ(readBool(IST_gauss_trace_state), 0);   // the refused state is not kept
}

TEST_F(Ccdf, TraceLinesToggleOnlyOnChange) {
    marker()->isVisible = true;
    ask("PST:CCDF:GAUS:STAT ON");
    ask("PST:CCDF:GAUS:STAT ON");   // a second toggle would switch it off again
    EXPECT_TRUE(marker()->trace->graph_gauss_Visible);
    ask("PST2:CCDF:TRAC:STAT ON");   // kesto head on B
    ask("PST1:CCDF:TRAC:STAT ON");
    ask("PST1:CCDF:TRAC:STAT ON");
    EXPECT_EQ(errors(), std::vector<int>{-221});
    EXPECT_TRUE(marker()->trace->graph_chA_Visible);
    EXPECT_FALSE(marker()->trace->graph_chB_Visible);
    EXPECT_EQ(readBool(IST_ccdf_chan_trace_status, CHANNEL_A), 1);
    ask("PST1:CCDF:TRAC:STAT OFF");
    EXPECT_FALSE(marker()->trace->graph_chA_Visible);
}

// X in dB: the expanded window's step is the axis maximum / 200; the marker
// ends on the point of the level asked and reads the curve there.
TEST_F(Ccdf, MarkerXPlacesThePixel) {
    marker()->isVisible = true;
    ask("PST:CCDF:DAT:MAX 50");
    ask("PST:CCDF:GAUS:STAT ON");
    ask("PST:CCDF:GAUS:MARK2");
    marker()->updateMeasurement(marker());   // the refresh draws the Gaussian curve
    ask("PST:CCDF:MARK2:X 2.5");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(marker()->trace->cursors[1].position_x, 7);   // point 10
    EXPECT_EQ(ask("PST:CCDF:MARK2:DAT?"), "+2.50000000E+000,+1.68928500E+001");
    ask("PST:CCDF:MARK2:X 51");
    EXPECT_EQ(errors(), std::vector<int>{-220});
    marker()->isVisible = false;
    full()->isVisible = true;
    ask("PST:CCDF:MARK1:X 29");   // full graph: 50 / 290 a pixel; no trace shown there: not moved
    EXPECT_EQ(full()->cursors[0].position_x, 166);
}

TEST_F(Ccdf, MarkerDataAndDeltaFromTheVisibleWindow) {
    marker()->isVisible = true;
    marker()->cursors[0].power_value = 2.0f, marker()->cursors[0].percent_value = 40.0f;
    marker()->cursors[1].power_value = 5.0f, marker()->cursors[1].percent_value = 10.0f;
    EXPECT_EQ(ask("PST:CCDF:MARK2:DAT?"), "+5.00000000E+000,+1.00000000E+001");
    EXPECT_EQ(ask("PST:CCDF:MARK:DEL?"), "+3.00000000E+000,+3.00000000E+001");
    EXPECT_EQ(errors(), std::vector<int>{});
}

// Storing the reference keeps channel A's curve and statistics when its line
// is shown; the reference queries then answer them.
TEST_F(Ccdf, StoredReference) {
    resultsTable_t t{};
    t.avePowerDbm = -10.0f;
    t.peakPower = 0.5f;
    t.peakPowerDb = 10.5f;
    result(t);
    marker()->isVisible = true;
    ask("PST1:CCDF:STOR:REF");
    EXPECT_EQ(ask("PST1:CCDF:STOR:REF?"), "0");   // no line of channel A: nothing stored
    marker()->trace->graph_chA_Visible = true;
    ensurePopUpManager();
    takePopUpRequests();
    ask("PST1:CCDF:STOR:REF");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("PST1:CCDF:STOR:REF?"), "1");
    const std::vector<std::string> requests = takePopUpRequests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "clear"), requests.end());
    EXPECT_EQ(ask("PST:CCDF:REF:POW:AVER?"), "-1.00000000E+001");
    EXPECT_EQ(ask("PST:CCDF:REF:POW:PTAV?"), "+1.05000000E+001");
    const std::string r = askRaw("PST:CCDF:REF:DAT?");
    EXPECT_EQ(r.substr(r.find(',') + 1, 6), "#42004");
    ask("PST:CCDF:REF:MARK1");
    EXPECT_EQ(texts(), std::vector<std::string>{"-221 Settings conflict;Trace Not Present"});
    ask("PST:CCDF:REF:STAT ON");
    ask("PST:CCDF:REF:MARK1");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(marker()->trace->cursors[CURSOR_1].cursor_active_trace, REF_TRACE);
}

}  // namespace
