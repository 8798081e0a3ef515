#include "src/display/sorrelScreens/offset_params.h"

#include "src/display/sorrelScreens/offset_screen.h"
#include "src/meas/meas_state.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

OffsetParamCollection* offsetParams_create() {
    if (qzlManager == nullptr) return nullptr;
    auto* p = new OffsetParamCollection(qzlManager->getQzlHandles());
    p->open();
    return p;
}

void InputChannelValueObj::setChannelAfuns(Qzl_AfunCell a, Qzl_AfunCell b, Qzl_AfunCell c, Qzl_AfunCell d) {
    perChannel[0] = a;
    perChannel[1] = b;
    perChannel[2] = c;
    perChannel[3] = d;
}

const char* InputChannelValueObj::getString() {
    int c = istReadI32(IST_ist_channel, 0);
    if (c < 0 || c > 3) c = 0;
    if (perChannel[c] == nullptr) return formatSubops(1, c + 1);
    Qzl_AfunCell bound = AFUN_format;
    AFUN_format = perChannel[c];
    const char* text = CQzlBaseObj::getString();
    AFUN_format = bound;
    return text;
}

void OffsetParamCollection::open() {
    channelIndex.setQzlHandles(handles);
    channelIndex.setIstate(&IST_ist_channel);
    auto box = [this](CQzlBooleanArrayObj& b, Qzl_IstCell ist, Qzl_FcodCell fcode, const Mcat_MessageNode* label) {
        b.setQzlHandles(handles);
        b.setIstate(ist, 4);
        b.setSize(4);
        b.setFcode(fcode);
        b.setLabelMess(label);
        watch(&b);
    };
    box(dutyCycleEnumParam, &IST_sense_corr_dcycle_state, &FCOD_fcod_sense_corr_dcycle_state, MESS_AFUN_DutyCycle);
    box(offsetEnumParam, &IST_sense_corr_gain2_state, &FCOD_fcod_sense_corr_gain2_state, MESS_AFUN_Offset);
    auto value = [this](InputChannelValueObj& v, Qzl_IstCell ist, Qzl_AfunCell af, const Mcat_MessageNode* label) {
        v.setQzlHandles(handles);
        v.setIstate(ist);
        if (af != nullptr) v.setFormatAfun(af);
        v.setLabelMess(label);
    };
    value(dutyCycleValueParam, &IST_sense_corr_dcycle_mag, &AFUN_dutyCycle, MESS_stringNull);
    value(offsetValueParam, &IST_sense_corr_gain2_mag, nullptr, MESS_stringNull);
    offsetValueParam.setChannelAfuns(&AFUN_offsetChA_CED_USB, &AFUN_offsetChB_CED_USB, &AFUN_offsetChC_CED_USB,
                                     &AFUN_offsetChD_CED_USB);
    value(calFactorValueParam, &IST_sense_corr_gain1_mag, nullptr, MESS_sorrelCalFac);
    calFactorValueParam.setChannelAfuns(&AFUN_calFacChA, &AFUN_calFacChB, &AFUN_calFacChB, &AFUN_calFacChB);
}

void OffsetParamCollection::update(ISubject* subject) {
    if (offsetScreen == nullptr || menuHandle == nullptr || menuHandle->getMenu(menuHandle) != MENU_sorrelOffsetsMenu)
        return;
    if (subject == &dutyCycleEnumParam) offsetScreen->dutyCycleSwitched();
    else if (subject == &offsetEnumParam) offsetScreen->offsetSwitched();
}
