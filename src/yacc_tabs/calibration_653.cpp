// The 652/653 calibration on the power reference, with its check that the
// entry channel's sensor is connected to the reference, and the zero.
#include <cstdio>

#include "include/meas_types.h"
#include "src/65x/wrappers_65x.h"
#include "src/common/process_signals.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/setup_653.h"
#include "src/yacc_tabs/status_653.h"
#include "src/yacc_tabs/translation_653.h"

namespace {

constexpr uint32_t SETTLE_US = 500000;
// Twenty quarter seconds, 5,000,000 microseconds or five seconds in all.
constexpr uint32_t NO_REFERENCE_POPUP_US = 20 * 250000;
// The reading must rise by more than this, 0.25 mW, between reference off and reference on. A
// D_TYPE sensor needs a thousandth of it, 0.25 microwatts.
constexpr double REFERENCE_STEP_W = 0.00025;

sensor_t sensorOf(int channel) {
    sensor_t s{};
    wChannel_sensorQ(&s, channel);
    return s;
}

void setOperatingMode(int mode) {
    StatusGuard guard;
    qv65x->status_message.operating_mode = int16_t(mode);
}

// The bus layer may take the next message while the operation runs.
void releaseBus() {
    if (command_processed_sem != nullptr) semGive(command_processed_sem);
}

// Operating mode 8/9 (checked) or 10/11 (negative factor); the channel number.
int calibrating_653(int mode) {
    // entry_channel counts from 0 and SCPI channels from 1. For channel 1 and mode 1 the operating
    // mode becomes 9 and the result is 2.
    int c = qv65x->entry_channel;
    setOperatingMode((mode == 1 ? 8 : 10) + c);
    return c + 1;
}

int zeroing_653() {
    int c = qv65x->entry_channel;
    // The operating mode becomes 6 or 7 by channel. The done report of an earlier run is cleared
    // before the new run is announced, so the two are not mixed up.
    setOperatingMode(6 + c);
    reportStatus_65x(QV65x_CLR_ZERO_CAL_DONE);
    reportStatus_65x(QV65x_DOING_ZERO_CAL);
    return c + 1;
}

double reading(int channel) { return istReadF64Atomic(IST_final_measurement, channel); }

// The settings the check changes, put back afterwards.
struct CheckedSettings {
    int channel;
    bool manualAveraging;
    int filter;
    bool offsetOn;
    bool referenceOn;
    int triggerRestore;  // 0 none, 1 "tr1", 2 "tr2"
};

CheckedSettings prepareCheck(lang_qv65x* r, int c) {
    // The filter is read only when averaging is manual, and restoreCheck uses it only then.
    // referenceOn stays false here: intRefOscConnected fills it in just before it switches the
    // reference.
    CheckedSettings s{c, !istReadBool(IST_sense_average_count_auto, c), 0, false, false, 0};
    if (s.manualAveraging) {
        // The filter length is taken before automatic averaging is switched on, so that the manual
        // length is the one put back.
        deriveFilterLength_653(&s.filter, c, 0);
        sendFormatted_653("SENSE%d:AVER:COUNT:AUTO ON\n", c + 1);
    }
    s.offsetOn = istReadBool(IST_sense_corr_gain2_state, c) != 0;
    if (s.offsetOn) sendFormatted_653("SENSE%d:CORR:GAIN2:STAT OFF\n", c + 1);
    if (r->trig_mode == std_by) {
        // trig_delay is looked at before Tr3_653 takes the meter out of standby, so the choice
        // between Tr1_653 and Tr2_653 rests on the setting from before the check.
        s.triggerRestore = r->trig_delay == delay_off ? 1 : 2;
        Tr3_653();
    }
    return s;
}

void restoreCheck(const CheckedSettings& s) {
    int n = s.channel + 1;
    // The filter is kept as a power of two: 3 puts back a count of 8.
    if (s.manualAveraging) sendFormatted_653("SENSE%d:AVER:COUNT %d;:SENSE%d:AVER:STAT ON\n", n, 1 << s.filter, n);
    if (s.offsetOn) sendFormatted_653("SENSE%d:CORR:GAIN2:STAT ON\n", n);
    // The check ends with the reference off, so only a reference that was on before needs a
    // command.
    if (s.referenceOn) wChannelABCalibratorSetOn();
    if (s.triggerRestore == 1) Tr1_653();
    if (s.triggerRestore == 2) Tr2_653();
}

void noReference(int c, double on, double off) {
    std::fprintf(stderr, "Calibrator (653): on=%f off=%f off(x50)=%f (failed)\n", on, off, off * 50.0);
    reportStatus_65x(c == 0 ? QV65x_NO_REF_A : QV65x_NO_REF_B);
    wPopUpFor(c == 0 ? "Cannot Calibrate\nChannel A\n(not connected to\n power reference)"
                     : "Cannot Calibrate\nChannel B\n(not connected to\n power reference)",
              NO_REFERENCE_POPUP_US);
}

// 1 when the entry channel's reading rises with the power reference on.
int intRefOscConnected() {
    lang_qv65x* r = qv65x;
    int c = r->entry_channel;
    CheckedSettings settings = prepareCheck(r, c);
    wWaitMicroseconds(SETTLE_US);
    // Must be read before the reference is switched on below, or the check would take its own
    // change for the user's setting.
    settings.referenceOn = istReadBool(IST_outp_rosc_state, 0) != 0;
    wChannelABCalibratorSetOn();
    wWaitMicroseconds(SETTLE_US);
    double on = reading(c);
    wChannelABCalibratorSetOff();
    wWaitMicroseconds(SETTLE_US);
    double off = reading(c);
    // Settings are put back before the result is judged, so a failed check restores them as well.
    restoreCheck(settings);
    double threshold = sensorOf(c).type == D_TYPE ? REFERENCE_STEP_W / 1000.0 : REFERENCE_STEP_W;
    // The rise has to exceed the threshold: 0.001 W on and 0.00001 W off differ by 0.00099 W and
    // pass, while a rise equal to the threshold fails.
    if (on - off > threshold) return 1;
    noReference(c, on, off);
    return 0;
}

// Steps every calibration begins with.
void beginCalibration(lang_qv65x* r) {
    // The order matters: an earlier zero or calibration is waited for, then the bus is released,
    // and then the done report of that earlier run is cleared, so that it is not taken for the end
    // of the new one.
    r->last_pram = 0;
    waitForZeroCalDone();
    releaseBus();
    reportStatus_65x(QV65x_CLR_ZERO_CAL_DONE);
}

}  // namespace

