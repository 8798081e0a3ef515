// The DISPlay handlers through a connection: the screen layout starts
// windowed, display window 1 traces channel A and window 2 channel B.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "src/display/display.h"
#include "src/scpi/display_services.h"
#include "src/scpi/scpi_settings.h"
#include "tests/src/scpi/channels_fixture.h"
#include "tests/support/popup_requests.h"

namespace {

class Display : public ChannelsAB {
protected:
    void SetUp() override {
        ChannelsAB::SetUp();
        fpWindows.windowFormat[0] = fpWindows.windowFormat[1] = SINGLE_NUMERIC;
        fpWindows.traceFeed[0] = TRACE_FEED_CHA;
        fpWindows.traceFeed[1] = TRACE_FEED_CHB;
        fpWindows.displayFormat = WINDOWED;
        fpWindows.measWindowsVisible = true;   // an earlier test may have hidden them
        if (display == nullptr) {
            display = display_create();
            keptObjects().push_back(display);
        }
        setPopUpShown(false);
        for (int half : {0, 1}) display_setWindowFormat(half, SINGLE_NUMERIC);
    }
    void head(channel_t c, sensor_series_t series, sensor_type_t type) {
        channels[c]->sensor->setType(channels[c]->sensor, series, type, STD);
    }
    // A wexel or dorrit head in peak mode with the trigger source given.
    void peakHead(channel_t c, sensor_type_t type, trigger_source_t source, acquisitionMode_t acquisition) {
        head(c, T_SERIES, type);
        peak(c);
        writeEnum(IST_trig_source, source, c);
        writeEnum(IST_acquisitionMode, acquisition, c);
    }
};

// A refused format leaves the window as it was; SNUM is stored as DIG.
TEST_F(Display, FormatChecksOfTheTracedChannel) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* format;
        int error;
        const char* answer;
    } cases[] = {
        {"622x head", [this] { head(CHANNEL_A, QV622X, A_TYPE); }, "TRAC", -241, "DNUM"},
        {"kesto head", [] {}, "CTAB", -241, "DNUM"},
        {"wexel in CW mode",
         [this] {
             peakHead(CHANNEL_A, WEXEL, INTernal1, ACQ_CONT_TRIG);
             channels[CHANNEL_A]->mode = CW_MODE;
         },
         "TRAC", -221, "DNUM"},
        {"wexel untriggered", [this] { peakHead(CHANNEL_A, WEXEL, IMMEDIATE, ACQ_FREE_RUN); }, "TRAC", -221,
         "DNUM"},
        {"wexel triggered", [this] { peakHead(CHANNEL_A, WEXEL, INTernal1, ACQ_CONT_TRIG); }, "TRAC", 0,
         "TRAC"},
        {"table of a triggered dorrit", [this] { peakHead(CHANNEL_A, DORRIT, EXTernal, ACQ_CONT_TRIG); },
         "CTAB", -221, "DNUM"},
        {"table of a free dorrit", [this] { peakHead(CHANNEL_A, DORRIT, IMMEDIATE, ACQ_FREE_RUN); }, "CTAB", 0,
         "CTAB"},
        {"graph with a pop-up",
         [this] {
             peakHead(CHANNEL_A, DORRIT, IMMEDIATE, ACQ_FREE_RUN);
             setPopUpShown(true);
         },
         "CTRA", -221, "DNUM"},
        {"graph of a free dorrit on B",
         [this] {
             peakHead(CHANNEL_B, DORRIT, IMMEDIATE, ACQ_FREE_RUN);
             fast(CHANNEL_A);
         },
         "CTRA", 0, "CTRA"},
        {"graph of a fast dorrit",
         [this] {
             peakHead(CHANNEL_A, DORRIT, IMMEDIATE, ACQ_FREE_RUN);
             fast(CHANNEL_A);
         },
         "CTRA", -221, "DNUM"},
        {"SNUM", [] {}, "SNUM", 0, "DIG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ask("DISP:WIND1:FORM DNUM");
        c.arrange();
        ask(std::string("DISP:WIND1:FORM ") + c.format);
        EXPECT_EQ(errors(), c.error ? std::vector<int>{c.error} : std::vector<int>{});
        EXPECT_EQ(ask("DISP:WIND1:FORM?"), c.answer);
        setPopUpShown(false);
        for (channel_t ch : {CHANNEL_A, CHANNEL_B}) {
            head(ch, T_SERIES, KESTO);
            writeEnum(IST_sense_speed, NORMAL_SPEED, ch);
        }
    }
    EXPECT_EQ(fpWindows.windowFormat[0], SINGLE_NUMERIC);
}

// In the expanded screen a format change is kept in the layout, not drawn.
TEST_F(Display, ExpandedScreenKeepsTheFormatForLater) {
    ask("DISP:SCR:FORM EXP");
    callTrace_take();
    ask("DISP:WIND2:FORM ANAL");
    EXPECT_EQ(fpWindows.windowFormat[1], ANALOG);
    EXPECT_FALSE(traced("setWindowFormat 1 1"));
    EXPECT_EQ(ask("DISP:WIND2:FORM?"), "ANAL");
    EXPECT_EQ(ask("DISP:SCR:FORM?"), "EXP");
}

