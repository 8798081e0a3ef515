// The combined video-bandwidth response of sensor and measurement board per
// sensor range, on 30 frequencies, and the three video filters of each range
// merged with it by the DSP.
#include <cmath>
#include <cstdint>

#include "include/channel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/meas/maths.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/vidfilt_table.h"
#include "src/meas/video_filters.h"
#include "src/utils/assert_error.h"

namespace {

constexpr int COMBINED_POINTS = 30;
constexpr int KNOTS = 32;
constexpr double BOARD_FREQ_STEP = 927734.375;   // the board's points are odd multiples of it
constexpr double SENSOR_SPAN_WEXEL = 5000000.0, SENSOR_SPAN_OTHER = 31250000.0;
constexpr int WEXEL_SENSOR_POINTS = 16, LOWER_SENSOR_POINTS = 15, UPPER_SENSOR_POINTS = 5;
constexpr int MAX_COEFFS = 150;

bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s != nullptr && s->type.series == T_SERIES && s->type.type == type;
}
bool noSensor(const struct sensor* s) { return s == nullptr || s->type.series == NO_SENSOR; }

// A stored board value as a knot; a value equal to the stored one before it
// is moved by 0.1 (up at odd points, down at even ones) so that the knots
// stay distinct for the interpolation.
void smoothKnots(const int16_t* stored, int n, double* knots) {
    // The comparison uses the stored values, not the moved ones, so a run of equal values
    // alternates: 50, 50, 50 becomes 50, 50.1, 49.9.
    for (int i = 0; i < n; ++i) {
        knots[i] = stored[i];
        if (i >= 1 && stored[i] == stored[i - 1]) knots[i] += i % 2 ? 0.1 : -0.1;
    }
}

void interpolate(double* x, double* y, int n, double* u, double* v) {
    pchip->pchip(x, y, n, u, COMBINED_POINTS, v);
}

}  // namespace

// A flat response with zero phase. Without a sensor the table generation uses a constant factor in
// place of these magnitudes, so they do not reach the combined result.
const videoBandwidthBlock_t nullSensorBandwidthData = [] {
    videoBandwidthBlock_t b{};
    b.freq_step = 6250000;
    b.no_of_points = 16;
    for (int i = 0; i < 31; ++i) b.magnitude[0][i] = 1.0f;
    return b;
}();

// Resamples the board and sensor responses onto one grid of 30 frequencies and combines them per
// range: magnitudes multiply, and phases add for a wexel sensor. Any other kind of connected
// sensor raises the assertion and leaves combinedVBFR as it was.
void ChannelAB::channel_generateCombinedVBFRTables() {
    const bool wexel = isTSeries(sensor, WEXEL);
    if (!wexel && !isTSeries(sensor, DORRIT) && !noSensor(sensor)) {
        handle_assert_error("a wexel, dorrit or no sensor", __FILE__, __LINE__);
        return;
    }
    const bool withSensor = !noSensor(sensor);
    const videoBandwidthBlock_t& sens =
        !withSensor ? nullSensorBandwidthData
        : wexel     ? sensor->eepromRamImage.formatDependent.format4.videoBandwidth
                    : sensor->eepromRamImage.formatDependent.format5.videoBandwidth;
    const mb_EepromVBFR_t& board = path->boardEeprom().vbfr;
    combinedVBFR.no_of_points = COMBINED_POINTS;
    combinedVBFR.freq_step = board.freqStep;

    const int nMet = board.nPoints < MB_EEPROM_MAX_POINTS ? board.nPoints : MB_EEPROM_MAX_POINTS;
    double fMet[KNOTS], boardMag[KNOTS], boardPhase[KNOTS], fComb[COMBINED_POINTS];
    for (int i = 0; i < nMet; ++i) fMet[i] = (2 * i + 1) * BOARD_FREQ_STEP;
    smoothKnots(board.magnitude, nMet, boardMag);
    smoothKnots(board.phase, nMet, boardPhase);
    const double span = wexel ? SENSOR_SPAN_WEXEL : SENSOR_SPAN_OTHER;
    // The grid starts one step above 0 and ends on the span itself. For a wexel sensor the step is
    // about 166667 Hz, so its first five points lie below the first board knot at 927734.375 Hz
    // and depend on how the interpolation extends the curve.
    for (int k = 0; k < COMBINED_POINTS; ++k) fComb[k] = (k + 1) * span / COMBINED_POINTS;

    for (int r = 0; r < 2; ++r) {
        double MM[COMBINED_POINTS], MP[COMBINED_POINTS], SM[COMBINED_POINTS], SP[COMBINED_POINTS];
        // An interpolation needs at least two knots. The flat substitute of 8192 is 2^13, which
        // the scaling by 2^-13 below turns into a factor of 1.
        if (nMet >= 2) {
            interpolate(fMet, boardMag, nMet, fComb, MM);
            interpolate(fMet, boardPhase, nMet, fComb, MP);
        } else {   // chosen: a damaged board image counts as a flat board response
            for (int k = 0; k < COMBINED_POINTS; ++k) MM[k] = 8192.0, MP[k] = 0.0;
        }
        const int nSens = wexel ? WEXEL_SENSOR_POINTS : r == 0 ? LOWER_SENSOR_POINTS : UPPER_SENSOR_POINTS;
        double fSens[KNOTS], sMag[KNOTS], sPhase[KNOTS];
        for (int i = 0; i < nSens; ++i) {
            const uint32_t step = static_cast<uint32_t>(i + 1) * sens.freq_step;
            // The lower range of a non-wexel sensor has its points three times as dense. With a
            // freq_step of 6250000 its 15 points end at 31250000 Hz, exactly where the 5 points of
            // the upper range end.
            fSens[i] = !wexel && r == 0 ? double(step / 3) : double(step);
            sMag[i] = sens.magnitude[r][i];
            sPhase[i] = sens.phase[r][i];
        }
        // SM stays unset without a sensor, and SP for anything but a wexel; the loop below reads
        // them under the same conditions, so change both places together.
        if (withSensor) interpolate(fSens, sMag, nSens, fComb, SM);
        if (wexel) interpolate(fSens, sPhase, nSens, fComb, SP);
        for (int k = 0; k < COMBINED_POINTS; ++k) {
            // Board magnitudes are in units of 2^-13 and board phases in units of 1/64: a board
            // magnitude of 4096 with a sensor magnitude of 1.5 gives 0.75, and a board phase of 96
            // gives 1.5.
            if (wexel) {
                combinedVBFR.magnitude[r][k] =
                    static_cast<float>(double(std::ldexp(static_cast<float>(MM[k]), -13)) * SM[k]);
                combinedVBFR.phase[r][k] =
                    static_cast<float>(double(std::ldexp(static_cast<float>(MP[k]), -6)) + SP[k]);
            } else {
                // The same product as for a wexel, with the 2^-13 applied to the sensor's factor
                // first. The sensor's phase is not used here, so the phase is the board's alone.
                const float m = withSensor ? std::ldexp(static_cast<float>(SM[k]), -13) : std::ldexp(1.0f, -13);
                combinedVBFR.magnitude[r][k] = static_cast<float>(double(m) * MM[k]);
                combinedVBFR.phase[r][k] = std::ldexp(static_cast<float>(MP[k]), -6);
            }
        }
    }
}

