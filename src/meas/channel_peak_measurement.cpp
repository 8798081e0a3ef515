// The peak measurement of channels A and B, run by the channel task at
// every DSP_MEAS_EVENT in peak mode: the four gate results of the board's
// DSP, the overload rules, averaging of the gate averages with the peak and
// minimum holds of free-running acquisition, the displayed trace, and the
// publication per gate (or, at the fastest speed, into the fast measurement
// buffer).  Also the re-measurement of one gate after its window changed and
// the gate and trace publications.
#include <algorithm>

#include "include/channel.h"
#include "src/display/display.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/meas/measbuffer.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"

namespace {

bool isTSeriesOf(const struct sensor* s, sensor_type_t type) {
    return s != nullptr && s->type.series == T_SERIES && s->type.type == type;
}

// A free-running source: the DSP measures the whole capture in gate 0.
bool realTriggerSource(trigger_source_t source) {
    // Callers use the negative: when this is false, measureGates takes gate 0 and copies it to the
    // others.
    return source == INTernal || source == INTernal1 || source == INTernal2 || source == EXTernal;
}

// Returns the bit pattern of the double, not a rounded value, because the buffer's fields are
// integers: 1.0 becomes 0x3FF0000000000000. A reader must reverse it the same way.
Qzl_Int64 doubleBits(double v) {
    f64_i64_t u;
    u.f64 = v;
    return u.i64;
}

void appendFast(MeasBufferInst_t* buffer, double avg, double pk, double pk2Avg) {
    measBuff_t item{};
    item.peak.avg = doubleBits(avg);
    item.peak.pk = doubleBits(pk);
    item.peak.pk2Avg = doubleBits(pk2Avg);
    buffer->add(buffer, &item);
}

// The four results a gate shows (its start and stop powers are set apart).
// A fetch that fails leaves the record as it was: the gate then shows "no
// result" (chosen).
dspInterface::dsp_peak_meas_t noResult() {
    const auto n = float(NO_RESULT_MARKER);
    return {n, n, n, n, n, n, n, n};
}

void setShown(peak_measurements_t& gate, double avg, double min, double peak, double peakToAvg) {
    gate.peakData.average = avg;
    gate.peakData.min = min;
    gate.peakData.peak = peak;
    gate.peakData.peakToAvg = peakToAvg;
}

}  // namespace

// Handles one finished capture: range switch if needed, overload check, then the gate results or
// the fast readings, and last the overload state and the publication. It can block while it waits
// for a capture in a new range.
void ChannelAB::channel_doPeakMeasurement() {
    Qzl_Boolean overload = 0, outOfRange = 0, pleaseZero = 0;
    const int fastCount = trigData.fmode_trig_count;
    int32_t dorritZeroHi = 0, dorritZeroLo = 0;
    const bool freeRun = trigData.acquisitionMode == ACQ_FREE_RUN;
    const bool dorritAutoZero = dorritAutoZeroEnabled && isTSeriesOf(sensor, DORRIT);

    if (isTSeriesOf(sensor, WEXEL) && freeRun) {
        overload = channel_checkForMaxPowerPeakOverload();
        outOfRange = channel_rangeSwitchWexelPeak();
        // The capture at hand was taken in the old range, so its results are not used; the method
        // waits for one from the new range.
        if (outOfRange) {
            // In continuous capture the next one comes by itself. Otherwise the DSP is made ready
            // and continuous mode is switched on and off again to start a single capture.
            if (!path->dsp->peakContinousOn) {
                channel_makeSureDSPisReadyForNewInit();
                path->dsp->write_dspCaptureContinuousOn(true);   // one capture in the new range
                path->dsp->write_dspCaptureContinuousOn(false);
            }
            // The wait has no time limit; the result tells whether to go on.
            const Qzl_Boolean stillThere = channel_meas_receive_with_sensor_check(WAIT_FOREVER, &tmp_events);
            rangeSwitchInProgress = 0;
            // The earlier overload verdict belonged to the old capture, so it is formed again.
            overload = channel_checkForMaxPowerPeakOverload();
            // Leaves without publishing, and clears the remembered overload so that it does not
            // carry over to the next measurement.
            if (!stillThere) {
                lastMeasOverload = 0;
                return;
            }
        }
    }
    // Fetched before the gate results but processed after them, and dropped if the capture turns
    // out to be overloaded.
    if (dorritAutoZero) path->dsp->fetchDorritZero(&dorritZeroHi, &dorritZeroLo);
    // Skipped after a range switch, where the check on the new capture already stands.
    if (!outOfRange) overload = channel_checkForMaxPowerPeakOverload();

    const Qzl_Boolean overloadCheck = istReadBool(IST_diag_overload_check, 0, 1);
    // With the check switched off an overloaded capture is still measured and shown, though the
    // overload is reported further down.
    if (overload && overloadCheck) {
        markAllOverloaded(fastCount);
    } else {
        rangeHoldState = static_cast<sensor_range_t>(istReadEnum(IST_range_setting, channel, rangeHoldState));
        // Index 0 stands for a held range with the sensor in its upper range; automatic ranging
        // and the other cases use 1. The averaging filter receives it. Outside automatic ranging
        // this line needs a sensor.
        const Qzl_UInt16 rangeIndex = rangeHoldState == RANGE_AUTO ? 1 : (sensor->range != RANGE_UPPER ? 1 : 0);
        if (speed != S_FAST_SPEED) {
            measureGates(overloadCheck, rangeIndex, &overload, &pleaseZero);
        } else {
            fetchFastReadings(fastCount, &overload);
        }
        if (dorritAutoZero) processAutoDorritZero(dorritZeroHi, dorritZeroLo);
    }

    channel_overload(overload);
    // With a sensor change pending, the overload and the zero request concern the sensor that is
    // being replaced, so both are withdrawn.
    if (overload && path->PendingSensorChange()) {
        channel_overload(false);
        DisplayClearCondition(ZERO_REQUIRED, channel);
    }
    // Triggered and single measurements are not published from here, and the fast readings are
    // already in their buffer.
    if (speed != S_FAST_SPEED && !doingTriggeredMeasurement && channel_init_mode == CONTINUOUS_MODE)
        channel_updateMeasurement();
    lastMeasOverload = overload;
}

