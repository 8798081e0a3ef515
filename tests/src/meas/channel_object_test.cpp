// The channel object of A: observer topics, the overload condition, reset of
// the result slots and the sensor mode chosen at a reset.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "channel_fixture.h"
#include "qzl/core/scpi_status.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/status_table.h"

namespace {

// Kept outside the fixture because recordWrite is a plain function and gets no pointer to the
// running test. It outlives each test, so SetUp empties it.
std::vector<Qzl_Happening> reported;
Qzl_Boolean recordWrite(HrHandle*, Qzl_Happening hap) {
    reported.push_back(hap);
    return 1;
}

// countUpdate receives only the ObserverInst_t pointer and casts it back to the whole Counted.
// That works only while observer stays the first member, at the same address as the struct.
struct Counted {
    ObserverInst_t observer{};
    int updates = 0;
    Topic_t last{};
};
void countUpdate(ObserverInst_t* o, Topic_t topic) {
    auto* c = reinterpret_cast<Counted*>(o);
    ++c->updates;
    c->last = topic;
}

class ChannelObjectTest : public ChannelFixture {
protected:
    // The global hrScpiHandle is pointed at a member of this fixture, so TearDown has to set it
    // back to null before the fixture is destroyed. Happenings raised by the base set-up are
    // dropped by the clear that follows it.
    void SetUp() override {
        ChannelFixture::SetUp();
        reporter_.write = recordWrite;
        hrScpiHandle = &reporter_;
        reported.clear();
        for (Counted* c : {&first_, &second_}) c->observer.update = countUpdate;
    }
    void TearDown() override {
        hrScpiHandle = nullptr;
        ChannelFixture::TearDown();
    }
    void setEnum(const Is_IdStruct* id, int index, Qzl_GenericEnum value) {
        is_->safeWrite(is_, id, &value, index, QZL_TYPE_ENUM);
    }
    // The -1 is what a test sees if safeRead leaves the value untouched.
    Qzl_GenericEnum getEnum(const Is_IdStruct* id, int index) {
        Qzl_GenericEnum value = -1;
        is_->safeRead(is_, id, &value, index, QZL_TYPE_ENUM);
        return value;
    }
    // Goes straight to the subject, so a topic can be raised without the channel method that would
    // normally publish it.
    void notify(channelTopic_t topic) { ab[0]->subject->notify(ab[0]->subject, Topic_t{Qzl_UInt16(topic), ab[0]}); }

