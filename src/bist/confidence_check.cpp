/*
 * Two shell entries, one per channel, build the instruction text for the sensor found and pass it
 * to testCall with the matching call function. That function waits for a key, switches the
 * calibrator on if needed, averages the channel's readings and compares the mean with a table
 * entry picked by sensor type. The text builder and the check share erase_text_marker, so the text
 * must be built before the check runs. Readings come from the channel's own measurement fields;
 * nothing here computes them from the hardware.
 */
#include "src/bist/confidence_check.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "include/channel.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "platform/kernel.h"
#include "src/bist/bist_print.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/meas/calibrator.h"
#include "src/meas/sensor.h"
#include "src/scpi/channel_events.h"
#include "src/vrex_tabs/istate_table.h"

// Expected reading, indexed by the numeric sensor type. It is also the divisor of the relative
// error, so no entry may be 0.
const double calPower[CONFIDENCE_TYPES] = {0.001, 1.0, 1e-06, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001};
// Relative uncertainty for the same index, not an absolute power: confidencePasses adds its square
// to the reference variance. Entry 3 gives sqrt(0.011225² + 0.001137982756), about 3.56 %, while
// entry 0 stays near 3.37 %.
const double calError[CONFIDENCE_TYPES] = {0.000121244, 0.000121244, 4.94065e-05, 0.011225,    8.66025e-08,
                                           8.66025e-08, 8.66025e-08, 8.66025e-08, 8.66025e-08, 8.66025e-08};

namespace {

constexpr int READINGS = 16;
constexpr int SETTLE_TICKS = 60;
constexpr int READING_TICKS = 26;

// Row of "Press any key" in the last text built. It varies with the sensor: 7 with no sensor, 6
// for a sensor that measures frequency.
int erase_text_marker = 0;

const fullSelfTest_t rom_confidenceA = {confidenceCheckCall, 0, {}, nullptr, false, BLANK};
const fullSelfTest_t rom_confidenceB = {confidenceCheckCallB, 0, {}, nullptr, false, BLANK};

bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s != nullptr && s->type.series == T_SERIES && s->type.type == type;
}

bool measuresFrequency(const struct sensor* s) { return isTSeries(s, KESTO) || isTSeries(s, WEXEL); }

template <class T>
T stateValue(const Is_IdStruct* item, int index, Qzl_Type type) {
    // The value starts as zero, so without a state handle a correction reads as off and the power
    // passes through unchanged.
    T v{};
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, item, &v, index, type);
    return v;
}

constexpr LEX_CHAR NO_KEY = 255;   // the signal came with no code in the fifo

// Blocks until a real key code arrives. Without a display or keyboard it returns at once, so the
// check then runs without confirmation.
void waitForKey() {
    fp_Keyboard* kb = display != nullptr ? display->keyboard : nullptr;
    if (kb == nullptr || kb->kbd == nullptr) return;
    while (kb->kbd->getChar(reinterpret_cast<STREAM*>(kb->kbd)) == NO_KEY) {
    }
}

// The line count follows from the list, so adding or removing a text needs no other change.
void lines(SelfTestResults_t& r, std::initializer_list<const char*> texts) {
    int i = 0;
    for (const char* t : texts) selfTestLine(r, i++, t);
    r.numDisplayResultLines = int8_t(i);
}

// Peak mode takes the average as it stands. In the other modes the user's duty cycle and offset
// corrections are undone first, because the table holds the plain reference power.
double reading(Channel* c) {
    if (c->mode == PEAK_MODE) return c->peakMeas[0].peakData.average;
    return channel_offsetUnCorr(c, channel_dutyCycleUnCorr(c, c->cwMeas.cwData.average));
}

}  // namespace

double channel_dutyCycleUnCorr(Channel* c, double power) {
    if (stateValue<Qzl_Boolean>(IST_sense_corr_dcycle_state, c->channel, QZL_TYPE_BOOLEAN))
        return power * stateValue<Qzl_Float64>(IST_sense_corr_dcycle_mag, c->channel, QZL_TYPE_F64);
    return power;
}

// Inverse of an applied gain: with the state on and a magnitude of 2, a power of 0.002 becomes
// 0.001.
double channel_offsetUnCorr(Channel* c, double power) {
    if (stateValue<Qzl_Boolean>(IST_sense_corr_gain2_state, c->channel, QZL_TYPE_BOOLEAN))
        return power / stateValue<Qzl_Float64>(IST_sense_corr_gain2_mag, c->channel, QZL_TYPE_F64);
    return power;
}

bool withinLimits(float value, float lower, float upper) { return lower <= value && value <= upper; }

// For type 0 the expected 0.001 passes from about 0.000966 to 0.001034. A mean that is not a
// number fails both comparisons and so does not pass.
bool confidencePasses(sensor_type_t type, double mean) {
    int t = int(type);
    if (t < 0 || t >= CONFIDENCE_TYPES) return false;
    double tolerance = std::sqrt(calError[t] * calError[t] + CONFIDENCE_REFERENCE_VARIANCE);
    double relative = (mean - calPower[t]) / calPower[t];
    return -tolerance <= relative && relative <= tolerance;
}

