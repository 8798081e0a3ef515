// "Auto Zero C" of the zero and calibration menus with the simulated USB
// sensor on channel C: the sensor's own state is what is flipped, and a
// sensor that does not answer the query is neither changed nor told anything.
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/display/panel_services.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/usb_sensor_link.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/usb_channel_fixture.h"

namespace {

class ZeroCalUsb : public UsbChannelFixture {
protected:
    void SetUp() override {
        UsbChannelFixture::SetUp();
        sensor_.SetHandler({});   // the sensor answers everything itself
        sensor_.SetPowerInput([] { return UsbTmcSensor::PowerInput{true, -10, 1e9}; });
        attachC();
        chanC()->sensor->setType(chanC()->sensor, Y_SERIES, NOT_KNOWN, STD);
    }
    void toSensor(const char* text) {
        ASSERT_EQ(scpi_usb_sensor_send(CHANNEL_C, text, 0), hap_OK) << text;
        sensor_.ClearLog();
    }
    static void autoZeroC() { W_B_fp_execute_1(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
};

// The sensor answering 1 is switched to 0 and the meter's state follows;
// pressed again, both go back to 1.  The meter's own state does not count.
TEST_F(ZeroCalUsb, AutoZeroFlipsTheSensorsAnswer) {
    toSensor("CAL:ZERO:AUTO 1");
    IstSafeWriteBool(IST_zero_auto, 0, CHANNEL_C);
    autoZeroC();
    EXPECT_EQ(sent(), (std::vector<std::string>{"CAL:ZERO:AUTO?", "CAL:ZERO:AUTO 0"}));
    EXPECT_EQ(istReadBool(IST_zero_auto, CHANNEL_C), 0);
    sensor_.ClearLog();
    autoZeroC();
    EXPECT_EQ(sent(), (std::vector<std::string>{"CAL:ZERO:AUTO?", "CAL:ZERO:AUTO 1"}));
    EXPECT_EQ(istReadBool(IST_zero_auto, CHANNEL_C), 1);
    EXPECT_TRUE(sensor_.Setting("CAL:ZERO:AUTO") == "1");
}

// The query times out: no command goes out and the state stays as it was.
TEST_F(ZeroCalUsb, AutoZeroWithoutAnAnswerChangesNothing) {
    toSensor("CAL:ZERO:AUTO 1");
    IstSafeWriteBool(IST_zero_auto, 1, CHANNEL_C);
    sensor_.SetWithholdReplies(true);
    autoZeroC();
    EXPECT_EQ(count("CAL:ZERO:AUTO?"), 1);
    EXPECT_EQ(count("CAL:ZERO:AUTO 0"), 0);
    EXPECT_EQ(count("CAL:ZERO:AUTO 1"), 0);
    EXPECT_EQ(istReadBool(IST_zero_auto, CHANNEL_C), 1);
}

// Without a sensor the key asks nothing.
TEST_F(ZeroCalUsb, AutoZeroWithoutASensorSendsNothing) {
    chanC()->sensor->setType(chanC()->sensor, NO_SENSOR, NOT_KNOWN, STD);
    autoZeroC();
    EXPECT_TRUE(sent().empty());
}

// "Int" and "Ext" of channel C's zero menu: the zero type goes to the
// sensor, then its zero ("CAL?"), as the services of the start-up send them.
TEST_F(ZeroCalUsb, ZeroTypeKeysSendTheTypeThenZeroC) {
    DisplayPanelServices services{};
    services.usbSensorCommand = [](int channel, const char* command) {
        return scpi_usb_sensor_send(channel, command, 0);
    };
    services.usbSensorQueryInt16 = [](int channel, const char* command, uint32_t timeoutMs, Qzl_Int16* answer) {
        return scpi_usb_sensor_send(channel, command, 1, timeoutMs, USB_QZL_INT16, answer);
    };
    ScopedGlobal<DisplayPanelServices> kept(display_panelServices, services);
    const struct {
        void (*body)(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*);
        const char* type;
    } cases[] = {{W_D_fp_execute_1, "CAL:ZERO:TYPE INT"}, {W_E_fp_execute_1, "CAL:ZERO:TYPE EXT"}};
    for (const auto& k : cases) {
        sensor_.ClearLog();
        k.body(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        kernelRunUntilIdle();
        EXPECT_EQ(sent(), (std::vector<std::string>{k.type, "CAL?"})) << k.type;
        EXPECT_EQ(chanC()->zeroError, 0) << k.type;
    }
}

}  // namespace
