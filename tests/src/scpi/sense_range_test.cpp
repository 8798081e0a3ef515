// The sensor range and the 622X V2P table choice of channels A and B through
// a connection, and the range words a USB sensor on channel C is sent.
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "src/meas/qv622x_tables.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/src/meas/usb_channel_fixture.h"
#include "tests/src/scpi/channels_fixture.h"

namespace {

class SenseRange : public ChannelsAB {
protected:
    struct sensor* head(channel_t c, sensor_series_t series, sensor_type_t type) {
        struct sensor* s = channels[c]->sensor;
        s->setType(s, series, type, STD);
        return s;
    }
    Qzl_GenericEnum rangeSetting(channel_t c) { return istReadEnum(IST_range_setting, c); }
};

// OFF freezes the range in use; ON hands the range to the channel; a fixed
// range ends automatic ranging; RANGe? answers the range in use.
TEST_F(SenseRange, AutomaticAndFixedRange) {
    channels[CHANNEL_A]->sensor->range = RANGE_UPPER;
    ask("SENS1:POW:AC:RANG:AUTO OFF");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(rangeSetting(CHANNEL_A), RANGE_UPPER);
    EXPECT_EQ(ask("SENS1:POW:AC:RANG:AUTO?"), "0");
    ask("SENS1:POW:AC:RANG:AUTO ON");
    EXPECT_EQ(rangeSetting(CHANNEL_A), RANGE_AUTO);
    EXPECT_EQ(ask("SENS1:POW:AC:RANG:AUTO?"), "1");
    channels[CHANNEL_A]->sensor->range = RANGE_LOWER;
    EXPECT_EQ(ask("SENS1:POW:AC:RANG?"), "+0");
    ask("SENS1:POW:AC:RANG:AUTO ONCE");
    EXPECT_EQ(rangeSetting(CHANNEL_A), RANGE_AUTO);

    ask("SENS2:POW:AC:RANG 0");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(rangeSetting(CHANNEL_B), RANGE_LOWER);
    ask("SENS2:POW:AC:RANG MAX");
    EXPECT_EQ(rangeSetting(CHANNEL_B), RANGE_UPPER);
    EXPECT_EQ(ask("SENS2:POW:AC:RANG? MIN"), "+0");
    EXPECT_EQ(ask("SENS2:POW:AC:RANG? MAX"), "+1");
}

// Who may not change or report the range, and what stays as it was.
TEST_F(SenseRange, RangeRefusals) {
    struct Case {
        const char* what;
        sensor_series_t series;
        sensor_type_t type;
        const char* command;
        int error;
    } cases[] = {
        {"dorrit has one range", T_SERIES, DORRIT, "SENS1:POW:AC:RANG:AUTO ON", -241},
        {"dorrit fixed range", T_SERIES, DORRIT, "SENS1:POW:AC:RANG 0", -241},
        {"622X has no fixed range", QV622X, A_TYPE, "SENS1:POW:AC:RANG 0", -241},
        {"622X cannot freeze", QV622X, A_TYPE, "SENS1:POW:AC:RANG:AUTO OFF", -241},
        {"no sensor cannot freeze", NO_SENSOR, NOT_KNOWN, "SENS1:POW:AC:RANG:AUTO OFF", -241},
        {"C without a USB sensor", T_SERIES, KESTO, "SENS3:POW:AC:RANG:AUTO OFF", -241},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        head(CHANNEL_A, k.series, k.type);
        IstSafeWriteEnum(IST_range_setting, RANGE_AUTO, CHANNEL_A);
        ask(k.command);
        EXPECT_EQ(errors(), std::vector<int>{k.error});
        EXPECT_EQ(rangeSetting(CHANNEL_A), RANGE_AUTO);
        EXPECT_EQ(rangeSetting(CHANNEL_C), RANGE_AUTO);
    }
    // A wexel in peak mode on an external trigger keeps its range.
    head(CHANNEL_A, T_SERIES, WEXEL);
    peak(CHANNEL_A);
    writeEnum(IST_trig_source, EXTernal, CHANNEL_A);
    ask("SENS1:POW:AC:RANG:AUTO OFF");
    ask("SENS1:POW:AC:RANG:AUTO?");
    EXPECT_EQ(errors(), (std::vector<int>{-221, -221}));
    EXPECT_EQ(rangeSetting(CHANNEL_A), RANGE_AUTO);
}

// A wexel in triggered peak acquisition also keeps the fixed range as its
// alternate range; free running it does not.
TEST_F(SenseRange, WexelTriggeredPeakKeepsTheAlternateRange) {
    head(CHANNEL_A, T_SERIES, WEXEL);
    peak(CHANNEL_A);
    writeEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_A);
    ask("SENS1:POW:AC:RANG 0");
    EXPECT_EQ(istReadEnum(IST_alternate_range_setting, CHANNEL_A), 1);
    writeEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, CHANNEL_A);
    ask("SENS1:POW:AC:RANG 0");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(istReadEnum(IST_alternate_range_setting, CHANNEL_A), 0);
    EXPECT_EQ(rangeSetting(CHANNEL_A), RANGE_LOWER);
}

