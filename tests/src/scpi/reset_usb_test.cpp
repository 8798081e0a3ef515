// A reset and a recall as a USB sensor on channel C sees them.
#include <string>
#include <utility>
#include <vector>

#include "src/meas/meas_state.h"
#include "src/meas/reset.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/saveRecall/save_recall.h"
#include "tests/src/meas/usb_channel_fixture.h"

namespace {

class ResetUsb : public UsbChannelFixture {
protected:
    // Channels A and B here are the fixture's test doubles, not board
    // channels: the reset sees channels C and D alone.
    void SetUp() override {
        UsbChannelFixture::SetUp();
        std::swap(kept_[0], channels[CHANNEL_A]);
        std::swap(kept_[1], channels[CHANNEL_B]);
        std::swap(kept_[2], channelA);
        std::swap(kept_[3], channelB);
    }
    void TearDown() override {
        std::swap(kept_[0], channels[CHANNEL_A]);
        std::swap(kept_[1], channels[CHANNEL_B]);
        std::swap(kept_[2], channelA);
        std::swap(kept_[3], channelB);
        UsbChannelFixture::TearDown();
    }
    void attach() {
        attachC();
        chanC()->sensor->setType(chanC()->sensor, Y_SERIES, NOT_KNOWN, STD);
    }
    // The commands sent up to the first query.
    std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const std::string& c : sent()) {
            if (c.find('?') != std::string::npos) break;
            out.push_back(c);
        }
        return out;
    }
    Channel* kept_[4] = {};
};

// *RST resets the sensor, a preset presets it; either way it measures in
// watts afterwards.
TEST_F(ResetUsb, SensorIsResetThenToldTheUnit) {
    attach();
    IeeeRst();
    EXPECT_EQ(commands(), (std::vector<std::string>{"*RST", "UNIT:POW W"}));
    sensor_.ClearLog();
    preset(DEF_PRESET);
    EXPECT_EQ(commands(), (std::vector<std::string>{"SYST:PRES", "UNIT:POW W"}));
}

// After a recall the sensor gets the channel's settings; the upper range and
// the filter off are sent as the manual range 1 and averaging off.
TEST_F(ResetUsb, RecallSendsTheRangeAndFilterSettings) {
    attach();
    istWriteEnum(IST_range_setting, CHANNEL_C, RANGE_UPPER);
    istWriteEnum(IST_filterMode, CHANNEL_C, FILTER_OFF);
    saveRecall_synchUSBSensorData(CHANNEL_C);
    std::vector<std::string> s = sent();
    for (const char* c : {"SENS:POW:AC:RANG:AUTO 0", "SENS:POW:AC:RANG 1", "SENS:AVER:COUN:AUTO 0", "SENS:AVER:STATE 0"}) {
        bool found = false;
        for (const std::string& x : s) found = found || x == c;
        EXPECT_TRUE(found) << c;
    }
    EXPECT_EQ(s.front().rfind("SENS:FREQ ", 0), 0u) << s.front();
    sensor_.ClearLog();
    saveRecall_synchUSBSensorData(CHANNEL_D);   // no sensor there
    EXPECT_TRUE(sent().empty());
}

}  // namespace
