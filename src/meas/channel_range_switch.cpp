// Range switching of the two-range T-Series diode sensors: the switch of
// the sensor and the measurement path to a range, the third detector path,
// and the automatic decisions after each CW reading (integer power scale, or
// watts for wexel and dorrit) and after each wexel peak capture.
#include "include/channel.h"
#include "qzl/core/int64.h"
#include "qzl/core/os_wrap.h"
#include "src/hardware/pit.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"

namespace {

constexpr uint32_t UPPER_SETTLE_US = 25000, VIRNA_EXTRA_US = 50000, FAST_EXTRA_US = 25000, LOWER_SETTLE_US = 8000;

// Without pit a tick is taken as 10 ms and one is added, so 25000 us gives 3 ticks and 8000 us
// still waits 1.
void settle(uint32_t us) {
    const uint32_t ticks = pit != nullptr ? pit->ticksPer_uS(pit, us) : us / 10000 + 1;
    os_delay(ticks);
}

bool isTSeries(const struct sensor* s, sensor_type_t type) {
    return s->type.series == T_SERIES && s->type.type == type;
}

// Drops the top two bits and extends bit 13 as the sign: 0x1FFF stays 8191, 0x3FFF becomes -1.
int16_t signed14(int16_t radc) { return static_cast<int16_t>(static_cast<int16_t>(radc << 2) >> 2); }

}  // namespace

// A slave is restarted after the other channel: when this channel is the slave the other goes
// first, when the other is the slave it goes last. With no slave, only this channel is restarted.
void ChannelAB::restartPeakAfterRangeChange(ChannelAB* other) {
    if (trigData.trig_mode == FPGA_TRIG_SLAVE) {
        other->channel_makeSureDSPisReadyForNewInit();
        other->channel_setup_DSP_interrupts_and_running(other->channel_init_mode);
    }
    channel_makeSureDSPisReadyForNewInit();
    channel_setup_DSP_interrupts_and_running(channel_init_mode);
    if (other->trigData.trig_mode == FPGA_TRIG_SLAVE) {
        other->channel_makeSureDSPisReadyForNewInit();
        other->channel_setup_DSP_interrupts_and_running(other->channel_init_mode);
    }
}

// The waits add up: to the upper range 25 ms, but 75 ms for VIRNA at any speed and 50 ms for other
// sensors at fast speed; to the lower range 8 ms. The CW processing is restarted only afterwards,
// on the settled range.
void ChannelAB::settleCWRange(sensor_range_t range, Qzl_Boolean measWasOn) {
    path->cwChanProcessing->setSensorRange(range);
    path->ClearOverRange();
    if (range == RANGE_UPPER) {
        settle(UPPER_SETTLE_US);
        if (isTSeries(sensor, VIRNA)) settle(VIRNA_EXTRA_US);
        else if (speed == S_FAST_SPEED) settle(FAST_EXTRA_US);
    } else {
        settle(LOWER_SETTLE_US);
        // changeSensorRange turned this interrupt off; it comes back only where an automatic
        // switch up is still possible, so not in the upper range or with a held range.
        if (sensor->type.series == T_SERIES && rangeHoldState == RANGE_AUTO) path->EnableOverRangeInterrupt();
    }
    restartCWProcessing(true);
    if (cwExtTrig.enable) clearMovingAverageFilters();
    if (measWasOn) reconfigMeasInterrupt();
}

void ChannelAB::changeSensorRange(sensor_range_t range) {
    if (sensor == nullptr || sensor->type.series == NO_SENSOR || isTSeries(sensor, DORRIT)) return;
    ChannelAB* other = otherChannel();
    const Qzl_Boolean measWasOn = stopMeasInterrupt();
    path->DisableOverRangeInterrupt();
    if (mode == PEAK_MODE) {
        channel_makeSureDSPandFPGAareStopped();
        // The channels are coupled when either is a slave, so both are stopped for the switch;
        // restartPeakAfterRangeChange starts both again.
        if (other != nullptr && (trigData.trig_mode == FPGA_TRIG_SLAVE || other->trigData.trig_mode == FPGA_TRIG_SLAVE))
            other->channel_makeSureDSPandFPGAareStopped();
    }
    sensor->changeRange(sensor, range);
    if (mode == CW_MODE && path->cwChanProcessing != nullptr) settleCWRange(range, measWasOn);
    if (mode == PEAK_MODE) {
        if (other != nullptr) restartPeakAfterRangeChange(other);
        pell_printf("changeSensorRange %d\n", range);
    }
}

void ChannelAB::setThirdPathOn(bool on) {
    if (on) sensor->setThirdPathOn(sensor);
    else if (sensor->sensorControl != nullptr) sensor->sensorControl->initSensorLatch(SENS_LATCH_KESTO_INIT);
    path->DisableOverRangeInterrupt();
}

