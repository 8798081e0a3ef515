/*
 * Binds the input settings fields to four-element state items that share one channel index, and
 * carries changes between the screen, the state and the SCPI handlers. open() binds the members
 * and then watches nine of them; a change to one arrives in update(), which picks a branch by the
 * member's address. Choices made on the screen go out to a handler or to the screen's couplings,
 * while shadow members bring changes made elsewhere back into the screen's own copies. The screen
 * pointer is borrowed and may be null, in which case only the state follows.
 */
#include "src/display/sorrelScreens/input_settings_params.h"


#include "include/channel.h"
#include "src/display/channel_entries.h"
#include "src/display/display_task.h"
#include "src/display/window_items.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/meas/trigger.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/channel_events.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int kChannels = 4;
constexpr int kLower = 1, kUpper = 2;                  // IST_range_setting (0 AUTO)
constexpr int kAltLower = 0, kAltUpper = 1;            // the alternate range items

// Gives null for a channel out of range, for one without a channel object and for one without a
// sensor, so callers have a single test to make.
const sensor* sensorOf(int c) {
    const Channel* ch = c >= 0 && c < NUMBER_OF_CHANNELS ? display_channel(c) : nullptr;
    return ch != nullptr ? ch->sensor : nullptr;
}
bool isWexel(int c) {
    const sensor* s = sensorOf(c);
    return s != nullptr && s->type.series == T_SERIES && s->type.type == WEXEL;
}
bool triggeredPeak(int c) {
    const Channel* ch = c >= 0 && c < NUMBER_OF_CHANNELS ? display_channel(c) : nullptr;
    return ch != nullptr && ch->mode == PEAK_MODE && trigger_getAcquisitionMode(channel_t(c)) != ACQ_FREE_RUN;
}
int shownChannel() {
    const int c = fpanel_inputSettingsCh();
    return c >= 0 && c < kChannels ? c : 0;
}
// Handler suffixes count from one: channel 0 gives 1 and channel 3 gives 4.
Qzl_IntAlignStruct suffixOf(int c) { return Qzl_IntAlignStruct{{Qzl_Int16(c + 1)}}; }

void writeAtomic(const Is_IdStruct* d, int index, Qzl_Float64 v) {
    if (istateHandle != nullptr) istateHandle->safeWriteAtomic(istateHandle, d, &v, index, QZL_TYPE_F64);
}

}  // namespace

void inputSettings_writeChannel(int channel) {
    const Qzl_Int32 c = channel;
    if (istateHandle == nullptr) return;
    // Starting from -1 makes the comparison unequal for every real channel should the read leave
    // the variable untouched, so the write still takes place.
    Qzl_Int32 now = -1;
    istateHandle->safeReadAtomic(istateHandle, IST_ist_channel, &now, 0, QZL_TYPE_I32);
    if (now != c) istateHandle->safeWriteAtomic(istateHandle, IST_ist_channel, &c, 0, QZL_TYPE_I32);
}

// sensorModeParam is bound to the screen's item, so a write here can come back through update() as
// a mode choice and run the handler. Comparing first keeps a copy that changes nothing from
// starting that round.
void inputSettings_copySensorMode(int c) {
    const Qzl_GenericEnum mode = istReadEnum(IST_sense_sensorMode, c);
    if (istReadEnum(IST_inputSettingsSensorMode, c, -1) != mode) istWriteEnum(IST_inputSettingsSensorMode, c, mode);
}

InputSettingsParamCollection* inputSettingsParams_create() {
    if (qzlManager == nullptr) return nullptr;
    auto* p = new InputSettingsParamCollection;
    p->open();
    return p;
}

InputSettingsParamCollection::~InputSettingsParamCollection() {
    leaveCoupling();
    stopWatching();
}

