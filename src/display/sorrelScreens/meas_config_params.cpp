#include "src/display/sorrelScreens/meas_config_params.h"

#include <initializer_list>

#include "src/display/sorrelScreens/meas_config_screen.h"
#include "src/meas/meas_state.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"

MeasConfigParameters* measConfigParams_create() {
    if (qzlManager == nullptr) return nullptr;
    auto* p = new MeasConfigParameters(qzlManager->getQzlHandles());
    p->open();
    return p;
}

const char* ChannelValueObj::getString() {
    const int c = istReadI32(IST_ist_meas_channel, 0);
    return formatSubops(1, (c == 1 ? 1 : 0) + 1);
}

void MeasConfigParameters::open() {
    struct Binding {
        CQzlBaseObj& o;
        Qzl_IstCell ist;
        Qzl_AfunCell af;
        const Mcat_MessageNode* label;
    };
    for (const Binding& b : {Binding{meas_configref1Param, &IST_meas_config_ref1_val, &AFUN_afun_meascfg_instref1,
                                     MESS_msg_meas_instref1},
                             Binding{meas_configref2Param, &IST_meas_config_ref2_val, &AFUN_afun_meascfg_instref2,
                                     MESS_msg_meas_instref2},
                             Binding{meas_durrefParam, &IST_meas_config_durref_val, &AFUN_afun_meascfg_durref,
                                     MESS_msg_meas_durref}}) {
        b.o.setQzlHandles(handles);
        b.o.setIstate(b.ist);
        b.o.setFormatAfun(b.af);
        b.o.setLabelMess(b.label);
    }
    meas_channelIndex.setQzlHandles(handles);
    meas_channelIndex.setIstate(&IST_ist_meas_channel);
    watchParameters();
}

void MeasConfigParameters::update(ISubject* subject) {
    if (subject == &meas_channelIndex && measConfigScreen != nullptr) measConfigScreen->stateChannelChanged();
}
