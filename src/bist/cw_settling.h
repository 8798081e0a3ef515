// The settling test of a channel's chopped CW path: 100 CW results with the
// range calibrator's input attenuator switched in after the 34th, the last
// result outside a band of 1 % of the step around the settled level, and
// its time after the step.
#pragma once

constexpr int CW_SETTLING_RESULTS = 100;
constexpr int CW_SETTLING_SWITCH = 33;          // the result after which the step is made
constexpr double CW_SETTLING_RATE = 436.0;      // results per second
constexpr double CW_SETTLING_PERIOD = 0.0022935779816513763;
constexpr double CW_SETTLING_NONE = 9.91e37;    // no result left the band: not a number

// The settling time in seconds of 100 results, CW_SETTLING_NONE when none
// after the step lies outside the band.
double cwSettlingTime(const double* reading);
