// The TRIGger handlers: a channel's trigger source, the software trigger,
// the automatic delay and the trigger output; the level, automatic level,
// delay, holdoff, hysteresis and slope that channels A and B share; the
// per-channel trigger count.  A USB sensor on channel C or D keeps its own
// trigger settings: the handlers send them to it and follow its answer.
#include <cstdio>
#include <cstring>

#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/meas/usb_sensor_link.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/panel_services.h"
#include "src/scpi/scpi_services.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/trigger_support.h"
#include "src/scpi/usb_words.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr Qzl_Float64 NO_LEVEL_FOUND = 9.91e37;
// Clock ticks between two looks at the done flag: at 100 ticks a second this is 0.1 s.
constexpr int AUTO_LEVEL_POLL_TICKS = 10;
// chosen: how long LEVel:AUTO ONCE waits for the master channel to find a
// level before it gives up (a channel that never finds one would hold the
// connection for good).
constexpr int AUTO_LEVEL_WAIT_SECONDS = 60;

// Indexed by channel number, so the order has to follow the CHANNEL_ constants.
const char* const channelNames[] = {"A", "B", "C", "D"};

// Writes the text under hap but returns HAP_DUMMY_HAPPENING, so a caller sees that the command
// failed but not why. Without a handle the text is dropped and the command still fails.
Qzl_Happening reported(Qzl_Happening hap, const char* text) {
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, hap, "%s", text);
    return HAP_DUMMY_HAPPENING;
}

// Null when either the channel or its trigger record is absent, so callers test one pointer for
// both cases.
TriggerInst_t* triggerOf(int c) {
    Channel* ch = scpi_channel(c);
    return ch != nullptr ? ch->trigger : nullptr;
}

void invalidate(int c) {
    if (Channel* ch = scpi_channel(c)) ch->dataValidChange(0);
}

// Returns only after the wait for the event has ended. The settings must therefore be in the
// trigger records before this is called, as the channel is told only that something changed.
void post(int c) {
    if (Channel* ch = scpi_channel(c)) scpi_sendEventToChannelAndWait(ch, TRIGGER_PARAM_EVENT);
}

// A missing channel or sensor counts as no wexel, so a true result also proves that the channel
// pointer is not null; trig_source_bp_c relies on that.
bool isWexel(int c) {
    const Channel* ch = scpi_channel(c);
    return ch != nullptr && ch->sensor != nullptr && ch->sensor->type.series == T_SERIES &&
           ch->sensor->type.type == WEXEL;
}

bool isCD(int c) { return c == CHANNEL_C || c == CHANNEL_D; }

// ---- trigger source ---------------------------------------------------------------------------

bool isInternalRequest(trigger_source_t s) {
    // Takes the numbered, plain and dummy spellings alike, because it is asked about the source as
    // requested, before scpi_storedTrigSource has mapped it to the one that is stored.
    return s == INTernal1 || s == INTernal2 || s == INTernal || s == INTERNAL1_DUMMY || s == INTERNAL2_DUMMY;
}

// C and D pair with B and A.
int sourceCheckPartner(int c) { return c == CHANNEL_A || c == CHANNEL_D ? CHANNEL_B : CHANNEL_A; }

// Sets the source of a USB sensor: the sensor is asked first, and the state variable and
// TrigSource follow only once it has accepted, so a failed exchange leaves the meter's source as
// it was. EXTernal, for example, goes out as "TRIG:SOURCE EXT".
Qzl_Happening usbSource(int c, trigger_source_t s) {
    // This has to come before the text is built: scpi_usb_eval_trig_source turns every source it
    // does not list into "IMM", so an internal request would otherwise reach the sensor as
    // immediate triggering.
    if (isInternalRequest(s)) return HAP_SETTINGS_CONFLICT;
    char text[48];
    std::snprintf(text, sizeof text, "%s %s", "TRIG:SOURCE", scpi_usb_eval_trig_source(s));
    Qzl_Happening hap = scpi_usb_sensor_send(c, text, 0);
    if (hap != hap_OK) return hap;
    IstSafeWriteEnum(IST_trig_source, s, c);
    return TrigSource(channel_t(c), s);
}

