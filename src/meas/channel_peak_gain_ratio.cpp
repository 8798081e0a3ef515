// The analogue set-up of a peak channel's two gain paths: the iterative
// adjustment of the front-end, high-gain and low-gain offset DACs that brings
// both paths' zero inside the range ADC, and the measurement of the two
// gains with the calibration DAC, whose ratio the path keeps.
#include <cmath>

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/utils/logging.h"

namespace {

// The codes the adjustment steps from. They are also what the two path DACs return to after the
// front end is lowered.
constexpr uint16_t FRONT_END_START = 32500, HIGH_GAIN_START = 2100, LOW_GAIN_START = 900;
constexpr uint16_t PATH_DAC_LIMIT = 32000;     // above: stepped too far (or below 0 and wrapped)
constexpr uint16_t FRONT_END_LOWEST = 4999;
constexpr uint16_t OUT_OF_RANGE_STEP = 1000, IN_RANGE_STEP = 100, FRONT_END_UP = 1000, FRONT_END_DOWN = 3000;
constexpr int MAX_PASSES = 200;
constexpr float ZERO_THRESHOLD = 0.1f;          // of full scale
constexpr uint32_t UNCORRECTED_OFFSET = 3221225472u;

// The calibration DAC codes for zero and for a large reading in each path. The high-gain step is
// 722 codes and the low-gain step 23600, as the gains differ by a factor of about 31.
constexpr uint32_t CAL_DAC_ZERO = 32800, CAL_DAC_HIGH_GAIN_FS = 33522, CAL_DAC_LOW_GAIN_FS = 56400;
constexpr int CAL_ADC_READINGS = 3;
constexpr Qzl_GenericEnum NORMAL_CALA_CALB = 1, CALDACS_OC = 2;
// A measured ratio outside these limits, which are themselves allowed, is taken as a failed
// calibration.
constexpr float RATIO_LOWEST = 30.0f, RATIO_HIGHEST = 32.0f;
constexpr float DEFAULT_RATIO = 31.13f, DEFAULT_INVERTED_RATIO = 0.03212335f;

bool isDorrit(const struct sensor* s) {
    return s != nullptr && s->type.series == T_SERIES && s->type.type == DORRIT;
}

// Does nothing for other sensors or for a dorrit without sensor control, so callers need not test
// first.
void setDorritLatch(const struct sensor* s, sensorLatchInitModes_t mode) {
    if (isDorrit(s) && s->sensorControl != nullptr) s->sensorControl->initSensorLatch(mode);
}

// A raw mean as a fraction of full scale.
float fullScaleFraction(float mean) { return std::ldexp(mean, -31); }

void selectCalDac(Qzl_GenericEnum selection) {
    if (MotherboardTriggerControl* t = motherboardTrigger()) t->calDacTrigDacSel(selection);
}

}  // namespace

// Both paths uncorrected: the DSP and the board's own correction off.
void ChannelAB::gainCorrectionsForCalibration() {
    path->dsp->write_gainCorrections(0.0f, UNCORRECTED_OFFSET, UNCORRECTED_OFFSET, UNCORRECTED_OFFSET,
                                     UNCORRECTED_OFFSET, true);
    path->dapAssemblyCtrl->acqCtrl->EnableGainOffsetCorr(false);
}

// One raw acquisition: the high-gain (lower meter range) and low-gain path
// means as fractions of full scale with their out-of-range counts.
bool ChannelAB::rawFractions(float* hi, int32_t* hiOut, float* lo, int32_t* loOut) {
    dspInterface::dsp_raw_meas_t raw{};
    // The means are scaled by 2^31, so a raw mean of 2^30 becomes 0.5.
    const bool taken = InitAndFetchRawMeasurement(&raw);
    *hi = fullScaleFraction(raw.LRangeAver);
    *hiOut = raw.LOutOfRange;
    *lo = fullScaleFraction(raw.HRangeAver);
    *loOut = raw.HOutOfRange;
    return taken;
}

