// What the 652/653 action routines share of the set-up and triggering.
#pragma once

// The limit checks of the channels the measurement mode uses.
void enableLimitsChecking();
// The SCPI sequences of hold, trigger immediate, trigger with delay and
// free run, for the channels that have a sensor.
void Tr0_653();
void Tr1_653();
void Tr2_653();
void Tr3_653();
