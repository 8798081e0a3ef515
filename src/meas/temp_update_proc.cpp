// The sensor temperature task of channels A and B: paced by the 10 Hz tick,
// it reads the sensor's temperature and regenerates the temperature-
// compensation tables (plain T-Series polynomials, wexel TC stages, dorrit
// zero correction and V2P table), and counts the periods of the dorrit quick
// calibration.  The tick handlers also run the trigger-loss watchdog.
#include "include/channel.h"
#include "platform/kernel.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/meas/dorrit_temperature.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/meas/wexel_v2p.h"
#include "src/scpi/channel_events.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr int TEMP_TASK_PRIORITY = 170, TEMP_TASK_STACK = 3000;
// Time-base counts (25 MHz).
constexpr uint64_t UPDATE_PERIOD = 200000000ull;         // 8 s
constexpr uint64_t DORRIT_UPDATE_PERIOD = 50000000ull;   // 2 s
constexpr uint64_t CAL_COUNT_PERIOD = 500000000ull;      // 20 s
constexpr uint64_t HOLD_OFF_STEP = 2500000ull;           // 100 ms per IIC_in_progress
constexpr uint64_t QUICK_CAL_PERIODS = 30;
constexpr UInt1_14 MAX_GOOD_READING = 0xFFF9;
constexpr float MAX_GOOD_VOLTS = 2.0f;
constexpr uint32_t TICKS_PER_WATCHDOG = 16;
constexpr double FIND_LEVEL_AGAIN = 9.91e37;
constexpr int TC_POINTS_PER_WAIT = 16;

bool isTSeries(const struct sensor* s) { return s != nullptr && s->type.series == T_SERIES; }
bool isFormat(const struct sensor* s, uint8_t format) { return isTSeries(s) && s->type.eeprom_format == format; }

uint32_t processingState(const Channel* c) {
    return c != nullptr && c->path != nullptr && c->path->dsp != nullptr ? c->path->dsp->read_processingState() : 0;
}

// Q31 value of a zero for the log.
double q31(int32_t v) { return v / 2147483648.0; }

// The waits of a pass stop being a multiple of 16 points at the range's end:
// points j and j + 1, or j to the last when j is one of the last two.
uint16_t lastOfPair(int j, int n) { return static_cast<uint16_t>(j >= n - 2 ? n - 1 : j + 1); }

struct PassState {
    uint64_t nextUpdate;
    uint64_t nextCalCount;
    uint64_t calPeriods;
    int32_t lastZeroSeen;
};

void regenerateDorrit(ChannelAB* c, struct sensor* s, PassState& st, uint64_t readingTime) {
    Format5_V2P_table& table = s->eepromRamImage.formatDependent.format5.V2P_table;
    if (c->dorritAutoZeroEnabled && c->autoFiltered_zero[0][0] != st.lastZeroSeen) {
        c->peakGenerateActualZero(true);
        st.lastZeroSeen = c->autoFiltered_zero[0][0];
        pell_printf("AutoFilteredZero HiGain, zero %f, measured %f \n", -0.5 - q31(c->autoFiltered_zero[0][0]),
                    -0.5 - q31(c->measured_zero[0][0]));
        pell_printf("AutoFilteredZero LoGain, zero %f, measured %f \n", -0.5 - q31(c->autoFiltered_zero[0][1]),
                    -0.5 - q31(c->measured_zero[0][1]));
    } else {
        generateDorritZeroTCcorrection(s, &table, s->sensorControl->temperatureVTherm);
    }
    vantor1_printf(3, "Dorrit - need to monitor temp changes?\n");
    table.updatedByParamChange = false;
    c->generateDorritV2P(true);
    if (!table.updatedByParamChange) scpi_sendEventToChannel(s->channel, DSP_UPDATE_V2P_EVENT);
    st.nextUpdate = readingTime + DORRIT_UPDATE_PERIOD;
}