// Only reads state and decides; nothing is stored, so a refusal needs no undoing. Setting
// conflicts are tested before missing hardware and so win when both apply.
Qzl_Happening checkSource(int c, trigger_source_t s) {
    const int other = sourceCheckPartner(c);
    const trigger_source_t present = trigger_source_t(istReadEnum(IST_trig_source, c, IMMEDIATE));
    const Qzl_GenericEnum mode = istReadEnum(IST_sense_sensorMode, c);
    const Qzl_GenericEnum otherMode = istReadEnum(IST_sense_sensorMode, other);
    const trigger_source_t otherSource = trigger_source_t(istReadEnum(IST_trig_source, other, IMMEDIATE));
    const trigger_source_t stored = scpi_storedTrigSource(s);
    if (mode == SENS_CW && isInternalRequest(s)) return HAP_SETTINGS_CONFLICT;
    // Two channels in different sensor modes may not both wait for a signal. With one in CW on
    // EXTernal and the other in another mode, a signal source is refused for the second, while
    // IMMEDIATE still passes.
    if (mode != otherMode && scpi_isRealTrigSource(otherSource) && scpi_isRealTrigSource(stored))
        return HAP_SETTINGS_CONFLICT;
    // Three conditions meet here: a wexel in CW, fast speed and an external source. This case
    // alone gets its own text; at any other speed the same request goes on to the checks below.
    if (isWexel(c) && mode == SENS_CW && istReadEnum(IST_sense_speed, c) == S_FAST_SPEED && s == EXTernal)
        return reported(HAP_SETTINGS_CONFLICT, "CW external trigger in FAST mode is not supported by T4120 sensor.");
    // The sensor is required only when the source changes to this one. Sending INTernal1 again
    // while it is already stored passes even with no sensor on channel A; the next line does the
    // same for INTernal2 and channel B.
    if (stored == INTernal1 && present != INTernal1 && !scpi_channelHasSensor(CHANNEL_A)) return HAP_HARDWARE_MISSING;
    if (stored == INTernal2 && present != INTernal2 && !scpi_channelHasSensor(CHANNEL_B)) return HAP_HARDWARE_MISSING;
    return hap_OK;
}

// ---- settings shared by A and B --------------------------------------------------------------

// SEQuence1 (or none) addresses the settings shared by A and B; the command
// tree offers SEQuence2 as well, which the handlers refuse.
bool sharedSequence(const Qzl_IntAlignStruct* subop) { return scpi_suffixIndex(subop) == 0; }

// The partner of the master channel: B for A, A for any other.
int masterPartner(int c) { return c == CHANNEL_A ? CHANNEL_B : CHANNEL_A; }

// Filled by scpi_trigSettingsCheckForMasterTrig: the channel whose task is told of a shared
// setting, and the source that decides whether the setting is allowed. Use the contents only after
// that check has returned hap_OK.
struct Master {
    channel_t channel = CHANNEL_A;
    trigger_source_t source = IMMEDIATE;
};

// A refused shared setting: the addressed channel's state variable back from
// its trigger record.
Qzl_Happening refuse(const Qzl_IntAlignStruct* subop, const Is_IdStruct* id, Qzl_Happening hap) {
    // The state variable can already hold the refused value when a handler runs, so it is
    // rewritten from the record, which still has the value in force. With no record there is
    // nothing to restore from and only hap is returned.
    if (TriggerInst_t* t = triggerOf(scpi_suffixIndex(subop))) t->restoreTrigSettingIST(t, id);
    return hap;
}

// The suffix and master checks of a shared setting; a refusal is written back.
Qzl_Happening sharedChecks(const Qzl_IntAlignStruct* subop, const Is_IdStruct* id, Master* m) {
    // The sequence is tested first, so a wrong suffix is answered as such whatever the master
    // check would say. After hap_OK the caller may change both records; on any other result the
    // state variable has been dealt with and the caller just returns.
    if (!sharedSequence(subop)) return refuse(subop, id, HAP_HEADER_SUFFIX_OUT_OF_RANGE);
    Qzl_Happening hap = scpi_trigSettingsCheckForMasterTrig(&m->channel, &m->source);
    return hap == hap_OK ? hap_OK : refuse(subop, id, hap);
}

