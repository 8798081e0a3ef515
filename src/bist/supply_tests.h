// Self tests on the motherboard's housekeeping ADC: supply and reference
// voltages, the power-reference calibrator, the fan and the real-time
// clock's battery.
#pragma once

#include "src/bist/self_test.h"

// Table routines of the instrument self test.
SelfTestResults_t selfTestVoltages();
SelfTestResults_t calibratorTestCall();
SelfTestResults_t fanTestCall();
SelfTestResults_t rtcBatteryTestCall();

// True when every supply reading is within its limits.
bool testVoltages();
// The calibrator and fan tests as single tests on row 0.
void calibratorTest();
void bist_fanTest();
// True when the battery passed.
bool rtcBatteryTest();
// The start-up check: a pop-up when the battery is low.
void rtcBatteryPowerOnSelfTest();
