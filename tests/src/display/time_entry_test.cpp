// Time entries on the front panel: the stored seconds offered in their
// natural unit, the typed mantissa back in seconds, cut after 11 decimals
// and clipped to the variable's own limits with its notice and the keys
// held 1.5 s; the marker reference levels' sum below 100 %; the auto gate's
// notice.
#include "src/display/time_entry.h"

#include "src/display/panel_services.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/panel_entry_fixture.h"

namespace {

using TimeEntry = PanelEntry;

TEST_F(TimeEntry, StoredSecondsAreOfferedInTheirNaturalUnit) {
    struct Case {
        double seconds, offered;
    };
    // Only the mantissa is written back, so the unit is implied by the size of the number: 0.5 s
    // becomes 500 (ms) and 3e-7 s becomes 300 (ns). The value 1e-6 sits on a boundary and must
    // come out as 1 µs, not 1000 ns. A negative value is scaled by its magnitude, and zero stays
    // zero.
    for (const Case& c : {Case{0.0025, 2.5}, Case{0.5, 500}, Case{2, 2}, Case{0, 0}, Case{3e-7, 300},
                          Case{-0.002, -2}, Case{1e-6, 1}}) {
        IstSafeWriteFloat64(IST_sense_timeGatingLength, c.seconds, 5);
        display_normalizeTime(5, IST_sense_timeGatingLength);
        EXPECT_NEAR(istReadF64(IST_sense_timeGatingLength, 5), c.offered, 1e-9) << c.seconds;
    }
    // The time per division is not rescaled in place.
    IstSafeWriteFloat64(IST_sense_traceXScaleDiv, 0.0025, 1);
    display_normalizeTime(1, IST_sense_traceXScaleDiv);
    EXPECT_EQ(istReadF64(IST_sense_traceXScaleDiv, 1), 0.0025);
}

TEST_F(TimeEntry, MantissaComesBackInSecondsCutAfterElevenDecimals) {
    struct Case {
        double mantissa;
        timeUnits_t unit;
        double seconds;
    };
    // The first mantissa has its 9 in the twelfth decimal. Cutting gives exactly 1, where rounding
    // to eleven decimals would give 1.00000000001, far outside what EXPECT_DOUBLE_EQ tolerates.
    for (const Case& c : {Case{1.000000000009, SECOND, 1}, Case{2.5, MILISECOND, 0.0025},
                          Case{300, NANOSECOND, 3e-7}, Case{40, MICROSECOND, 4e-5}}) {
        IstSafeWriteFloat64(IST_trig_delay, c.mantissa, 0);
        // The flag being true at once means the conversion ended without waiting: an entry inside
        // its limits holds no keys.
        ASSERT_TRUE(*start([c] { display_deNormalizeTime(c.unit, 0, IST_trig_delay); }));
        EXPECT_DOUBLE_EQ(istReadF64(IST_trig_delay, 0), c.seconds) << c.mantissa;
    }
    EXPECT_TRUE(takePopUpShows().empty());
}

TEST_F(TimeEntry, EntryOutsideItsLimitsIsClippedWithItsNoticeAndTheKeysHeld) {
    const double delayMax = istReadF64(IST_trig_delay_max, 0);
    // One millisecond above the limit: the entry is typed in ms while the limit is in seconds,
    // hence the factor of 1000.
    IstSafeWriteFloat64(IST_trig_delay, delayMax * 1000 + 1, 0);   // in ms
    // Started separately, not called in line, because the conversion waits while the notice is up
    // and the test has to look at the keys during that wait.
    bool* done = start([] { display_deNormalizeTime(MILISECOND, 0, IST_trig_delay); });
    EXPECT_TRUE(keysHeld());
    EXPECT_TRUE(display->keyboard->presetDisabled);
    EXPECT_EQ(takePopUpShows(), std::vector<std::string>{shown(ATTENTION_TITLE, " Value clipped to upper limit ")});
    // The hold is 150 ticks, the 1.5 s of the notice at 10 ms a tick. Stopping at 149 and then
    // adding one pins the length from both sides.
    kernelAdvance(149);
    EXPECT_FALSE(*done);
    EXPECT_TRUE(keysHeld());
    kernelAdvance(1);
    kernelRunUntilIdle();
    EXPECT_TRUE(*done);
    EXPECT_FALSE(keysHeld());
    EXPECT_EQ(istReadF64(IST_trig_delay, 0), delayMax);
    EXPECT_EQ(calls(), std::vector<std::string>{"clearAFStack"});
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{"clear"});