void regenerateWexel(ChannelAB* c, struct sensor* s, UInt1_14 T, PassState& st, uint64_t readingTime) {
    Format4_V2P_table& table = s->eepromRamImage.formatDependent.format4.V2P_table[c->mode];
    bool complete = true;
    for (int r = 0; complete && r < table.no_of_sensor_ranges; ++r) {
        const int n = table.no_of_array_points[r];
        for (int j = 0; j < n; j += 2) {
            if (table.updatedByParamChange) { complete = false; break; }
            if (j % TC_POINTS_PER_WAIT == 0) wait_for_timer_or_death(c);
            V2P_generateTCTable(s, &table, T, static_cast<uint8_t>(r), static_cast<uint16_t>(j), lastOfPair(j, n));
        }
    }
    if (complete && !table.updatedByParamChange) {
        wait_for_timer_or_death(c);
        V2P_generateZeroTCTable(s, &table, T);
    }
    if (complete && !table.updatedByParamChange) V2P_TC_correct(s, &table, true);
    if (complete && !table.updatedByParamChange) scpi_sendEventToChannel(s->channel, DSP_UPDATE_V2P_EVENT);
    else table.updatedByParamChange = false;
    st.nextUpdate = readingTime + UPDATE_PERIOD;
}

void regeneratePolynomials(ChannelAB* c, struct sensor* s, UInt1_14 T, PassState& st, uint64_t readingTime) {
    const int n = s->eepromRamImage.formatDependent.format123.TC_table.numberOfPolys;
    for (int j = 0; j < n; j += 2) {
        wait_for_timer_or_death(c);
        s->generateTCTable(s, T, static_cast<uint16_t>(j), lastOfPair(j, n));
    }
    wait_for_timer_or_death(c);
    s->generateZeroTCTable(s, T);
    st.nextUpdate = readingTime + UPDATE_PERIOD;
}

void countCalibrationPeriod(ChannelAB* c, struct sensor* s, PassState& st, uint64_t now) {
    if (st.nextCalCount > now || c->IIC_in_progress != 0) return;
    st.nextCalCount = now + CAL_COUNT_PERIOD;
    if (++st.calPeriods < QUICK_CAL_PERIODS) return;
    st.calPeriods = 0;
    if (isTSeries(s) && s->type.type == DORRIT && c->speed == NORMAL_SPEED && istReadBool(IST_cal_auto, c->channel)) {
        c->channelDoZeroCalCommand = CHAN_DO_QUICK_CAL_COMMAND;
        eventSend(c->pid, ZERO_AND_CAL_EVENT);
        c->autoCalEventSent = true;
    }
}

// One pass (steps after the wait for the update time); `now` is the time
// read after that wait.
void updatePass(ChannelAB* c, PassState& st, uint64_t now) {
    struct sensor* s = c->sensor;
    if (!isTSeries(s) || !c->enableTCUpdateProcess) return;
    taskLock();
    s->sensorControl->readTemperature();
    if (c->IIC_in_progress > 0) {
        st.nextUpdate = kernelTimeBase() + static_cast<uint64_t>(c->IIC_in_progress) * HOLD_OFF_STEP;
        c->IIC_in_progress = 0;
        taskUnlock();
        return;
    }
    const uint64_t readingTime = kernelTimeBase();
    taskUnlock();
    const SensorControl* sc = s->sensorControl;
    const bool overload = c->path != nullptr && c->path->overloadSet();
    const bool good = sc->temperatureBrune <= MAX_GOOD_READING && sc->temperatureVolts < MAX_GOOD_VOLTS && !overload;
    if (c->path != nullptr) c->path->clearOverloadSet();
    if (!good) {
        st.nextUpdate = readingTime + UPDATE_PERIOD;
        return;
    }
    const UInt1_14 T = sc->temperatureBrune;
    s->temp_at_last_TC_table_update = T;
    wait_for_timer_or_death(c);
    if (isFormat(s, 5)) regenerateDorrit(c, s, st, readingTime);
    else if (isFormat(s, 4)) regenerateWexel(c, s, T, st, readingTime);
    else regeneratePolynomials(c, s, T, st, readingTime);
    countCalibrationPeriod(c, s, st, now);
}

