// Steps that the measurement-path tests share: picking the channel, asking
// its task for a zero or a calibration and waiting for it within a bound,
// waiting for single CW results within a bound, pausing and restoring the
// channel, and forcing the range calibrator onto it.
#pragma once

#include <cstdint>

#include "include/channel.h"
#include "qzl/core/istate.h"
#include "qzl/core/qzl_types.h"

class MotherboardDACCtrl;
class RangeCALCoord;

// A zero or a calibration that the channel task has not finished after this
// long is given up (the event handshakes' bound).
constexpr int PATH_TEST_ZERO_CAL_SECONDS = 60;
// A CW result that has not come after this long is given up (chosen: many
// result periods at every CW speed).
constexpr int PATH_TEST_CW_RESULT_TICKS = 200;

// Channel A (0) or B (1) as a ChannelAB; null for any other number or a
// channel that is not there.
ChannelAB* pathTestChannel(int number);
// The channel of a command's first level (suffix minus one): hap_OK, or
// hap_subopOutOfRange for a number other than 0 or 1.
Qzl_Happening pathTestChannelOf(const Qzl_IntAlignStruct* subop, ChannelAB** channel);

// Asks the channel task for a zero or a calibration and waits for it:
// drains the completion semaphore, sets zeroing, calibrating and the command,
// calls `beforeEvent` (when given) and sends ZERO_AND_CAL_EVENT.  False when
// the channel did not finish within PATH_TEST_ZERO_CAL_SECONDS.
bool pathTestZeroCal(ChannelAB* c, channelDoZeroCalCommand_t command, void (*beforeEvent)() = nullptr);

// Tells the channel task of a sensor change and waits until it has
// identified its sensor again, under scpiGuardSemaphore like the other event
// handshakes; each wait is bounded by PATH_TEST_ZERO_CAL_SECONDS.  False
// when the guard or the channel did not answer in time.
bool pathTestSensorChange(ChannelAB* c);

// The next CW result of the channel, taken once its CW processing signals
// the calling task; false when none came within PATH_TEST_CW_RESULT_TICKS.
bool pathTestNextCWResult(ChannelAB* c, int32_t* result);

// The saved mode and initiation mode of a channel.
struct PathTestSaved {
    channel_initiation_mode_t initMode;
    m_mode_t mode;
};
PathTestSaved pathTestSave(const ChannelAB* c);
// Pauses a continuous channel (WAIT_MODE_EVENT, waiting for it).
void pathTestPause(ChannelAB* c, const PathTestSaved& saved);
// Puts the mode back and tells the channel: MODE_CHANGE_EVENT and, when it
// was continuous, CONTINUOUS_MODE_EVENT.
void pathTestRestore(ChannelAB* c, const PathTestSaved& saved);
// Ends a CW test: the range calibrator disconnected and off the channel, the
// chopper stopped, the channel's CW processing off, the attenuator out, and
// the saved mode put back (MODE_CHANGE_EVENT, waiting for it).
void pathTestCWRestore(ChannelAB* c, const PathTestSaved& saved);

// The range calibrator's coordinator and the motherboard's DAC control (null
// when not fitted).
RangeCALCoord* pathTestRangeCal();
MotherboardDACCtrl* pathTestDacControl();
// Forces the range calibrator onto the channel and connects it, waiting for
// it to settle.
void pathTestForceRangeCal(ChannelAB* c);
// The range calibrator's input attenuator of channel 0 (A) or 1 (B).
void pathTestAttenuator(int channel, bool in);
// Sets the range calibrator's DAC, which channel A's path drives for both.
void pathTestCalDac(uint32_t code);

// A 1.31 fixed-point value as a fraction (truncating to float first).
double pathTestFraction(int32_t value);
// True when the channel's sensor record shows a sensor.
bool pathTestSensorAttached(const ChannelAB* c);

// One measurement-path test or preparation at a time, instrument-wide: the
// result arrays, IST_diag_zero_dtd and the saved settings are one set.
// pathTestBegin is false (and takes nothing) while another holds it.
bool pathTestBegin();
void pathTestEnd();

// State writes of the tests (element `index`).
void pathTestWriteF64(const Is_IdStruct* item, int index, Qzl_Float64 value);
void pathTestWriteBool(const Is_IdStruct* item, int index, bool value);
void pathTestWriteI32(const Is_IdStruct* item, int index, Qzl_Int32 value);

// The sample standard deviation (one pass) and the root mean square of
// `size` values.
Qzl_Float64 getStanDev(const Qzl_Float64* collection, int size);
Qzl_Float64 getRSS(const Qzl_Float64* collection, int size);

// The chop frequency the CW set-up of a test uses: the sensor's, or, when
// its record has none (no sensor identified), that of a channel without a
// sensor (436 Hz, as its zero uses), so that no filter is computed from 0.
uint16_t pathTestChopFreq(const ChannelAB* c);
