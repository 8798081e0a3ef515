// The fast measurement buffer of a real channel A at the fastest speed:
// collection up to the trigger count, the one completion signal, restart
// after a fetch, and fetches by quantity.
#include <gtest/gtest.h>

#include <vector>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "qzl/core/memmgr.h"
#include "src/vrex_tabs/istate_table.h"
#include "platform/kernel.h"
#include "tests/support/call_trace.h"
#include "src/meas/measbuffer.h"
#include "src/meas/neighbour_services.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/instrument_state.h"

namespace {

class MeasBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        // The instrument state at its defaults: the acquisition mode lives there.
        ASSERT_NO_FATAL_FAILURE(openDefaultInstrumentState(mm_, is_));
        channel_ = new ChannelAB(CHANNEL_A);
        keptObjects().push_back(channel_);
        channel_->speed = S_FAST_SPEED;
        buffer_ = channel_->fastMeasBuffer;
        ASSERT_NE(buffer_, nullptr);
        collect(10);
    }
    void TearDown() override {
        kernelShutdown();
        istateHandle = nullptr;
        if (is_) is_->close(is_);
        if (mm_) mm_->close(mm_);
        callTrace_take();
    }
    // A new collection of `target` readings, with this task waiting for it.
    void collect(uint16_t target) {
        channel_->trigData.fmode_trig_count = target;
        buffer_->initialise(buffer_);
        arm();
    }
    void arm() { channel_->signalCompletionTaskId = taskIdSelf(); }
    // Completion signals received since the last call.
    int signals() {
        uint32_t got = 0;
        eventReceive(channel_->measCompleteSignal, EVENTS_WAIT_ANY, NO_WAIT, &got);
        return got == channel_->measCompleteSignal ? 1 : 0;
    }
    void add(int64_t value) {
        measBuff_t m{};
        m.peak.avg = Qzl_Int64{0, static_cast<uint32_t>(value)};
        m.peak.pk = Qzl_Int64{0, static_cast<uint32_t>(value * 10)};
        m.peak.pk2Avg = Qzl_Int64{0, static_cast<uint32_t>(value * 100)};
        EXPECT_TRUE(buffer_->add(buffer_, &m));
    }
    void addN(uint16_t count) {
        std::vector<Qzl_Int64> values(count, Qzl_Int64{0, 7});
        measBuffPtrs_t p{};
        p.peak.avgPtr = p.peak.pkPtr = p.peak.pk2AvgPtr = values.data();
        EXPECT_TRUE(buffer_->addN(buffer_, count, &p));
    }

    static void setAcquisitionMode(acquisitionMode_t mode) { IstSafeWriteEnum(IST_acquisitionMode, mode, CHANNEL_A); }

    MemoryHandle mm_ = nullptr;
    Is_Handle is_ = nullptr;
    ChannelAB* channel_ = nullptr;
    MeasBufferInst_t* buffer_ = nullptr;
};

TEST_F(MeasBufferTest, TheTargetCompletesOnceAndMakesTheDataValid) {
    setAcquisitionMode(ACQ_SINGLE_TRIG);
    channel_->abortMeasurement = 1;
    for (int i = 1; i <= 9; ++i) add(i);
    EXPECT_EQ(signals(), 0);
    EXPECT_FALSE(buffer_->isDone(buffer_));
    add(10);
    EXPECT_EQ(signals(), 1);
    EXPECT_TRUE(buffer_->isDone(buffer_));
    EXPECT_EQ(channel_->signalCompletionTaskId, 0);
    EXPECT_EQ(channel_->dataValid, 1);
    EXPECT_EQ(channel_->dataAvailable, 1);
    EXPECT_EQ(channel_->abortMeasurement, 0);
    arm();
    add(11);
    EXPECT_EQ(signals(), 0);
}

// addN signals when a block carries the size across the target, not when the
// block starts at or above it.
TEST_F(MeasBufferTest, ABlockCrossingTheTargetCompletesOnce) {
    setAcquisitionMode(ACQ_SINGLE_TRIG);
    addN(8);
    EXPECT_EQ(signals(), 0);
    addN(5);
    EXPECT_EQ(signals(), 1);
    EXPECT_EQ(buffer_->_size, 13);
    arm();
    addN(3);
    EXPECT_EQ(signals(), 0);
    collect(10);
    addN(10);
    EXPECT_EQ(signals(), 1);
}

// After a fetch a continuous acquisition starts a new collection at its next
// reading; a single-trigger acquisition keeps what it has.
TEST_F(MeasBufferTest, AFetchRestartsOnlyAContinuousCollection) {
    const struct {
        acquisitionMode_t mode;
        uint16_t sizeAfter;
    } cases[] = {{ACQ_SINGLE_TRIG, 4}, {ACQ_CONT_TRIG, 1}, {ACQ_FREE_RUN, 1}};
    for (const auto& c : cases) {
        setAcquisitionMode(c.mode);
        collect(10);
        for (int i = 1; i <= 3; ++i) add(i);
        Qzl_Int64 out[3];
        ASSERT_TRUE(buffer_->getLastN(buffer_, 3, out, AVERAGE));
        EXPECT_EQ(out[0].lsh, 1u);
        EXPECT_EQ(out[2].lsh, 3u);
        add(4);
        EXPECT_EQ(buffer_->_size, c.sizeAfter) << c.mode;
    }
}

TEST_F(MeasBufferTest, FetchesByQuantity) {
    setAcquisitionMode(ACQ_CONT_TRIG);
    add(1);   // a continuous collection: no longer fetched
    ASSERT_EQ(buffer_->_fetched, 0);
    Qzl_Int64 out[1];
    EXPECT_FALSE(buffer_->getLastN(buffer_, 1, out, PEAK));   // CW holds averages only
    EXPECT_EQ(buffer_->_fetched, 0);

    channel_->mode = PEAK_MODE;
    collect(10);
    add(2);
    add(3);
    Qzl_Int64 two[2];
    ASSERT_TRUE(buffer_->getLastN(buffer_, 2, two, PEAK));
    EXPECT_EQ(two[0].lsh, 20u);
    EXPECT_EQ(two[1].lsh, 30u);
    ASSERT_TRUE(buffer_->getLastN(buffer_, 1, out, PEAK_TO_AVERAGE));
    EXPECT_EQ(out[0].lsh, 300u);
    EXPECT_EQ(buffer_->_fetched, 1);
}

// The containers are circular: the size stays at the capacity, so a target
// above it never completes.
TEST_F(MeasBufferTest, TheSizeStopsAtTheCapacity) {
    setAcquisitionMode(ACQ_SINGLE_TRIG);
    collect(3000);
    addN(2000);
    addN(100);
    EXPECT_EQ(buffer_->_size, MEAS_BUFFER_CAPACITY);
    EXPECT_EQ(signals(), 0);
}

// Data made invalid at the fastest speed start a new collection.
TEST_F(MeasBufferTest, InvalidDataStartANewCollection) {
    setAcquisitionMode(ACQ_SINGLE_TRIG);
    add(1);
    add(2);
    channel_->dataValidChange(0);
    EXPECT_EQ(buffer_->_size, 0);
    EXPECT_EQ(buffer_->_fetched, 1);
}

}  // namespace