void signalTempUpdate(Channel* self, const Channel* other, Qzl_UInt32 count, Qzl_UInt32 parity) {
    auto* c = static_cast<ChannelAB*>(self);
    if (c == nullptr || !isTSeries(c->sensor)) return;
    if (count % 2 == parity && c->tempUpdateProcessPid != 0) eventSend(c->tempUpdateProcessPid, TEMP_UPDATE_EVENT);
    if (count % TICKS_PER_WATCHDOG != 0 || !c->autoData.do_trigger_loss_monitoring) return;
    if (--c->autoData.trigger_watchdog > 0) return;
    const auto otherAb = static_cast<const ChannelAB*>(other);
    const bool otherFree = otherAb == nullptr || otherAb->trigData.trig_mode != FPGA_TRIG_SLAVE ||
                           processingState(otherAb) <= DSP_PEAK_WAITING_FOR_FPGA_INTERRUPT_STATE;
    if (processingState(c) <= DSP_PEAK_WAITING_FOR_FPGA_INTERRUPT_STATE && otherFree) {
        c->autoData.trig_auto_level = FIND_LEVEL_AGAIN;
        c->autoData.auto_delay_done = 0;
        scpi_sendEventToChannel(c, TRIGGER_PARAM_EVENT);
    }
    c->autoData.trigger_watchdog = c->autoData.trigger_watchdog_max;
}

}  // namespace

void wait_for_timer_or_death(Channel* channel) {
    auto* c = static_cast<ChannelAB*>(channel);
    for (;;) {
        uint32_t got = 0;
        eventReceive(TEMP_UPDATE_EVENT | TEMP_RESTART_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, WAIT_FOREVER, &got);
        if (got & TEMP_RESTART_EVENT) {
            semGive(c->TCUpdateSemaphore);
            taskRestart(0);
        }
        if (istReadBool(IST_diag_TC_update, 0)) return;
    }
}

int ChannelAB::channel_startUpdateProcess() {
    TASK_ID id = taskSpawn(channel == CHANNEL_A ? "CHAU" : "CHBU", TEMP_TASK_PRIORITY, 0, TEMP_TASK_STACK,
                           tempUpdateProcessStart, reinterpret_cast<long>(this));
    if (id == ERROR) {
        vantor1_printf(1, "tempUpdate::tempUpdateProcessing(): Failed to create temp Update thread.\n");
        return -1;
    }
    return static_cast<int>(id);
}

int ChannelAB::tempUpdateProcessStart(long channel, long, long, long, long, long, long, long, long, long) {
    reinterpret_cast<ChannelAB*>(channel)->tempUpdateProcess();
    return 0;
}

void ChannelAB::tempUpdateProcess() {
    pell_printf("tableUpdateProcess created, channel %d\n", int(channel));
    uint32_t got = 0;
    eventReceive(TEMP_START_EVENT, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, WAIT_FOREVER, &got);
    pell_printf("tableUpdateProcess started, channel %d\n", int(channel));
    uint64_t now = kernelTimeBase();
    PassState st{now + UPDATE_PERIOD, now + CAL_COUNT_PERIOD, 0, 0};
    for (;;) {
        wait_for_timer_or_death(this);
        now = kernelTimeBase();
        while (st.nextUpdate > now) {
            wait_for_timer_or_death(this);
            now = kernelTimeBase();
        }
        semTake(TCUpdateSemaphore, WAIT_FOREVER);
        updatePass(this, st, now);
        semGive(TCUpdateSemaphore);
    }
}

void channel_signalChATempUpdate(Qzl_UInt32 count) { signalTempUpdate(channelA, channelB, count, 0); }
void channel_signalChBTempUpdate(Qzl_UInt32 count) { signalTempUpdate(channelB, channelA, count, 1); }
