#include "src/display/sorrelScreens/meas_config_params.h"

#include <initializer_list>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "qzl/core/os_wrap.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/display.h"
#include "src/display/popupmgr.h"
#include "src/display/sorrelScreens/meas_config_screen.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/meas/meas_state.h"
#include "src/meas/mp.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

namespace {

// The channels with level elements and a measurement path.
constexpr int kLevelChannels = 2;
// A pop-up stays this long (system clock ticks, 100 a second).
constexpr uint32_t kPopUpTicks = 250;

const char kOutOfRange[] = "value out of range \nprevious value retained";
const char kRef1NotBelow[] = "Error ref1 >= ref2 \nprevious value retained";
const char kRef2NotAbove[] = "Error ref2 <= ref1 \nprevious value retained";

bool hasLevels(int channel) { return channel >= 0 && channel < kLevelChannels; }

}  // namespace

MeasConfigParameters* measConfigParams_create() {
    auto* p = new MeasConfigParameters;
    p->open();
    return p;
}

void MeasConfigParameters::open() {
    CQzlParamCollection::open();
    meas_channelIndex.setQzlHandles(getQzlHandles());
    meas_channelIndex.setIstate(&IST_ist_meas_channel);
    meas_channelIndex.setFcode(&FCOD_fcod_meas_channel);
    meas_channelIndex.setFormatAfun(&AFUN_afun_meas_channel);
    meas_channelIndex.setAfun(&AFUN_afun_meas_channel);
    meas_channelIndex.setMinMaxIstate(&IST_ist_channel_min, &IST_ist_channel_max);
    struct Binding {
        ChannelLevelArrayObj& o;
        Qzl_IstCell ist;
        Qzl_FcodCell fcode;
        Qzl_AfunCell af;
        const Mcat_MessageNode* message;
    };
    for (const Binding& b : {Binding{meas_configref1Param, &IST_meas_config_ref1_val, &FCOD_fcod_meascfg_instref1,
                                     &AFUN_afun_meascfg_instref1, MESS_msg_meas_instref1},
                             Binding{meas_configref2Param, &IST_meas_config_ref2_val, &FCOD_fcod_meascfg_instref2,
                                     &AFUN_afun_meascfg_instref2, MESS_msg_meas_instref2},
                             Binding{meas_durrefParam, &IST_meas_config_durref_val, &FCOD_fcod_meascfg_durref,
                                     &AFUN_afun_meascfg_durref, MESS_msg_meas_durref}}) {
        b.o.setQzlHandles(getQzlHandles());
        b.o.setIstate(b.ist, kLevelChannels);
        b.o.setFcode(b.fcode);
        b.o.setAfun(b.af);
        b.o.setNameMess(b.message);
        b.o.setLabelMess(b.message);
        b.o.setpIndex(&meas_channelIndex, &meas_channelIndex, &meas_channelIndex);
    }
    watchParameters();
}

void MeasConfigParameters::watchParameters() {
    watch(&meas_configref1Param);
    watch(&meas_configref2Param);
    watch(&meas_durrefParam);
}

void MeasConfigParameters::dontWatchParameters() {
    dontWatch(&meas_configref1Param);
    dontWatch(&meas_configref2Param);
    dontWatch(&meas_durrefParam);
}

void MeasConfigParameters::update(ISubject* subject) {
    const int channel = istReadI32(IST_ist_meas_channel, 0);
    struct Level {
        ISubject* member;
        const Is_IdStruct* ist;
        const char* line;
    };
    for (const Level& l : {Level{&meas_configref1Param, IST_meas_config_ref1_val,
                                 "meas_config: channel : %i, IST_meas_config_ref1_val : %f\n"},
                           Level{&meas_configref2Param, IST_meas_config_ref2_val,
                                 "meas_config: channel : %i, IST_meas_config_ref2_val : %f\n"},
                           Level{&meas_durrefParam, IST_meas_config_durref_val,
                                 "meas_config: channel : %i, IST_meas_config_durref_val : %f\n"}})
        if (subject == l.member && hasLevels(channel)) pell_printf(l.line, channel, istReadF64(l.ist, channel));
    updateDSP(channel);
    if (measConfigScreen != nullptr) measConfigScreen->stateChannelChanged();
    if (fp2Handle != nullptr) {
        fp2Handle->updateChanges(fp2Handle, FP2_ALL_CHANGES);
        fp2Handle->signalDisplay(fp2Handle);
    }
}

void MeasConfigParameters::updateDSP(int channel) {
    pell_printf("need to update DSP\n");
    if (!hasLevels(channel)) return;
    Channel* c = channels[channel];
    if (c == nullptr || c->path == nullptr || c->path->dsp == nullptr) return;
    c->path->dsp->write_trace_ref_values(istReadF64(IST_meas_config_ref1_val, channel),
                                         istReadF64(IST_meas_config_ref2_val, channel),
                                         istReadF64(IST_meas_config_durref_val, channel));
}

void MeasConfigParameters::storeCurrentRefPoints(int channel) {
    if (!hasLevels(channel)) return;
    previous_ref1 = istReadF64(IST_meas_config_ref1_val, channel);
    previous_ref2 = istReadF64(IST_meas_config_ref2_val, channel);
    previous_dur = istReadF64(IST_meas_config_durref_val, channel);
}

void MeasConfigParameters::setDefaultValues(int channel) {
    if (!hasLevels(channel)) return;
    storeCurrentRefPoints(channel);
    IstSafeWriteFloat64(IST_meas_config_ref1_val, 0.1, channel);
    IstSafeWriteFloat64(IST_meas_config_ref2_val, 0.9, channel);
    IstSafeWriteFloat64(IST_meas_config_durref_val, 0.5, channel);
}

void MeasConfigParameters::setValuesWithinRange(int channel, int which) {
    if (!hasLevels(channel)) return;
    if (which == 1 || which == 2) {
        const double r1 = istReadF64(IST_meas_config_ref1_val, channel);
        const double r2 = istReadF64(IST_meas_config_ref2_val, channel);
        const double edited = which == 1 ? r1 : r2;
        const char* message = nullptr;
        if (edited < 0 || edited > 1.0) message = kOutOfRange;
        else if (which == 1 && r1 >= r2) message = kRef1NotBelow;
        else if (which == 2 && r2 <= r1) message = kRef2NotAbove;
        if (message == nullptr) return;
        requestPopUp(ATTENTION_TITLE, message);
        if (which == 1) IstSafeWriteFloat64(IST_meas_config_ref1_val, previous_ref1, channel);
        else IstSafeWriteFloat64(IST_meas_config_ref2_val, previous_ref2, channel);
    }
    {
        // The other tasks (the display's drawing of the pop-up among them)
        // are not held for the pop-up's time.
        ScreensLockReleased waiting;
        os_delay(kPopUpTicks);
    }
    restorePopUpArea();
}