void confidenceCheck() { confidenceCheck_msg(CHANNEL_A, rom_confidenceA); }
void confidenceCheckB() { confidenceCheck_msg(CHANNEL_B, rom_confidenceB); }

SelfTestResults_t confidenceCheckCall() { return do_confidenceCheck(CHANNEL_A); }
SelfTestResults_t confidenceCheckCallB() { return do_confidenceCheck(CHANNEL_B); }

// The entry is taken by value, so the lines are filled into a copy and the constant template can
// serve the next run.
void confidenceCheck_msg(int channel, fullSelfTest_t entry) {
    Channel* c = channels[channel == CHANNEL_A ? CHANNEL_A : CHANNEL_B];
    const struct sensor* s = c != nullptr ? c->sensor : nullptr;
    int n = 0;
    auto line = [&](const char* text) { std::strncpy(entry.nameText_s[n++], text, SELF_TEST_LINE_SIZE - 1); };
    const char* second = nullptr;
    if (s != nullptr && s->type.series == QV622X && s->type.type == B_TYPE) {
        line("Connect 6221B on");
        second = "(remove 30dB pad).";
    } else if (s != nullptr && s->type.series == QV622X && s->type.type == D_TYPE) {
        line("Connect 6221D on");
        second = "(use 30dB pad)";
    } else if (isTSeries(s, VIRNA)) {
        line("Connect T4100B on");
        second = "(use 30dB pad)";
    } else {
        line("Connect sensor on");
    }
    line(channel == CHANNEL_A ? "ChA to POWER REF." : "ChB to POWER REF.");
    if (second != nullptr) line(second);
    line(" ");
    if (measuresFrequency(s)) {
        line("Meas freq should");
        line("be set to 50MHz.");
    } else {
        line("Cal factor should");
        line("be set to Ref CF");
        line("(50MHz point).");
    }
    line(" ");
    // Taken before the line is added, so it is the index of the prompt itself; the check blanks
    // this row and the one after it.
    erase_text_marker = n;
    line("Press any key");
    line("to continue.");
    entry.numTextLines = int8_t(n);
    entry.firstLine = BLANK;
    entry.scpiErrorMsg = channel == CHANNEL_A ? "Confidence Check Failed Ch. A" : "Confidence Check Failed Ch. B";
    testCall(0, &entry);
}

SelfTestResults_t do_confidenceCheck(channel_t channel) {
    static SelfTestResults_t result;
    result = SelfTestResults_t{};
    result.numDisplayResultLines = 4;
    Channel* c = channels[channel];
    if (c != nullptr && c->pid != 0) taskResume(c->pid);
    waitForKey();
    selfTestSetRow(0, nullptr, SelfTestResultStrings[TESTING]);
    selfTestSetRow(erase_text_marker, "", nullptr);
    selfTestSetRow(erase_text_marker + 1, "", nullptr);
    bool switchedOn = false;
    // Remember whether the calibrator was switched on here, so that one already in use stays on
    // afterwards.
    if (calibrator != nullptr && !calibrator->isOn) {
        calibrator->on();
        switchedOn = true;
    }
    if (c != nullptr && c->channel_init_mode == WAIT_MODE && c->mode == CW_MODE)
        scpi_sendEventToChannel(c, CONTINUOUS_MODE_EVENT);
    // After the key the check lasts about 60 + 16 × 26 = 476 ticks when a sensor is present.
    taskDelay(SETTLE_TICKS);
    const struct sensor* s = c != nullptr ? c->sensor : nullptr;
    if (s == nullptr) {
        lines(result, {"          ", "Ensure that  ", "a sensor is", "connected."});
    } else {
        double sum = 0.0;
        for (int i = 0; i < READINGS; ++i) {
            taskDelay(READING_TICKS);
            double r = reading(c);
            bist_print("\n\tcurrent measurement: %8.6f\n", r);
            sum += r;
        }
        double mean = sum / READINGS;
        int t = int(s->type.type);
        // Guards the table lookups for the printout only; confidencePasses checks the range again
        // and fails a type outside it.
        if (t >= 0 && t < CONFIDENCE_TYPES) {
            double tolerance = std::sqrt(calError[t] * calError[t] + CONFIDENCE_REFERENCE_VARIANCE);
            double error = mean - calPower[t];
            bist_print("\n\tmean: %e\n\tabsolute error: %e limit %e\n\terror: %f %% limit %f %%\n", mean, error,
                       tolerance * calPower[t], 100.0 * error / calPower[t], 100.0 * tolerance);
        }
        if (confidencePasses(s->type.type, mean)) {
            lines(result, {SelfTestResultStrings[TESTPASS]});
        } else if (measuresFrequency(s)) {
            lines(result, {SelfTestResultStrings[TESTFAIL], " ", "Ensure that  ", "the sensor is", "calibrated",
                           "and that the", "measurement", "frequency is", "50MHz."});
            result.failedTest = true;
        } else {
            lines(result, {SelfTestResultStrings[TESTFAIL], " ", "Ensure that  ", "the sensor is", "calibrated",
                           "and that the", "cal. factors", "are correct."});
            result.failedTest = true;
        }
    }
    // Every branch above falls through to this point, so an early return added there would leave
    // the calibrator on.
    if (switchedOn) calibrator->off();
    return result;
}