// Writes one setting into the records of both A and B, so the two agree whichever channel is the
// master. A channel without a record is skipped.
template <class Set>
void setBoth(Set set) {
    for (int c : {CHANNEL_A, CHANNEL_B})
        if (TriggerInst_t* t = triggerOf(c)) set(t->settings);
}

// A and B lose their data where a signal triggers them; true for each so marked.
void invalidateSignalTriggered(bool marked[2]) {
    // marked is indexed by channel number and holds two entries, which fits only A and B. Both
    // entries are written on every call, so the caller need not initialise the array.
    for (int c : {CHANNEL_A, CHANNEL_B}) {
        marked[c] = scpi_isRealTrigSource(trigger_getTriggerSource(channel_t(c)));
        if (marked[c]) invalidate(c);
    }
}
void invalidateSignalTriggered() {
    bool marked[2];
    invalidateSignalTriggered(marked);
}

// The cast is not checked at run time, so pass only A, B or the master channel. A null channel
// stays null.
ChannelAB* channelAB(int c) { return static_cast<ChannelAB*>(scpi_channel(c)); }

// Waits until the master channel has found a level, at most
// AUTO_LEVEL_WAIT_SECONDS; false when it did not.
bool waitForAutoLevel(ChannelAB* master) {
    // Multiplying before dividing keeps the rounding small: at 100 ticks a second this is 60 * 100
    // / 10 = 600 polls of 10 ticks, or 60 s.
    const int polls = AUTO_LEVEL_WAIT_SECONDS * sysClkRateGet() / AUTO_LEVEL_POLL_TICKS;
    for (int i = 0; i < polls; ++i) {
        if (master->autoData.auto_level_done) return true;
        taskDelay(AUTO_LEVEL_POLL_TICKS);
    }
    // One last look, since the level may have been found during the final delay.
    return master->autoData.auto_level_done != 0;
}

// Sets automatic levelling for A and B and restarts the master's search. Values 0 and 1 return
// once the event has been waited for; only ONCE goes on to wait for a level. trig_level_c also
// comes through here to switch automatic levelling off.
Qzl_Happening levelAuto(const Qzl_IntAlignStruct* subop, Qzl_GenericEnum value) {
    Master m;
    Qzl_Happening hap = sharedChecks(subop, IST_trig_level_auto, &m);
    if (hap != hap_OK) return hap;
    // An external signal has no level to find, so the setting is refused and the state variable
    // goes back.
    if (m.source == EXTernal) return refuse(subop, IST_trig_level_auto, HAP_SETTINGS_CONFLICT);
    setBoth([value](trigSettings_Tag& s) { s.levelAuto = value; });
    invalidateSignalTriggered();
    ChannelAB* master = channelAB(m.channel);
    // With no channel object both records keep the new setting, but there is no task to tell and
    // no search to wait for.
    if (master == nullptr) return hap_OK;
    // The old result and both done flags are cleared before the event is sent. Were they cleared
    // afterwards, a quick search could have its result wiped; were they left alone,
    // waitForAutoLevel would take the flag of the previous search for the new one.
    master->autoData.trig_auto_level = NO_LEVEL_FOUND;
    master->autoData.auto_delay_done = 0;
    master->autoData.auto_level_done = 0;
    scpi_sendEventToChannelAndWait(master, TRIGGER_PARAM_EVENT);
    // A timeout is reported as a system error, but the settings stay as written: neither the
    // records nor the state variable are put back.
    if (value == 2 /* ONCE */ && !waitForAutoLevel(master)) {
        char text[64];
        std::snprintf(text, sizeof text, "Channel %s found no trigger level", channelNames[m.channel]);
        return reported(hap_systemError, text);
    }
    return hap_OK;
}

// Delay, holdoff and hysteresis.
enum class TimeSetting { DELAY, HOLDOFF, HYSTERESIS };