// Fills the shown results of the gates from the DSP, applying averaging and holds, then refreshes
// the displayed trace. Sets the overload flag if a gate exceeds the held lower range, and never
// clears it.
void ChannelAB::measureGates(Qzl_Boolean overloadCheck, Qzl_UInt16 rangeIndex, Qzl_Boolean* overload,
                             Qzl_Boolean* pleaseZero) {
    const bool freeRun = trigData.acquisitionMode == ACQ_FREE_RUN;
    const bool perpetual = perpetualAutoGateOn && !freeRun;
    if (perpetual) {
        // The transitions come first because the gates are placed by them, and the gates must be
        // placed before they are fetched below.
        channel_fetchTraceTransitions();
        channel_perpetualAutoGate();
    }
    const Qzl_Boolean averaging = istReadBool(IST_sense_average_state, channel);
    const Qzl_Boolean zeroDriftCheck = istReadBool(IST_diag_zero_drift_check, 0, 1);

    for (int g = 0; g < GATES; ++g) {
        dspInterface::dsp_peak_meas_t m = noResult();
        // Fetched for unused gates too, as their start and stop powers are still shown. The last
        // argument is true after the gates were moved, as in channel_doPeakRepeatMeasurement.
        path->dsp->fetch_peak_measurement(int16_t(g), &m, perpetual);
        peak_measurements_t& gate = peakMeas[g];
        // A range held at lower cannot switch up, so a peak above the switch point is an overload
        // and the gate's values are marked invalid.
        if (rangeHoldState == RANGE_LOWER && double(m.peak) > wexelOffsetData.switch_point_lower_range &&
            overloadCheck) {
            *overload = 1;
            gate.peakData.average = gate.peakData.peak = gate.peakData.peakToAvg = INVALID_VALUE_MARKER;
            gate.peakData.startPower = gate.peakData.stopPower = INVALID_VALUE_MARKER;
            continue;
        }
        if (gateData[g].timeGatingLength != 0) {
            double avg, min, peak, peakToAvg;
            // The marker is compared as a float because noResult stored it as one. An average of
            // zero or a missing result bypasses the filter and is shown as fetched.
            if (averaging && m.ave != 0 && m.ave != float(NO_RESULT_MARKER)) {
                f64_i64_t slot;
                // The filter takes and returns the bits of a double in an integer, so the value
                // passes through the union in both directions.
                slot.f64 = double(m.ave);
                slot.i64 = channel_doFilteringAndStepDetect(slot.i64, Qzl_Int16(g), rangeIndex);
                avg = slot.f64;
                // Free-running captures extend the holds kept across measurements; they are not
                // reset here. Triggered captures show their own peak and minimum.
                if (freeRun && !quickDorritCal) {
                    peakHolds[g] = std::max(peakHolds[g], m.peakHold);
                    minHolds[g] = std::min(minHolds[g], m.minHold);
                    peak = peakHolds[g];
                    min = minHolds[g];
                } else {
                    peak = m.peak;
                    min = m.min;
                }
                // The DSP's own ratio belongs to the single capture, so it is formed again from
                // the filtered average and the peak shown: 2 mW over 0.5 mW gives 4, a plain ratio
                // and not decibels.
                peakToAvg = peak / avg;
            } else {
                avg = m.ave;
                min = m.min;
                peak = m.peak;
                peakToAvg = m.peakToAverage;
            }
            if (zeroDriftCheck) *pleaseZero = channel_pleaseZeroCheck(avg);
            setShown(gate, avg, min, peak, peakToAvg);
        } else {
            setShown(gate, NO_RESULT_MARKER, NO_RESULT_MARKER, NO_RESULT_MARKER, NO_RESULT_MARKER);
        }
        gate.peakData.startPower = m.startPower;
        gate.peakData.stopPower = m.stopPower;
        // Without a real trigger the gates have no meaning in time, so gate 0's four values are
        // copied to the others and the loop ends. The others' start and stop powers stay as they
        // were.
        if (!realTriggerSource(trigData.trig_source)) {
            for (int other = 1; other < GATES; ++other)
                setShown(peakMeas[other], gate.peakData.average, gate.peakData.min, gate.peakData.peak,
                         gate.peakData.peakToAvg);
            ccdf_retrieveAndProcess(ccdf, false);
            break;
        }
    }

    if (traceData.display_traceOn) {
        fetchDisplayTraceLocked(path->dsp->traceParams.length, path->dsp->traceParams.height, false);
        // In triggered auto-gating the transitions were already fetched above.
        if (!perpetualAutoGateOn) channel_fetchTraceTransitions();
        channel_updateTrace();
    }
    if (*pleaseZero) DisplaySetCondition(ZERO_REQUIRED, channel);
}