void F01_653(double referenceCalFactor) {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    beginCalibration(r);
    // The bus has been released by now, so this error and the one for a bad factor leave no
    // message held up.
    if (sensorIsKesto_653(r->entry_channel)) return cmd_error_65x(syntax_valid);
    double factor = referenceCalFactor;
    int n = 0;
    // The bounds lie just outside 1 and 150, so both ends are accepted in spite of rounding. A
    // negative factor asks for calibration without the connection check: -98.5 is sent as 98.50,
    // and 0.5 is refused with error rcf.
    if (factor > -150.01 && factor < -0.99) {
        factor = -factor;
        n = calibrating_653(-1);
    } else if (factor > 0.99 && factor < 150.01) {
        n = calibrating_653(1);
        // noReference has already reported the failure. Returning here leaves the running state
        // unannounced, as no calibration is started.
        if (intRefOscConnected() == 0) return;
    } else {
        return cmd_error_65x(rcf);
    }
    reportStatus_65x(QV65x_DOING_ZERO_CAL);
    sendFormatted_653("CAL%1d:RCF %.2f;:CAL%1d:AUTO ONCE\n", n, factor, n);
}

void F04_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    beginCalibration(r);
    int n = calibrating_653(1);
    // Sensors for which sensorIsKesto_653 holds skip the connection check, because the test stops
    // at its first half.
    if (!sensorIsKesto_653(r->entry_channel) && intRefOscConnected() == 0) return;
    reportStatus_65x(QV65x_DOING_ZERO_CAL);
    sendFormatted_653("CAL%1d:AUTO ONCE\n", n);
}

void F05_653() {
    lang_qv65x* r = qv65x;
    if (r == nullptr) return;
    r->last_pram = 0;
    releaseBus();
    int n = zeroing_653();
    // A non-zero answer means no sensor, as preset_653 reads it too. The failure is then reported
    // and no zero command is sent.
    if (wSensor_Connect(n - 1)) return reportStatus_65x(QV65x_CANNOT_ZERO);
    sendScpi_653(n == 1 ? "CAL:ZERO:AUTO ONCE\n" : "CAL2:ZERO:AUTO ONCE\n");
}
