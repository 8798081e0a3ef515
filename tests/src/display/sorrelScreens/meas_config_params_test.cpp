// The measurement configuration collection on the real framework: the range
// check of an edited reference level with its pop-up and the previous value
// put back, the defaults, the three levels sent to the channel's board on
// every change, and channels C and D, which have neither levels nor a
// board.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "src/display/sorrelScreens/meas_config_params.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/src/drivers/dsp_driver/recording_transport.h"
#include "tests/support/popup_requests.h"

namespace {

constexpr const char* kTitle = "popup 6 ";

class MeasConfigCollection : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        ensurePopUpManager();
        takePopUpRequests();
        // Each channel's path talks to a board that records its messages.
        for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
            ASSERT_NE(channels[c]->path, nullptr);
            boardDsp[c] = std::make_unique<dspInterface>(&boards[c], c);
            pathDsp[c] = channels[c]->path->dsp;
            channels[c]->path->dsp = boardDsp[c].get();
        }
        params.reset(measConfigParams_create());
    }
    void TearDown() override {
        params.reset();
        for (channel_t c : {CHANNEL_A, CHANNEL_B})
            if (channels[c] != nullptr && channels[c]->path != nullptr && pathDsp[c] != nullptr)
                channels[c]->path->dsp = pathDsp[c];
        WidgetsOnFramework::TearDown();
    }
    void write(const Is_IdStruct* v, double x, int channel) {
        is->safeWrite(is, v, &x, channel, QZL_TYPE_F64);
    }
    void setChannel(int c) {
        Qzl_Int32 v = c;
        is->safeWrite(is, IST_ist_meas_channel, &v, 0, QZL_TYPE_I32);
    }
    double ref(int which, int channel) {
        return istReadF64(which == 1 ? IST_meas_config_ref1_val : IST_meas_config_ref2_val, channel);
    }
    // The reference-level messages channel c's board was sent since the last
    // call, as their three levels.
    std::vector<std::vector<uint32_t>> levelsSent(channel_t c) {
        std::vector<std::vector<uint32_t>> out;
        for (const Sent& s : boards[c].transport.sent)
            if (s.type == DAPMsg::HOST_MSG_TRACE_REF_PARAMS) out.push_back(s.words);
        boards[c].transport.sent.clear();
        return out;
    }
    static std::vector<uint32_t> levels(float r1, float r2, float dur) { return {fbits(r1), fbits(r2), fbits(dur)}; }

    RecordingControlSet boards[2];
    std::unique_ptr<dspInterface> boardDsp[2];
    dspInterface* pathDsp[2] = {};   // the channels' own, put back
    std::unique_ptr<MeasConfigParameters> params;
};

// Edits of reference level 1 or 2 on channel B: a bad one shows its pop-up
// for 2.5 s and is put back to the stored level; a good one (the bounds
// included) stays without a pop-up or a wait.
TEST_F(MeasConfigCollection, AnEditedLevelOutsideItsRangeIsPutBackWithItsPopUp) {
    struct Case {
        int which;
        double r1, r2;     // the levels after the edit
        const char* popUp; // null: accepted
    };
    const Case cases[] = {
        {1, 1.2, 0.9, "value out of range \nprevious value retained"},
        {1, -0.1, 0.9, "value out of range \nprevious value retained"},
        {1, 0.9, 0.9, "Error ref1 >= ref2 \nprevious value retained"},
        {1, 0.95, 0.9, "Error ref1 >= ref2 \nprevious value retained"},
        {2, 0.1, 0.1, "Error ref2 <= ref1 \nprevious value retained"},
        {2, 0.1, 1.01, "value out of range \nprevious value retained"},
        {1, 0.0, 0.9, nullptr},
        {2, 0.1, 1.0, nullptr},
        {1, 0.3, 0.9, nullptr},
    };
    setChannel(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.which << ": " << c.r1 << ", " << c.r2);
        write(IST_meas_config_ref1_val, 0.1, 1);
        write(IST_meas_config_ref2_val, 0.9, 1);
        params->storeCurrentRefPoints(1);
        write(IST_meas_config_ref1_val, c.r1, 1);
        write(IST_meas_config_ref2_val, c.r2, 1);
        takePopUpRequests();
        const uint64_t start = tickGet64();
        params->setValuesWithinRange(1, c.which);
        const std::vector<std::string> requests = takePopUpRequests();
        if (c.popUp == nullptr) {
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(tickGet64(), start);
            EXPECT_EQ(ref(1, 1), c.r1);
            EXPECT_EQ(ref(2, 1), c.r2);
            continue;
        }
        EXPECT_EQ(requests, (std::vector<std::string>{kTitle + std::string(c.popUp), "clear"}));
        EXPECT_EQ(tickGet64() - start, 250u);
        EXPECT_EQ(ref(1, 1), c.which == 1 ? 0.1 : c.r1);
        EXPECT_EQ(ref(2, 1), c.which == 2 ? 0.9 : c.r2);
        EXPECT_EQ(ref(1, 0), 0.1) << "channel A untouched";
    }
}

