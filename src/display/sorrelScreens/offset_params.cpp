/*
 * Binds the offset screen's parameter objects to their state cells, format codes and active
 * functions, and passes switch changes on to the screen. offsetParams_create builds a collection
 * and opens it; open has to run before any use, because the constructor binds nothing. The arrays
 * it binds share channelIndex as their index, so one change of the channel state moves them all to
 * another element. The two switches are watched, and their notifications arrive in update.
 */
#include "src/display/sorrelScreens/offset_params.h"

#include <type_traits>

#include "src/display/sorrelScreens/offset_screen.h"
#include "src/fpanel/fpanel.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

namespace {

constexpr int kChannels = 4;
constexpr int kCalFactorChannels = 2;

}  // namespace

OffsetParamCollection* offsetParams_create() {
    auto* p = new OffsetParamCollection;
    p->open();
    return p;
}

void OffsetParamCollection::open() {
    CQzlParamCollection::open();
    IQzlHandles* handles = getQzlHandles();
    channelIndex.setQzlHandles(handles);
    channelIndex.setIstate(&IST_ist_channel);
    channelIndex.setFcode(&FCOD_fcod_channel);
    channelIndex.setAfun(&AFUN_afun_channel);
    channelIndex.setMinMaxIstate(&IST_ist_channel_min, &IST_ist_channel_max);
    // The switches get a format active function only: their check boxes
    // toggle them, no editor opens on their focus.
    auto array = [&](auto& a, Qzl_IstCell ist, int size, Qzl_FcodCell fcode, Qzl_AfunCell af) {
        a.setQzlHandles(handles);
        a.setIstate(ist, size);
        a.setSize(size);
        a.setFcode(fcode);
        // decltype(a) is a reference type here, so without decay_t the comparison would fail for
        // the switches as well and they would take the editing function. The if is not constexpr,
        // so both setters must exist on each array type passed in.
        if (std::is_same_v<std::decay_t<decltype(a)>, CQzlBooleanArrayObj>) a.setFormatAfun(af);
        else a.setAfun(af);
        a.setpIndex(&channelIndex, &channelIndex, &channelIndex);
    };
    array(dutyCycleEnumParam, &IST_sense_corr_dcycle_state, kChannels, &FCOD_fcod_sense_corr_dcycle_state,
          &AFUN_dutyCycleOnOff);
    dutyCycleEnumParam.setNameMess(MESS_AFUN_DutyCycle);
    dutyCycleEnumParam.setLabelMess(MESS_AFUN_DutyCycle);
    array(dutyCycleValueParam, &IST_sense_corr_dcycle_mag, kChannels, &FCOD_fcod_sense_corr_dcycle_mag_fp,
          &AFUN_dutyCycle);
    dutyCycleValueParam.setNameMess(MESS_stringNull);
    dutyCycleValueParam.setLabelMess(MESS_stringNull);  // no label text
    array(offsetEnumParam, &IST_sense_corr_gain2_state, kChannels, &FCOD_fcod_sense_corr_gain2_state,
          &AFUN_OffsetOnOff);
    offsetEnumParam.setNameMess(MESS_AFUN_Offset);
    offsetEnumParam.setLabelMess(MESS_AFUN_Offset);
    array(offsetValueParam, &IST_sense_corr_gain2_mag, kChannels, &FCOD_fcod_sense_corr_gain2_mag_fp, &AFUN_Offset);
    offsetValueParam.setNameMess(MESS_stringNull);
    offsetValueParam.setLabelMess(MESS_stringNull);
    array(calFactorValueParam, &IST_sense_corr_gain1_mag, kCalFactorChannels, &FCOD_fcod_sense_corr_gain1_mag_fpan,
          &AFUN_calFacChA);
    calFactorValueParam.setNameMess(MESS_sorrelCalFac);
    calFactorValueParam.setLabelMess(MESS_sorrelCalFac);
    // Watching starts after the binding, so update is not called for a half-configured switch. The
    // destructor ends it with stopWatching.
    watch(&dutyCycleEnumParam);
    watch(&offsetEnumParam);
}

// For a channel outside A to D the offset keeps its previous function, while the calibration
// factor takes channel B's function for anything but A. Channel C therefore gives
// AFUN_afun_Offset_ChC with AFUN_calFacChB.
void OffsetParamCollection::updateValues(Reason_t reason, inputSettingsChannel_t channel) {
    if (reason != CHANNEL_CHANGED) return;
    // Indexed by the channel value, so the order must follow the enumeration.
    static const Qzl_AfunCell offsets[] = {&AFUN_afun_Offset_ChA, &AFUN_afun_Offset_ChB, &AFUN_afun_Offset_ChC,
                                           &AFUN_afun_Offset_ChD};
    if (channel >= INPUT_SETTINGS_CHA && channel <= INPUT_SETTINGS_CHD) offsetValueParam.setAfun(offsets[channel]);
    calFactorValueParam.setAfun(channel == INPUT_SETTINGS_CHA ? &AFUN_calFacChA : &AFUN_calFacChB);
}

void OffsetParamCollection::update(ISubject* subject) {
    pell_printf("\n***********Update subject***********\n");
    // A switch changed under another menu is ignored here; the screen reads the state again in
    // draw and synchronizeParameters.
    if (menuHandle == nullptr || menuHandle->getMenu(menuHandle) != MENU_sorrelOffsetsMenu) return;
    if (subject == &dutyCycleEnumParam) {
        pell_printf("\n***********Channel Duty Cycle Update***********\n");
        // The switch's command has reported the error: the note alone.
        dtyCycTSeriesSwitched(fpanel_inputSettingsCh());
        if (offsetScreen != nullptr) offsetScreen->dutyCycleSwitched();
    } else if (subject == &offsetEnumParam) {
        if (offsetScreen != nullptr) offsetScreen->offsetSwitched();
    }
}
