// Self tests of the measurement channels: the acquisition boards of channels
// A and B and the USB sensors of channels C and D.
#pragma once

#include "src/bist/self_test.h"

class Channel;

// Table routines of the instrument self test.
SelfTestResults_t selfTestChADAP();
SelfTestResults_t selfTestChBDAP();
SelfTestResults_t selfTestChC();
SelfTestResults_t selfTestChD();

// The acquisition board of the channel: TESTPASS or TESTFAIL.
result_t testDAP(Channel* channel);