    HrScpiHandle reporter_{};
    Counted first_, second_;
};

// A topic holds one observer. The second attach takes the place of the first, so the update at the
// new measurement counts 0 and 1, and after the matching detach a further measurement leaves the 1
// as it is.
TEST_F(ChannelObjectTest, ASecondObserverReplacesTheFirst) {
    SubjectInst_t* s = ab[0]->subject;
    Topic_t topic{CHAN_NEW_MEASUREMENT_TOPIC, ab[0]};
    s->attach(s, topic, &first_.observer);
    s->attach(s, topic, &second_.observer);
    s->detach(s, topic, &first_.observer);   // not the one attached: ignored
    ab[0]->channel_updateMeasurement();
    EXPECT_EQ(first_.updates, 0);
    EXPECT_EQ(second_.updates, 1);
    EXPECT_EQ(second_.last.ptr, ab[0]);
    notify(CHAN_SENSOR_CONNECT_TOPIC);   // no observer on that topic
    EXPECT_EQ(second_.updates, 1);
    s->detach(s, topic, &second_.observer);
    ab[0]->channel_updateMeasurement();
    EXPECT_EQ(second_.updates, 1);
}

TEST_F(ChannelObjectTest, AtTheFastestSpeedNoMeasurementIsPublished) {
    SubjectInst_t* s = ab[0]->subject;
    s->attach(s, Topic_t{CHAN_NEW_MEASUREMENT_TOPIC, ab[0]}, &first_.observer);
    ab[0]->speed = S_FAST_SPEED;
    ab[0]->channel_updateMeasurement();
    EXPECT_EQ(first_.updates, 0);
}

// The overload condition follows the sensor's flag: set once, cleared once;
// at the fastest speed nothing changes.
TEST_F(ChannelObjectTest, OverloadIsSetOnceAndNotAtTheFastestSpeed) {
    // Taking the trace also empties it, so the calls counted below are those of the two
    // channel_overload calls and not of the set-up.
    callTrace_take();
    ab[0]->channel_overload(true);
    ab[0]->channel_overload(true);
    std::vector<std::string> t = callTrace_take();
    EXPECT_EQ(std::count(t.begin(), t.end(), "setCondition 0 0"), 1);
    EXPECT_TRUE(ab[0]->sensor->overload);
    // The request to clear is dropped here: the flag stays true and no call is traced. Because the
    // flag is still set, the first clear at normal speed below counts as a change and the second
    // does not.
    ab[0]->speed = S_FAST_SPEED;
    ab[0]->channel_overload(false);
    EXPECT_TRUE(ab[0]->sensor->overload);
    EXPECT_TRUE(callTrace_take().empty());
    ab[0]->speed = NORMAL_SPEED;
    ab[0]->channel_overload(false);
    ab[0]->channel_overload(false);
    t = callTrace_take();
    EXPECT_EQ(std::count(t.begin(), t.end(), "clearCondition 0 0"), 1);
    EXPECT_FALSE(ab[0]->sensor->overload);
}

TEST_F(ChannelObjectTest, ResetEmptiesEveryResultSlotAndObserver) {
    // Values other than the marker, so a slot the reset skips is missing from the count below.
    for (double& v : ab[0]->cwMeas.cwBuff) v = 1.5;
    for (peak_measurements_t& p : ab[0]->peakMeas)
        for (double& v : p.peakBuff) v = 2.5;
    SubjectInst_t* s = ab[0]->subject;
    // Fills every topic's entry first; otherwise the null check after the reset could pass on
    // entries that were never used.
    for (int topic = 0; topic < CHANNEL_NUMBER_OF_TOPICS; ++topic)
        s->attach(s, Topic_t{Qzl_UInt16(topic), ab[0]}, &first_.observer);
    ab[0]->resetInstanceVars(false);
    // Each comparison adds 1 for a slot that holds the marker. The sum reaches 2048 + 32 = 2080
    // only if the CW buffer and the peak buffers of all gates were emptied.
    int slots = 0;
    for (double v : ab[0]->cwMeas.cwBuff) slots += v == NO_RESULT_MARKER;
    for (const peak_measurements_t& p : ab[0]->peakMeas)
        for (double v : p.peakBuff) slots += v == NO_RESULT_MARKER;
    EXPECT_EQ(slots, 2048 + 32);
    for (ObserverInst_t* o : ab[0]->observers) EXPECT_EQ(o, nullptr);
    EXPECT_EQ(ab[0]->channel_init_mode, WAIT_MODE);
    EXPECT_EQ(ab[0]->IIC_in_progress, 50);
}

// The mode a reset applies: a wexel sensor its last mode, a dorrit sensor
// peak, any other CW, with one settings conflict when peak was stored.
TEST_F(ChannelObjectTest, ResetChoosesTheSensorModeByFamily) {
    // The second row stores CW with peak as the last wexel mode and still expects CW: that setting
    // counts for a wexel sensor alone. In the third row the same pair gives peak.
    const struct {
        sensor_type_t type;
        Qzl_GenericEnum stored, lastWexel;
        sensorMode_t applied;
        size_t conflicts;
    } cases[] = {
        {KESTO, SENS_PEAK, SENS_CW, SENS_CW, 1},
        {KESTO, SENS_CW, SENS_PEAK, SENS_CW, 0},
        {WEXEL, SENS_CW, SENS_PEAK, SENS_PEAK, 0},
        {DORRIT, SENS_CW, SENS_CW, SENS_PEAK, 0},
    };
    for (const auto& c : cases) {
        // The sensor type and both stored modes must be in place before the reset, which reads
        // them. The happenings are cleared last, so the conflict count belongs to this reset
        // alone.
        fakeSensor(0, c.type);
        setEnum(IST_sense_sensorMode, 0, c.stored);
        setEnum(IST_sense_lastWexelMode, 0, c.lastWexel);
        reported.clear();
        callTrace_take();
        ab[0]->resetInstanceVars(false);
        EXPECT_EQ(reported.size(), c.conflicts) << c.type;
        if (c.conflicts == 1) {
            EXPECT_EQ(reported[0], HAP_SETTINGS_CONFLICT);
        }
        // The stored mode made way for the one applied, which the sensor-mode
        // command stores.
        EXPECT_EQ(getEnum(IST_sense_sensorMode, 0), Qzl_GenericEnum(c.applied)) << c.type;
    }
}

TEST_F(ChannelObjectTest, ClearPeakHold) {
    ab[0]->clearPeakHold();
    // The highest value starts from 0 and the lowest from the largest finite float, so the next
    // ordinary reading replaces the minimum.
    for (int g = 0; g < GATES; ++g) {
        EXPECT_EQ(ab[0]->peakHolds[g], 0.0f);
        EXPECT_EQ(ab[0]->minHolds[g], 3.4028235e38f);
    }
}

}  // namespace
