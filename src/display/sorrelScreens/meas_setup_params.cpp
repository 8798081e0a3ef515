/*
 * Binds the measurement setup parameters to their state cells and turns changes in them into
 * actions on the measurement windows and the screen. open() does the binding and then starts the
 * watch; from then on update() picks the handler by the object that changed. The handlers tell a
 * front-panel edit from another change by flags on the screen, compare the value with the one the
 * screen kept from before, and pass a real difference on to the front panel or the calculation
 * code. Per-window work uses the active window, and values held per feed sit at element 2 * window
 * + feed.
 */
#include "src/display/sorrelScreens/meas_setup_params.h"

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "include/meas_types.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/dataentry_windows.h"
#include "src/display/display.h"
#include "src/display/sorrelScreens/meas_setup_screen.h"
#include "src/display/window_items.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/meas/window.h"
#include "src/scpi/scpi_settings.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

namespace {

constexpr int kWindows = 4;
constexpr int kFeedFunctionRows = 5, kFeeds = 2, kRecorders = 2;
constexpr int kFeedSingle = 0, kFeedComb = 1;

// Together with recorderOf() this splits an output into its recorder and its scaling;
// recorderOutputChange() needs both to tell a mere change of scaling from a change of recorder.
bool isAuto(int output) { return output == REC_OUT_AUTO_1 || output == REC_OUT_AUTO_2; }
// The recorder element an output names: 0 for recorder 1, 1 for recorder 2,
// -1 for none.
int recorderOf(int output) {
    switch (output) {
    case REC_OUT_1:
    case REC_OUT_AUTO_1: return 0;
    case REC_OUT_2:
    case REC_OUT_AUTO_2: return 1;
    default: return -1;
    }
}

// A number out of range or a channel that is not there counts as not in peak mode, so callers can
// pass a state value unchecked.
bool channelInPeak(int c) {
    const Channel* ch = c >= 0 && c < NUMBER_OF_CHANNELS ? channels[c] : nullptr;
    return ch != nullptr && ch->mode == PEAK_MODE;
}

}  // namespace

// ---- reading texts ----------------------------------------------------------------------------

MeasSetupParameters::MeasString::MeasString(unsigned count, CQzlInt32Obj* index)
    : m_count(count), m_pIndex(index), m_strs(count), m_states(count) {
    reset();
}

// Falls back to element 0 when there is no index object or its value is out of range: with four
// elements, an index of 4 or -1 gives 0.
unsigned MeasSetupParameters::MeasString::Index() {
    const long i = m_pIndex != nullptr ? m_pIndex->get() : 0;
    return i >= 0 && i < long(m_count) ? unsigned(i) : 0;
}

void MeasSetupParameters::MeasString::setState(tState s) {
    for (tState& t : m_states) t = s;
}

void MeasSetupParameters::MeasString::reset() {
    for (unsigned i = 0; i < m_count; ++i) reset(i);
}

void MeasSetupParameters::MeasString::setState(tState s, unsigned i) {
    if (i < m_count) m_states[i] = s;
}

// Empties the text and marks it unavailable without notifying, so observers do not learn of a
// reset from here.
void MeasSetupParameters::MeasString::reset(unsigned i) {
    if (i >= m_count) return;
    m_strs[i].clear();
    m_states[i] = STATE_na;
}

// The state is set before the notification, so an observer that reads back at once finds the
// element available.
void MeasSetupParameters::MeasString::SetStateAndNotify(unsigned i) {
    if (i >= m_count) return;
    m_states[i] = STATE_ok;
    notify();
}

void MeasSetupParameters::MeasString::setString(const char* text, unsigned i) {
    if (i >= m_count) return;
    // A null text is stored as an empty one and still ends up as STATE_ok; only reset() or
    // setState() makes an element unavailable again.
    m_strs[i] = text != nullptr ? text : "";
    SetStateAndNotify(i);
}

