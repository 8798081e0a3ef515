// Channel entries in another form than stored: the frequency in MHz or GHz
// and back with its clip and notice, the sample count in millions and back
// rounded to a whole 1e8 with its clip, the channel offset's display copy,
// perpetual gating's notice, and a USB sensor's frequency when the sensor
// does not answer.
#include "src/display/channel_entries.h"

#include "src/display/panel_services.h"
#include "src/display/undo.h"
#include "src/meas/usb_sensor_link.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/panel_entry_fixture.h"

namespace {

// The base fixture's panel with two services swapped for recorders, so a test reads in `applied`
// which channel and value an entry handed on, as in "freq 1 2500000000".
class ChannelEntries : public PanelEntry {
protected:
    void SetUp() override {
        PanelEntry::SetUp();
        // The whole table is saved before the first change, so services that a single test
        // replaces are put back as well.
        saved = display_panelServices;
        applied.clear();
        display_panelServices.senseFrequency = [](channel_t c, Qzl_Float64 hz) {
            applied.push_back("freq " + std::to_string(c) + " " + panel_entry::number(hz));
            return hap_OK;
        };
        display_panelServices.senseOffset = [](channel_t c, Qzl_Float64 dB) {
            applied.push_back("offset " + std::to_string(c) + " " + panel_entry::number(dB));
            return hap_OK;
        };
    }
    void TearDown() override {
        display_panelServices = saved;
        PanelEntry::TearDown();
    }
    // Static, because the recorders are lambdas without captures and could not reach a member of
    // the object. It therefore outlives each test, and SetUp has to empty it.
    static inline std::vector<std::string> applied;
    DisplayPanelServices saved{};
};

TEST_F(ChannelEntries, FrequencyIsOfferedInMegahertzOrGigahertz) {
    struct Case {
        double hertz, offered;
    };
    // The switch to GHz comes at exactly 1e9: one hertz less is still offered as 999.999999 MHz,
    // while 1e9 itself becomes 1.
    for (const Case& c : {Case{999999999, 999.999999}, Case{1e9, 1}, Case{50e6, 50}, Case{18e9, 18}}) {
        IstSafeWriteFloat64(IST_conf_frequency, c.hertz, 1);
        display_setUpNormalisedFrequency(CHANNEL_B);
        EXPECT_DOUBLE_EQ(istReadF64(IST_display_freq, 1), c.offered) << c.hertz;
    }
}

TEST_F(ChannelEntries, FrequencyEntryIsClippedToTheChannelsLimitsWithItsNotice) {
    IstSafeWriteFloat64(IST_conf_frequency_max, 18e9, 1);
    IstSafeWriteFloat64(IST_conf_frequency_min, 10e6, 1);
    IstSafeWriteFloat64(IST_freq_field_B, 1e6, 0);
    display_saveCurrentIState(IST_display_freq, nullptr, 1);
    // display_setFrequency is given only the unit; the channel comes from here, hence the 1 in the
    // expected "freq 1".
    fpWindows.currentChannel = 1;
    struct Case {
        double typed;
        frequency_units_t unit;
        const char* set;
        const char* notice;   // null: none, and the field written
    };
    // With limits of 10 MHz and 18 GHz, 50 GHz is 5e10 Hz and drops to 18e9, and 5 MHz rises to
    // 10e6. 10000 kHz is exactly 10e6, which counts as in range and gives no notice.
    const Case cases[] = {
        {50, GIGAHERTZ, "18000000000", " Freq out of range \nvalue clipped to upper limit"},
        {5, MEGAHERTZ, "10000000", " Freq out of range \nvalue clipped to lower limit"},
        {10000, KILOHERTZ, "10000000", nullptr},   // the minimum itself
        {2.5, GIGAHERTZ, "2500000000", nullptr},
    };
    for (const Case& c : cases) {
        IstSafeWriteFloat64(IST_display_freq, c.typed, 1);
        applied.clear();
        // Read before the call: a clipped entry still sends the limit to the service but leaves
        // the channel's field as it was, whereas an accepted one writes it.
        const double field = istReadF64(IST_freq_field_B, 0);
        EXPECT_EQ(ticksOf([c] { display_setFrequency(c.unit); }), c.notice != nullptr ? 250 : 0) << c.typed;
        EXPECT_EQ(applied, std::vector<std::string>{std::string("freq 1 ") + c.set}) << c.typed;
        if (c.notice != nullptr) {
            EXPECT_EQ(takePopUpRequests(), (std::vector<std::string>{shown(ATTENTION_TITLE, c.notice), "clear"}));
            EXPECT_EQ(istReadF64(IST_freq_field_B, 0), field);
        } else {
            EXPECT_TRUE(takePopUpRequests().empty());
            EXPECT_EQ(panel_entry::number(istReadF64(IST_freq_field_B, 0)), c.set);
        }
    }
}

TEST_F(ChannelEntries, SampleCountsInMillionsBackToAWhole1e8WithTheirClip) {
    IstSafeWriteFloat64(IST_sample_counts, 3e8, 0);
    display_normalizedSampleCounts(IST_sample_counts);
    EXPECT_EQ(istReadF64(IST_sample_counts, 0), 300);
    struct Case {
        double typed;
        sample_units_t unit;
        double stored;
        const char* notice;
    };
    // Counts go to the nearest 1e8 within 1e8 to 1e10. 150 million is 1.5 steps and becomes 2e8,
    // 149.9 million falls to 1e8, and 2.35e9 is 23.5 steps and becomes 2.4e9. 0.05e9 lies below
    // the range and 20e9 above it.
    const Case cases[] = {
        {0.05, GIGA, 1e8, " Counts out of range \nvalue clipped to lower limit"},
        {20, GIGA, 1e10, " Counts out of range \nvalue clipped to upper limit"},
        {150, MEGA, 2e8, nullptr},
        {149.9, MEGA, 1e8, nullptr},
        {2.35, GIGA, 2.4e9, nullptr},
    };
    for (const Case& c : cases) {
        // The result replaces the typed number in the same variable, so each case has to write its
        // own input again.
        IstSafeWriteFloat64(IST_sample_counts, c.typed, 0);
        // Started without waiting for its end, so that the held keys and the notice can be checked
        // while the call is still waiting.
        bool* done = start([c] { display_deNormalizedSampleCounts(c.unit, IST_sample_counts); });
        if (c.notice != nullptr) {
            EXPECT_TRUE(keysHeld());
            EXPECT_EQ(takePopUpShows(), std::vector<std::string>{shown(ATTENTION_TITLE, c.notice)});
            // A clipped entry returns only after these 250 ticks; an unclipped one must be done
            // with no time passing.
            kernelAdvance(250);
            kernelRunUntilIdle();
        }
        EXPECT_TRUE(*done) << c.typed;
        EXPECT_FALSE(keysHeld());
        EXPECT_EQ(istReadF64(IST_sample_counts, 0), c.stored) << c.typed;
    }
}

TEST_F(ChannelEntries, OffsetOfAChannelIsAppliedAndCopiedIntoItsField) {
    // display_setChannelOffset takes no arguments: this selects the channel, and entry 1 of
    // IST_display_offset supplies the value.
    writeEnum(IST_inputSettingsChannel, CHANNEL_B);
    IstSafeWriteFloat64(IST_display_offset, 2.5, 1);
    display_setChannelOffset();
    EXPECT_EQ(applied, std::vector<std::string>{"offset 1 2.5"});
    EXPECT_EQ(istReadF64(IST_offset_field_B, 0), 2.5);
    EXPECT_EQ(istReadF64(IST_offset_field_A, 0), istReadF64(IST_offset_field_C, 0));
    display_synchDispChannelOffset(CHANNEL_D, -1.5);
    // Channel 4 is one past CHANNEL_D; its 9 must be dropped, leaving D's field at -1.5.
    display_synchDispChannelOffset(channel_t(4), 9);
    EXPECT_EQ(istReadF64(IST_offset_field_D, 0), -1.5);
}

TEST_F(ChannelEntries, PerpetualGatingTellsItsStateForThreeQuartersOfASecond) {
    static std::vector<std::string> toggled;
    display_panelServices.togglePerpetualGating = [](channel_t c, int gate, bool on) {
        toggled.push_back(std::to_string(c) + " " + std::to_string(gate) + (on ? " on" : " off"));
    };
    EXPECT_EQ(ticksOf([] { display_perpetualGatingToggle(CHANNEL_A, 2, ON); }), 75);
    EXPECT_EQ(ticksOf([] { display_perpetualGatingToggle(CHANNEL_A, 2, OFF); }), 75);
    EXPECT_EQ(toggled, (std::vector<std::string>{"0 2 on", "0 2 off"}));
    EXPECT_EQ(takePopUpShows(), (std::vector<std::string>{shown(ATTENTION_TITLE, " Perpetual Gating On "),
                                                          shown(ATTENTION_TITLE, " Perpetual Gating Off ")}));
}

// No sensor answers on the link: the channel keeps its frequency.
TEST_F(ChannelEntries, UsbSensorsFrequencyFallsBackToTheChannels) {
    // This query goes through the real link function, whose failure must make the call return the
    // 2.4e9 stored for channel C.
    display_panelServices.usbSensorQueryFloat64 = [](int c, const char* command, uint32_t ms, Qzl_Float64* answer) {
        return scpi_usb_sensor_send(c, command, 1, ms, USB_QZL_FLOAT64, answer);
    };
    IstSafeWriteFloat64(IST_conf_frequency, 2.4e9, 2);
    EXPECT_EQ(display_getUSBChannelFreqValue(CHANNEL_C), 2.4e9);
    // Now the query succeeds with 1.5e9 while 2.4e9 is still stored, so the result shows that an
    // answer takes precedence. The checks inside also fix the command and the timeout passed to
    // the service.
    display_panelServices.usbSensorQueryFloat64 = [](int, const char* command, uint32_t ms, Qzl_Float64* answer) {
        EXPECT_STREQ(command, "SENS:FREQ?");
        EXPECT_EQ(ms, 8000u);
        *answer = 1.5e9;
        return hap_OK;
    };
    EXPECT_EQ(display_getUSBChannelFreqValue(CHANNEL_C), 1.5e9);
}

}  // namespace