// Any other field: no check, but the wait and the clearing still.
TEST_F(MeasConfigCollection, AnotherFieldWaitsAndClearsOnly) {
    write(IST_meas_config_ref1_val, 5.0, 0);
    const uint64_t start = tickGet64();
    params->setValuesWithinRange(0, 3);
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{"clear"});
    EXPECT_EQ(tickGet64() - start, 250u);
    EXPECT_EQ(ref(1, 0), 5.0);
}

TEST_F(MeasConfigCollection, DefaultsKeepThePreviousLevels) {
    write(IST_meas_config_ref1_val, 0.2, 1);
    write(IST_meas_config_ref2_val, 0.7, 1);
    write(IST_meas_config_durref_val, 0.4, 1);
    params->setDefaultValues(1);
    EXPECT_EQ(ref(1, 1), 0.1);
    EXPECT_EQ(ref(2, 1), 0.9);
    EXPECT_EQ(istReadF64(IST_meas_config_durref_val, 1), 0.5);
    EXPECT_EQ(params->previous_ref1, 0.2);
    EXPECT_EQ(params->previous_ref2, 0.7);
    EXPECT_EQ(params->previous_dur, 0.4);
}

// A change of one level of the channel configured sends its three levels to
// its board once; the other board hears nothing.  A refresh sends them too.
TEST_F(MeasConfigCollection, ALevelChangeSendsTheChannelsThreeLevelsOnce) {
    setChannel(1);
    levelsSent(CHANNEL_A);
    levelsSent(CHANNEL_B);
    write(IST_meas_config_ref2_val, 0.75, 1);
    EXPECT_EQ(levelsSent(CHANNEL_B), (std::vector<std::vector<uint32_t>>{levels(0.1f, 0.75f, 0.5f)}));
    EXPECT_TRUE(levelsSent(CHANNEL_A).empty());
    write(IST_meas_config_ref2_val, 0.75, 1);  // unchanged: no signal
    EXPECT_TRUE(levelsSent(CHANNEL_B).empty());
    params->refreshParameters();
    EXPECT_EQ(levelsSent(CHANNEL_B).size(), 1u);
    params->dontWatchParameters();
    write(IST_meas_config_durref_val, 0.25, 1);
    EXPECT_TRUE(levelsSent(CHANNEL_B).empty()) << "detached around a channel switch";
}

// Channels C and D through the two-element members: unavailable (STATE_na,
// the blank field), nothing written, nothing sent, no pop-up.
TEST_F(MeasConfigCollection, ChannelsCAndDReadAsUnavailableAndWriteNothing) {
    for (int c : {2, 3}) {
        SCOPED_TRACE(c);
        setChannel(c);
        ASSERT_EQ(istReadI32(IST_ist_meas_channel, 0), c);
        levelsSent(CHANNEL_A);
        levelsSent(CHANNEL_B);
        for (CQzlBaseObj* m : std::initializer_list<CQzlBaseObj*>{&params->meas_configref1Param,
                                                                  &params->meas_configref2Param,
                                                                  &params->meas_durrefParam}) {
            EXPECT_EQ(m->getState(), STATE_na);
            EXPECT_STREQ(m->getString(), "");
        }
        EXPECT_EQ(params->meas_configref1Param.getState(c), STATE_na);
        params->meas_configref1Param.set(c + 1, 0.33);  // the variable's element c, beyond the two
        params->setDefaultValues(c);
        params->refreshParameters();
        takePopUpRequests();
        params->setValuesWithinRange(c, 1);
        EXPECT_TRUE(takePopUpRequests().empty());
        EXPECT_TRUE(levelsSent(CHANNEL_A).empty());
        EXPECT_TRUE(levelsSent(CHANNEL_B).empty());
        EXPECT_EQ(ref(1, 0), 0.1);
        EXPECT_EQ(ref(1, 1), 0.1);
    }
    setChannel(1);
    EXPECT_EQ(params->meas_configref1Param.getState(), STATE_ok);
    EXPECT_STRNE(params->meas_configref1Param.getString(), "");
}

}  // namespace