// Gives the recorder of the active window's output, or the last one found when there is none.
// After REC_OUT_AUTO_2 the result is 1, and it stays 1 when the output goes to REC_OUT_NONE, so
// the recorder minimum and maximum still have an element to refer to.
long MeasSetupParameters::RecorderIndex::get() {
    const int w = istReadEnum(IST_active_window, 0);
    const int r = recorderOf(w >= 0 && w < kWindows ? istReadEnum(IST_calc_recorderOutput, w) : REC_OUT_NONE);
    if (r != -1) kept = r;
    return kept;
}

// ---- the collection -----------------------------------------------------------------------------

MeasSetupParameters* measSetupParams_create() {
    auto* p = new MeasSetupParameters;
    p->open();
    return p;
}

MeasSetupParameters::MeasSetupParameters()
    : m_relativeMeas(kWindows, &m_measIndex),
      m_feed1(std::make_unique<FeedData>(0)),
      m_feed2(std::make_unique<FeedData>(1)) {}

// The body runs while the members still exist, so the watched objects are let go before they are
// destroyed.
MeasSetupParameters::~MeasSetupParameters() {
    stopWatching();
    leaveCoupling();
}

void MeasSetupParameters::open() {
    CQzlParamCollection::open();
    IQzlHandles* handles = getQzlHandles();
    struct Texts {
        const Mcat_MessageNode *name, *label;
    };
    // A null entry leaves that property of the object as it was, which is how the index objects
    // get no function code and some parameters no edit function.
    auto bind = [&](CQzlBaseObj& o, Texts t, Qzl_FcodCell fcode, Qzl_AfunCell format, Qzl_AfunCell edit) {
        o.setQzlHandles(handles);
        if (t.name != nullptr) o.setNameMess(t.name);
        if (t.label != nullptr) o.setLabelMess(t.label);
        if (fcode != nullptr) o.setFcode(fcode);
        if (format != nullptr) o.setFormatAfun(format);
        if (edit != nullptr) o.setEditAfun(edit);
    };
    bind(m_measIndexEnum, {}, nullptr, nullptr, nullptr);
    // The two index objects follow different cells: this one gives the handlers their window
    // through activeWindow(), while m_measIndex picks the element inside the parameter arrays.
    m_measIndexEnum.setIstate(&IST_active_window);
    bind(m_measIndex, {nullptr, MESS_sorrelMeasurement}, nullptr, nullptr, nullptr);
    m_measIndex.setIstate(&IST_active_window_index);
    // Feed cells have two dimensions, five rows of two feeds. m_measIndex moves along the rows and
    // the FeedData object stands for the feed, so the parameters of feed 1 and feed 2 share one
    // state cell and differ only in the object passed last.
    auto feed = [&](auto& a, Texts t, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af, FeedData* which) {
        bind(a, t, fcode, af, af);
        a.setIstate(ist, kFeedFunctionRows, kFeeds);
        a.setpIndex(&m_measIndex, &m_measIndex, &m_measIndex, &m_measIndex, &m_measIndex, which);
    };
    // For cells with one element per row; the size goes both to the state binding and to the
    // object itself, and m_measIndex picks the element.
    auto window = [&](auto& a, Texts t, Qzl_IstCell ist, int size, Qzl_FcodCell fcode, Qzl_AfunCell format,
                      Qzl_AfunCell edit) {
        bind(a, t, fcode, format, edit);
        a.setIstate(ist, size);
        a.setSize(size);
        a.setpIndex(&m_measIndex, &m_measIndex, &m_measIndex);
    };
    const Texts none{MESS_stringNull, MESS_stringNull};
    feed(m_feed1Chan, {MESS_sorrelFeed1Chan, MESS_stringNull}, &IST_calc_feedChannel, &FCOD_fcod_feedChannelUSBOption,
         &AFUN_feed1_channelUSBOption, m_feed1.get());
    feed(m_feed1Gate, {MESS_sorrelFeed1Gate, MESS_stringNull}, &IST_calc_gateNumber, &FCOD_fcod_feedGate,
         &AFUN_feed1_gate, m_feed1.get());
    feed(m_feed1Meas, {MESS_sorrelFeed1Meas, MESS_stringNull}, &IST_calc_measMode, &FCOD_fcod_measMode,
         &AFUN_feed1_measMode, m_feed1.get());
    window(m_feedFunc, {MESS_sorrelFeedFunction, MESS_stringNull}, &IST_feedFunction, kFeedFunctionRows,
           &FCOD_fcod_feedFunction, &AFUN_feedFunction, &AFUN_feedFunction);
    feed(m_feed2Chan, {MESS_sorrelFeed2Chan, MESS_stringNull}, &IST_calc_feedChannel, &FCOD_fcod_feedChannelUSBOption,
         &AFUN_feed2_channelUSBOption, m_feed2.get());
    feed(m_feed2Gate, {MESS_sorrelFeed2Gate, MESS_stringNull}, &IST_calc_gateNumber, &FCOD_fcod_feedGate,
         &AFUN_feed2_gate, m_feed2.get());
    feed(m_feed2Meas, {MESS_sorrelFeed2Meas, MESS_stringNull}, &IST_calc_measMode, &FCOD_fcod_measMode,
         &AFUN_feed2_measMode, m_feed2.get());
    window(m_feedComb, {MESS_sorrelFeedCombination, MESS_stringNull}, &IST_feedCombination, kFeedFunctionRows,
           &FCOD_fcod_feedCombination, &AFUN_feedCombination, nullptr);
    window(m_offsetCheck, {nullptr, MESS_sorrelOffset}, &IST_calc_gain_state, kFeedFunctionRows,
           &FCOD_fcod_calc_gain_state, &AFUN_displayOffsetOnOff, nullptr);
    window(m_offsetValue, {MESS_sorrelOffset, nullptr}, &IST_calc_gain_mag, kFeedFunctionRows,
           &FCOD_fcod_calc_gain_mag_fp, &AFUN_displayOffset, &AFUN_displayOffset);
    m_offsetValue.setLabelMess(MESS_stringNull);  // the check box carries the label
    window(m_relativeCheck, {nullptr, MESS_sorrelRelative}, &IST_calc_rel_state, kFeedFunctionRows,
           &FCOD_fcod_calc_rel_state, &AFUN_relOnOff, nullptr);
    window(m_relativeValue, {MESS_sorrelRelative, MESS_stringNull}, &IST_calc_rel_mag_watts, kFeedFunctionRows,
           &FCOD_fcod_relMagLevel, &AFUN_relLevelMagDbmW, nullptr);
    window(m_measHold, {MESS_sorrelMeasHold, MESS_stringNull}, &IST_meas_hold, kWindows, &FCOD_fcod_measHold,
           &AFUN_measHold, &AFUN_measHold);
    // The limits have an element per window like their maximum: bound to
    // two they would read as unavailable for the lower measurements.
    window(m_limitsCheck, {nullptr, MESS_sorrelLimits}, &IST_calc_lim_state, kFeedFunctionRows,
           &FCOD_fcod_calc_lim_state, &AFUN_calcLimOnOff, nullptr);
    window(m_limitsMin, none, &IST_calc_lim_low, kFeedFunctionRows, &FCOD_fcod_calc_lim_low_fp, &AFUN_calcLimMin,
           &AFUN_calcLimMin);
    window(m_limitsMax, none, &IST_calc_lim_upp, kFeedFunctionRows, &FCOD_fcod_calc_lim_upp_fp, &AFUN_calcLimMax,
           &AFUN_calcLimMax);
    window(m_recorderOutput, {MESS_title_Recorder, MESS_sorrelRecorder}, &IST_calc_recorderOutput,
           kFeedFunctionRows, &FCOD_fcod_recorderOutput, &AFUN_recorderOutput, &AFUN_recorderOutput);
    // The recorder limits are indexed by recorder and not by window. m_recorderIndex works out the
    // element from the active window's output, so two windows on the same recorder share one
    // minimum and maximum.
    auto recorder = [&](CQzlFloat64ArrayObj& a, const Mcat_MessageNode* name, Qzl_IstCell ist, Qzl_FcodCell fcode,
                        Qzl_AfunCell af) {
        bind(a, {name, MESS_stringNull}, fcode, af, af);
        a.setIstate(ist, kRecorders);
        a.setSize(kRecorders);
        a.setpIndex(&m_recorderIndex, &m_recorderIndex, &m_recorderIndex);
    };
    recorder(m_recorderMin, MESS_AFUN_RecorderMin, &IST_recorderMin, &FCOD_recorderMin_fp, &AFUN_recorderMin);
    recorder(m_recorderMax, MESS_AFUN_RecorderMax, &IST_recorderMax, &FCOD_recorderMax_fp, &AFUN_recorderMax);
    // The watch starts after the binding, so setting up the objects does not reach update()
    // through it. The numeric values, such as the offset, the limits and the recorder range, are
    // left out because update() has no work for them.
    for (ISubject* s : std::initializer_list<ISubject*>{
             &m_measIndexEnum, &m_measIndex, &m_feed1Chan, &m_feed1Gate, &m_feed1Meas, &m_feedFunc, &m_feed2Chan,
             &m_feed2Gate, &m_feed2Meas, &m_feedComb, &m_offsetCheck, &m_relativeCheck, &m_measHold,
             &m_limitsCheck, &m_recorderOutput})
        watch(s);
}