// The cal offset of an A-type head follows the table it is scaled to.
TEST_F(SenseRange, V2PTableRescalesTheCalOffset) {
    struct sensor* s = head(CHANNEL_A, QV622X, A_TYPE);
    uint32_t& offset = s->eepromRamImage.formatDependent.qv622x.cal_offset;
    s->QV622X_sensor.V2P = A_type_V2P;
    offset = 4749;
    ask("SENS1:V2P ATYP");
    EXPECT_EQ(offset, 4749u) << "already on the A-type table";
    ask("SENS1:V2P DTYP");
    EXPECT_EQ(s->QV622X_sensor.V2P, D_type_V2P);
    EXPECT_EQ(offset, 4550u);   // 4749 x 4749 / 4956
    offset = 4749;
    ask("SENS1:V2P ATYP");
    EXPECT_EQ(offset, 4956u);
    EXPECT_EQ(s->QV622X_sensor.V2P, A_type_V2P);
    ask("SENS1:V2P DTYP");
    EXPECT_EQ(offset, 4749u);
    EXPECT_EQ(errors(), std::vector<int>{});

    struct Case {
        sensor_series_t series;
        sensor_type_t type;
        const char* text;
    } refused[] = {
        {QV622X, D_TYPE, " Sensor is not an A-Type"},
        {T_SERIES, KESTO, " Sensor is not an A-Type"},
        {NO_SENSOR, NOT_KNOWN, "No sensor fitted"},
    };
    for (const Case& k : refused) {
        head(CHANNEL_B, k.series, k.type);
        ask("SENS2:V2P DTYP");
        const std::vector<QueueEntry> q = queue();
        ASSERT_EQ(q.size(), 1u) << k.text;
        EXPECT_EQ(q[0].number, -241);
        EXPECT_NE(q[0].text.find(k.text), std::string::npos) << q[0].text;
    }
}

class SenseRangeUsb : public UsbChannelFixture {
protected:
    void SetUp() override {
        UsbChannelFixture::SetUp();
        attachC();
        chanC()->sensor->setType(chanC()->sensor, Y_SERIES, NOT_KNOWN, STD);
        subop_[0].levelValues[0] = 3;
    }
    Qzl_IntAlignStruct subop_[2] = {};
};

// The words a USB sensor is sent; OFF freezes the range the sensor reports.
TEST_F(SenseRangeUsb, RangeWordsAreSentAndOffAsksTheRangeInUse) {
    IstSafeWriteUint16(IST_sense_pow_ac_range, 1, CHANNEL_C);
    EXPECT_EQ(sense_pow_ac_range_c(istateHandle, 1, SE_DATA_MAX, subop_), hap_OK);
    EXPECT_EQ(sense_pow_ac_range_c(istateHandle, 0, SE_DATA_NUMERIC, subop_), hap_OK);
    answer("SENS:POW:AC:RANG?", "1");
    EXPECT_EQ(sense_pow_ac_range_auto_c(subop_, istateHandle, 0), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"SENS:POW:AC:RANG MAX", "SENS:POW:AC:RANG 0",
                                                "SENS:POW:AC:RANG:AUTO 0", "SENS:POW:AC:RANG?"}));
    EXPECT_EQ(istReadEnum(IST_range_setting, CHANNEL_C), RANGE_UPPER);
}

}  // namespace
