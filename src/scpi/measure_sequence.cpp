#include "src/scpi/measure_sequence.h"

#include <cmath>

#include "include/ist_safe_write.h"
#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "src/hardware/pit.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/meas/window.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/bus_events.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/status_report.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

template <class T>
T readIst(const Is_IdStruct* id, int index, Qzl_Type type, T fallback) {
    Is_Handle is = istateHandle;
    T value = fallback;
    if (is == nullptr || is->safeRead(is, id, &value, index, type) != hap_OK) return fallback;
    return value;
}

const char* const channelLetters = "ABCD";

// The text of a locked channel: what it still needs.
const char* zeroCalText(const Channel* c) {
    if (!c->haveZeroed && !c->haveCalibrated) return "Please zero and calibrate Channel %c";
    if (!c->haveZeroed) return "Please zero Channel %c";
    if (!c->haveCalibrated) return "Please calibrate Channel %c";
    return "Channel %c is locked";  // chosen: locked although zeroed and calibrated
}

void queueText(Qzl_Happening hap, const char* format, int arg) {
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, hap, format, arg);
}

// The range of a lone T-Series channel A or B that suits the expected value.
void chooseRange(channel_t ch, window_t win) {
    Channel* c = scpi_channel(ch);
    if (c == nullptr || !scpi_hasSensor(c) || c->sensor->type.series != T_SERIES) return;
    auto* ab = static_cast<ChannelAB*>(c);
    Qzl_Float64 expected = readIst<Qzl_Float64>(IST_expected_value, win, QZL_TYPE_F64, 0);
    const sensor* s = c->sensor;
    const eepromRamImage& im = s->eepromRamImage;
    Qzl_Float64 switchPoint = s->type.type == WEXEL ? im.formatDependent.format4.V2P_table[s->mode == PEAK_MODE].switch_point_w
                                                      : im.formatDependent.format123.switch_point_w;
    ab->rangeOverride = expected > switchPoint ? RANGE_UPPER : RANGE_LOWER;
    scpi_sendEventToChannelAndWait(c, RANGE_CHANGE_EVENT);
    taskDelay(1);
}

bool isSignalSource(Qzl_GenericEnum source) {
    return source == INTernal1 || source == INTernal2 || source == EXTernal || source == INTernal;
}

}  // namespace

Channel* scpi_channel(int index) {
    return index >= CHANNEL_A && index < NUMBER_OF_CHANNELS ? channels[index] : nullptr;
}

bool scpi_hasSensor(const Channel* c) {
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR;
}

bool scpi_hasUsbSensor(int index) {
    Channel* c = scpi_channel(index);
    return index >= CHANNEL_C && c != nullptr && c->sensor != nullptr && c->sensor->type.series == Y_SERIES;
}

window_tag* scpi_window(int index) {
    if (calculate == nullptr || index < UPPER_WINDOW || index > LOWER_BOTTOM_WINDOW) return nullptr;
    return calculate->windows[index];
}

bool scpi_isSignalSourceChannel(int index) {
    return isSignalSource(readIst<Qzl_GenericEnum>(IST_trig_source, index, QZL_TYPE_ENUM, IMMEDIATE));
}

bool scpi_functionUses(function_t function, channel_t channel) {
    channel_t first = channel_t(NUMBER_OF_CHANNELS), second = channel_t(NUMBER_OF_CHANNELS);
    if (!functionChannels(function, &first, &second)) return false;
    return first == channel || (isTwoChannelFunction(function) && second == channel);
}

Qzl_Happening scpi_zeroCalGate(channel_t channel) {
    const Channel* c = scpi_channel(channel);
    if (c == nullptr || !c->locked) return hap_OK;
    queueText(HAP_DATA_CORRUPT_OR_STALE, zeroCalText(c), channelLetters[channel]);
    return HAP_DUMMY_HAPPENING;
}