// Keeps the window within 0 to 3, taking 0 for anything else; the result indexes
// calculate->windows and the feed elements, so it must stay in range.
int MeasSetupParameters::activeWindow() {
    const int w = m_measIndexEnum.get();
    return w >= 0 && w < kWindows ? w : 0;
}

// The screen may not exist, so it is tested before each use. Subjects without a branch, such as
// m_measHold, pass through with no action.
void MeasSetupParameters::update(ISubject* subject) {
    const int w = activeWindow();
    MeasSetupScreen* s = screen;
    if (subject == &m_measIndexEnum) return;
    if (subject == &m_feed1Chan || subject == &m_feed2Chan) {
        UpdateChannel(subject == &m_feed1Chan ? 0 : 1);
    } else if (subject == &m_feed1Gate || subject == &m_feed2Gate) {
        UpdateGate(subject == &m_feed1Gate ? 0 : 1);
    } else if (subject == &m_feedFunc) {
        feedFunctionChange(w);
    } else if (subject == &m_feedComb) {
        // The combination is passed on only for a front-panel edit, with both feeds in use and a
        // value that differs from the one before the edit.
        if (s != nullptr && s->IsFrontPanelUpdate() && FeedFuncIsSet() &&
            istReadEnum(IST_feedCombination, w) != s->OldFeedCombination())
            fpanel_feedCombinationChange(window_t(w));
    } else if (subject == &m_offsetCheck) {
        if (s != nullptr) s->updateOffsetCheck(m_offsetCheck.get(w));
    } else if (subject == &m_relativeCheck) {
        // This runs whether or not there is a screen, unlike the update of the check box after it.
        infoWindowUpdate(IST_calc_rel_state);
        if (s != nullptr) s->updateRelativeCheck(m_relativeCheck.get(w));
    } else if (subject == &m_limitsCheck) {
        if (s != nullptr) s->updateLimitsCheck(m_limitsCheck.get(w));
    } else if (subject == &m_recorderOutput) {
        recorderOutputChange(w);
    }
}

