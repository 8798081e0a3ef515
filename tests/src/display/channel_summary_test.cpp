// The channel summary's texts as task DISP builds them from the channels'
// sensors and the state: the sensor line (a T-Series head's model cut to
// the 16 characters of its EEPROM field), the offset, the acquisition and
// the trigger, with and without the USB-sensor option.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/channel_fixture.h"

namespace {

class Summary : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        usbOption = true;
        display_panelServices.checkUSBOptionSupport = [] { return usbOption; };
    }
    void TearDown() override {
        display_panelServices.checkUSBOptionSupport = nullptr;
        ChannelFixture::TearDown();
    }
    // Channel c's record as a head of the given series and type left it.
    void head(int c, sensor_series_t series, sensor_type_t type) {
        ASSERT_NE(ab[c]->sensor, nullptr);
        ab[c]->sensor->type = {series, type, STD, 1};
    }
    static inline bool usbOption = true;
};

// The sensor line: a T-Series head's model as far as its 16-character EEPROM
// field goes (the 20 characters written run on into the next field), the
// 622X types by name, no sensor, and a channel the option does not have.
TEST_F(Summary, TheSensorLineCutsTheModelToItsField) {
    head(0, T_SERIES, KESTO);
    struct sensor* s = ab[0]->sensor;
    char model[21] = "T4410A-0123456789XYZ";   // 20 characters over the field and its neighbour
    std::memcpy(s->eepromRamImage.header.modelNumber, model, sizeof s->eepromRamImage.header.modelNumber);
    std::memcpy(s->eepromRamImage.header.serialNumber, model + 16, 4);
    EXPECT_EQ(display_sensorType(0), "Sns: T4410A-012345678");
    const struct {
        sensor_series_t series;
        sensor_type_t type;
        const char* shown;
    } cases[] = {{QV622X, A_TYPE, "Sns: 622xA"}, {QV622X, B_TYPE, "Sns: 622xB"}, {QV622X, D_TYPE, "Sns: 622xD"},
                 {QV622X, H_TYPE, "Sns: 622xH"}, {QV622X, X_TYPE, "Sns: Unknown"}, {NO_SENSOR, NOT_KNOWN, "No Sensor"}};
    for (const auto& c : cases) {
        head(1, c.series, c.type);
        EXPECT_EQ(display_sensorType(1), c.shown) << c.shown;
    }
    usbOption = false;
    EXPECT_EQ(display_sensorType(2), "Sns: Bad chan");
    EXPECT_EQ(display_sensorType(-1), "Sns: Bad chan");
}

// The offset: "0dB" while off; on, in dB, cut to 7 characters and "dB" when
// longer than 9.
TEST_F(Summary, TheOffsetIsCutWhenLong) {
    EXPECT_EQ(display_channelOffset(0), "Ofs: 0dB");
    const struct {
        double magnitude;
        const char* shown;
    } cases[] = {{10.0, "Ofs: 10.000 dB"}, {0.5, "Ofs: -3.010 dB"}, {0.1, "Ofs: -10.000dB"}, {1e-5, "Ofs: -50.000dB"}};
    IstSafeWriteBool(IST_sense_corr_gain2_state, 1, 0);
    for (const auto& c : cases) {
        IstSafeWriteFloat64(IST_sense_corr_gain2_mag, c.magnitude, 0);
        EXPECT_EQ(display_channelOffset(0), c.shown) << c.magnitude;
    }
    EXPECT_EQ(display_channelOffset(4), "Ofs: Bad chan");
}

// The acquisition and the six trigger texts, in the items of the option
// (1: the acquisition, 2: the trigger) and in the one text without it.
TEST_F(Summary, TheAcquisitionAndTriggerTexts) {
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_FREE_RUN, 0);
    EXPECT_EQ(display_channeltriggering(0, 1), "Acq: Free run\n");
    EXPECT_EQ(display_channeltriggering(0, 2), "");
    const struct {
        trigger_source_t source;
        Qzl_GenericEnum slope;
        const char* shown;
    } cases[] = {{INTernal1, 0, "Trg: +A"}, {INTernal2, 1, "Trg: -B"},  {EXTernal, 0, "Trg: +Ext"},
                 {INTernal, 1, "Trg: -Ext"}, {IMMEDIATE, 0, "Trg: Imm"}, {T_SOURCE_BUS, 0, "Trg: Bus"},
                 {HOLD, 0, "Trg: Hold"}};
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, 0);
    for (const auto& c : cases) {
        IstSafeWriteEnum(IST_trig_source, c.source, 0);
        IstSafeWriteEnum(IST_trig_slope, c.slope, 0);
        EXPECT_EQ(display_channeltriggering(0, 2), c.shown) << c.shown;
    }
    EXPECT_EQ(display_channeltriggering(0, 1), "Acq: Sing\n");
    usbOption = false;
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_CONT_TRIG, 0);
    IstSafeWriteEnum(IST_trig_source, INTernal1, 0);
    IstSafeWriteEnum(IST_trig_slope, 0, 0);
    EXPECT_EQ(display_channeltriggering(0, 0), "Acq: Cont\nTrg: +A");
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_FREE_RUN, 0);
    EXPECT_EQ(display_channeltriggering(0, 0), "Acq: Free run\n");
    EXPECT_EQ(display_channeltriggering(7, 0), "Bad chan");
}

// Without the option a channel adds its block to the one text: a channel
// without a sensor its name and "No Sensor" only.
TEST_F(Summary, WithoutTheOptionEachChannelJoinsTheOneText) {
    usbOption = false;
    head(0, QV622X, A_TYPE);
    head(1, NO_SENSOR, NOT_KNOWN);
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_FREE_RUN, 0);
    std::string text;
    display_appendChannelInfo(0, text);
    display_appendChannelInfo(1, text);
    display_appendChannelInfo(5, text);
    EXPECT_EQ(text, "  Channel A\nSns: 622xA\nOfs: 0dB\nAcq: Free run\n\n  Channel B\nNo Sensor\nBad chan\n");
}

}  // namespace