void InputSettingsParamCollection::open() {
    CQzlParamCollection::open();
    IQzlHandles* handles = getQzlHandles();
    channelIndex.setQzlHandles(handles);
    channelIndex.setIstate(&IST_ist_channel);
    channelIndex.setFcode(&FCOD_fcod_channel);
    channelIndex.setAfun(&AFUN_afun_channel);
    channelIndex.setMinMaxIstate(&IST_ist_channel_min, &IST_ist_channel_max);
    channelIndexEnum.setQzlHandles(handles);
    channelIndexEnum.setIstate(&IST_inputSettingsChannel);
    channelIndexEnum.setFcode(&FCOD_fcod_inputSettingsChannel);
    channelIndexEnum.setAfun(&AFUN_inputSettingsChannel);

    // A bound member: the collection's handles, its item of four, function
    // code, active functions and messages where it has them, and the index.
    auto bound = [&](auto& m, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell format, Qzl_AfunCell edit,
                     const Mcat_MessageNode* name) {
        m.setQzlHandles(handles);
        m.setIstate(ist, kChannels);
        m.setSize(kChannels);
        if (fcode != nullptr) m.setFcode(fcode);
        if (format != nullptr) m.setFormatAfun(format);
        if (edit != nullptr) m.setEditAfun(edit);
        if (name != nullptr) {
            m.setNameMess(name);
            m.setLabelMess(name);
        }
        // The members share one index object, so moving channelIndex moves them all to another
        // channel's element without rebinding.
        m.setpIndex(&channelIndex, &channelIndex, &channelIndex);
    };
    // A shadow: its item and the index only, to be watched.
    auto shadow = [&](auto& m, Qzl_IstCell ist) {
        m.setIstate(ist, kChannels);
        m.setSize(kChannels);
        m.setpIndex(&channelIndex, &channelIndex, &channelIndex);
    };
    bound(sensorModeParam, &IST_inputSettingsSensorMode, &FCOD_fcod_sensorMode, &AFUN_sense_sensorMode, nullptr,
          MESS_sensorMode);
    sensorModeParam.evaluateValue(false);
    shadow(sensorModeShadowParam, &IST_sense_sensorMode);
    bound(sensorRangeParam, &IST_range_setting, &FCOD_rangeSetting, &AFUN_rangeSetting, &AFUN_rangeSetting,
          MESS_AFUN_Range);
    shadow(acquisitionModeShadowParameter, &IST_acquisitionMode);
    // This item holds a position in the 1-to-256 list, 0 to 8, while the shadow below holds the
    // count itself: a count of 32 is position 5. The two videoAvgCount methods convert between
    // them.
    bound(channelVidAvgValueTestParam, &IST_sense_videoAvgCountSorrel, nullptr, &AFUN_videoAvgCount, nullptr,
          nullptr);
    // The resting name. The screen's onEvent() replaces it when the list is used, and
    // videoAvgCountChosen() puts it back.
    channelVidAvgValueTestParam.setNameMess(MESS_stringNull);
    channelVidAvgValueTestParam.evaluateValue(false);
    shadow(channelVidAvgValueShadowParam, &IST_sense_videoAvgCount);
    bound(channelFilterParam, &IST_filterMode, &FCOD_fcod_filterMode, &AFUN_filterMode, nullptr, MESS_AFUN_Filter);
    bound(channelFilterValueParam, &IST_sense_average_count, &FCOD_sense_average_count_fp, &AFUN_setFilter,
          &AFUN_setFilter, MESS_stringNull);
    bound(channelVideoBWParam, &IST_sense_videoBW, &FCOD_fcod_sense_videoBW, &AFUN_videoBW, nullptr,
          MESS_AFUN_videoBW);
    bound(channelFrequencyParam, &IST_conf_frequency, &FCOD_sense_freq_CED, &AFUN_freqChA, &AFUN_freqChA_CED,
          MESS_sorrelFreq);
    bound(channelVideoAvgParam, &IST_sense_videoAvgState, &FCOD_fcod_sense_videoAvgState, &AFUN_videoAvgState,
          nullptr, MESS_videoAvg);
    bound(channelStepDetectParam, &IST_sense_average_sdet, &FCOD_sense_average_sdet, &AFUN_filterStep, nullptr,
          MESS_stepDetect);
    shadow(senseAverageCountAutoShadowParam, &IST_sense_average_count_auto);
    // Watching starts last, so no change reaches update() while members are still being bound.
    watchParameters();
}

void InputSettingsParamCollection::watchParameters() {
    for (ISubject* m : watched()) watch(m);
}

void InputSettingsParamCollection::dontWatchParameters() {
    for (ISubject* m : watched()) dontWatch(m);
}

// Watching and unwatching both go through this list, which keeps them matched. A member added here
// needs a branch in update() to have an effect, and a larger array size in the declaration.
std::array<ISubject*, 9> InputSettingsParamCollection::watched() {
    return {&sensorRangeParam,      &sensorModeParam,       &channelFilterParam,
            &channelStepDetectParam, &channelVideoAvgParam, &channelVidAvgValueTestParam,
            &sensorModeShadowParam,  &channelVidAvgValueShadowParam, &senseAverageCountAutoShadowParam};
}

void InputSettingsParamCollection::synch() {
    const Qzl_Int32 c = fpanel_inputSettingsCh();
    inputSettings_writeChannel(c);
    pell_printf("Synchronising parameters: channel %i, fpanelChannel %i\n", int(c), int(c));
    inputSettings_copySensorMode(c);
}