// Acts on the measurement only for a front-panel edit that changed the function, but brings the
// screen's feed display up to date after a change from elsewhere too.
void MeasSetupParameters::feedFunctionChange(int w) {
    MeasSetupScreen* s = screen;
    if (s != nullptr && s->IsFrontPanelUpdate()) {
        const int old = s->OldFeedFunction();
        const int now = istReadEnum(IST_feedFunction, w);
        if (old != now) {
            ScreenWndInst_t* select = display != nullptr ? display->measSelectWnd : nullptr;
            if (old == kFeedComb) {
                if (select != nullptr) measSelectWnd_setSingleFeed(select);
            } else {
                // Before two feeds are combined, a peak-to-average mode on just one of them is
                // evened out. If feed 1 has it, feed 2 takes it over when its channel is in peak
                // mode; otherwise feed 1 takes the mode of feed 2. If feed 2 has it, feed 2 takes
                // the mode of feed 1. Other differing modes are left alone. For window 1 the two
                // modes are elements 2 and 3.
                const int m1 = istReadEnum(IST_calc_measMode, 2 * w), m2 = istReadEnum(IST_calc_measMode, 2 * w + 1);
                if (m1 != m2) {
                    if (m1 == PEAK_TO_AVERAGE) {
                        if (channelInPeak(istReadEnum(IST_calc_feedChannel, 2 * w + 1)))
                            (void)scpi_calcMeasModeChangeReq(window_t(w), FEED2, measMode_t(m1));
                        else
                            (void)scpi_calcMeasModeChangeReq(window_t(w), FEED1, measMode_t(m2));
                    } else if (m2 == PEAK_TO_AVERAGE) {
                        (void)scpi_calcMeasModeChangeReq(window_t(w), FEED2, measMode_t(m1));
                    }
                }
                if (select != nullptr) measSelectWnd_setDualFeed(select);
            }
            // Comes after the modes are adjusted and the select window is switched, and runs for a
            // change in either direction.
            fpanel_feedFunctionChange(window_t(w));
        }
    }
    if (s != nullptr) s->updateFeedFunc(m_feedFunc.get(w) != kFeedSingle);
}

