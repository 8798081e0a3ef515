// Channel settings the front panel edits in another form than they are
// stored: the frequency typed in kHz, MHz or GHz, the CCDF sample count in
// millions entered with M or G, the channel offset through its display
// copy; each clipped with a notice where out of range and applied through
// the remote command's own routine.  And a gate's perpetual gating with its
// notice.  Task FPAN, but where noted.
#pragma once

#include "include/channel.h"
#include "qzl/core/istate.h"

enum frequency_units_t { KILOHERTZ = 0, MEGAHERTZ = 1, GIGAHERTZ = 2 };
enum sample_units_t { GIGA = 0, MEGA = 1 };
enum OnOff_t { OFF = 0, ON = 1 };

void display_perpetualGatingToggle(channel_t channel, int gate, OnOff_t state);
void display_setChannelOffset();
// The remote offset command keeps the display's copy in step (its parser
// task); a channel outside A to D writes nothing.
void display_synchDispChannelOffset(channel_t channel, Qzl_Float64 offset);
void display_setUpNormalisedFrequency(channel_t channel);
void display_setFrequency(frequency_units_t unit);
// The frequency a channel's USB sensor reports (any task); the channel's
// own frequency when the sensor does not answer.
Qzl_Float64 display_getUSBChannelFreqValue(channel_t channel);
void display_normalizedSampleCounts(const Is_IdStruct* istate);
void display_deNormalizedSampleCounts(sample_units_t unit, const Is_IdStruct* istate);