// Common path of the three settings: check, write both records, drop the data of signal-triggered
// channels, then tell the master. The id picks the state variable that a refusal restores, so it
// must match the field written below.
Qzl_Happening timeSetting(const Qzl_IntAlignStruct* subop, TimeSetting which, Qzl_Float64 x) {
    const Is_IdStruct* id = which == TimeSetting::DELAY     ? IST_trig_delay
                            : which == TimeSetting::HOLDOFF ? IST_trig_holdoff
                                                            : IST_trig_hysteresis;
    Master m;
    Qzl_Happening hap = sharedChecks(subop, id, &m);
    if (hap != hap_OK) return hap;
    const bool cw = istReadEnum(IST_sense_sensorMode, m.channel) == SENS_CW;
    // With an external source hysteresis is refused in every mode, while delay and holdoff are
    // refused only when the master is in CW mode.
    if (m.source == EXTernal && (which == TimeSetting::HYSTERESIS || cw))
        return refuse(subop, id, HAP_SETTINGS_CONFLICT);
    setBoth([which, x](trigSettings_Tag& s) {
        if (which == TimeSetting::DELAY) s.delay = x;
        else if (which == TimeSetting::HOLDOFF) s.holdoff = x;
        else s.hysteresis = x;
    });
    bool marked[2];
    invalidateSignalTriggered(marked);
    post(m.channel);
    // The delay also concerns the second channel when signals trigger both. With B as master and
    // both marked, B gets the event first and then A; for holdoff and hysteresis only B would get
    // it.
    if (which == TimeSetting::DELAY && marked[CHANNEL_A] && marked[CHANNEL_B]) post(masterPartner(m.channel));
    return hap_OK;
}

// ---- slope and count of channels C and D -------------------------------------------------------

// SLOPe and COUNt of SEQuence3 or 4 belong to a USB sensor; without one the
// channel has no trigger hardware to set.
Qzl_Happening usbOnly(int c) { return scpi_hasUsbSensor(c) ? hap_OK : HAP_HARDWARE_MISSING; }

// A missing sensor and a failed send end in the same place: the state variable is restored from
// the record. The record takes the new slope only after the sensor has accepted it, so it remains
// a valid source for that restore.
Qzl_Happening usbSlope(int c, Qzl_GenericEnum s) {
    TriggerInst_t* t = triggerOf(c);
    Qzl_Happening hap = usbOnly(c);
    if (hap == hap_OK) {
        char text[48];
        std::snprintf(text, sizeof text, "%s %s", "TRIG:SEQ:SLOP", scpi_usb_eval_slope_type(s));
        hap = scpi_usb_sensor_send(c, text, 0);
    }
    if (hap != hap_OK) {
        if (t != nullptr) t->restoreTrigSettingIST(t, IST_trig_slope);
        return hap;
    }
    if (t != nullptr) t->settings.slope = s;
    invalidate(c);
    return hap_OK;
}

// The slope on A and B: the hardware edge of CW channels follows at once.
void applySlope(Qzl_GenericEnum s) {
    bool wasEnabled[2] = {false, false};
    for (int c : {CHANNEL_A, CHANNEL_B}) {
        ChannelAB* ch = channelAB(c);
        if (ch == nullptr) continue;
        // Noted before anything is switched off, and for non-CW channels too; for those, the
        // second pass merely sets a flag that was already set.
        wasEnabled[c] = ch->cwExtTrig.enable.load();
        if (ch->trigger != nullptr) ch->trigger->settings.slope = s;
        if (ch->mode != CW_MODE) continue;
        ch->cwExtTrig.enable = false;
        // The buffer index returns to the start while the trigger is off, so that filling begins
        // afresh with the new edge.
        ch->measBuffIdx = 0;
        // Any slope other than 0 selects the true edge; scpi_usb_eval_slope_type sends 1 as "NEG".
        if (MotherboardTriggerControl* t = motherboardTrigger()) t->setEdge(s != 0);
    }
    const Channel* a = scpi_channel(CHANNEL_A);
    if (a != nullptr && a->mode == CW_MODE && cwStuff != nullptr) cwStuff->resetExtTrig();
    for (int c : {CHANNEL_A, CHANNEL_B})
        if (wasEnabled[c]) channelAB(c)->cwExtTrig.enable = true;
}

// A numeric parameter goes out as its value, for example "TRIG:SEQ:COUN 5"; any other kind goes
// out as a word made from its type, and n is then ignored.
Qzl_Happening usbCount(int c, Qzl_UInt16 n, Se_DataType type) {
    char text[48];
    if (type == SE_DATA_NUMERIC) std::snprintf(text, sizeof text, "%s %d", "TRIG:SEQ:COUN", int(n));
    else std::snprintf(text, sizeof text, "%s %s", "TRIG:SEQ:COUN", scpi_usb_eval_se_datatype(type));
    return scpi_usb_sensor_send(c, text, 0);
}

