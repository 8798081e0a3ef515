// The CCDF table window of a channel area: for six probabilities from 10 %
// down to 0.0001 %, the level in dB above the average power that the feed
// channel's signal exceeds that often, in a ruled two-column table.  Its
// mode, hold and indicator slots do nothing: the table shows none of them.
// Task DISP only (and start-up).
#include <cstdio>

#include "src/display/ccdfctrlwnd.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/measwnd.h"
#include "src/display/measwnd_kind.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"

namespace {

constexpr PenId FOCUSED = 19, UNFOCUSED = 20, SCREEN_BACKGROUND = 16, RULE_PEN = 1;
constexpr const char* NO_LEVEL = "-----dB";
constexpr int TABLE_POINTS = 19;

// Six rows of 16 units between x 60 and 175, and the column rule at 117.
const DcUnits pctPoints[TABLE_POINTS * 2] = {60,  -4,  175, -4,  175, -20, 60,  -20, 60,  -36, 175, -36, 175,
                                             -52, 60,  -52, 60,  -68, 175, -68, 175, -84, 60,  -84, 60,  -100,
                                             175, -100, 175, -4, 117, -4,  117, -100, 60, -100, 60, -4};

CcdfTabWnd_Tag* as(MeasWndInst_t* m) { return static_cast<CcdfTabWnd_Tag*>(m); }

channel_t feedOf(const MeasWndInst_t* m) {
    const window_t w = m->whichWindow;
    return traceWnd_feedChannel(fpWindows.traceFeed[w == UPPER_WINDOW || w == UPPER_BOTTOM_WINDOW ? 0 : 1]);
}

void resetMeasurement(MeasWndInst_t* m) {
    if (measWnd_updatesHeld()) return;
    for (Item v : as(m)->pctValue) velloch_reDrawText(v, NO_LEVEL);
}

// A level is shown only strictly between 0 and 100 dB: 0 is the controller's
// "not reached", and anything else no level a signal has.
void updateMeasurement(MeasWndInst_t* m, double, bool) {
    if (measWnd_updatesHeld()) return;
    resultsTable_t r{};
    if (!ccdf_table(feedOf(m), false, &r)) {
        m->resetMeasurement(m);
        return;
    }
    const float levels[CCDF_TABLE_ROWS] = {r.prob_10_per,  r.prob_1_per,    r.prob_pt1_per,
                                           r.prob_pt01_per, r.prob_pt001_per, r.prob_pt0001_per};
    for (int i = 0; i < CCDF_TABLE_ROWS; ++i) {
        char text[MEAS_TEXT_SIZE] = "";
        if (levels[i] > 0.0f && levels[i] < 100.0f) std::snprintf(text, sizeof text, "%3.2fdB", double(levels[i]));
        velloch_reDrawText(as(m)->pctValue[i], text[0] != '\0' ? text : NO_LEVEL);
    }
}

void connect(MeasWndInst_t* m, window_t w, bool showNow) {
    m->whichWindow = w;
    if (display != nullptr) display->meas_window[w] = m;
    const Channel* c = display_channel(feedOf(m));
    if (c != nullptr && c->dataValid) m->updateMeasurement(m, 0.0, false);
    UpdateWindowItem(w, FEED_STRING_UPDATE);
    shared_connectCondition(m, w, TRACE_CONDITION_TYPE);
    if (showNow) velloch_show(m->parentWindow);
}

template <PenId pen>
void focus(MeasWndInst_t* m) {
    velloch_pen(as(m)->measWndHighlight, pen);
    velloch_pen(as(m)->condWndHighlight, pen);
}

void initialise(MeasWndInst_t* m, window_t w) {
    CcdfTabWnd_Tag* t = as(m);
    t->whichWindow = w;
    getChannelWindowAndShadow(w, &t->parentWindow, &t->windowShadow);
    t->measWindow = CreateHalfWindow(t->parentWindow, SCREEN_BACKGROUND);
    velloch_hide(t->measWindow);
    t->activeScreen = t->measWindow;
    const DsWindow s = t->measWindow;
    t->pctLines = velloch_drawLines(s, pctPoints, TABLE_POINTS);
    velloch_pen(t->pctLines, RULE_PEN);
    for (int i = 0; i < CCDF_TABLE_ROWS; ++i) {
        const long y = 5 + 16 * i;
        t->pctLabel[i] = DrawSkeyFont(s, 110, y, g_pctLabels[i], LEFT_TOP, RIGHT_TOP);
        t->pctValue[i] = DrawSkeyFont(s, 165, y, NO_LEVEL, LEFT_TOP, RIGHT_TOP);
    }
    t->measWndHighlight = DrawHalfWindowHighlight(s);
    t->windowFunction = DrawCedFont(s, 4, 3, "", LEFT_TOP, LEFT_TOP);
    t->condWindow = CreateHalfWindow(t->parentWindow, SCREEN_BACKGROUND);
    velloch_hide(t->condWindow);
    t->condWndHighlight = DrawHalfWindowHighlight(t->condWindow);
    t->condSymbol = DrawAttentionSymbolLbCc(t->condWindow, 20, 24);
    t->condText = DrawCedFontLbLb(t->condWindow, 46, 15, "");
    velloch_raise(t->windowShadow);
}

}  // namespace

MeasWndInst_t* ccdfTabWnd_create() {
    CcdfTabWnd_Tag* t = measWnd_newKind<CcdfTabWnd_Tag>(WND_CCDF_TABLE, __LINE__);
    if (t == nullptr) return nullptr;
    t->connect = connect;
    t->show = shared_show;
    t->hide = shared_hide;
    t->updateCondition = shared_updateCondition;
    t->updateMeasurement = updateMeasurement;
    t->resetMeasurement = resetMeasurement;
    t->setFocus = focus<FOCUSED>;
    t->getFocus = focus<UNFOCUSED>;
    t->initialise = initialise;
    return t;
}
