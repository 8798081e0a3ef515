// A window feed's measurement mode: what a channel in CW mode refuses and how
// the two feeds of a two-channel window move together.
#include "src/scpi/scpi_settings.h"
#include "tests/src/scpi/channels_fixture.h"

namespace {

class MeasModeChange : public ChannelsAB {
protected:
    // Window and feed count from 0 and each window has two entries, so window 1, feed 0 is index
    // 2.
    measMode_t mode(int window, int feed) { return measMode_t(readEnum(IST_calc_measMode, window * 2 + feed)); }
};

TEST_F(MeasModeChange, PeakKindsNeedAChannelInPeakMode) {
    // Channel A is still in CW mode, so the refusal must leave the stored mode at AVERAGE.
    EXPECT_EQ(scpi_calcMeasModeChangeReq(UPPER_WINDOW, FEED1, PEAK), HAP_SETTINGS_CONFLICT);
    EXPECT_EQ(mode(0, 0), AVERAGE);
    EXPECT_EQ(scpi_calcMeasModeChangeReq(UPPER_WINDOW, FEED1, AVERAGE), hap_OK);  // what it has: nothing
    EXPECT_TRUE(callTrace_take().empty());
    peak(CHANNEL_A);
    EXPECT_EQ(scpi_calcMeasModeChangeReq(UPPER_WINDOW, FEED1, MIN_MEAS), hap_OK);
    EXPECT_EQ(mode(0, 0), MIN_MEAS);
    EXPECT_EQ(readEnum(IST_fpUnits, 0), FP_DBM) << "no peak-to-average on either side: the units stay";
    EXPECT_EQ(scpi_calcMeasModeChangeReq(UPPER_WINDOW, FEED1, PEAK_TO_AVERAGE), hap_OK);
    EXPECT_EQ(readEnum(IST_fpUnits, 0), FP_DB) << "a ratio of powers on a logarithmic window";
    EXPECT_EQ(scpi_calcMeasModeChangeReq(UPPER_WINDOW, FEED1, AVERAGE), hap_OK);
    EXPECT_EQ(readEnum(IST_fpUnits, 0), FP_DBM) << "a single channel again";
    // Feed 2 of a one-channel window: no unit check.
    writeEnum(IST_calc_feedChannel, CHANNEL_A, 1);
    // Index 1 just written is window 0, feed 2, the same entry that mode(0, 1) reads for the
    // measurement mode.
    EXPECT_EQ(scpi_calcMeasModeChangeReq(UPPER_WINDOW, FEED2, PEAK), hap_OK);
    EXPECT_EQ(mode(0, 1), PEAK);
    EXPECT_TRUE(callTrace_take().empty());
}

TEST_F(MeasModeChange, PeakToAverageMovesBothFeedsOfARatio) {
    writeEnum(IST_function, FUNCTION_A_OVER_B, 0);
    peak(CHANNEL_A);
    // The request names feed 1, whose channel A is in peak mode by now, but B is checked as well
    // because both feeds would change. Neither may move when one cannot.
    EXPECT_EQ(scpi_calcMeasModeChangeReq(UPPER_WINDOW, FEED1, PEAK_TO_AVERAGE), HAP_SETTINGS_CONFLICT);  // B is CW
    EXPECT_EQ(mode(0, 0), AVERAGE);
    EXPECT_EQ(mode(0, 1), AVERAGE);
    peak(CHANNEL_B);
    EXPECT_EQ(scpi_calcMeasModeChangeReq(UPPER_WINDOW, FEED1, PEAK_TO_AVERAGE), hap_OK);
    EXPECT_EQ(mode(0, 0), PEAK_TO_AVERAGE);
    EXPECT_EQ(mode(0, 1), PEAK_TO_AVERAGE);
    // Leaving peak-to-average through feed 2 takes feed 1 along, so the pair never ends up with
    // peak-to-average on one side only.
    EXPECT_EQ(scpi_calcMeasModeChangeReq(UPPER_WINDOW, FEED2, AVERAGE), hap_OK);
    EXPECT_EQ(mode(0, 0), AVERAGE);
    EXPECT_EQ(mode(0, 1), AVERAGE);
}

}  // namespace