Qzl_Happening scpi_config(window_t win, Qzl_Boolean expectedValueChange, Qzl_Float64 resolution,
                          Qzl_Boolean settingsChange) {
    Qzl_UInt16 setting = Qzl_UInt16(int(resolution) + 1);
    bool resolutionChanged = false;
    if (readIst<Qzl_UInt16>(IST_disp_wind_res_uint16, win, QZL_TYPE_U16, 0) != setting) {
        IstSafeWriteUint16(IST_disp_wind_res_uint16, setting, win);
        disp_wind_res_uint16_c_utils(win, &istateHandle, setting);
        resolutionChanged = true;
    }
    window_tag* w = scpi_window(win);
    if (w == nullptr) return hap_OK;
    function_t f = w->measurementFunction;
    for (int i = CHANNEL_A; i <= CHANNEL_D; ++i) {
        channel_t ch = channel_t(i);
        if (!scpi_functionUses(f, ch)) continue;
        IstSafeWriteBool(IST_init_continuous, 0, ch);
        scpi_initContinuous(ch, 0);
        Qzl_GenericEnum source = readIst<Qzl_GenericEnum>(IST_trig_source, ch, QZL_TYPE_ENUM, IMMEDIATE);
        if (source == T_SOURCE_BUS || source == HOLD) {
            IstSafeWriteEnum(IST_trig_source, IMMEDIATE, ch);
            TrigSource(ch, IMMEDIATE);
        }
        IstSafeWriteEnum(IST_trig_delay_auto, 1, ch);
        IstSafeWriteBool(IST_sense_average_count_auto, 1, ch);
        IstSafeWriteBool(IST_sense_average_state, 1, ch);
        bool alone = (ch == CHANNEL_A && !scpi_functionUses(f, CHANNEL_B)) ||
                     (ch == CHANNEL_B && !scpi_functionUses(f, CHANNEL_A));
        if (alone && expectedValueChange) chooseRange(ch, win);
    }
    if (settingsChange) {
        w->resetMeasurement(w);
    } else if (resolutionChanged) {
        display_measurementUpdate(win, f);
    }
    return hap_OK;
}

Qzl_Happening scpi_abort(channel_t channel) {
    Channel* c = scpi_channel(channel);
    if (c == nullptr) return hap_OK;
    taskLock();
    scpi_operationPending(c, 0);
    if (c->measurement_in_progress) {
        uint32_t discarded = 0;
        eventReceive(c->measCompleteSignal, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, NO_WAIT, &discarded);
        c->abortMeasurement = 1;
        c->signalCompletionTaskId = int(taskIdSelf());
        taskUnlock();
        uint32_t got = 0;
        int ticks = SCPI_ABORT_SECONDS * sysClkRateGet();
        if (eventReceive(c->measCompleteSignal, EVENTS_WAIT_ANY, ticks, &got) != OK) {
            vantor1_printf(logLevelFault, "scpi_abort: eventReceive for channel %d completion timed out\n", channel);
            queueText(hap_systemError, "scpi_abort: eventReceive for channel %d timed out", channel);
        }
        c->signalCompletionTaskId = 0;
    } else {
        taskUnlock();
    }
    c->abortMeasurement = 0;
    return hap_OK;
}

int scpi_fetchLimitTicks() {
    const int ticks = int(pit != nullptr ? pit->ticksPer_uS(pit, SCPI_FETCH_SECONDS * 1000000u)
                                         : Qzl_UInt32(SCPI_FETCH_SECONDS * sysClkRateGet()));
    return ticks < 2 ? 2 : ticks;
}