void ChannelAB::fetchFastReadings(int count, Qzl_Boolean* overload) {
    // Limits the trigger count to the size of the buffer, which also sizes the local array.
    if (count > int(sizeof peakFastMeasBuf / sizeof peakFastMeasBuf[0]))
        count = int(sizeof peakFastMeasBuf / sizeof peakFastMeasBuf[0]);
    dspInterface::dsp_peak_fast_meas_t fetched[sizeof peakFastMeasBuf / sizeof peakFastMeasBuf[0]];
    // Pre-filled with the present contents, so entries a failed fetch does not write keep their
    // earlier values instead of being indeterminate.
    for (int i = 0; i < count; ++i) fetched[i] = {peakFastMeasBuf[i].peak, peakFastMeasBuf[i].ave,
                                                  peakFastMeasBuf[i].peakToAverage};
    path->dsp->fetch_peak_fast_buffer(int16_t(count), fetched);
    for (int i = 0; i < count; ++i) peakFastMeasBuf[i] = {fetched[i].peak, fetched[i].ave, fetched[i].peakToAverage};
    for (int i = 0; i < count; ++i) {
        const peakFastMeas_t& r = peakFastMeasBuf[i];
        // An overloaded reading still takes its place as an invalid item, so the buffer gains
        // count items and their order matches the triggers.
        if (rangeHoldState == RANGE_LOWER && double(r.peak) > wexelOffsetData.switch_point_lower_range) {
            *overload = 1;
            appendFast(fastMeasBuffer, INVALID_VALUE_MARKER, INVALID_VALUE_MARKER, INVALID_VALUE_MARKER);
        } else {
            appendFast(fastMeasBuffer, r.ave, r.peak, r.peakToAverage);
        }
    }
}

// Stands in for a measurement when the capture is overloaded. At the fastest speed it adds one
// invalid item for each expected trigger, so that a reader waiting for that number still gets it.
void ChannelAB::markAllOverloaded(int fastCount) {
    if (speed != S_FAST_SPEED) {
        for (peak_measurements_t& gate : peakMeas) {
            setShown(gate, INVALID_VALUE_MARKER, INVALID_VALUE_MARKER, INVALID_VALUE_MARKER, INVALID_VALUE_MARKER);
            gate.peakData.startPower = gate.peakData.stopPower = INVALID_VALUE_MARKER;
        }
        return;
    }
    for (int i = 0; i < fastCount; ++i)
        appendFast(fastMeasBuffer, INVALID_VALUE_MARKER, INVALID_VALUE_MARKER, INVALID_VALUE_MARKER);
}

// Fetches one gate again after its window moved. The values are shown as the DSP gives them,
// without the filter or holds, and publishing is left to the caller. A gate number out of range is
// ignored.
void ChannelAB::channel_doPeakRepeatMeasurement(int gate) {
    if (gate < 0 || gate >= GATES) return;
    dspInterface::dsp_peak_meas_t m = noResult();
    path->dsp->fetch_peak_measurement(int16_t(gate), &m, true);
    peak_measurements_t& shown = peakMeas[gate];
    if (gateData[gate].timeGatingLength == 0)
        setShown(shown, NO_RESULT_MARKER, NO_RESULT_MARKER, NO_RESULT_MARKER, NO_RESULT_MARKER);
    else
        setShown(shown, m.ave, m.min, m.peak, m.peakToAverage);
    shown.peakData.startPower = m.startPower;
    shown.peakData.stopPower = m.stopPower;
}

void ChannelAB::channel_updateGateMeasurement(int) {
    // The topic carries just the channel, so the gate number passed in does not reach the
    // subscribers.
    subject->notify(subject, Topic_t{CHAN_NEW_GATE_MEASUREMENT_TOPIC, this});
}

void ChannelAB::channel_updateTrace() { subject->notify(subject, Topic_t{CHAN_NEW_TRACE_TOPIC, this}); }
