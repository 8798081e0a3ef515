/*
 * Binds the two CCDF read-out points to their instrument-state cells and turns a change of either
 * into result texts. After open has tied both arrays to the channel index and begun watching them,
 * update asks the channel's controller through smallCcdfAnswers and stores the formatted answer in
 * a MeasString, which notifies its observers. synch moves the trace channel cell, and with it the
 * element that the arrays and texts show. smallCCDFParams_create opens the collection before
 * handing it out.
 */
#include "src/display/sorrelScreens/small_ccdf_params.h"

#include <cmath>
#include <cstdio>

#include "include/channel.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

// The lambdas capture nothing, so they convert to plain function pointers. Replacing an entry
// redirects update and the screen's updatescreen alike, since both ask through this table.
SmallCcdfAnswers smallCcdfAnswers = {
    [](CCDFCtrl* c, bool wait, float percent, float* dB) { return c->getPowerMeasurement(wait, percent, dB); },
    [](CCDFCtrl* c, bool wait, float dB, float* percent) { return c->getProbabiltyMeasurement(wait, dB, percent); },
    [](CCDFCtrl* c, bool wait, resultsTable_t* out) { return c->getCDDFTableData(wait, out); },
};

namespace {

// The text of a result not known yet, and of one that is not a number.
constexpr const char* kUnknown = ": --- ";
constexpr const char* kNotANumber = ": ---";
// Room for the widest number: the largest float prints 39 digits before the point, so with sign,
// three decimals, the leading ": " and the trailing " dB" it takes 49 characters and a terminator.
constexpr size_t kTextSize = 64;

}  // namespace

// The range test comes before the array is indexed, so channel 2 (C) gives null without reading
// channels. Callers take null as nothing to ask and return.
CCDFCtrl* smallCcdf_controller(int channel) {
    if (channel < 0 || channel >= kCcdfChannels) return nullptr;
    const Channel* ch = channels[channel];
    return ch != nullptr ? ch->ccdf : nullptr;
}

double smallCcdf_point(const Is_IdStruct* v, int channel) {
    return channel >= 0 && channel < kCcdfChannels ? istReadF64(v, channel) : 0.0;
}

// ---- MeasString -------------------------------------------------------------------------------

SmallCCDFParamCollection::MeasString::MeasString(uint32_t count, CQzlInt32Obj* index)
    : m_count(count), m_pIndex(index), m_strs(count), m_states(count, STATE_na) {}

// Without an index object the list shows element 0. The value is not range-checked here; the
// readers do that with holds.
int SmallCCDFParamCollection::MeasString::Index() {
    return m_pIndex != nullptr ? static_cast<int>(m_pIndex->get()) : 0;
}

void SmallCCDFParamCollection::MeasString::setState(tState s) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (tState& e : m_states) e = s;
}

void SmallCCDFParamCollection::MeasString::setState(tState s, int i) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (holds(i)) m_states[size_t(i)] = s;
}

tState SmallCCDFParamCollection::MeasString::getState() {
    const int i = Index();
    std::lock_guard<std::mutex> hold(m_lock);
    return holds(i) ? m_states[size_t(i)] : STATE_na;
}

// Locks once per element inside reset(i): m_lock is not recursive, so it cannot be held around the
// loop.
void SmallCCDFParamCollection::MeasString::reset() {
    for (int i = 0; i < static_cast<int>(m_count); ++i) reset(i);
}

void SmallCCDFParamCollection::MeasString::reset(int i) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!holds(i)) return;
    m_strs[size_t(i)].clear();
    m_states[size_t(i)] = STATE_na;
}

void SmallCCDFParamCollection::MeasString::SetStateAndNotify(int i) {
    setState(STATE_ok, i);
    notify();
}

void SmallCCDFParamCollection::MeasString::setString(const char* text, int i) {
    {
        // The inner block gives m_lock back before SetStateAndNotify, which takes it again in
        // setState; holding a std::mutex across that could deadlock. Observers reached by notify
        // can then call getString or getState too.
        std::lock_guard<std::mutex> hold(m_lock);
        if (!holds(i)) return;
        m_strs[size_t(i)] = text != nullptr ? text : "";
    }
    SetStateAndNotify(i);
}

std::string SmallCCDFParamCollection::MeasString::text(int i) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return holds(i) ? m_strs[size_t(i)] : std::string();
}