Qzl_Happening scpi_fetch(Scpi_Handle* handle_scpi, window_t win, Qzl_Float64* respdata) {
    window_tag* w = scpi_window(win);
    if (w == nullptr) return HAP_HARDWARE_MISSING;
    function_t f = w->measurementFunction;
    for (channel_t ch : {CHANNEL_A, CHANNEL_B}) {
        if (!w->isChannelAttached(w, ch)) continue;
        Qzl_Happening gate = scpi_zeroCalGate(ch);
        if (gate != hap_OK) return gate;
    }
    Qzl_GenericEnum units = readIst<Qzl_GenericEnum>(IST_meas_units, win, QZL_TYPE_ENUM, WATTS);
    channel_t first = w->feed[FEED1].channel;
    Channel* c = scpi_channel(first);
    if (c == nullptr) return HAP_HARDWARE_MISSING;
    bool cwExternal = c->mode == CW_MODE && trigger_getTriggerSource(first) == EXTernal;
    if (c->speed == S_FAST_SPEED || cwExternal) return scpi_fastReadout(handle_scpi, win, units, first, cwExternal);

    int ticks = scpi_fetchLimitTicks();
    if (scpi_isSignalSourceChannel(first) ||
        (isTwoChannelFunction(f) && scpi_isSignalSourceChannel(w->feed[FEED2].channel))) {
        ticks = WAIT_FOREVER;
    }
    Qzl_Happening hap = w->waitMeasComplete(w, ticks);
    if (hap == HAP_DATA_CORRUPT_OR_STALE) {
        status_report_window(HAP_DATA_CORRUPT_OR_STALE, win);
        return hap;
    }
    if (hap == hap_systemError) {
        if (hrScpiHandle != nullptr)
            hrScpiHandle->writeString(hrScpiHandle, hap_systemError, "scpi_fetch: meas complete timed out");
        return HAP_DUMMY_HAPPENING;
    }
    Qzl_Float64 result = 9.91e37;
    if (istateHandle != nullptr)
        istateHandle->safeReadAtomic(istateHandle, IST_final_measurement, &result, win, QZL_TYPE_F64);
    if (result == 0 && units == DBM) {
        result = 1e-30;
    } else if (std::isinf(result)) {
        result = 1.0;
    }
    *respdata = result;
    return hap_OK;
}

Qzl_Happening scpi_read(Scpi_Handle* handle_scpi, window_t win, Qzl_Float64* respdata) {
    window_tag* w = scpi_window(win);
    if (w == nullptr) return HAP_HARDWARE_MISSING;
    bool attached[NUMBER_OF_CHANNELS];
    for (int i = 0; i < NUMBER_OF_CHANNELS; ++i) attached[i] = w->isChannelAttached(w, channel_t(i));
    bool linked = scpi_isSignalSourceChannel(CHANNEL_A) && scpi_isSignalSourceChannel(CHANNEL_B) &&
                  scpi_hasSensor(scpi_channel(CHANNEL_A)) && scpi_hasSensor(scpi_channel(CHANNEL_B));
    for (channel_t ch : {CHANNEL_A, CHANNEL_B}) {
        if (!attached[ch] && !linked) continue;
        if (!scpi_hasSensor(scpi_channel(ch))) return HAP_HARDWARE_MISSING;
        Qzl_Happening gate = scpi_zeroCalGate(ch);
        if (gate != hap_OK) return gate;
    }
    Qzl_Happening hap = hap_OK;
    for (channel_t ch : {CHANNEL_A, CHANNEL_B}) {
        if (hap != hap_OK || (!attached[ch] && !linked)) continue;
        scpi_abort(ch);
        hap = InitImm(ch);
    }
    for (channel_t ch : {CHANNEL_C, CHANNEL_D}) {
        if (hap != hap_OK || !attached[ch]) continue;
        hap = scpi_hasSensor(scpi_channel(ch)) ? InitImm(ch) : HAP_HARDWARE_MISSING;
    }
    if (hap != hap_OK) {
        pell_printf("scpi_read: hap %d\n", hap);
        return hap;
    }
    return scpi_fetch(handle_scpi, win, respdata);
}

Qzl_Happening scpi_initContinuous(channel_t chan, Qzl_Boolean on) {
    struct {
        Qzl_Int16 levelValues[2];
    } subop = {{Qzl_Int16(chan + 1), 1}};
    return init_cont_c(reinterpret_cast<Qzl_IntAlignStruct*>(&subop), on);
}