void InputSettingsParamCollection::updateValues(Reason_t reason, inputSettingsChannel_t channel) {
    const int c = channel;
    if (c < 0 || c >= kChannels) return;
    if (reason == CHANNEL_CHANGED) {
        static const Qzl_AfunCell fields[] = {&AFUN_afun_freq_field_A, &AFUN_afun_freq_field_B,
                                              &AFUN_afun_freq_field_C, &AFUN_afun_freq_field_D};
        static const Is_IdStruct* const* const usbFields[] = {&IST_freq_field_C, &IST_freq_field_D};
        const sensor* s = sensorOf(c);
        // C and D, when they have a sensor, take their frequency from
        // display_getUSBChannelFreqValue(). It goes both to the channel's element of the frequency
        // item and to the channel's own field item; the subtraction makes C entry 0 and D entry 1
        // of the two-entry table.
        if (c >= INPUT_SETTINGS_CHC && s != nullptr && s->type.series != NO_SENSOR) {
            const Qzl_Float64 f = display_getUSBChannelFreqValue(channel_t(c));
            writeAtomic(IST_conf_frequency, c, f);
            writeAtomic(*usbFields[c - INPUT_SETTINGS_CHC], 0, f);
        }
        channelFrequencyParam.setAfun(fields[c]);
    } else if (reason == AUTORANGE_CHANGED) {
        bindRange(c);
    }
}

// The range field's item: for a wexel head in triggered peak one of the
// alternate ranges (the lower one while the channel's free-run LOWER choice
// stands), else the range setting.
void InputSettingsParamCollection::bindRange(int c) {
    // Item, function code and active function are picked as a set. The range setting has three
    // values and the alternate items two, so a mixed set would misread the stored number: 1 is
    // LOWER in the first and UPPER in the others.
    Qzl_IstCell ist = &IST_range_setting;
    Qzl_FcodCell fcode = &FCOD_rangeSetting;
    Qzl_AfunCell af = &AFUN_rangeSetting;
    if (isWexel(c) && triggeredPeak(c)) {
        const bool lower = screen != nullptr && screen->lowerRangeFreeRunSet(c);
        ist = lower ? &IST_alternate_lower_range_setting : &IST_alternate_range_setting;
        fcode = lower ? &FCOD_alternateLowerRangeSetting : &FCOD_alternateRangeSetting;
        af = lower ? &AFUN_alternateLowerRangeSetting : &AFUN_alternateRangeSetting;
    }
    sensorRangeParam.setQzlHandles(getQzlHandles());
    sensorRangeParam.setIstate(ist, kChannels);
    sensorRangeParam.setSize(kChannels);
    sensorRangeParam.setFcode(fcode);
    sensorRangeParam.setAfun(af);
    sensorRangeParam.setNameMess(MESS_AFUN_Range);
    sensorRangeParam.setLabelMess(MESS_AFUN_Range);
    sensorRangeParam.setpIndex(&channelIndex, &channelIndex, &channelIndex);
}

void InputSettingsParamCollection::couple(int change) {
    // Negative codes are dropped: averageOnlyChange() gives -1 for a sensor that has no such mode.
    if (screen != nullptr && change >= 0) screen->updateDisplayCouplings(change);
}

// Each branch acts on the channel the input settings now show, not on one taken from the subject.
// A watched member without a branch, such as step detection, leaves only the trace line.
void InputSettingsParamCollection::update(ISubject* subject) {
    pell_printf("\n***********Update subject***********\n");
    const int c = shownChannel();
    if (subject == &sensorModeParam) {
        modeChosen(c);
    } else if (subject == &sensorModeShadowParam) {
        modeChangedElsewhere(c);
    } else if (subject == &sensorRangeParam) {
        rangeChosen(c);
    } else if (subject == &channelFilterParam) {
        pell_printf("\n***********Channel Filter Update***********\n");
        couple(filterModeChange(channelFilterParam.get(c)));
    } else if (subject == &channelVideoAvgParam) {
        pell_printf("\n***********Video Avg Update***********\n");
        couple(channelVideoAvgParam.get(c) ? VIDEO_AVG_ON : VIDEO_AVG_OFF);
    } else if (subject == &channelVidAvgValueTestParam) {
        videoAvgCountChosen(c);
    } else if (subject == &channelVidAvgValueShadowParam) {
        videoAvgCountChangedElsewhere(c);
    } else if (subject == &senseAverageCountAutoShadowParam) {
        if (screen != nullptr) screen->redrawFilter();
    }
}