const char* SmallCCDFParamCollection::MeasString::getString() {
    // text copies the characters under the lock, and this per-thread buffer keeps the copy after
    // it, so a setString from another task cannot change what the caller is reading.
    thread_local std::string shown;
    shown = text(Index());
    return shown.c_str();
}

// ---- the collection ---------------------------------------------------------------------------

SmallCCDFParamCollection* smallCCDFParams_create() {
    if (qzlManager == nullptr) return nullptr;
    auto* p = new SmallCCDFParamCollection;
    p->open();
    return p;
}

void SmallCCDFParamCollection::open() {
    CQzlParamCollection::open();
    channelIndex.setQzlHandles(getQzlHandles());
    channelIndex.setIstate(&IST_ist_traceChannel);
    channelIndex.setMinMaxIstate(&IST_ist_channel_min, &IST_ist_channel_max);
    struct Point {
        CQzlFloat64ArrayObj& o;
        Qzl_IstCell ist;
        Qzl_FcodCell fcode;
        Qzl_AfunCell af;
        const Mcat_MessageNode* message;
    };
    for (const Point& p : {Point{yScalePerParam, &IST_ccdf_yscalePer, &FCOD_fcod_pst_ccdf_power_2,
                                 &AFUN_afun_ccdf_yscalePer, MESS_percent},
                           Point{xScaledBParam, &IST_ccdf_xscaledB, &FCOD_fcod_pst_ccdf_prob_2,
                                 &AFUN_afun_ccdf_xscaledB, MESS_dB}}) {
        p.o.setQzlHandles(getQzlHandles());
        p.o.setIstate(p.ist, kCcdfChannels);
        p.o.setFcode(p.fcode);
        p.o.setAfun(p.af);
        p.o.setNameMess(p.message);
        p.o.setLabelMess(p.message);
        p.o.setpIndex(&channelIndex, &channelIndex, &channelIndex);
    }
    // Watching starts once both points are fully bound, so update does not meet a half-configured
    // member.
    watch(&yScalePerParam);
    watch(&xScaledBParam);
}

int SmallCCDFParamCollection::shownChannel() { return static_cast<int>(channelIndex.get()); }

void SmallCCDFParamCollection::update(ISubject* subject) {
    // The channel whose point the screen edits: the one it shows.
    const int ch = shownChannel();
    CCDFCtrl* ccdf = smallCcdf_controller(ch);
    if (ccdf == nullptr) return;
    // Both answers are blanked before the controller is asked with wait set, so an old result does
    // not stand beside the new point meanwhile. The null test above has also limited ch to 0 or 1.
    display_dB_param.setString(kUnknown, ch);
    display_per_param.setString(kUnknown, ch);
    char text[kTextSize] = "";
    if (subject == &yScalePerParam) {
        // The cell holds a fraction: 0.01 asks for the level at 1 percent, and an answer of 7.5 is
        // shown as ": 7.500 dB".
        const auto percent = static_cast<float>(smallCcdf_point(IST_ccdf_yscalePer, ch) * 100.0);
        float level = 0.0f;
        smallCcdfAnswers.level(ccdf, true, percent, &level);
        if (std::isnan(level)) std::snprintf(text, sizeof text, "%s", kNotANumber);
        else std::snprintf(text, sizeof text, ": %.3f dB", double(level));
        display_dB_param.setString(text, ch);
    } else if (subject == &xScaledBParam) {
        const auto dB = static_cast<float>(smallCcdf_point(IST_ccdf_xscaledB, ch) * 100.0);
        float probability = 0.0f;
        smallCcdfAnswers.probability(ccdf, true, dB, &probability);
        if (std::isnan(probability)) std::snprintf(text, sizeof text, "%s", kNotANumber);
        else std::snprintf(text, sizeof text, ": %.3f %%", double(probability));
        display_per_param.setString(text, ch);
    }
    display_sample_param.setString(kUnknown, ch);
    display_elapsed_param.setString(kUnknown, ch);
}

void SmallCCDFParamCollection::synch() {
    Qzl_Int32 channel = fpanel_traceFeedSelection();
    // Without an instrument-state handle the cell keeps its value. channelIndex is bound to the
    // same cell, so a feed of 2 (C) makes shownChannel return 2, for which update does nothing.
    if (Is_Handle is = istateHandle) is->safeWrite(is, IST_ist_traceChannel, &channel, 0, QZL_TYPE_I32);
}