// Measures both paths repeatedly with the calibration input at zero and steps the offset DACs
// until each mean is at most 0.1 of full scale with no reading out of range. Returns 0 on success.
// On failure it puts the starting codes back and returns -1.
int ChannelAB::offsetAdjust() {
    gainCorrectionsForCalibration();
    path->enableDorritAutoZero(false);
    path->SetMeterRange(METER_RANGE_LOWER);
    setDorritLatch(sensor, SENS_LATCH_OFFSET_ADJUST);
    path->peakControl()->setCalDACRoute(MB_DO_ZERO);
    uint16_t startF = 0, startL = 0, startH = 0;
    // Kept for the restore on failure. Note the order front end, low, high, which SetOffsetDACs
    // shares but the log lines do not.
    path->GetOffsetDACs(&startF, &startL, &startH);
    pell_printf("Offset Adjust Starting DACS %d %d %d\n", startF, startH, startL);

    // These codes are not written before the first pass, so a board that already meets the limits
    // keeps the DAC settings it has.
    uint16_t F = FRONT_END_START, H = HIGH_GAIN_START, L = LOW_GAIN_START;
    bool success = false;
    for (int pass = 0;; ++pass) {
        float hg = 0, lg = 0;
        int32_t hgOut = 0, lgOut = 0;
        rawFractions(&hg, &hgOut, &lg, &lgOut);
        if (hg <= ZERO_THRESHOLD && hgOut == 0 && lg <= ZERO_THRESHOLD && lgOut == 0) {
            success = true;
            break;
        }
        // Both paths out of range with low means points to the stage they share, so the front end
        // is moved and the path DACs are left alone.
        if (hg <= ZERO_THRESHOLD && hgOut != 0 && lg <= ZERO_THRESHOLD && lgOut != 0) {
            F = uint16_t(F + FRONT_END_UP);
        } else {
            // Otherwise the paths are handled independently: out-of-range readings raise a DAC by
            // 1000, while a mean that is merely too high lowers it by 100. Raised on every pass,
            // the high-gain DAC goes from 2100 to 31100 in 29 steps and fails on the 30th.
            if (hgOut != 0) {
                H = uint16_t(H + OUT_OF_RANGE_STEP);
                if (H > PATH_DAC_LIMIT) {
                    vantor1_printf(logLevelFault, "Failed to adjust HI GAIN DAC\n");
                    break;
                }
            } else if (hg > ZERO_THRESHOLD) {
                H = uint16_t(H - IN_RANGE_STEP);
            }
            if (lgOut != 0) {
                L = uint16_t(L + OUT_OF_RANGE_STEP);
                if (L > PATH_DAC_LIMIT) {
                    vantor1_printf(logLevelFault, "Failed to adjust Lo GAIN DAC\n");
                    break;
                }
            } else if (lg > ZERO_THRESHOLD) {
                L = uint16_t(L - IN_RANGE_STEP);
            }
            // The codes are unsigned, so stepping below 0 shows up as a large value: from 900 the
            // tenth step down gives 65436. The path DAC has then run out of travel, so the front
            // end is lowered and both paths start again.
            if (H > PATH_DAC_LIMIT || L > PATH_DAC_LIMIT) {   // taken below 0: wrapped
                F = uint16_t(F - FRONT_END_DOWN);
                H = HIGH_GAIN_START;
                L = LOW_GAIN_START;
                // From 32500, with no step up in between, nine lowerings reach 5500 and the tenth
                // gives 2500, which ends the attempt.
                if (F <= FRONT_END_LOWEST) {
                    vantor1_printf(logLevelFault, "Failed to adjust both path DACS using front end\n");
                    break;
                }
            }
        }
        pell_printf("Loop %d: HG %f, %d, LG %f, %d  ", pass, double(hg), int(hgOut), double(lg), int(lgOut));
        pell_printf("DACS %d %d %d\n", F, H, L);
        // Leaves before the write on the last pass, since no measurement would follow to judge the
        // new codes.
        if (pass + 1 >= MAX_PASSES) break;
        path->SetOffsetDACs(F, L, H);
    }

    // Reached by success and failure alike, so the calibration route, sensor latch and meter range
    // are put back in both cases.
    path->peakControl()->setCalDACRoute(MB_DISABLE_CAL);
    setDorritLatch(sensor, SENS_LATCH_MAKE_MEAS);
    path->dsp->write_gainCorrections(0.0f, 0, 0, 0, 0, true);
    path->dapAssemblyCtrl->acqCtrl->EnableGainOffsetCorr(false);
    path->SetMeterRange(METER_RANGE_AUTO);
    if (!success) {
        path->SetOffsetDACs(startF, startL, startH);
        vantor1_printf(logLevelFault, "Offset DAC adjust Failed\n");
        return -1;
    }
    return 0;
}