void MeasSetupParameters::UpdateChannel(int feed) {
    MeasSetupScreen* s = screen;
    // Both feed parameters are bound to the same cell, so the feed number has to match the one
    // edited. Returning here leaves the flag set, and the notification for the right feed can
    // still use it.
    if (s == nullptr || !s->IsFrontPanelUpdate() || s->FeedNum() != feed) return;
    const int w = activeWindow();
    // For window 3 and the second feed this reads element 2 * 3 + 1 = 7.
    const int now = istReadEnum(IST_calc_feedChannel, 2 * w + feed);
    if (now != s->OldChannel()) fpanel_feedChannelChange(windowFeed_t(feed), window_t(w));
    // Automatic recorder scaling is not kept with channel C or D, so the screen is asked to switch
    // the output.
    if ((now == CHANNEL_C || now == CHANNEL_D) && RecorderOutputAutoIsSet()) s->switchRecorderOutput();
    // Cleared last, so that a later change from elsewhere is not taken for this edit.
    s->ClearFrontPanelUpdate();
}

void MeasSetupParameters::UpdateGate(int feed) {
    MeasSetupScreen* s = screen;
    if (s == nullptr || !s->IsFrontPanelUpdate() || s->FeedNum() != feed) return;
    const int w = activeWindow();
    // The old gate is narrowed to the type of the state cell, so the two are compared at the same
    // width.
    const Qzl_UInt8 old = Qzl_UInt8(s->OldGate());
    const Qzl_UInt8 now = istRead<Qzl_UInt8>(IST_calc_gateNumber, 2 * w + feed, QZL_TYPE_U8, 0);
    windowInst_t* calc = calculate != nullptr ? calculate->windows[w] : nullptr;
    // Without a calculation window the change is not passed on, but the edit still counts as
    // handled and its flag is cleared below.
    if (old != now && calc != nullptr) calc->gateNumberChange(calc, windowFeed_t(feed));
    s->ClearFrontPanelUpdate();
}

