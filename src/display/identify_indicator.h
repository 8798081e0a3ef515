// The identification indicator: a box with "IDENTIFY" in the middle of the
// screen that blinks in two colourings, once a second, while identification
// is on (LXI:IDENtify and the web home page); the front-panel keys are
// disabled meanwhile.
#pragma once

// On: the keys are disabled and the blinking task "LxiIdentification" is
// started; on while on only logs.  Off: the flag goes, the keys are enabled,
// the task hides its box and ends within a second.  Each task carries the
// generation it was started for, so an Off and On within a second leave one
// task blinking, not two.
void display_identificationIndicatorOn();
void display_identificationIndicatorOff();
bool getLxiIdentifyState();

// Called when the display tree is made (display_create): the indicator's
// lock is made and boxes of an earlier tree are forgotten; the boxes are
// made in the tree at the first On.  Before it On and Off do nothing.
void display_initIdentificationIndicator();
