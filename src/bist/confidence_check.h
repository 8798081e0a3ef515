// The confidence check, an entry of the target shell: the user's sensor on
// channel A or B, connected to the power reference, must read the power the
// reference delivers to that kind of sensor within the combined uncertainty.
#pragma once

#include "include/meas_types.h"
#include "src/bist/self_test.h"

class Channel;

// The reference uncertainty squared, added under the tolerance's root.
constexpr double CONFIDENCE_REFERENCE_VARIANCE = 0.001137982756;
constexpr int CONFIDENCE_TYPES = 10;
extern const double calPower[CONFIDENCE_TYPES];
extern const double calError[CONFIDENCE_TYPES];

void confidenceCheck();
void confidenceCheckB();
void confidenceCheck_msg(int channel, fullSelfTest_t entry);
SelfTestResults_t confidenceCheckCall();
SelfTestResults_t confidenceCheckCallB();
SelfTestResults_t do_confidenceCheck(channel_t channel);

double channel_dutyCycleUnCorr(Channel* channel, double power);
double channel_offsetUnCorr(Channel* channel, double power);
bool withinLimits(float value, float lower, float upper);
// Whether a mean reading passes for the sensor type (the relative error
// within the tolerance, limits included); false outside the table.
bool confidencePasses(sensor_type_t type, double mean);