// Uses combinedVBFR as it stands, so channel_generateCombinedVBFRTables has to run first whenever
// the sensor or board data change. Sensors without filters of their own get the standard block.
void ChannelAB::channel_generateMergedFilterCoefficients() {
    const bool ownFilters = sensor != nullptr && sensor->type.series == T_SERIES &&
                            (sensor->type.eeprom_format == 4 || sensor->type.eeprom_format == 5);
    const bandwidthBlock_t* source =
        !ownFilters                         ? &standardBandwidthBlock
        : sensor->type.eeprom_format == 4 ? &sensor->eepromRamImage.formatDependent.format4.bandwidth
                                            : &sensor->eepromRamImage.formatDependent.format5.bandwidth;
    for (sensor_range_t range : {RANGE_LOWER, RANGE_UPPER}) {
        // The range's response goes to the DSP before its three filters, because the DSP merges
        // each filter with it.
        if (path->dsp != nullptr) path->dsp->write_combined_VBFR_table(&combinedVBFR, int(range) - 1);
        for (videoBW_t bw : {VIDEO_BW_LOW, VIDEO_BW_MEDIUM, VIDEO_BW_HIGH})
            channel_mergeFilterCoefficients(bw, source, range);
    }
}

// Sends one filter to the DSP, reads the merged coefficients back into mergedBandwidthFilters and
// copies the filter's other settings alongside. The bandwidth and range values count from 1, hence
// the - 1 in each index.
void ChannelAB::channel_mergeFilterCoefficients(videoBW_t videoBW, const bandwidthBlock_t* bwFilter,
                                                sensor_range_t sensor_range) {
    const bandwidth_settings_t& setting = bwFilter->setting[videoBW - 1];
    bandwidthBlock_t& destination = mergedBandwidthFilters[sensor_range - 1];
    bandwidth_settings_t& merged = destination.setting[videoBW - 1];
    // A sensor's count above the 150 coefficients a filter holds is cut to
    // them: the DSP's reply is never copied beyond the destination.
    const uint16_t count = setting.no_of_coeffs < MAX_COEFFS ? setting.no_of_coeffs : uint16_t(MAX_COEFFS);
    // Without a DSP the coefficients already in the destination stay, while the count, delay and
    // rates below are still updated.
    if (path->dsp != nullptr) {
        const bool wexel = isTSeries(sensor, WEXEL);
        path->dsp->write_filter_coefficients(videoBW, sensor_range, bwFilter->filterType,
                                             wexel ? WEXEL_VIDEO_BANDWIDTH : OTHER_VIDEO_BANDWIDTH, &setting,
                                             wexel ? WEXEL_VIDEO_SAMPLE_RATE : OTHER_VIDEO_SAMPLE_RATE);
        // Has to follow the write above, since it fetches the result of merging that very filter.
        path->dsp->fetchMergedCoefficients(videoBW, sensor_range, count, merged.coeff);
    }
    destination.filterType = bwFilter->filterType;
    // The limited count, so that it matches the number of coefficients fetched.
    merged.no_of_coeffs = count;
    merged.delay = setting.delay;
    merged.interpolationRate = setting.interpolationRate;
    merged.decimationRate = setting.decimationRate;
}
