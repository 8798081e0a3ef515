#include "src/display/sorrelScreens/meas_setup_params.h"

#include "sorrel/display/screens_lock.h"
#include "src/display/sorrelScreens/meas_setup_screen.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

namespace {

constexpr int kWindows = 4, kFeeds = 2;
constexpr int kCombined = 1;
constexpr int kAuto1 = 2, kAuto2 = 3, kOff = 4;
constexpr int kChannelC = 2;

int selectedWindow() {
    const int w = istReadEnum(IST_active_window, 0);
    return w >= 0 && w < kWindows ? w : 0;
}

}  // namespace

MeasSetupParameters* measSetupParams_create() {
    if (qzlManager == nullptr) return nullptr;
    auto* p = new MeasSetupParameters(qzlManager->getQzlHandles());
    p->open();
    return p;
}

long MeasWindowIndex::get() { return selectedWindow(); }

const char* WindowValueObj::getString() {
    const int w = selectedWindow();
    switch (second) {
    case FEED1: return formatSubops(2, w + 1, 1);
    case FEED2: return formatSubops(2, w + 1, 2);
    case RECORDER: return formatSubops(1, fpanel_selectedRecorderOutput(window_t(w)) + 1);
    case NONE: break;
    }
    return formatSubops(1, w + 1);
}

void MeasResultText::setText(const std::string& t) {
    if (t == text) return;
    text = t;
    notify();
}

void MeasSetupParameters::open() {
    auto common = [this](CQzlBaseObj& o, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af) {
        o.setQzlHandles(handles);
        o.setIstate(ist);
        if (fcode != nullptr) o.setFcode(fcode);
        if (af != nullptr) o.setFormatAfun(af);
        o.setLabelMess(MESS_stringNull);
    };
    common(m_measIndexEnum, &IST_active_window, nullptr, nullptr);
    common(m_measIndex, &IST_active_window, nullptr, nullptr);
    auto feedArray = [&](CQzlEnum2DArrayObj& a, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af,
                         FixedIndex& feed) {
        common(a, ist, fcode, af);
        a.setIstate(ist, kWindows, kFeeds);
        a.setpIndex(&m_measIndex, &m_measIndex, &m_measIndex, &feed, &feed, &feed);
    };
    feedArray(m_feed1Chan, &IST_calc_feedChannel, &FCOD_fcod_feedChannel, &AFUN_feed1_channel, feed1);
    feedArray(m_feed2Chan, &IST_calc_feedChannel, &FCOD_fcod_feedChannel, &AFUN_feed2_channel, feed2);
    feedArray(m_feed1Meas, &IST_calc_measMode, &FCOD_fcod_measMode, &AFUN_feed1_measMode, feed1);
    feedArray(m_feed2Meas, &IST_calc_measMode, &FCOD_fcod_measMode, &AFUN_feed2_measMode, feed2);
    common(m_feed1Gate, &IST_calc_gateNumber, nullptr, &AFUN_feed1_gate);
    common(m_feed2Gate, &IST_calc_gateNumber, nullptr, &AFUN_feed2_gate);
    auto windowEnum = [&](CQzlEnumArrayObj& a, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af) {
        common(a, ist, fcode, af);
        a.setIstate(ist, kWindows);
        a.setSize(kWindows);
        a.setpIndex(&m_measIndex, &m_measIndex, &m_measIndex);
    };
    windowEnum(m_feedFunc, &IST_feedFunction, &FCOD_fcod_feedFunction, &AFUN_feedFunction);
    windowEnum(m_feedComb, &IST_feedCombination, &FCOD_fcod_feedCombination, &AFUN_feedCombination);
    windowEnum(m_measHold, &IST_meas_hold, &FCOD_fcod_measHold, &AFUN_measHold);
    windowEnum(m_recorderOutput, &IST_calc_recorderOutput, &FCOD_fcod_recorderOutput, &AFUN_recorderOutput);
    m_recorderOutput.setLabelMess(MESS_sorrelRecorder);
    // The choice lists' titles.
    m_feed1Chan.setNameMess(MESS_sorrelFeed1Chan);
    m_feed1Meas.setNameMess(MESS_sorrelFeed1Meas);
    m_feed2Chan.setNameMess(MESS_sorrelFeed2Chan);
    m_feed2Meas.setNameMess(MESS_sorrelFeed2Meas);
    m_feedFunc.setNameMess(MESS_sorrelFeedFunction);
    m_feedComb.setNameMess(MESS_sorrelFeedCombination);
    m_measHold.setNameMess(MESS_sorrelMeasHold);
    m_recorderOutput.setNameMess(MESS_title_Recorder);
    auto windowBool = [&](CQzlBooleanArrayObj& a, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af,
                          const Mcat_MessageNode* label) {
        common(a, ist, fcode, af);
        a.setIstate(ist, kWindows);
        a.setSize(kWindows);
        a.setLabelMess(label);
        a.setpIndex(&m_measIndex, &m_measIndex, &m_measIndex);
    };
    windowBool(m_offsetCheck, &IST_calc_gain_state, &FCOD_fcod_calc_gain_state, &AFUN_displayOffsetOnOff,
              MESS_sorrelOffset);
    windowBool(m_relativeCheck, &IST_calc_rel_state, &FCOD_fcod_calc_rel_state, &AFUN_relLevel, MESS_sorrelRelative);
    windowBool(m_limitsCheck, &IST_calc_lim_state, &FCOD_fcod_calc_lim_state, &AFUN_calcLimOnOff, MESS_sorrelLimits);
    common(m_offsetValue, &IST_calc_gain_mag, nullptr, &AFUN_displayOffset);
    common(m_limitsMin, &IST_calc_lim_low, nullptr, &AFUN_calcLimMin);
    common(m_limitsMax, &IST_calc_lim_upp, nullptr, &AFUN_calcLimMax);
    common(m_recorderMin, &IST_recorderMin, nullptr, &AFUN_recorderMin);
    common(m_recorderMax, &IST_recorderMax, nullptr, &AFUN_recorderMax);
    for (ISubject* o : std::initializer_list<ISubject*>{
             &m_offsetCheck, &m_relativeCheck, &m_limitsCheck, &m_recorderOutput, &m_feedFunc, &m_feed1Chan,
             &m_feed2Chan, &m_feed1Meas, &m_feed2Meas})
        watch(o);
}

