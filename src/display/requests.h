// The front panel's requests that the display carries out: a zero of one
// channel, of A and B or of every channel, a USB sensor's zero type, a
// calibration, the local key and the preset chosen in the preset window, and
// three entry prompts.  The zero and the calibration run in the channel
// task; the request holds the keys meanwhile and waits for it, at most
// ZERO_CAL_WAIT_SECONDS, and throws away the keys pressed meanwhile.  Task
// FPAN.
#pragma once

#include "include/channel.h"
#include "qzl/core/qzl_types.h"

enum zeroType_t { INT = 0, EXT = 1 };

// The longest zero or calibration a channel runs (chosen); a channel that
// has not finished by then (its sensor pulled meanwhile) is given up: its
// pending operation cleared and the keys given back, and logged.
constexpr int ZERO_CAL_WAIT_SECONDS = 90;

void zeroRequest(channel_t channel);
void zeroRequestBothChannels();
void zeroRequestAllChannels();
void zeroTypeRequest(channel_t channel, zeroType_t type);
void autoCalRequest(channel_t channel);
// 0: the local key (false when it took the instrument back from remote);
// 1: the preset of the preset window; other functions do nothing (false).
Qzl_Boolean presetRequest(int function);
void qvibAddrChangeRequest();
void setFreqRequest(channel_t channel);
void setRelRequest();
