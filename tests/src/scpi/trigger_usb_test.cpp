// The TRIGger handlers of channel C with a simulated USB power sensor: what
// is sent, and the meter's state kept in step only with what the sensor took.
#include <string>
#include <vector>

#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/meas/usb_channel_fixture.h"

namespace {

class TriggerUsb : public UsbChannelFixture {
protected:
    // The sensor plugged into C and known to the channel as a USB sensor.
    void attach() {
        attachC();
        chanC()->sensor->setType(chanC()->sensor, Y_SERIES, NOT_KNOWN, STD);
    }
    Qzl_IntAlignStruct* channelC() {
        subop_[0].levelValues[0] = 3;
        return subop_;
    }
    Qzl_IntAlignStruct subop_[2] = {};
};

TEST_F(TriggerUsb, SourceIsSentBeforeItIsStored) {
    attach();
    EXPECT_EQ(trig_source_bp_c(channelC(), T_SOURCE_BUS), hap_OK);
    EXPECT_EQ(sent(), std::vector<std::string>{"TRIG:SOURCE BUS"});
    EXPECT_EQ(istReadEnum(IST_trig_source, CHANNEL_C), T_SOURCE_BUS);

    sensor_.ClearLog();
    EXPECT_EQ(trig_source_bp_c(channelC(), INTernal2), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_EQ(istReadEnum(IST_trig_source, CHANNEL_C), T_SOURCE_BUS);

    answer("TRIG:SOURCE?", "HOLD");
    Qzl_GenericEnum answered = 0;
    EXPECT_EQ(trig_source_q(channelC(), &answered, T_SOURCE_BUS), hap_OK);
    EXPECT_EQ(answered, HOLD);
}

TEST_F(TriggerUsb, SlopeCountAndAutomaticDelayAreTheSensors) {
    attach();
    EXPECT_EQ(trig_slope_c(channelC(), 1), hap_OK);
    EXPECT_EQ(trig_count_c(istateHandle, 0, channelC(), NORMAL_SPEED, SE_DATA_MAX), hap_OK);
    EXPECT_EQ(trig_delay_auto_c(channelC(), 2), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"TRIG:SEQ:SLOP NEG", "TRIG:SEQ:COUN MAX", "TRIG:DEL:AUTO 2"}));
    EXPECT_EQ(chanC()->trigger->settings.slope, 1);
}

}  // namespace