void MeasSetupParameters::update(ISubject* subject) {
    if (screen == nullptr) return;
    if (subject == &m_offsetCheck) screen->updateOffsetCheck(OffsetCheckIsSet());
    else if (subject == &m_relativeCheck) screen->updateRelativeCheck(RelativeCheckIsSet());
    else if (subject == &m_limitsCheck) screen->updateLimitsCheck(LimitsCheckIsSet());
    else if (subject == &m_recorderOutput)
        screen->updateRecorderOutput(!RecorderOutputAutoIsSet() && !RecorderOutputIsOff());
    else screen->updateFeedFunc(FeedFuncIsSet());
}

bool MeasSetupParameters::CheckChannel() {
    return istReadEnum(IST_calc_feedChannel, 2 * selectedWindow()) >= kChannelC;
}
bool MeasSetupParameters::FeedFuncIsSet() { return istReadEnum(IST_feedFunction, selectedWindow()) == kCombined; }
bool MeasSetupParameters::RecorderOutputAutoIsSet() {
    const int r = istReadEnum(IST_calc_recorderOutput, selectedWindow());
    return r == kAuto1 || r == kAuto2;
}
bool MeasSetupParameters::RecorderOutputIsSet() { return !RecorderOutputIsOff(); }
bool MeasSetupParameters::RecorderOutputIsOff() {
    return istReadEnum(IST_calc_recorderOutput, selectedWindow()) == kOff;
}
bool MeasSetupParameters::OffsetCheckIsSet() { return istReadBool(IST_calc_gain_state, selectedWindow()) != 0; }
bool MeasSetupParameters::RelativeCheckIsSet() { return istReadBool(IST_calc_rel_state, selectedWindow()) != 0; }
bool MeasSetupParameters::LimitsCheckIsSet() { return istReadBool(IST_calc_lim_state, selectedWindow()) != 0; }

void MeasSetupParameters::UpdateMeas(int window, const char* text) {
    if (window != selectedWindow() || text == nullptr) return;
    ScreensLock held;
    m_relativeMeas.setText(text);
}