void MeasSetupParameters::recorderOutputChange(int w) {
    MeasSetupScreen* s = screen;
    if (s != nullptr && s->IsFpRecorderUpdate()) {
        const int now = istReadEnum(IST_calc_recorderOutput, w);
        // The calls below can change the output again. Suspending the watch keeps that from
        // entering this method a second time while the edit flag is still set.
        dontWatch(&m_recorderOutput);
        const int old = fpWindows.ist_enum;
        if (now != old) {
            const int r = recorderOf(now);
            // With the same recorder before and after, only the scaling changed, and writing that
            // recorder's flag is enough: from REC_OUT_1 to REC_OUT_AUTO_1, r is 0 and element 0
            // becomes 1. Going to REC_OUT_2 or REC_OUT_NONE takes the other branch, through the
            // calculation window.
            if (r != -1 && r == recorderOf(old) && isAuto(now) != isAuto(old)) {
                IstSafeWriteBool(IST_recorderAutoScale, isAuto(now) ? 1 : 0, r);
            } else if (windowInst_t* calc = calculate != nullptr ? calculate->windows[w] : nullptr) {
                calc->recorderOutputChange(calc, recorderOutput_t(now), 1);
            }
        }
        // The state is read again here, after the change has been handled. Automatic scaling is
        // given up when feed 1 is on channel C or D or when the two feeds are combined.
        if (RecorderOutputAutoIsSet() && (CheckChannel() || FeedFuncIsSet())) s->switchRecorderOutput();
        watch(&m_recorderOutput);
        s->ClearFpRecorderUpdate();
    }
    // True only for an output with fixed scaling: REC_OUT_2 gives true, REC_OUT_AUTO_2 and
    // REC_OUT_NONE give false. It runs for changes from elsewhere as well.
    if (s != nullptr) s->updateRecorderOutput(!RecorderOutputAutoIsSet() && !RecorderOutputIsOff());
}

void MeasSetupParameters::UpdateMeas(int index, const char* text) {
    // The range is tested while the index is still signed, so a negative one is dropped before the
    // conversion to unsigned.
    if (index < 0 || index >= kWindows) return;
    // setString() notifies its observers before it returns, so they run with the screens lock
    // held.
    ScreensLock held;
    m_relativeMeas.setString(text, unsigned(index));
}

// ---- queries ----------------------------------------------------------------------------------------

bool MeasSetupParameters::FeedFuncIsSet() { return istReadEnum(IST_feedFunction, activeWindow()) == kFeedComb; }
// Like the queries around it, this reads the state for the active window at the time of the call,
// so the answer can differ from one call to the next.
bool MeasSetupParameters::OffsetCheckIsSet() { return istReadBool(IST_calc_gain_state, activeWindow()) != 0; }
bool MeasSetupParameters::RelativeCheckIsSet() { return istReadBool(IST_calc_rel_state, activeWindow()) != 0; }
bool MeasSetupParameters::LimitsCheckIsSet() { return istReadBool(IST_calc_lim_state, activeWindow()) != 0; }
// True for the automatic outputs too; RecorderOutputAutoIsSet() tells those apart.
bool MeasSetupParameters::RecorderOutputIsSet() { return !RecorderOutputIsOff(); }
bool MeasSetupParameters::RecorderOutputAutoIsSet() {
    return isAuto(istReadEnum(IST_calc_recorderOutput, activeWindow()));
}
bool MeasSetupParameters::RecorderOutputIsOff() {
    return istReadEnum(IST_calc_recorderOutput, activeWindow()) == REC_OUT_NONE;
}
// Looks at the first feed only, element 2 * window, so for window 2 it reads element 4;
// recorderOutputChange() covers the case of two feeds with FeedFuncIsSet().
bool MeasSetupParameters::CheckChannel() {
    const int c = istReadEnum(IST_calc_feedChannel, 2 * activeWindow());
    return c == CHANNEL_C || c == CHANNEL_D;
}
