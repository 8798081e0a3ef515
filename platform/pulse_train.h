// The signal model's pulse train: the source's power is its peak power for
// the first `width` of each `period` (starting at sample 0 of the boards'
// time, 10 ns a sample) and nothing for the rest; a period of 0 is a CW
// source.  The source's trigger line is high during each pulse, so its rising
// edge marks each pulse start; it feeds the motherboard's external trigger
// input.
#pragma once

#include <cstdint>

#include "platform/dap_fpga.h"

struct SimPulseTrain {
    double period = 0;   // seconds; 0: CW
    double width = 0;    // seconds, at most the period
    bool on() const;
    // Whole 10 ns samples of the period and the width (at least 1 of each
    // while the train is on).
    uint64_t periodSamples() const;
    uint64_t widthSamples() const;
    // The fraction of the time the pulse is on: 1 for CW.
    double duty() const;
    // Whether sample n lies in a pulse (always for CW).
    bool high(uint64_t n) const;
    // The trigger line of the train (null for CW: the input stays low).
    DapLine triggerLine() const;
};

// Checks a period and width from the input model: an error text, or empty.
const char* simPulseTrainCheck(const SimPulseTrain& p);
