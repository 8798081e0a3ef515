// Front-panel entries of times (gate start and length, trigger delay and
// hold-off, trace start, length and time per division): the stored seconds
// offered as the mantissa of their natural unit, and the typed mantissa
// turned back into seconds with the unit key, clipped to the variable's
// limits with a notice.  And the pulse markers' reference levels, whose sum
// stays below 100 %, and a channel's one-shot auto gate.  Called by the menu
// actions after the engine has stored the entry; task FPAN.
#pragma once

#include "include/channel.h"
#include "qzl/core/istate.h"

enum timeUnits_t { SECOND = 0, MILISECOND = 1, MICROSECOND = 2, NANOSECOND = 3 };

void display_normalizeTime(Is_Index istIndex, const Is_IdStruct* istate);
void display_deNormalizeTime(timeUnits_t unit, Is_Index istIndex, const Is_IdStruct* istate);
// istIndex is not used: the instance is the input-settings channel's and
// its selected gate's.
void display_markerRefPercentage(Is_Index istIndex, const Is_IdStruct* istate);
void display_setAutoGate(channel_t inputChan, int gate);
