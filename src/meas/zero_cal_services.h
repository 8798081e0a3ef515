// Services of other layers that zeroing and calibration use and that are not
// built yet: the peak-path basic zero and the derivation of the actual peak
// zero, the single raw acquisition of the acquisition board, the CCDF's
// continuous collection, the instrument reset's flag and the 651 language's
// zeroing flag.  The stand-ins record what they are asked (standin_trace).
#pragma once

#include "src/drivers/dsp_driver/DSP_driver.h"

class ChannelAB;
struct CCDFCtrl;

// ---- the peak path of channel A or B --------------------------------------------------
// The peak-path basic zero (offsets, gain ratio, raw zeros); true = failure.
bool peak_basicZero(ChannelAB* channel);
void peak_generateActualZero(ChannelAB* channel, bool doTempBasedCorrections);
// One raw acquisition; true when `raw` was filled.
bool peak_fetchRawMeasurement(ChannelAB* channel, dspInterface::dsp_raw_meas_t* raw);
// What the stand-in raw acquisition reports as LRangeAver (tests set it).
extern float peakStandinLRangeAver;

// ---- CCDF --------------------------------------------------------------------------------
bool ccdf_isContinuousOn(CCDFCtrl* ccdf);
void ccdf_enable(CCDFCtrl* ccdf, bool continuous);

// ---- instrument reset and the 651 language ---------------------------------------------
extern bool resetInProgress;
void qv651_zeroing_clear();