    // A gate length is clipped to the gate length's limits, not the start's.
    const double lengthMin = istReadF64(IST_sense_timeGatingLength_min, 0);
    // The limits live in element 0 although the gate edited is element 6. With the minimum at 1
    // µs, the 0.5 ns entry must come back as 1e-6.
    IstSafeWriteFloat64(IST_sense_timeGatingLength_min, 1e-6, 0);
    IstSafeWriteFloat64(IST_sense_timeGatingLength, 0.5, 6);   // 0.5 ns
    EXPECT_EQ(ticksOf([] { display_deNormalizeTime(NANOSECOND, 6, IST_sense_timeGatingLength); }), 150);
    EXPECT_EQ(istReadF64(IST_sense_timeGatingLength, 6), 1e-6);
    EXPECT_EQ(takePopUpShows(), std::vector<std::string>{shown(ATTENTION_TITLE, " Value clipped to lower limit ")});
    // Puts the saved minimum back so that the 1 µs written above does not outlive this test.
    IstSafeWriteFloat64(IST_sense_timeGatingLength_min, lengthMin, 0);
}

TEST_F(TimeEntry, MarkerReferencesMustSumBelowAHundredPercent) {
    writeEnum(IST_inputSettingsChannel, 1);
    writeEnum(IST_traceCtrl_gateNoEnum, 2);
    // Four gates to a channel, both counted from zero: channel 1, gate 2 is element 6.
    const int at = 1 * 4 + 2;
    struct Case {
        double marker1, marker2;
        bool accepted;
    };
    // The limit itself is refused: 60 + 40 makes 100 and fails, while 59.9 + 40 makes 99.9 and
    // passes. 100 + 0 shows that one marker alone can use up the sum.
    for (const Case& c : {Case{60, 40, false}, Case{59.9, 40, true}, Case{100, 0, false}, Case{10, 20, true}}) {
        fpWindows.ist_float64 = 25;   // the value when the entry began
        IstSafeWriteFloat64(IST_marker1_ref, c.marker1, at);
        IstSafeWriteFloat64(IST_marker2_ref, c.marker2, at);
        // The wait is 75 ticks whether the value is accepted or refused; only the notice and the
        // stored value differ. On refusal element 6 takes back the 25 kept in
        // fpWindows.ist_float64.
        EXPECT_EQ(ticksOf([] { display_markerRefPercentage(0, IST_marker1_ref); }), 75);
        EXPECT_EQ(istReadF64(IST_marker1_ref, at), c.accepted ? c.marker1 : 25) << c.marker1;
        const std::vector<std::string> refused{shown(ATTENTION_TITLE, " Data out of range \n No change ")};
        EXPECT_EQ(takePopUpShows(), c.accepted ? std::vector<std::string>{} : refused) << c.marker1;
        EXPECT_FALSE(keysHeld());
    }
}

TEST_F(TimeEntry, AutoGateTellsItsOutcome) {
    DisplayPanelServices saved = display_panelServices;
    // Static, so that the lambda below can read it without a capture.
    static bool finds = false;
    // Succeeds only for channel B and gate 1, so a wrong channel or gate passed on would show up
    // as the Failed notice.
    display_panelServices.autoGateOnce = [](channel_t c, int gate) { return finds && c == CHANNEL_B && gate == 1; };
    for (bool f : {true, false}) {
        finds = f;
        EXPECT_EQ(ticksOf([] { display_setAutoGate(CHANNEL_B, 1); }), 75);
        EXPECT_EQ(takePopUpRequests(),
                  (std::vector<std::string>{shown(ATTENTION_TITLE, f ? " Auto Gate \n Successful " : " Auto Gate \n Failed "),
                                            "clear"}));
    }
    display_panelServices = saved;
}

}  // namespace