void InputSettingsParamCollection::modeChosen(int c) {
    const int mode = sensorModeParam.get(c);
    Qzl_IntAlignStruct subop = suffixOf(c);
    sense_sensorMode_c(mode, istateHandle, &subop);
    // Mode 0 is "AVG only", the first entry of the screen's list. The handler has already run by
    // now, so the couplings follow a mode the channel has been given.
    if (mode == 0) {
        const int change = averageOnlyChange(c);
        if (change == SENSOR_AVERAGE_MODE_QV622X) pell_printf("Calling update couplings for CW 622X sensor mode\n");
        couple(change);
    } else {
        couple(normalModeChange(c));
    }
    if (screen != nullptr) screen->refocus();
}

void InputSettingsParamCollection::modeChangedElsewhere(int c) {
    pell_printf("Redraw sensor mode\n");
    // The copy is enough here: if it changes the screen's item, sensorModeParam sees the write and
    // modeChosen() applies the couplings.
    inputSettings_copySensorMode(c);
    pell_printf("Sensor mode: %i\n", int(istReadEnum(IST_sense_sensorMode, c)));
}

void InputSettingsParamCollection::rangeChosen(int c) {
    pell_printf("\n***********Sensor Range Update***********\n");
    if (isWexel(c)) {
        if (triggeredPeak(c)) {
            const bool lower = screen != nullptr && screen->lowerRangeFreeRunSet(c) && screen->freeRunRangeSet(c);
            const int choice =
                istReadEnum(lower ? IST_alternate_lower_range_setting : IST_alternate_range_setting, c);
            // The alternate values are one less than the range ones and have no AUTO: 0 becomes 1
            // (LOWER) and anything else 2 (UPPER).
            istWriteEnum(IST_range_setting, c, choice == kAltLower ? kLower : kUpper);
        } else {
            const int range = istReadEnum(IST_range_setting, c);
            // AUTO has no alternate counterpart and is carried as UPPER: range 0 or 2 gives 1,
            // range 1 gives 0.
            const int alternate = range == kLower ? kAltLower : kAltUpper;
            // LOWER sets both flags, AUTO clears both, and UPPER leaves them as they were.
            // bindRange() reads the lower-range flag later to choose the item shown in triggered
            // peak.
            if (range == kLower && screen != nullptr) screen->setFreeRunRangeFlags(c, true);
            else if (range != kUpper && screen != nullptr) screen->setFreeRunRangeFlags(c, false);
            // Both alternate items get the value, so whichever one bindRange() picks later starts
            // from the range chosen here.
            istWriteEnum(IST_alternate_range_setting, c, alternate);
            istWriteEnum(IST_alternate_lower_range_setting, c, alternate);
        }
    }
    // Sent for wexel heads and other sensors alike, and only after the range items agree, so
    // whoever handles the event finds the new values in place.
    if (Channel* ch = display_channel(c)) scpi_sendEventToChannelAndWait(ch, RANGE_CHANGE_EVENT);
    infoWindowUpdate(IST_range_setting);
}

void InputSettingsParamCollection::videoAvgCountChosen(int c) {
    pell_printf("\n***********Video Avg Enum Update***********\n");
    // With averaging off, the chosen position stays in its own item and the count is left alone.
    const bool on = istReadBool(IST_sense_videoAvgState, c) != 0;
    if (!on) return;
    int index = channelVidAvgValueTestParam.get(c);
    // The clamp keeps the position on the nine-entry list: 5 gives a count of 32, and 8 gives 256,
    // which still fits the 16-bit item.
    if (index < 0) index = 0;
    if (index > 8) index = 8;
    const Qzl_UInt16 count = Qzl_UInt16(1u << index);
    if (istateHandle != nullptr) istateHandle->safeWrite(istateHandle, IST_sense_videoAvgCount, &count, c, QZL_TYPE_U16);
    Qzl_IntAlignStruct subop = suffixOf(c);
    sense_videoAvgCount_c(&subop, istateHandle, count, Qzl_Boolean(on));
    channelVidAvgValueTestParam.setNameMess(MESS_stringNull);
}

void InputSettingsParamCollection::videoAvgCountChangedElsewhere(int c) {
    pell_printf("Set vid bw and display\n");
    const Qzl_UInt16 count = istReadU16(IST_sense_videoAvgCount, c);
    // Looks for the power of two equal to the count, so 64 selects position 6. A count that is not
    // on the list, such as 100, matches nothing and the old position stays.
    for (int i = 0; i <= 8; ++i)
        if (count == (1u << i)) {
            channelVidAvgValueTestParam.set(c, i);
            return;
        }
}
