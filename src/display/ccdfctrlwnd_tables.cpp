// The CCDF tables of the expanded and the full-screen format: the channel
// letter, six rows of the power level (dB above average) that the signal
// exceeds with 10 % ... 0.0001 %, in a ruled two-column table, and the
// run/stop icon.  The expanded table also holds the small CCDF set-up
// screen's window.
#include <cstdio>
#include <new>

#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/display/ccdfctrlwnd_parts.h"
#include "src/display/display.h"
#include "src/display/velloch.h"
#include "src/display/window_helpers.h"
#include "src/meas/ccdf_ctrl.h"
#include "src/meas/trigger.h"
#include "src/utils/assert_error.h"

DsWindow smallCCDFWindow = 0;
CcdfSmallScreen ccdfSmallScreen{};

namespace {


CcdfTableWnd_Tag* as(ScreenWndInst_t* s) { return static_cast<CcdfTableWnd_Tag*>(s); }

// The table's 19 points: seven rules `step` apart, the outer edges and the
// column rule at `middle`.
Item DrawTableLines(DsWindow window, int left, int middle, int right, int top, int step) {
    DcUnits p[19 * 2];
    int n = 0;
    auto at = [&](int x, int y) { p[2 * n] = DcUnits(x), p[2 * n + 1] = DcUnits(y), ++n; };
    for (int r = 0; r <= 6; ++r) {
        const int y = top + r * step;
        if (r % 2 == 0) at(left, y), at(right, y);
        else at(right, y), at(left, y);
    }
    at(right, top);
    at(middle, top);
    at(middle, top + 6 * step);
    at(left, top + 6 * step);
    at(left, top);
    const Item lines = velloch_drawLines(window, p, int16_t(n));
    velloch_pen(lines, PEN_BLACK);
    return lines;
}

void ReDrawChannel(Item item, int channel) { velloch_reDrawText(item, channel == CHANNEL_A ? "A" : "B"); }

void showItems(CcdfTableWnd_Tag* t, bool show) {
    auto each = [show](Item i) { show ? velloch_show(i) : velloch_hide(i); };
    each(t->channelStr);
    each(t->pctLines);
    for (int k = 0; k < CCDF_TABLE_ROWS; ++k) each(t->pctLabel[k]), each(t->pctValue[k]);
}

bool runningIcon(CcdfTableWnd_Tag* t) {
    const bool run = ccdf_channelRunning(channel_t(t->channel));
    velloch_reDrawText(t->status_Icon, ccdf_icon(run));
    return run;
}

void show(ScreenWndInst_t* s, int channel) {
    CcdfTableWnd_Tag* t = as(s);
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    if (!t->full) display_hideMeasurementWindows(t->window);
    t->channel = channel;
    ReDrawChannel(t->channelStr, channel);
    showItems(t, true);
    if (t->full) {
        display_hideMeasurementWindows(t->window);
        velloch_show(fpWindows.statusWindowSideBottom);
        velloch_show(t->window);
        t->isVisible = true;
        runningIcon(t);
        return;
    }
    const bool run = runningIcon(t);
    if (ccdfSmallScreen.status != nullptr) ccdfSmallScreen.status(run ? TRIG_RUN : TRIG_STOP);
    velloch_show(t->window);
    t->isVisible = true;
}

void hide(ScreenWndInst_t* s, bool restore) {
    CcdfTableWnd_Tag* t = as(s);
    {
        const CcdfLock w(ccdfWindows().ccdfWindowsSem);
        showItems(t, false);
        if (t->full) velloch_hide(fpWindows.statusWindowSideBottom);
        velloch_hide(t->window);
        t->isVisible = false;
    }
    if (!t->full && pCurrentFormDisplay != nullptr) pCurrentFormDisplay->onLoseFocus();
    if (restore) display_restoreMeasurementWindows();
}

void updateMeasurement(CcdfTableWnd_Tag* t) {
    const int c = t->channel;
    resultsTable_t r{};
    const bool got = ccdf_table(c, false, &r);
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    const float values[CCDF_TABLE_ROWS] = {r.prob_10_per,  r.prob_1_per,    r.prob_pt1_per,
                                           r.prob_pt01_per, r.prob_pt001_per, r.prob_pt0001_per};
    for (int k = 0; k < CCDF_TABLE_ROWS; ++k) {
        char text[24] = "-----dB";
        if (got && values[k] > 0.0f && values[k] < 100.0f) std::snprintf(text, sizeof text, "%4.2fdB", values[k]);
        velloch_reDrawText(t->pctValue[k], text);
    }
    if (got && !t->full && ccdfSmallScreen.update != nullptr) ccdfSmallScreen.update(c);
}

void initialise(ScreenWndInst_t* s) {
    CcdfTableWnd_Tag* t = as(s);
    ccdf_createLocks();
    const CcdfLock w(ccdfWindows().ccdfWindowsSem);
    if (t->full) {
        t->window = CreateWindow(fpWindows.rootWindow, WINDOW{{0, 16}, {320, 208}});
        velloch_background(t->window, PEN_LIGHT_GREY);
        velloch_hide(t->window);
        t->channelStr = DrawC22FontLtRt(t->window, 22, 3, "A");
        // Chosen: the table 10 pixels left of x 55 to 271, so that the
        // icon's 44 pixels right of it (from x 273, to 316) stand clear of
        // its frame; from 55 they stood a pixel off it.
        t->pctLines = DrawTableLines(t->window, 45, 155, 261, -14, -30);
        for (int k = 0; k < CCDF_TABLE_ROWS; ++k) {
            t->pctLabel[k] = DrawC22FontLtRt(t->window, 145, 15 + 30 * k, g_pctLabels[k]);
            t->pctValue[k] = DrawC22FontLtRt(t->window, 255, 15 + 30 * k, "-----dB");
        }
    } else {
        t->window = CreateWindow(fpWindows.rootWindow, WINDOW{{1, 16}, {235, 208}});
        velloch_hide(t->window);
        t->channelStr = DrawCedFontLtRt(t->window, 15, 4, "A");
        // Chosen: the table to x 222, not 210, its column rule at 138, not
        // 130, the labels right-aligned at 132 and the values at 218, not
        // 120 and 200: in font 1 "0.0001%" (76 pixels of ink) began left of
        // the table's edge and "99.99dB" (70) ran into the column rule.
        t->pctLines = DrawTableLines(t->window, 50, 138, 222, -64, -22);
        for (int k = 0; k < CCDF_TABLE_ROWS; ++k) {
            t->pctLabel[k] = DrawCedFontLtRt(t->window, 132, 15 + 22 * k, g_pctLabels[k]);
            t->pctValue[k] = DrawCedFontLtRt(t->window, 218, 15 + 22 * k, "-----dB");
        }
    }
    // Chosen: in the expanded window the icon's 44-pixel box, from x 213 of
    // its 235, ran under the soft keys, and right of the table it has 24
    // pixels: it stands under the channel letter, left of the table.
    t->status_Icon = velloch_drawTextFont(t->window, t->full ? 272 : 3, t->full ? 14 : 25, "!", LEFT_TOP, LEFT_TOP,
                                          FONT_TRIGGER_SYMBOL);
    velloch_pen(t->status_Icon, PEN_MID_GREY);
    velloch_background(t->status_Icon, 50);
    if (!t->full) {
        // Chosen: 200 wide, not 116, the form holds its readings (to x 195).
        smallCCDFWindow = CreateWindow(t->window, WINDOW{{2, 1}, {200, 60}});
        velloch_background(smallCCDFWindow, PEN_LIGHT_GREY);
        velloch_setAnchor(smallCCDFWindow, LEFT_TOP);
    }
}

template <class T>
ScreenWndInst_t* create(const char* name, bool full, int line) {
    auto* t = new (std::nothrow) T;
    if (t == nullptr) {
        handle_assert_error("this_inst != NULL", CCDF_SOURCE, line);
        return nullptr;
    }
    t->name = name;
    t->full = full;
    t->destroy = ccdfTableWnd_delete;
    t->initialise = initialise;
    t->show = show;
    t->hide = hide;
    t->updateMeasurement = updateMeasurement;
    return t;
}

}  // namespace

ScreenWndInst_t* ccdfTableExpWnd_create() { return create<CcdfTableExpWnd_Tag>("ccdfTableExpWnd", false, __LINE__); }
ScreenWndInst_t* ccdfTableFullWnd_create() {
    return create<CcdfTableFullWnd_Tag>("ccdfTableFullWnd", true, __LINE__);
}
void ccdfTableWnd_delete(ScreenWndInst_t* t) { delete as(t); }
