// Channels A and B with their tasks running on the virtual clock, the
// motherboard (range calibrator, CW front end) and both acquisition boards,
// for the measurement-path tests; helpers for their block answers.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dap_board.h"
#include "platform/motherboard.h"
#include "platform/peak_front_end.h"
#include "src/common/process_signals.h"
#include "tests/src/meas/channel_fixture.h"

class PathTestFixture : public ChannelFixture {
protected:
    PathTestFixture() { dapBoards_ = true; }
    void SetUp() override {
        ChannelFixture::SetUp();
        scpiGuardSemaphore = semMCreate(SEM_Q_FIFO);   // as start-up makes it
        startTask(0);
        startTask(1);
    }
    void TearDown() override {
        for (int c = 0; c < 2; ++c) {
            if (plugged[c]) {
                dapBoard(c)->setInput(nullptr);
                motherboardPlug(c, nullptr);
                dapSetAnalogTrigger(c, nullptr);
            }
        }
        ChannelFixture::TearDown();
        scpiGuardSemaphore = nullptr;
    }
    // A bare peak front end on channel c (no sensor identifies).
    void peakFrontEnd(int c, const PeakFrontEndSettings& s = PeakFrontEndSettings()) {
        fe[c].set(s);
        motherboardPlug(c, &fe[c]);
        dapBoard(c)->setInput(fe[c].input());
        dapSetAnalogTrigger(c, fe[c].analogTrigger());
        plugged[c] = true;
    }
    template <typename R>
    R run(R (*test)(ChannelAB*), int c) {
        R r{};
        inTask([&] { r = test(ab[c]); });
        return r;
    }
    // The CW reading, as a fraction of full scale, of a calibrator code by
    // the model's law.
    static double calibratorLevel(int32_t code, bool atten) {
        return code * MB_RANGE_CAL_COUNTS_PER_CODE / (atten ? MB_RANGE_CAL_ATTENUATION : 1.0) / 2147483648.0;
    }
    static std::vector<double> bigEndianDoubles(const Qzl_Block& b) {
        std::vector<double> out(b.count / 8);
        for (size_t i = 0; i < out.size(); ++i) {
            uint64_t v = 0;
            for (int k = 0; k < 8; ++k) v = (v << 8) | b.blockPtr[i * 8 + k];
            std::memcpy(&out[i], &v, 8);
        }
        return out;
    }
    static std::vector<int32_t> bigEndianInts(const Qzl_Block& b) {
        std::vector<int32_t> out(b.count / 4);
        for (size_t i = 0; i < out.size(); ++i) {
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k) v = (v << 8) | b.blockPtr[i * 4 + k];
            out[i] = static_cast<int32_t>(v);
        }
        return out;
    }
    static Qzl_IntAlignStruct* levels(Qzl_Int16* values) { return reinterpret_cast<Qzl_IntAlignStruct*>(values); }

    PeakFrontEnd fe[2];
    bool plugged[2] = {false, false};
};
