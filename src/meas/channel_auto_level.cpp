// The automatic trigger level of a peak channel triggering on its own
// signal: a quarter of the way from the smallest to the largest power the
// board's hold registers saw, measured again whenever it is forgotten (or
// once for a single automatic measurement, which then stays as the manual
// level), and the trigger-loss watchdog that forgets it when no capture
// comes for longer than the capture and its settling can take.
#include <algorithm>
#include <cstdint>

#include "include/channel.h"
#include "src/meas/maths.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr Qzl_GenericEnum TRIG_NORM = 0, TRIG_AUTO_ONCE = 2;
constexpr double LEVEL_SHARE = 0.25;
// The longest wait for a trigger beyond the capture itself, and the
// watchdog's period (seconds).
constexpr double TRIGGER_SETTLING = 1.3, WATCHDOG_PERIOD = 1.6;

int signExtended14(uint16_t code) { return (code & 0x2000) != 0 ? int(code) - 16384 : int(code); }

void writeF64(const Is_IdStruct* id, int index, double v) {
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, id, &v, index, QZL_TYPE_F64);
}

float heldPower(MeasPath* path, uint16_t code, Qzl_Boolean upperSensor, Qzl_Boolean upperMeter) {
    const float p = path->convertRADCtoPower(code, upperMeter != 0, false, upperSensor != 0);
    return p < 0.0f ? 0.0f : p;
}

}  // namespace

void ChannelAB::channel_setUpAutoTriggerLevel() {
    if (!autoData.auto_delay_done || trigData.trig_level_auto == TRIG_AUTO_ONCE) {
        path->ClearMaxRadcHold();
        taskDelay(sysClkRateGet());
        autoData.auto_delay_done = 1;
    }
    uint16_t maxCode = 0, minCode = 0;
    Qzl_Boolean maxSensor = 0, maxMeter = 0, minSensor = 0, minMeter = 0;
    path->ReadMaxHoldData(&maxCode, &maxSensor, &maxMeter);
    path->ReadMinHoldData(&minCode, &minSensor, &minMeter);
    vantor1_printf(logLevelWarning, "readMaxHoldData  max %X (%d)  min %X (%d)\n", unsigned(maxCode),
                   signExtended14(maxCode), unsigned(minCode), signExtended14(minCode));
    autoData.peak_level = heldPower(path, maxCode, maxSensor, maxMeter);
    autoData.min_level = heldPower(path, minCode, minSensor, minMeter);
    autoData.trig_auto_level =
        double(autoData.min_level) + (double(autoData.peak_level) - double(autoData.min_level)) * LEVEL_SHARE;
    writeF64(IST_trig_autoLevel, 0, autoData.trig_auto_level);
    vantor1_printf(logLevelWarning, "AUTO LEVEL, min %g, peak %g, level %g (%f dBm)\n", double(autoData.min_level),
                   double(autoData.peak_level), autoData.trig_auto_level, cvtWattsToDbm(autoData.trig_auto_level));
    if (trigData.trig_level_auto == TRIG_AUTO_ONCE) {
        trigData.trig_level = autoData.trig_auto_level;
        writeF64(IST_trig_level, 0, trigData.trig_level);
        trigData.trig_level_auto = TRIG_NORM;
        istWriteEnum(IST_trig_level_auto, 0, TRIG_NORM);
        autoData.auto_level_done = 1;
    }
}

void ChannelAB::channel_setUpAutoLevelTriggering(Qzl_Float64 aoi_start, Qzl_Float64 aoi_end) {
    if (autoData.trig_auto_level == INVALID_VALUE_MARKER || trigData.trig_level_auto == TRIG_AUTO_ONCE)
        channel_setUpAutoTriggerLevel();
    if (channel_init_mode != CONTINUOUS_MODE) return;
    autoData.do_trigger_loss_monitoring = 1;
    const float delay = float(trigData.trig_delay);
    const float start = std::min(float(aoi_start) + delay, 0.0f);
    const float end = std::max(float(aoi_end) + delay, 0.0f);
    const float wait = float(double(end - start) + TRIGGER_SETTLING + WATCHDOG_PERIOD);
    // A wait beyond the counter's reach keeps the longest count.
    const double periods = std::min(double(wait) / WATCHDOG_PERIOD, double(INT16_MAX));
    autoData.trigger_watchdog_max = int16_t(periods);
    autoData.trigger_watchdog = autoData.trigger_watchdog_max;
}
