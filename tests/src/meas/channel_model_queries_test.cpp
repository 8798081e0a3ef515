// The state queries the old-model emulation asks of channels A and B.
#include "channel_fixture.h"

namespace {

// Checks what channels A and B answer about their sensor, lock, zero, calibration and range. The
// tests write the sensor record or the channel's flags directly, with no head plugged in and no
// channel task started, and then call the queries.
class ModelQueries : public ChannelFixture {};

bool same(const sensor_t& a, const sensor_t& b) {
    return a.series == b.series && a.type == b.type && a.subtype == b.subtype && a.eeprom_format == b.eeprom_format;
}

TEST_F(ModelQueries, SensorIdentityAndTheSensorsTheOldModelsKnew) {
    struct Case {
        sensor_series_t series;
        sensor_type_t type;
        bool kesto, known, noSensor;
    };
    // Kesto counts as known in the T series but not in the Y series, so the known-sensor query
    // looks at series and type together. An empty channel counts as known too.
    const Case cases[] = {
        {QV622X, A_TYPE, false, true, false},   {QV622X, H_TYPE, false, true, false},
        {T_SERIES, KESTO, true, true, false},   {T_SERIES, VIRNA, false, false, false},
        {T_SERIES, WEXEL, false, false, false}, {Y_SERIES, KESTO, true, false, false},
        {NO_SENSOR, KESTO, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "series " << c.series << " type " << c.type);
        const sensor_t id = {c.series, c.type, CFT, 3};
        ab[0]->sensor->type = id;
        EXPECT_TRUE(same(ab[0]->channel_sensorQ(), id));
        // The two identity queries differ only for an empty channel: channel_sensorQ returns the
        // record as it stands, here still with type KESTO, while sensorQ returns NO_SENSOR_ID.
        EXPECT_TRUE(same(ab[0]->sensorQ(), c.noSensor ? NO_SENSOR_ID : id));
        // The Kesto test reads the record's type, whatever its series says.
        EXPECT_EQ(ab[0]->kesto_connected(), c.kesto);
        EXPECT_EQ(ab[0]->sensor65x_connected(), c.known);
        EXPECT_EQ(ab[0]->sensor_connect(), c.noSensor);
        // True means that the channel has a record, even one that says no sensor; it turns false
        // when the pointer itself is null.
        EXPECT_TRUE(ab[0]->sensor_null());
    }
}

TEST_F(ModelQueries, AChannelWithoutASensorRecord) {
    struct sensor* record = ab[1]->sensor;
    ab[1]->sensor = nullptr;
    EXPECT_TRUE(same(ab[1]->sensorQ(), NO_SENSOR_ID));
    EXPECT_TRUE(same(ab[1]->channel_sensorQ(), NO_SENSOR_ID));
    EXPECT_FALSE(ab[1]->kesto_connected());
    EXPECT_TRUE(ab[1]->sensor65x_connected());
    EXPECT_FALSE(ab[1]->sensor_null());
    EXPECT_TRUE(ab[1]->sensor_connect());
    EXPECT_EQ(ab[1]->ChannelBSensorRangeCheck(), RANGE_AUTO);
    // The checks above are EXPECTs, which carry on after a failure, so the record is put back in
    // any case. An ASSERT could return before this line.
    ab[1]->sensor = record;
}

// Each flag is read from its own channel, whichever channel is asked.
TEST_F(ModelQueries, LockZeroCalibrationAndRangeFlags) {
    ab[0]->locked = 1;
    EXPECT_TRUE(ab[0]->ChannelABLockedCheck());
    EXPECT_FALSE(ab[1]->ChannelABLockedCheck());
    struct Case {
        Qzl_Boolean Channel::*flag;
        Qzl_Boolean (*query)();
        int channel;
    };
    const Case cases[] = {
        {&Channel::haveZeroed, ChannelAB::ChannelAhaveZeroedCheck, CHANNEL_A},
        {&Channel::haveZeroed, ChannelAB::ChannelBhaveZeroedCheck, CHANNEL_B},
        {&Channel::haveCalibrated, ChannelAB::ChannelAhaveCalibratedCheck, CHANNEL_A},
        {&Channel::haveCalibrated, ChannelAB::ChannelBhaveCalibratedCheck, CHANNEL_B},
    };
    for (const Case& c : cases) {
        ab[0]->*c.flag = ab[1]->*c.flag = 0;
        EXPECT_FALSE(c.query());
        // The other channel's flag is set first, so a query reading the wrong channel would
        // already answer true here.
        ab[1 - c.channel]->*c.flag = 1;
        EXPECT_FALSE(c.query());
        ab[c.channel]->*c.flag = 1;
        EXPECT_TRUE(c.query());
    }
    // The ranges differ so that a mix-up shows. Unlike the static zero and calibration queries,
    // these are asked of an object.
    ab[0]->sensor->range = RANGE_UPPER;
    ab[1]->sensor->range = RANGE_LOWER;
    EXPECT_EQ(ab[0]->ChannelASensorRangeCheck(), RANGE_UPPER);
    EXPECT_EQ(ab[1]->ChannelBSensorRangeCheck(), RANGE_LOWER);
    EXPECT_EQ(ab[1]->ChannelASensorRangeCheck(), RANGE_LOWER);   // this object's record
}

}  // namespace