// Returns true when the range was changed. Comparisons are strict, so a reading equal to a switch
// point does not switch. A held range overrides the reading and moves a sensor that is in the
// other range. Overload is set only when the lower range is exceeded but not left.
bool ChannelAB::channel_rangeSwitch(Qzl_Int64 meas64, Qzl_Boolean* overload, Qzl_Boolean fpga_overload_set,
                                    Qzl_Boolean* block_range_switch) {
    const Format123EepromRamImage_t& f = sensor->eepromRamImage.formatDependent.format123;
    if (sensor->range == RANGE_LOWER) {
        const bool overrange = cmpr64(meas64, f.switch_point_lower_range) > 0 || fpga_overload_set;
        if (overrange) {
            rangeBlankCounter = rangeBlankDelay;
            // Once set, the flag keeps low readings in the upper range from counting as
            // underrange, so the sensor does not drop straight back after an FPGA overload; it is
            // not cleared here.
            if (fpga_overload_set) *block_range_switch = 1;
        }
        if (rangeHoldState == RANGE_UPPER || (rangeHoldState == RANGE_AUTO && overrange)) {
            pell_printf("Range Change Upper \n");
            changeSensorRange(RANGE_UPPER);
            return true;
        }
        if (overrange) *overload = 1;
        return false;
    }
    if (sensor->range == RANGE_UPPER) {
        bool underrange = false;
        if (cmpr64(meas64, f.switch_point_upper_range) < 0 && !*block_range_switch) {
            // Only a standard SOLBAN is blanked: with a delay of 3, the first three low readings
            // test 3, 2 and 1 and are ignored, the fourth tests 0 and can switch down. A reading
            // that is not low reloads the counter.
            underrange = !(isTSeries(sensor, SOLBAN) && sensor->type.subtype == STD && rangeBlankCounter > 0);
            --rangeBlankCounter;
        } else {
            rangeBlankCounter = rangeBlankDelay;
        }
        if (rangeHoldState == RANGE_LOWER || (rangeHoldState == RANGE_AUTO && underrange)) {
            changeSensorRange(RANGE_LOWER);
            pell_printf("Range Change Lower\n");
            return true;
        }
        return false;
    }
    pell_printf("channel_rangeSwitch: sensor->range %d\n", sensor->range);
    handle_assert_error("0", "src/meas/channel_range_switch", __LINE__);
    return false;
}

// Decides like channel_rangeSwitch but without blanking or a block flag, so a single reading below
// the upper range's switch point is enough to go down.
bool ChannelAB::channel_rangeSwitchWexelCW(Qzl_Float32 meas_W, Qzl_Boolean* overload, Qzl_Boolean fpga_overload_set) {
    if (sensor->range == RANGE_LOWER) {
        const bool overrange = meas_W > wexelOffsetData.switch_point_lower_range || fpga_overload_set;
        if (rangeHoldState == RANGE_UPPER || (rangeHoldState == RANGE_AUTO && overrange)) {
            changeSensorRange(RANGE_UPPER);
            return true;
        }
        if (overrange) *overload = 1;
        return false;
    }
    if (sensor->range == RANGE_UPPER) {
        const bool underrange = meas_W < wexelOffsetData.switch_point_upper_range;
        if (rangeHoldState == RANGE_LOWER || (rangeHoldState == RANGE_AUTO && underrange)) {
            changeSensorRange(RANGE_LOWER);
            return true;
        }
        return false;
    }
    pell_printf("channel_rangeSwitchWexelCW: sensor->range %d\n", sensor->range);
    handle_assert_error("0", "src/meas/channel_range_switch", __LINE__);
    return false;
}

// Acts only with RANGE_AUTO. Unlike in the CW decisions, a count equal to the level does switch,
// and the upper_meter_range flag must agree: set to go up, clear to go down.
bool ChannelAB::channel_rangeSwitchWexelPeak() {
    const int16_t radcMax = signed14(autoData.maxRADC.RADC);
    if (rangeHoldState != RANGE_AUTO) return false;
    if (sensor->range == RANGE_LOWER) {
        if (!autoData.maxRADC.upper_meter_range || radcMax < trigData.trig_changeUpLevel) return false;
        // Raised first because changeSensorRange can restart the capture before it returns.
        rangeSwitchInProgress = 1;
        changeSensorRange(RANGE_UPPER);
        return true;
    }
    if (sensor->range == RANGE_UPPER) {
        if (autoData.maxRADC.upper_meter_range || radcMax > trigData.trig_changeDownLevel) return false;
        rangeSwitchInProgress = 1;
        changeSensorRange(RANGE_LOWER);
        return true;
    }
    pell_printf("channel_rangeSwitchWexelPeak sensor->range %d\n", sensor->range);
    handle_assert_error("0", "src/meas/channel_range_switch", __LINE__);
    return false;
}
