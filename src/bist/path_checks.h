// Self tests of the measurement board's two paths of channels A and B: the
// peak path (gains and zeros of a peak zero with the sensor hidden) and the
// chopped CW path (readings of the range calibrator at known levels against
// stored windows), as entries of the instrument self test and through
// DIAGnostic:BIST:PEAK:PCHeck? and :CW:PCHeck?.
#pragma once

#include <cstdint>

#include "src/bist/self_test.h"

class ChannelAB;

// Table routines of the instrument self test.
SelfTestResults_t selfTestChAPeakPath();
SelfTestResults_t selfTestChBPeakPath();
SelfTestResults_t selfTestChACWPath();
SelfTestResults_t selfTestChBCWPath();

result_t testPeakPath(ChannelAB* channel);
result_t testCWPath(ChannelAB* channel);
// The mean of `count` fresh CW results (truncated toward zero); false when
// the CW processing stopped delivering them.
bool getNextCWMeas(ChannelAB* channel, int count, int32_t* mean);

// The range calibrator's codes of the CW path test, and the readings (fractions
// of full scale) that the last test of a channel left: three at the codes of
// i_AoutCDacVal, two with the input attenuator in at those of i_AinCDacVal.
constexpr int CW_CHECK_AOUT_LEVELS = 3, CW_CHECK_AIN_LEVELS = 2;
extern const int32_t i_AoutCDacVal[CW_CHECK_AOUT_LEVELS];
extern const int32_t i_AinCDacVal[CW_CHECK_AIN_LEVELS];
const double* cwCheckAoutReadings(int channel);
const double* cwCheckAinReadings(int channel);
