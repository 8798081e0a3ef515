// The sensor record of a channel: its instantiation for channels A/B and
// C/D, its removal, the power-scale conversions against the independent
// computation, the fixed offsets and the bad-zero and bad-cal limits.
#include <climits>
#include <cmath>
#include <cstring>

#include "qzl/core/int64.h"
#include "framework/engine/dorrit_engine.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/meas/sensor_families.h"
#include "tests/src/meas/channel_fixture.h"
#include "tests/src/meas/sensor_data_fixture.h"

namespace {

// Each test works on the sensor record that the fixture has already put on channel A, or on a USB
// record it makes itself, and calls it through the record's own function pointers. Instantiation
// and setType decide which functions and limits apply, so a test first sets the type, then any
// field it wants to control, and then checks the result. Expected conversion values come from a
// separate reference run, looked up by the dBm level as text.
class SensorRecordTest : public ChannelFixture {
protected:
    struct sensor* s() { return ab[0]->sensor; }
    // The independent power-scale values at the default full scale.
    static std::map<std::string, std::vector<std::string>>& scale() {
        // A function-local static, so the reference runs once, at the first lookup, and later
        // tests share the result.
        static auto ref = reference({}, "19.89 -14 22 -19 0");
        return ref;
    }
    // The level must be spelled exactly as in the reference output. An unknown key yields an empty
    // vector, and at() then throws instead of comparing against 0.
    static int64_t fromDbm(const std::string& dBm) { return std::stoll(scale()["fromdbm " + dBm].at(0)); }
    static double watts(const std::string& dBm) { return std::stod(scale()["fromdbm " + dBm].at(1)); }
};

TEST_F(SensorRecordTest, ASecondInstantiationKeepsTheHeadAndEngineAndResetsTheRest) {
    struct sensor* rec = s();
    SensorControl* head = rec->sensorControl;
    dorritEngine* engine = rec->dorritV2PEngine;
    ASSERT_NE(head, nullptr);
    ASSERT_NE(engine, nullptr);
    // From here to refVoltage the fields get values that differ from those expected after the
    // call, so a field the instantiation failed to reset would show up.
    rec->full_scale_power = 3.0f;
    rec->peak_zero[1][0] = 5;
    rec->wexelModel = WEXEL_T4122A;
    rec->rangeDependentChopperSpikeCancellation = sensor_CW_rangeDependentChopperSpikeCancellation;
    rec->type.eeprom_format = 4;
    head->dummyDIAGTemp = 0.5f;
    head->refVoltage = 1.0f;
    callTrace_take();

    // The record is rebuilt in place, so pointers to it stay valid. The format argument is 3 while
    // the record holds 4, which shows that the format is taken from the argument.
    EXPECT_EQ(sensorInstantiate(ab[0], sensor_t{T_SERIES, KESTO, STD, 3}, REAR), rec);
    EXPECT_EQ(rec->sensorControl, head);
    EXPECT_EQ(rec->dorritV2PEngine, engine);
    EXPECT_EQ(head->sensorObj, rec);
    const std::vector<std::string> t = callTrace_take();
    EXPECT_EQ(head->dummyDIAGTemp, 0.0f) << "the head control is initialised again";
    EXPECT_EQ(head->refVoltage, 2.048f);
    EXPECT_EQ(engine->sensor, rec) << "the engine is bound to the record again";
    EXPECT_EQ(engine->V2P_table, &rec->eepromRamImage.formatDependent.format5.V2P_table);
    EXPECT_EQ(rec->type.type, KESTO);
    EXPECT_EQ(rec->type.eeprom_format, 3);
    EXPECT_EQ(rec->position, REAR);
    EXPECT_EQ(rec->mode, CW_MODE);
    EXPECT_EQ(rec->wexelModel, WEXEL_UNKNOWN);
    // The two full scales differ by 0.01 dB. The logarithm works from 19.9 and the watts scaling
    // from 19.89, so convertToDbm reads 0.01 dB higher than the level given to convertFromDbm.
    EXPECT_FLOAT_EQ(rec->full_scale_power, 19.9f);
    EXPECT_FLOAT_EQ(rec->full_scale_scaling_dBm, 19.89f);
    // Watts per count: 19.89 dBm is about 0.0975 W, and divided by 2^47 that gives 6.928e-16.
    EXPECT_EQ(rec->scaling_watts, 6.9277180452e-16);
    for (auto& row : rec->peak_zero)
        for (int32_t z : row) EXPECT_EQ(z, 201326592);
    EXPECT_STREQ(rec->eepromRamImage.header.modelNumber, "---");
    EXPECT_EQ(rec->rangeDependentChopperSpikeCancellation, nullptr);
    EXPECT_EQ(rec->initialise, sensor_TSeriesInitialise);
    EXPECT_EQ(rec->readEeprom, sensor_readEeprom);
    EXPECT_EQ(rec->initialiseEepromRamImage, nullptr);

    // Changing the family on the same record must replace the T-Series functions installed above.
    sensorInstantiate(ab[0], sensor_t{QV622X, D_TYPE, STD, 0}, FRONT);
    EXPECT_EQ(rec->initialise, sensor_QV622X_sensorInitialise);
    EXPECT_EQ(rec->resetInstanceVars, sensor_QV622X_sensorResetInstanceVars);
}

TEST_F(SensorRecordTest, TheInitialOverloadLevelComesFromTheTypeOrADefinedDefault) {
    struct Case {
        sensor_type_t type;
        const char* dBm;
    } cases[] = {{A_TYPE, "-19"}, {KESTO, "22"}, {WEXEL, "0"}, {SOLBAN, "22"},
                 // outside the table: the T-Series diode level
                 {NOT_KNOWN, "22"}, {TUMARO, "22"}};
    for (const Case& c : cases) {
        sensorInstantiate(ab[0], sensor_t{T_SERIES, c.type, STD, 0}, FRONT);
        // The expected counts lie below 2^53, so they are exact as doubles and the tolerance
        // really is 2 counts. 22 dBm is 2.11 dB above the 19.89 dBm full scale, about 1.63 times
        // 2^47.
        EXPECT_NEAR(double(qzl_i64(s()->overloadLevel_scw)), double(fromDbm(c.dBm)), 2.0) << c.type;
    }
}

TEST_F(SensorRecordTest, RemovalKeepsTheFormatAndForgetsTheWexelModel) {
    s()->setType(s(), T_SERIES, WEXEL, STD);
    // Written after setType, so the 4 checked below can only have come through the removal itself.
    s()->type.eeprom_format = 4;
    s()->wexelModel = WEXEL_T4125A;
    sensorRemoved(s());
    EXPECT_EQ(s()->type.series, NO_SENSOR);
    EXPECT_EQ(s()->type.type, NOT_KNOWN);
    EXPECT_EQ(s()->type.eeprom_format, 4);
    EXPECT_EQ(s()->wexelModel, WEXEL_UNKNOWN);
}

TEST_F(SensorRecordTest, AUsbRecordHasOnlyItsOwnMembers) {
    auto* cd = new ChannelCD(CHANNEL_C);
    // The test never deletes the channel; it hands it to keptObjects() before anything can fail.
    keptObjects().push_back(cd);
    struct sensor* rec = cd->sensor;
    // Planted before the call to show that the USB instantiation leaves this pointer alone.
    rec->initialiseStepDetectIgnoreLevel = sensor_initialiseStepDetectIgnoreLevel;
    usbSensorInstantiate(cd, sensor_t{Y_SERIES, NOT_KNOWN, STD, 0}, FRONT);
    EXPECT_EQ(rec->sensorControl, nullptr);
    EXPECT_EQ(rec->dorritV2PEngine, nullptr);
    EXPECT_EQ(rec->type.series, Y_SERIES);
    EXPECT_EQ(rec->initialise, sensor_YSeriesInitialise);
    EXPECT_EQ(rec->setType, sensor_setType);
    // These members stay null on a USB record, so code shared with the other families must not
    // call through them unchecked.
    EXPECT_EQ(rec->resetInstanceVars, nullptr);
    EXPECT_EQ(rec->convertToWatts, nullptr);
    EXPECT_EQ(rec->readEeprom, nullptr);
    EXPECT_EQ(rec->getVForPowerByRange, nullptr);
    EXPECT_EQ(rec->initialiseStepDetectIgnoreLevel, sensor_initialiseStepDetectIgnoreLevel);
}

TEST_F(SensorRecordTest, ConversionsAgainstTheIndependentScale) {
    ASSERT_FALSE(scale().empty()) << "the reference did not run";
    struct sensor* rec = s();
    const Qzl_Int64 full = rec->convertFromDbm(rec, 19.89);
    EXPECT_NEAR(double(qzl_i64(full)), double(fromDbm("19.89")), 2.0);
    EXPECT_NEAR(double(qzl_i64(full)), 140737488355327.0, 140737488355327.0 * 1e-6);   // 2^47 - 1
    EXPECT_NEAR(rec->convertToWatts(rec, full), watts("19.89"), 1e-9);
    EXPECT_NEAR(rec->convertToWatts(rec, full), 0.09750, 0.000005);
    // -14 dBm is 33.89 dB below full scale, a factor of 4.083e-4, hence about 5.75e10 counts.
    const Qzl_Int64 low = rec->convertFromDbm(rec, -14.0);
    EXPECT_NEAR(double(qzl_i64(low)), double(fromDbm("-14")), 2.0);
    EXPECT_NEAR(rec->convertToWatts(rec, low), watts("-14"), 1e-12);
    EXPECT_NEAR(rec->convertToWatts(rec, low), 3.981e-5, 0.0005e-5);
    // Both routes must round to the same count, so this comparison has no tolerance.
    EXPECT_EQ(qzl_i64(rec->convertFromWatts(rec, watts("-14"))), qzl_i64(low));
    // dBm through the table logarithm at the full scale of 19.9 dBm
    EXPECT_NEAR(rec->convertToDbm(rec, low), -14.0 + (19.9 - 19.89), 0.005);
    // The sign is dropped before the logarithm, so a negative reading gives the dBm of its
    // magnitude.
    EXPECT_EQ(rec->convertToDbm(rec, neg64(low)), rec->convertToDbm(rec, low));

    // The scale of the linearity data's maximum power: 20 dBm is 0.1 W.
    rec->eepromRamImage.formatDependent.format123.V2P_table.max_power = 20 * 256;
    // max_power is in 1/256 dB, so 5120 means 20 dBm. Both conversion directions must take the new
    // scale: if only one did, the round trip below would miss 0.1 W by about 2.5 mW.
    rec->setMaxPowerScaling(rec);
    EXPECT_FLOAT_EQ(rec->full_scale_power, 20.0f);
    EXPECT_NEAR(rec->convertToWatts(rec, rec->convertFromDbm(rec, 20.0)), 0.1, 1e-7);
}

TEST_F(SensorRecordTest, FixedPowerOffsets) {
    struct Case {
        sensor_type_t type;
        double dB, linear;
    } cases[] = {{A_TYPE, 40, 1e4}, {B_TYPE, 70, 1e7}, {D_TYPE, 0, 1}, {H_TYPE, 60, 1e6},
                 {X_TYPE, 50, 1e5}, {NOT_KNOWN, 0, 1}, {VIRNA, 3, 1.9952623}};
    // Only VIRNA takes its offset from these fields; the other types keep fixed values although 3
    // dB is stored here throughout. VIRNA comes last, so the fields must also survive each setType
    // in the loop.
    s()->eepromRamImage.misc.removableAttenuatorOffset_db = 3;
    s()->eepromRamImage.misc.removableAttenuatorOffset_lin = 1.9952623;
    for (const Case& c : cases) {
        s()->setType(s(), T_SERIES, c.type, STD);
        EXPECT_EQ(s()->powerOffset(s(), DBM), c.dB) << c.type;
        EXPECT_EQ(s()->powerOffset(s(), WATTS), c.linear) << c.type;
    }
}

TEST_F(SensorRecordTest, BadZeroLimitsPerFamilyAndMode) {
    struct Case {
        sensor_series_t series;
        sensor_type_t type;
        sensor_subtype_t subtype;
        m_mode_t mode;
        int32_t zero;
        bool bad;
    } cases[] = {
        {T_SERIES, WEXEL, STD, PEAK_MODE, -50000000, false},  {T_SERIES, WEXEL, STD, PEAK_MODE, -49999999, true},
        {T_SERIES, DORRIT, STD, PEAK_MODE, INT32_MIN, false}, {T_SERIES, WEXEL, STD, CW_MODE, 764059, false},
        {T_SERIES, WEXEL, STD, CW_MODE, -764060, true},       {T_SERIES, SOLBAN, CFT, CW_MODE, -850000, false},
        {T_SERIES, SOLBAN, CFT, CW_MODE, 850001, true},       {T_SERIES, SOLBAN, STD, CW_MODE, 20000000, false},
        {T_SERIES, SOLBAN, STD, CW_MODE, -20000001, true},    {T_SERIES, KESTO, STD, PEAK_MODE, 764060, true},
        {T_SERIES, KESTO, STD, CW_MODE, INT32_MIN, true},     {QV622X, A_TYPE, STD, CW_MODE, -761021, false},
        {QV622X, A_TYPE, STD, CW_MODE, 761022, true},
    };
    // The wexel peak limit is one-sided: -50000000 passes and anything higher is bad. The CW
    // limits apply to the magnitude and include the limit itself. INT32_MIN has no positive
    // counterpart in 32 bits, so a plain negation would overflow, yet it must count as bad.
    for (const Case& c : cases) {
        s()->setType(s(), c.series, c.type, c.subtype);
        // Set after setType, because the limit depends on the mode as well as the type.
        s()->mode = c.mode;
        EXPECT_EQ(s()->isBadZero(s(), c.zero), c.bad) << c.type << " " << c.mode << " " << c.zero;
    }
}

TEST_F(SensorRecordTest, BadCalAgainstTheRangeLimits) {
    s()->setType(s(), QV622X, A_TYPE, STD);
    EXPECT_FALSE(s()->isBadCal(s(), 1u << 24, 0));   // 1.0
    EXPECT_TRUE(s()->isBadCal(s(), 0, 0));
    s()->setType(s(), T_SERIES, KESTO, STD);
    s()->cal_offset_lower_limit[1] = 0.5;
    s()->cal_offset_upper_limit[1] = 2.0;
    // For this family the value has 16 fraction bits: 2u << 16 is 2.0, exactly the upper limit,
    // and still good. One count more is bad, as is (1u << 15) - 1, just under 0.5.
    EXPECT_FALSE(s()->isBadCal(s(), 2u << 16, 1));
    EXPECT_TRUE(s()->isBadCal(s(), (2u << 16) + 1, 1));
    EXPECT_TRUE(s()->isBadCal(s(), (1u << 15) - 1, 1));
    EXPECT_TRUE(s()->isBadCal(s(), 1u << 16, 2));   // no limits beyond range 1
}

}  // namespace
