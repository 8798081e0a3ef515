// The single tests of the front panel's self-test menu: the keyboard test,
// the display colour test and the measurement-board tests of channels A and
// B with the rear trigger in/out loop-back.
#pragma once

#include <cstdint>

#include "include/meas_types.h"
#include "src/bist/self_test.h"

constexpr int KEYBOARD_TEST_KEYS = 34;
constexpr uint8_t KEYBOARD_FIRST_KEY = 0x41;

// The keyboard test runs; the front panel asks it to stop.
struct KeyboardTestState {
    bool keyboardTest_in_progress = false;
    bool abortKeyboardTest = false;
};
KeyboardTestState& keyboardTestState();

// The name of a key code of the key table, null outside it.
const char* keyboardKeyName(uint8_t code);

void keyboardTest();
SelfTestResults_t keyboardTestCall();
void displayTest(uint16_t selection);
SelfTestResults_t bitMapTest();
void measurementTest(uint16_t selection);

// Test 1 FPGA loop-back, 2 DAC/XADC linearity with the step size, 3 DSP,
// 4 trigger in/out loop-back (always on channel A): 0 passed, 1 failed.
uint16_t bist_measurementBoard(channel_t channel, uint16_t test, uint16_t step);
result_t trigInOut_LoopBack_Test();
result_t fpga_loopback_test(channel_t channel);
result_t dac_xadc_test(channel_t channel, uint16_t step);
result_t dsp_test(channel_t channel);
