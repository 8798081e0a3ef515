// The input model of the simulated sensors, one per channel A to D: which
// head, on which connector, with which EEPROM file, and what reaches it.
// Channels A and B get an analog head (platform/sensor_head.h) plugged into
// the motherboard; channels C and D are the USB sensors' sockets (the USB
// host board plugs them; their sensor model answers from this input).
//
// `duofw` keeps it in the file "sensors.conf" of the state directory, one
// section per channel of "key = value" lines ('#' or ';' start a comment):
//
//     [A]
//     head = kesto
//     connector = front
//     image = my_head.bin
//     power = -10
//     frequency = 50e6
//     temperature = 25
//     source = input
//     noise = 0
//     seed = 1
//     zero_shift = 0
//     sensitivity = 1
//     pulse_period = 0
//     pulse_width = 0
//
// head: none, kesto, virna, solban, solban-cft, wexel, dorrit, 622x-a,
// 622x-b, 622x-d, 622x-h or 622x-x on A and B; usb or none on C and D.
// connector: front, rear or both (a head of the kind on each; A, B).  image: the file of the head's 24LC64 in
// the state directory (default: the description's own file).  power in dBm,
// frequency in Hz, temperature in degrees C.  source: input, reference (the
// power reference output) or none.  noise: rms as a fraction of the CW ADC's
// full scale, with seed; 0 (the default) is off.  zero_shift: counts added to
// both ranges' zeros; sensitivity: a factor (> 0) on the detector's output;
// both drift the head at run time.  pulse_period and pulse_width (seconds)
// make the source a pulse train of peak power `power` (pulse_period 0, the
// default: CW); the first of A and B with a train drives the external
// trigger input with it (platform/pulse_train.h).  A wexel head's peak path
// feeds the acquisition board of its channel.
// In `duofw` the acquisition board of a channel A or B without a head, or
// with a head that has no peak path of its own, samples the measurement
// board's own peak front end (platform/peak_front_end.h, default settings;
// it identifies no sensor), which the calibration ADC reads too: the peak
// path self test sees the board.
//
// test_pulse_period, test_pulse_width (seconds) and test_pulse_level (0 to 1,
// a fraction of the peak path's high-gain full scale, 8192 codes) set a test
// pulse source on a channel A or B without a head: the board's own peak
// front end then sees the pulse and the channel's internal analogue trigger
// goes high during each pulse (its law: platform/peak_front_end.h); period 0
// (the default) is no test pulse.
// peak_noise_high and peak_noise_low (rms, 0 to 1, a fraction of each path's
// full scale, 16384 codes) with peak_seed, peak_zero_drift (0 to 1, a
// fraction of full scale) and peak_nonlinearity (-1 to 1) set the laws of
// the board's own peak front end on a channel A or B without a head: seeded
// noise, a zero that moves from one zero reading to the next and a
// quadratic nonlinearity of the fast path (their laws:
// platform/peak_front_end.h); 0 (the default) is off.
// A line that is none of these is logged ("sensors.conf line N: ...") and
// left out; the rest is used.  The file is created at the first start with a
// kesto head on A's front connector at -10 dBm, 50 MHz, 25 degrees C, and
// read again whenever it changes (looked at on the motherboard model's tick
// after the file's watch saw an event, platform/file_watch.h).
// Plugging, unplugging or changing a head raises the channel's
// sensor-change interrupt.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/sensor_head.h"

struct SimChannelInput {
    std::string head = "none";
    int connector = MB_FRONT_CONNECTOR;
    std::string image;           // empty: the description's own file
    SimHeadInput input;
    SimPulseTrain testPulse;     // the test pulse source of a channel without a head
    double testPulseLevel = 0;   // its level, a fraction of the high-gain full scale
    PeakPathLaws peakLaws;       // the laws of the board's own peak front end
};

using SimInputs = std::array<SimChannelInput, 4>;   // A, B, C, D

// Parses a sensors.conf text into `inputs` (channels it does not name stay as
// they are); each bad line adds a text to `errors`.
void sensorInputsParse(const std::string& text, SimInputs& inputs, std::vector<std::string>& errors);
// The text the file is created with.
std::string sensorInputsDefaultText();

// Lays the model over the installed motherboard.  With `confFile`, the state
// directory's sensors.conf sets it (created when missing) and is watched.
void sensorInputsInstall(bool confFile = false);
// Unplugs every head and stops watching.
void sensorInputsRemove();
// Reads the file again when it changed (the motherboard's tick does this).
void sensorInputsService();

// The C++ interface: the input of channel 0..3 (A..D), set as a whole.
void sensorInputsSet(int channel, const SimChannelInput& in);
SimChannelInput sensorInputsGet(int channel);
// The head plugged into channel A (0) or B (1), or null.
SimSensorHead* sensorInputsHead(int channel);