// Gets each path's gain as the change in its reading over the change in the calibration ADC
// reading between two DAC settings, then takes high over low. For example, 0.62 over 0.02 is a
// gain of 31, 0.62 over 0.62 is 1, and the ratio is 31. Returns -1 if a check fails.
int ChannelAB::calPeakPathRatio() {
    int result = 0;
    setDorritLatch(sensor, SENS_LATCH_CAL_METER_GAIN_RATIO);
    path->enableDorritAutoZero(false);
    gainCorrectionsForCalibration();
    path->SetMeterRange(METER_RANGE_LOWER);
    // Read before the DAC is first changed, so that the code can be put back at the end.
    const uint16_t savedCalDac = path->peakControl()->GetDACValue(CAL_DAC);
    selectCalDac(CALDACS_OC);
    path->peakControl()->setCalDACRoute(MB_CAL_METER);

    float zh = 0, zl = 0, fh = 0, fl = 0, unused = 0;
    int32_t zhOut = 0, zlOut = 0, fhOut = 0, flOut = 0, unusedOut = 0;
    // The zero point comes first because both gains are differences from it, and one acquisition
    // serves both paths.
    path->SetCALDac(CAL_DAC_ZERO);
    rawFractions(&zh, &zhOut, &zl, &zlOut);
    if (zhOut != 0) vantor1_printf(logLevelFault, "WARNING ratio_zero_hi is Out of Range for Zero %d\n", int(zhOut));
    if (zlOut != 0) vantor1_printf(logLevelFault, "WARNING ratio_zero_lo is Out of Range %d\n", int(zlOut));
    // The measurement still runs to its end, so that the restoring steps below are reached.
    if (zhOut != 0 || zlOut != 0) result = -1;
    const float zi = path->readAverageCalADC(CAL_ADC_READINGS);

    path->SetCALDac(CAL_DAC_HIGH_GAIN_FS);
    rawFractions(&fh, &fhOut, &unused, &unusedOut);
    const float ih = path->readAverageCalADC(CAL_ADC_READINGS);
    // Dividing by the step the ADC measured, not by the DAC codes, keeps errors of the DAC out of
    // the gain.
    hi_gain = (fh - zh) / (ih - zi);
    if (fhOut != 0) vantor1_printf(logLevelFault, "WARNING ratio_FS_hi is Out of Range %d\n", int(fhOut));
    pell_printf("Hi  (%f - %f)/ (%f - %f) = %f\n", double(fh), double(zh), double(ih), double(zi), double(hi_gain));

    // The larger step gives the low-gain path a usable signal; the high-gain reading at this
    // setting is discarded.
    path->SetCALDac(CAL_DAC_LOW_GAIN_FS);
    rawFractions(&unused, &unusedOut, &fl, &flOut);
    const float il = path->readAverageCalADC(CAL_ADC_READINGS);
    lo_gain = (fl - zl) / (il - zi);
    if (flOut != 0) {
        vantor1_printf(logLevelFault, "WARNING ratio_FS_lo is Out of Range %d\n", int(flOut));
        result = -1;
    }
    pell_printf("Lo  (%f - %f)/ (%f - %f) = %f\n", double(fl), double(zl), double(il), double(zi), double(lo_gain));

    path->peakControl()->setCalDACRoute(MB_DISABLE_CAL);
    setDorritLatch(sensor, SENS_LATCH_MAKE_MEAS);

    const float ratio = hi_gain / lo_gain;
    pell_printf("calPeakPathRatio,  meter_gain_ratio is %f ", double(ratio));
    // A NaN or infinite ratio, as from a calibration step of zero, fails these comparisons and
    // goes to the failure branch.
    if (ratio >= RATIO_LOWEST && ratio <= RATIO_HIGHEST) {
        // The ratio and its inverse are stored together so that they stay consistent.
        path->setGainRatio(ratio, lo_gain / hi_gain);
        pell_printf("path->invertedMeterGainRatio = %f\n", double(path->invertedGainRatio()));
    } else {
        result = -1;
        const float present = path->gainRatio();
        // A failed calibration keeps the earlier ratio if that is plausible. The negated test
        // sends a NaN to the default as well.
        if (!(present >= RATIO_LOWEST && present <= RATIO_HIGHEST)) {
            path->setGainRatio(DEFAULT_RATIO, DEFAULT_INVERTED_RATIO);
            vantor1_printf(logLevelFault, " calPeakPathRatio FAILED, set back to default\n");
        } else {
            pell_printf(" calPeakPathRatio FAILED, retaining previous meter gain ratio\n");
        }
    }

    selectCalDac(NORMAL_CALA_CALB);
    path->SetCALDac(savedCalDac);
    path->SetMeterRange(METER_RANGE_AUTO);
    // A -1 does not imply that the ratio was left unchanged: readings out of range at zero give -1
    // even when the ratio passes and is stored.
    return result;
}