// Automatic zeroing stays off while a channel takes more than one reading
// per trigger, and comes back as it was.
void followAutoZero(int c, Qzl_UInt16 present, Qzl_UInt16 n) {
    // C and D are left out because the cast below holds only for the channel objects of A and B.
    Channel* ch = scpi_channel(c);
    if (ch == nullptr || isCD(c)) return;
    auto* ab = static_cast<ChannelAB*>(ch);
    // Only the steps from one to many and back do anything. Going 1, 4, 8, 1 saves the setting at
    // 4, leaves it alone at 8 and restores it at 1. Saving at 8 as well would overwrite the user's
    // choice with the forced off state.
    if (present == 1 && n > 1) {
        IstSafeWriteBool(IST_fastModeSave_zero_auto, ab->dorritAutoZeroEnabled, c);
        ab->dorritAutoZeroEnabled = false;
        IstSafeWriteBool(IST_zero_auto, 0, c);
    } else if (present > 1 && n == 1) {
        const Qzl_Boolean saved = istReadBool(IST_fastModeSave_zero_auto, c, 1);
        ab->dorritAutoZeroEnabled = saved != 0;
        IstSafeWriteBool(IST_zero_auto, saved, c);
    }
}

}  // namespace

const char* scpi_usb_eval_trig_source(Qzl_GenericEnum source) {
    switch (source) {
        case T_SOURCE_BUS: return "BUS";
        case EXTernal: return "EXT";
        case HOLD: return "HOLD";
        // Covers IMMEDIATE and also any source a USB sensor has no word for here, so callers must
        // refuse those beforehand, as usbSource does.
        default: return "IMM";
    }
}

const char* scpi_usb_eval_slope_type(Qzl_GenericEnum slope) { return slope == 1 ? "NEG" : "POS"; }

// ---- TRIGger[n][:IMMediate], [:SOURce], :DELay:AUTO; OUTPut:TRIGger ----------------------------

Qzl_Happening trig_immediate(Qzl_IntAlignStruct* subop) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    // The sensor gets the trigger first. If the send fails, TrigImm is not called and the meter
    // does not start a cycle that the sensor knows nothing about.
    if (scpi_hasUsbSensor(c)) {
        Qzl_Happening hap = scpi_usb_sensor_send(c, "TRIG:IMM", 0);
        if (hap != hap_OK) return hap;
    }
    return TrigImm(channel_t(c));
}

Qzl_Happening trig_source_bp_c(Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_trig_source_tmp) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;  // before any state of it is read
    const trigger_source_t s = trigger_source_t(istIndexed_trig_source_tmp);
    // A USB sensor takes its own path and skips checkSource, whose rules concern sensor modes and
    // the sensors on A and B.
    if (scpi_hasUsbSensor(c)) return usbSource(c, s);
    Qzl_Happening hap = checkSource(c, s);
    if (hap != hap_OK) return hap;
    const Channel* ch = scpi_channel(c);
    // ch needs no null test, because isWexel is evaluated first and is true only for an existing
    // channel. The flag is set ahead of trig_source_c, while the acquisition mode is still the one
    // before the change.
    if (isWexel(c) && trigger_getAcquisitionMode(channel_t(c)) == ACQ_FREE_RUN && ch->mode == PEAK_MODE)
        if (scpi_services.setFreeRunRangeFlag != nullptr)
            scpi_services.setFreeRunRangeFlag(channel_t(c), istReadEnum(IST_range_setting, c) == RANGE_LOWER);
    return trig_source_c(subop, s);
}

