// The trace block of TRACe[n][:DATA]? written by its formatter from the
// simulated acquisition board: header, big-endian points in 256-point
// chunks written unbuffered, and a device clear ending the transfer after
// the chunk in progress.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "src/scpi/bus_events.h"
#include "src/scpi/result_format.h"
#include "tests/src/meas/peak_channel_fixture.h"

namespace {

// An output stream that keeps what is written buffered and unbuffered, and
// can report a device clear while a chunk is being sent.
struct BlockStream {
    STREAM head{nullptr, &vectors};
    std::string out;
    std::vector<size_t> unbuffered;  // sizes of the unbuffered writes
    int waits = 0;
    int clearAfterChunk = -1;        // the chunk during whose sending a device clear arrives

    static BlockStream* of(STREAM* s) { return reinterpret_cast<BlockStream*>(s); }
    static void putBlock(STREAM* s, const Qzl_UInt8* b, Qzl_Int32 n) {
        of(s)->out.append(reinterpret_cast<const char*>(b), size_t(n));
    }
    static void putBlockUnbuff(STREAM* s, const Qzl_UInt8* b, Qzl_Int32 n) {
        BlockStream* m = of(s);
        putBlock(s, b, n);
        m->unbuffered.push_back(size_t(n));
        if (int(m->unbuffered.size()) == m->clearAfterChunk) DCASNotify();
    }
    static void putWait(STREAM* s) { ++of(s)->waits; }
    static constexpr STREAMVectors vectors = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, putBlock,
                                              putBlockUnbuff, nullptr, putWait, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr};
};

class TraceBlock : public PeakChannelFixture {
protected:
    void SetUp() override {
        PeakChannelFixture::SetUp();
        setEnum(IST_trig_source, CHANNEL_A, INTernal1);
        shape(4096, 300, 0);  // 0.5 "W" for the first 300 samples of each capture
        captureAndMeasure();
    }
    void setEnum(const Is_IdStruct* item, int index, Qzl_GenericEnum v) {
        istateHandle->safeWrite(istateHandle, item, &v, index, QZL_TYPE_ENUM);
    }
    Qzl_Happening form(BlockStream& s, int code) {
        Se_Parm slot{};
        slot.f32.value = Qzl_Float32(code);
        Qzl_Happening hap = hap_OK;
        inTask([&] { hap = trac_data_form_binary(&s.head, &slot, nullptr, nullptr, nullptr); });
        return hap;
    }
    static float point(const std::string& block, size_t header, size_t i) {
        uint32_t w = 0;
        for (int b = 0; b < 4; ++b) w = w << 8 | uint8_t(block[header + i * 4 + size_t(b)]);
        return std::bit_cast<float>(w);
    }
};

TEST_F(TraceBlock, MediumResolutionIsAThousandBigEndianPoints) {
    BlockStream s;
    ASSERT_EQ(form(s, 0 * 256 + MRES), hap_OK);
    ASSERT_EQ(s.out.substr(0, 6), "#44000");
    ASSERT_EQ(s.out.size(), 6u + 4000u);
    EXPECT_EQ(s.unbuffered, (std::vector<size_t>{1024, 1024, 1024, 928}));
    EXPECT_GE(s.waits, 4);
    EXPECT_FLOAT_EQ(point(s.out, 6, 0), 0.5f);
    EXPECT_FLOAT_EQ(point(s.out, 6, 299), 0.5f);
    EXPECT_FLOAT_EQ(point(s.out, 6, 300), 0.0f);
    EXPECT_FLOAT_EQ(point(s.out, 6, 999), 0.0f);
}

TEST_F(TraceBlock, DeviceClearEndsAfterTheChunkInProgress) {
    BlockStream s;
    s.clearAfterChunk = 2;
    ASSERT_EQ(form(s, MRES), hap_OK);
    EXPECT_EQ(s.unbuffered, (std::vector<size_t>{1024, 1024}));
    EXPECT_EQ(s.out.size(), 6u + 2048u);
    // The next transfer starts afresh.
    BlockStream again;
    ASSERT_EQ(form(again, MRES), hap_OK);
    EXPECT_EQ(again.out.size(), 6u + 4000u);
}

TEST_F(TraceBlock, RefusedWithoutASignalTriggerOrOutsideWaitMode) {
    BlockStream s;
    setEnum(IST_trig_source, CHANNEL_A, IMMEDIATE);
    EXPECT_EQ(form(s, MRES), HAP_SETTINGS_CONFLICT);
    setEnum(IST_trig_source, CHANNEL_A, INTernal1);
    a()->channel_init_mode = CONTINUOUS_MODE;
    EXPECT_EQ(form(s, MRES), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(s.out, "");
}

}  // namespace