// Each limit set past the other moves it 0.01 dB away; analog meters redraw.
// The limits are given in the windows' unit, dBm.
TEST_F(Display, MeterLimitsKeepApart) {
    const auto watts = [](double dBm) { return std::pow(10.0, (dBm - 30.0) / 10.0); };
    fpWindows.selectedMeas[1] = LOWER_BOTTOM_WINDOW;
    display_setWindowFormat(1, ANALOG);
    for (auto& items : display->windowItemUpdates) items = 0;
    constexpr uint16_t ANALOG_LIMITS = 1u << ANALOG_LIMITS_UPDATE;
    ask("DISP:WIND2:MET:UPP 1");
    ask("DISP:WIND2:MET:LOW 2");
    EXPECT_NEAR(readF64(IST_disp_wind_met_upp, 1) / (watts(2) * 1.0023028502), 1.0, 1e-9);
    EXPECT_EQ(display->windowItemUpdates[LOWER_BOTTOM_WINDOW] & ANALOG_LIMITS, ANALOG_LIMITS);
    ask("DISP:WIND1:ANAL:UPP -100");
    EXPECT_NEAR(readF64(IST_disp_wind_met_low, 0) / (watts(-100) / 1.0023028502), 1.0, 1e-9);
    EXPECT_NEAR(readF64(IST_disp_wind_met_low, 1) / watts(2), 1.0, 1e-9);
    EXPECT_EQ(display->windowItemUpdates[UPPER_WINDOW] & ANALOG_LIMITS, 0);   // no analog meter in display window 1
    EXPECT_EQ(errors(), std::vector<int>{});
}

// The analog limits of a display window are given and answered in the unit
// of the measurement window it shows (its selected one), not of the window
// with the display window's number: the lower display window showing
// window 3 in W and then window 1 in dBm.
TEST_F(Display, AnalogLimitsInTheUnitOfTheShownMeasurement) {
    constexpr Qzl_GenericEnum FP_DBM_UNITS = 0, FP_WATTS_UNITS = 1;
    writeEnum(IST_fpUnits, FP_DBM_UNITS, LOWER_WINDOW);
    writeEnum(IST_fpUnits, FP_WATTS_UNITS, LOWER_BOTTOM_WINDOW);
    fpWindows.selectedMeas[1] = LOWER_BOTTOM_WINDOW;
    ask("DISP:WIND2:ANAL:UPP 0.002");
    EXPECT_NEAR(readF64(IST_disp_wind_met_upp, 1), 0.002, 1e-12);
    EXPECT_NEAR(std::stod(ask("DISP:WIND2:ANAL:UPP?")), 0.002, 1e-12);
    fpWindows.selectedMeas[1] = LOWER_WINDOW;
    EXPECT_NEAR(std::stod(ask("DISP:WIND2:ANAL:UPP?")), 3.0103, 1e-4);
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(Display, ResolutionOfEachMeasurement) {
    ask("DISP:WIND2:NUM2:RES 4");
    ask("DISP:WIND1:NUM2:RES 1");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("DISP:WIND2:NUM2:RES?"), "+4");
    EXPECT_EQ(ask("DISP:WIND1:NUM2:RES?"), "+1");
    EXPECT_EQ(ask("DISP:WIND2:NUM1:RES?"), "+3");
    EXPECT_EQ(readEnum(IST_disp_wind_res, LOWER_BOTTOM_WINDOW), 3);
}

// Hiding the display window of the active measurement expands the other.
TEST_F(Display, WindowStateSwitchesTheScreen) {
    ask("DISP:WIND1:SEL1");
    ask("DISP:WIND1:STAT OFF");
    EXPECT_EQ(ask("DISP:SCR:FORM?"), "EXP");
    EXPECT_EQ(ask("DISP:WIND2:SEL1?"), "1");
    EXPECT_EQ(ask("DISP:WIND1:SEL1?"), "0");
    ask("DISP:WIND2:STAT ON");   // shown already
    EXPECT_EQ(ask("DISP:SCR:FORM?"), "EXP");
    ask("DISP:WIND1:STAT ON");
    EXPECT_EQ(ask("DISP:SCR:FORM?"), "WIND");
    // With the other window showing two numbers its selected one becomes active.
    ask("DISP:WIND1:FORM DNUM");
    writeEnum(IST_disp_selected_meas, UPPER_BOTTOM_WINDOW, 0);
    ask("DISP:WIND2:STAT OFF");
    EXPECT_EQ(ask("DISP:WIND1:SEL2?"), "1");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(Display, TraceFeedChoosesAPeakChannel) {
    EXPECT_EQ(ask("DISP:WIND1:TRAC:FEED?"), "\"SENS1\"");
    ask("DISP:WIND1:TRAC:FEED \"SENS2\"");
    EXPECT_EQ(errors(), std::vector<int>{-241});
    head(CHANNEL_B, T_SERIES, WEXEL);
    ask("DISP:WIND1:TRAC:FEED \"SENS2\"");
    EXPECT_EQ(errors(), std::vector<int>{-221});   // CW mode
    peak(CHANNEL_B);
    ask("DISP:WIND1:TRAC:FEED \"SENS3\"");
    EXPECT_EQ(errors(), std::vector<int>{-224});
    ask("DISP:WIND1:TRAC:FEED \"SENS2\"");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(ask("DISP:WIND1:TRAC:FEED?"), "\"SENS2\"");
    EXPECT_EQ(readEnum(IST_disp_traceFeed, 0), TRACE_FEED_CHB);
}

TEST_F(Display, EnableSwitchesTheDisplayMode) {
    ask("DISP:ENAB OFF");
    EXPECT_EQ(display->displayModeGet(display), 0);
    EXPECT_EQ(ask("DISP:ENAB?"), "0");
    ask("DISP:ENAB ON");
    EXPECT_EQ(display->displayModeGet(display), 1);
}

}  // namespace