Qzl_Happening trig_source_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum* resp1data,
                            Qzl_GenericEnum istIndexed_trig_source) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_trig_source;
    // Without a USB sensor the stored source is the answer. With one, that value is only a
    // placeholder until the sensor has replied.
    if (!scpi_hasUsbSensor(c)) return hap_OK;
    char answer[USB_SCPI_ANSWER_SIZE] = "";
    Qzl_Happening hap = scpi_usb_sensor_send(c, "TRIG:SOURCE?", 1, SCPI_USB_SETTING_MS, USB_QZL_BLOCK, answer);
    if (hap != hap_OK) return hap;
    static const struct {
        const char* word;
        trigger_source_t source;
    } words[] = {{"IMM", IMMEDIATE}, {"BUS", T_SOURCE_BUS}, {"HOLD", HOLD}, {"EXT", EXTernal}};
    for (const auto& w : words) {
        // Compares only the length of the listed word, so a longer reply such as "IMMEDIATE" or
        // one with a trailing line end still matches "IMM".
        if (std::strncmp(answer, w.word, std::strlen(w.word)) != 0) continue;
        *resp1data = w.source;
        return hap_OK;
    }
    // chosen: an answer the meter does not know is a fault of the exchange, not a source.
    return reported(hap_systemError, "Unknown trigger source from the USB sensor");
}

Qzl_Happening trig_delay_auto_c(Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_trig_delay_auto) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    Qzl_Happening hap = hap_OK;
    if (scpi_hasUsbSensor(c)) {
        char text[48];
        std::snprintf(text, sizeof text, "%s %d", "TRIG:DEL:AUTO", int(istIndexed_trig_delay_auto));
        hap = scpi_usb_sensor_send(c, text, 0);
        if (hap != hap_OK) return hap;
    }
    // Reached only when there is no USB sensor or the sensor has accepted, so readings are dropped
    // only for a change that took effect.
    invalidate(c);
    return hap;
}

Qzl_Happening trig_delay_auto_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data,
                                Qzl_GenericEnum istIndexed_trig_delay_auto) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_trig_delay_auto != 0;
    if (!scpi_hasUsbSensor(c)) return hap_OK;
    // The sensor's reply is written straight into the response, replacing the stored value put
    // there above.
    return scpi_usb_sensor_send(c, "TRIG:DEL:AUTO?", 1, SCPI_USB_SETTING_MS, USB_QZL_BOOLEAN, resp1data);
}

Qzl_Happening trig_output_c(Qzl_Boolean ist_trig_output) {
    Master m;
    Qzl_Happening hap = scpi_trigSettingsCheckForMasterTrig(&m.channel, &m.source);
    if (hap != hap_OK) {
        // The command has no suffix, so channel A's record serves for the restore; setBoth gives A
        // and B the same output setting.
        if (TriggerInst_t* t = triggerOf(CHANNEL_A)) t->restoreTrigSettingIST(t, IST_trig_output);
        return hap;
    }
    setBoth([ist_trig_output](trigSettings_Tag& s) { s.output = ist_trig_output; });
    // Only a master in peak mode gets the event; otherwise the new value just stays in the
    // records.
    if (scpi_channelInPeakMode(m.channel)) post(m.channel);
    return hap_OK;
}

// ---- TRIGger[:SEQuence[1]]:LEVel[:AUTO], :DELay, :HOLDoff, :HYSTeresis ---------------------------

Qzl_Happening trig_level_auto_c(Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_trig_level_auto) {
    return levelAuto(subop, istIndexed_trig_level_auto);
}