namespace {

void registerCompletion(channel_t ch, int task) {
    if (Channel* c = scpi_channel(ch)) c->signalCompletionTaskId = task;
}

// The windows whose fetch the device-defined trigger asks for register the
// caller on the channels they read.
void registerFetchers(const Qzl_Boolean fetch[], int task) {
    for (int w = UPPER_WINDOW; w <= LOWER_BOTTOM_WINDOW; ++w) {
        window_tag* win = scpi_window(w);
        if (!fetch[w] || win == nullptr) continue;
        bool two = isTwoChannelFunction(win->measurementFunction);
        if (win->feed[FEED1].channel == CHANNEL_A || two) registerCompletion(CHANNEL_A, task);
        if (win->feed[FEED1].channel == CHANNEL_B || two) registerCompletion(CHANNEL_B, task);
    }
}

// TRIGger:IMMediate of A and B as their trigger flags ask; both failures
// kept.
void triggerFlagged(const Qzl_Boolean trigger[], int task, Qzl_Happening result[]) {
    for (channel_t ch : {CHANNEL_A, CHANNEL_B}) {
        if (!trigger[ch]) continue;
        registerCompletion(ch, task);
        result[ch] = TrigImm(ch);
        if (result[ch] != hap_OK) registerCompletion(ch, 0);
    }
}

}  // namespace

Qzl_Happening scpi_trg(Qzl_Float64* respdata, Is_Handle handle_istate, Qzl_Boolean ist_getDoTrg,
                       Scpi_Handle* handle_scpi, HrScpiHandle* handle_scpiHr) {
    if (handle_istate == nullptr) return hap_systemError;
    Qzl_Boolean fetch[NUMBER_OF_WINDOWS] = {}, trigger[2] = {}, received = 0;
    bool anyFetch = false;
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) {
        handle_istate->safeRead(handle_istate, IST_getDoFetch, &fetch[w], w, QZL_TYPE_BOOLEAN);
        anyFetch = anyFetch || fetch[w];
    }
    for (int c = 0; c < 2; ++c) handle_istate->safeRead(handle_istate, IST_getDoTrigger, &trigger[c], c, QZL_TYPE_BOOLEAN);
    handle_istate->safeRead(handle_istate, IST_TRG_command_rxd, &received, 0, QZL_TYPE_BOOLEAN);
    auto* op = handle_scpi != nullptr ? static_cast<Scpi_OpInfo*>(handle_scpi->getHandle(handle_scpi, "opInfo")) : nullptr;
    if (op != nullptr) op->query = anyFetch;

    Qzl_Happening result[2] = {hap_OK, hap_OK};
    if (received) {
        int task = int(taskIdSelf());
        if (ist_getDoTrg) {
            registerFetchers(fetch, task);
            Qzl_Happening hap = IeeeTrg(TRG);
            if (hap != hap_OK) {
                registerCompletion(CHANNEL_A, 0);
                registerCompletion(CHANNEL_B, 0);
                return hap;
            }
        } else {
            triggerFlagged(trigger, task, result);
        }
        Qzl_Boolean off = 0;
        handle_istate->safeWrite(handle_istate, IST_TRG_command_rxd, &off, 0, QZL_TYPE_BOOLEAN);
    }
    if (result[CHANNEL_A] != hap_OK && result[CHANNEL_B] != hap_OK && handle_scpiHr != nullptr)
        handle_scpiHr->write(handle_scpiHr, result[CHANNEL_B]);
    Qzl_Happening hap = result[CHANNEL_A] != hap_OK ? result[CHANNEL_A] : result[CHANNEL_B];
    if (hap != hap_OK || !anyFetch) return hap;
    int last = LOWER_BOTTOM_WINDOW;
    while (!fetch[last]) --last;
    Qzl_GenericEnum chosen = last;
    handle_istate->safeWrite(handle_istate, IST_trg_channelWindow, &chosen, 0, QZL_TYPE_ENUM);
    return scpi_fetch(handle_scpi, window_t(last), respdata);
}