Qzl_Happening trig_level_auto_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data,
                                Qzl_GenericEnum istIndexed_trig_level_auto) {
    if (!sharedSequence(subop)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_trig_level_auto != 0;
    return hap_OK;
}

Qzl_Happening trig_level_c(Is_Handle, Qzl_Float64 istIndexed_trig_level, Qzl_GenericEnum istIndexed_trig_level_auto,
                           Qzl_IntAlignStruct* subop) {
    Master m;
    Qzl_Happening hap = sharedChecks(subop, IST_trig_level, &m);
    if (hap != hap_OK) return hap;
    if (m.source == EXTernal) return refuse(subop, IST_trig_level, HAP_SETTINGS_CONFLICT);
    setBoth([istIndexed_trig_level](trigSettings_Tag& s) { s.level = istIndexed_trig_level; });
    // levelAuto drops the data and sends the event itself, hence the early return: the channel is
    // told once, with the new level and the ended automatic mode both in its record. It repeats
    // the shared checks, and with value 0 it does not wait for a level.
    if (istIndexed_trig_level_auto != 0) {  // a fixed level ends automatic levelling
        IstSafeWriteEnum(IST_trig_level_auto, 0, scpi_suffixIndex(subop));
        return levelAuto(subop, 0);
    }
    invalidateSignalTriggered();
    post(m.channel);
    return hap_OK;
}

Qzl_Happening trig_level_q(Qzl_Float64* resp1data, Se_Fop* fop, Is_Handle, Qzl_Float64 istIndexed_trig_level,
                           Qzl_Float64 ist_trig_level_max, Qzl_Float64 ist_trig_level_min, Qzl_IntAlignStruct* subop) {
    // A query needs only the sequence check. It changes nothing, so neither the master nor the
    // trigger source matters, and the value can be read even where setting it would be refused.
    if (!sharedSequence(subop)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = scpi_valueOrLimit(fop, istIndexed_trig_level, ist_trig_level_min, ist_trig_level_max);
    return hap_OK;
}

Qzl_Happening trig_delay_c(Is_Handle, Qzl_Float64 istIndexed_trig_delay, Qzl_IntAlignStruct* subop) {
    return timeSetting(subop, TimeSetting::DELAY, istIndexed_trig_delay);
}

Qzl_Happening trig_delay_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 ist_trig_delay_min,
                           Qzl_Float64 ist_trig_delay_max, Qzl_Float64 istIndexed_trig_delay,
                           Qzl_IntAlignStruct* subop) {
    if (!sharedSequence(subop)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = scpi_valueOrLimit(fop, istIndexed_trig_delay, ist_trig_delay_min, ist_trig_delay_max);
    return hap_OK;
}

Qzl_Happening trig_holdoff_c(Is_Handle, Qzl_Float64 istIndexed_trig_holdoff, Qzl_IntAlignStruct* subop) {
    return timeSetting(subop, TimeSetting::HOLDOFF, istIndexed_trig_holdoff);
}

Qzl_Happening trig_holdoff_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 ist_trig_holdoff_min,
                             Qzl_Float64 ist_trig_holdoff_max, Qzl_Float64 istIndexed_trig_holdoff,
                             Qzl_IntAlignStruct* subop) {
    if (!sharedSequence(subop)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = scpi_valueOrLimit(fop, istIndexed_trig_holdoff, ist_trig_holdoff_min, ist_trig_holdoff_max);
    return hap_OK;
}

Qzl_Happening trig_hysteresis_c(Is_Handle, Qzl_Float64 istIndexed_trig_hysteresis, Qzl_IntAlignStruct* subop) {
    return timeSetting(subop, TimeSetting::HYSTERESIS, istIndexed_trig_hysteresis);
}

Qzl_Happening trig_hysteresis_q(Qzl_Float64* resp1data, Se_Fop* fop, Qzl_Float64 ist_trig_hysteresis_min,
                                Qzl_Float64 ist_trig_hysteresis_max, Qzl_Float64 istIndexed_trig_hysteresis,
                                Qzl_IntAlignStruct* subop) {
    if (!sharedSequence(subop)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data =
        scpi_valueOrLimit(fop, istIndexed_trig_hysteresis, ist_trig_hysteresis_min, ist_trig_hysteresis_max);
    return hap_OK;
}

// ---- TRIGger[:SEQuence[m]]:SLOPe and :COUNt -------------------------------------------------------

Qzl_Happening trig_slope_c(Qzl_IntAlignStruct* subop, Qzl_GenericEnum istIndexed_trig_slope) {
    const int c = scpi_suffixIndex(subop);
    // Sequence 1 already sets the slope for both A and B, so sequence 2 is refused; 3 and 4
    // address the sensors on C and D.
    if (c == CHANNEL_B || !scpi_isChannel(c)) return refuse(subop, IST_trig_slope, HAP_HEADER_SUFFIX_OUT_OF_RANGE);
    if (isCD(c)) return usbSlope(c, istIndexed_trig_slope);
    Master m;
    Qzl_Happening hap = scpi_trigSettingsCheckForMasterTrig(&m.channel, &m.source);
    if (hap != hap_OK) return refuse(subop, IST_trig_slope, hap);
    applySlope(istIndexed_trig_slope);
    // The records and the CW hardware edge are done by now. What follows drops data and sends
    // events, and is needed only with channel A in peak mode.
    if (!scpi_channelInPeakMode(CHANNEL_A)) return hap_OK;
    bool marked[2];
    invalidateSignalTriggered(marked);
    // The partner gets an event only if a signal triggers it. With A as master and B on IMMEDIATE,
    // only A is told; with B on a signal source, B is told after A.
    const bool slave = marked[masterPartner(m.channel)];
    post(m.channel);
    if (slave) post(masterPartner(m.channel));
    return hap_OK;
}

Qzl_Happening trig_slope_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum* resp1data,
                           Qzl_GenericEnum istIndexed_trig_slope) {
    const int c = scpi_suffixIndex(subop);
    if (c == CHANNEL_B || !scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istIndexed_trig_slope;
    // For A the stored slope is the answer; C and D go on to ask their sensor, and the reply
    // replaces the stored value.
    if (!isCD(c)) return hap_OK;
    Qzl_Happening hap = usbOnly(c);
    if (hap != hap_OK) return hap;
    char answer[USB_SCPI_ANSWER_SIZE] = "";
    hap = scpi_usb_sensor_send(c, "TRIG:SEQ:SLOP?", 1, SCPI_USB_SETTING_MS, USB_QZL_BLOCK, answer);
    if (hap != hap_OK) return hap;
    // These numbers mirror scpi_usb_eval_slope_type, which sends 1 as "NEG" and anything else as
    // "POS"; the two must change together.
    if (std::strncmp(answer, "POS", 3) == 0) *resp1data = 0;
    else if (std::strncmp(answer, "NEG", 3) == 0) *resp1data = 1;
    else return reported(hap_systemError, "Unknown trigger slope from the USB sensor");  // chosen, as the source
    return hap_OK;
}

Qzl_Happening trig_count_c(Is_Handle handle_istate, Qzl_UInt16 istIndexed_trig_count_tmp, Qzl_IntAlignStruct* subop,
                           Qzl_GenericEnum istIndexed_sense_speed, Se_DataType par1type) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (isCD(c)) {
        Qzl_Happening hap = usbOnly(c);
        return hap != hap_OK ? hap : usbCount(c, istIndexed_trig_count_tmp, par1type);
    }
    const Qzl_UInt16 n = istIndexed_trig_count_tmp;
    // More than one reading per trigger is allowed only at fast speed: a count of 4 at another
    // speed is refused here, before automatic zeroing is touched, while a count of 1 always
    // passes.
    if (n != 1 && istIndexed_sense_speed != S_FAST_SPEED) return HAP_SETTINGS_CONFLICT;
    // Must run before scpi_trig_count, since it compares the count still stored with the new one.
    // Once the new count was stored the two would be equal and the change would go unnoticed.
    followAutoZero(c, istReadU16(IST_trig_count, c, 1), n);
    return scpi_trig_count(handle_istate, n, subop, istIndexed_sense_speed);
}

Qzl_Happening trig_count_q(Qzl_UInt16* resp1data, Se_Fop* fop, Qzl_UInt16 ist_trig_count_min,
                           Qzl_UInt16 ist_trig_count_max, Qzl_UInt16 istIndexed_trig_count, Qzl_IntAlignStruct* subop) {
    const int c = scpi_suffixIndex(subop);
    if (!scpi_isChannel(c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!isCD(c)) {
        *resp1data = scpi_valueOrLimit(fop, istIndexed_trig_count, ist_trig_count_min, ist_trig_count_max);
        return hap_OK;
    }
    Qzl_Happening hap = usbOnly(c);
    if (hap != hap_OK) return hap;
    char text[48];
    // The suffix for a limit query follows the question mark directly; unlike in usbCount, the
    // format adds no space.
    std::snprintf(text, sizeof text, "%s%s", "TRIG:SEQ:COUN?", scpi_usb_eval_se_datatype_query(scpi_queryKind(fop)));
    Qzl_Int16 answer = 0;
    hap = scpi_usb_sensor_send(c, text, 1, SCPI_USB_SETTING_MS, USB_QZL_INT16, &answer);
    // The answer goes through a local variable, so a failed exchange leaves the response
    // untouched.
    if (hap == hap_OK) *resp1data = Qzl_UInt16(answer);
    return hap;
}
