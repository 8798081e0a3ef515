/*
 * Lays out five numeric fields for the trace settings, draws them for the channel the active
 * window feeds, and opens the numeric entry that fits the focused field. draw runs the
 * collection's synch, then the form, then changeReference, which fits the upper or lower reference
 * to the trace units. Focus, drawing and entry run under the screens lock; followUnits and
 * synchronizeScreen try for it and give up when it is busy.
 */
#include "src/display/sorrelScreens/small_trace_setup_screen.h"

#include <initializer_list>

#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/sorrelScreens/trace_setup_units.h"
#include "src/display/tracectrlwnd.h"
#include "src/display/undo.h"
#include "src/fpanel/fpanel.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

AtomicPointer<SmallTraceSetupScreen> smallTraceForm;

namespace {

constexpr FontId kFont = 2;
// An ordinary value spans x 45 to 115. The scale values below start at 63 and are 45 + 70 - 63 =
// 52 wide, so they end at 115 too.
constexpr DcUnits kValueX = 45, kValueWidth = 70;
// Chosen: "X Scale Div" and "Y Scale Div" reach x 58 in font 2, past the
// other boxes' left edge (42): the two scale values stand after their
// labels, their boxes (from x 60) ending with the others at x 112.
constexpr DcUnits kScaleValueX = 63, kScaleValueWidth = kValueX + kValueWidth - kScaleValueX;

void place(CScrollingTextualObjFormDisplay& f, DcUnits labelY, DcUnits valueY, CFormKeyHandler* up,
           CFormKeyHandler* down, DcUnits valueX = kValueX, DcUnits width = kValueWidth) {
    for (CTextDisplay* t : {&f.label, &f.value}) {
        t->setAnchors(LEFT_TOP, LEFT_TOP);
        t->setFont(kFont);
        t->setTextColor(PEN_BLACK);
    }
    f.label.setBackground(PEN_LIGHT_GREY);
    f.label.setPos(2, labelY);
    f.value.setPos(valueX, valueY);
    f.frame.setFrameColors(PEN_BLACK, PEN_WHITE);
    f.setW(width);
    f.setHiBackgroundPen(PEN_YELLOW);
    f.setUpDisplay(up);
    f.setDownDisplay(down);
    // Left and right lead back to the field itself, so the focus moves between fields by up and
    // down alone.
    f.setLeftDisplay(&f);
    f.setRightDisplay(&f);
}

}  // namespace

SmallTraceSetupScreen::SmallTraceSetupScreen(SmallTraceSetupParamCollection* params) {
    bindHandles();
    setpData(params);
}

SmallTraceSetupScreen::~SmallTraceSetupScreen() {
    // The global is cleared if it still names this screen, so that later loads give null and not a
    // destroyed object; a different screen stored there is left in place.
    if (smallTraceForm == this) smallTraceForm = nullptr;
    leaveCoupling();
}

void SmallTraceSetupScreen::setpData(SmallTraceSetupParamCollection* params) {
    parameters = params;
    if (params == nullptr) return;
    // The same member serves as all three data objects of its field, and the shared channelIndex
    // picks the element, so one write of the trace channel moves the five fields together.
    auto bind = [params](CScrollingTextualObjFormDisplay& f, CQzlFloat64ArrayObj& member) {
        f.setpData(&member, &member, &member, &params->channelIndex);
    };
    bind(traceStart, params->traceStartParam);
    bind(xScaleDiv, params->xScaleDivParam);
    bind(traceMax, params->traceMaxParam);
    bind(traceMin, params->traceMinParam);
    bind(yScaleDiv, params->yScaleDivParam);
}

void SmallTraceSetupScreen::layout() {
    place(traceStart, 0, 0, &yScaleDiv, &xScaleDiv);
    place(xScaleDiv, 17, 16, &traceStart, &traceMax, kScaleValueX, kScaleValueWidth);
    // traceMax and traceMin take the same place and the same neighbours, while the links of the
    // scale fields name traceMax. changeReference later passes both references and both scale
    // fields to showTraceReference with the units.
    place(traceMax, 34, 32, &xScaleDiv, &yScaleDiv);
    place(traceMin, 34, 32, &xScaleDiv, &yScaleDiv);
    place(yScaleDiv, 49, 48, &traceMax, &traceStart, kScaleValueX, kScaleValueWidth);
}

void SmallTraceSetupScreen::registerDisplays() {
    registerParentWindow();
    for (CVellochBaseDisplay* d :
         std::initializer_list<CVellochBaseDisplay*>{&traceStart, &xScaleDiv, &traceMax, &traceMin, &yScaleDiv})
        CVellochBaseWindow::registerDisplay(d);
    setDefaultFormObject();
}

void SmallTraceSetupScreen::setDefaultFormObject() { pCurrentFormDisplay = &traceStart; }

void SmallTraceSetupScreen::changeReference(TraceUnit units) {
    ScreensLock held;
    showTraceReference(units, traceMax, traceMin, xScaleDiv, yScaleDiv, isParentValid());
}

void SmallTraceSetupScreen::followUnits(TraceUnit units) {
    // Does not wait for a busy lock: the call then does nothing, and the next draw asks for the
    // units itself. changeReference takes the lock again inside, so it must be one its holder can
    // take twice.
    if (!ScreensLock::tryTake()) return;
    if (isCurrent()) changeReference(units);
    ScreensLock::give();
}

void SmallTraceSetupScreen::draw() {
    ScreensLock held;
    if (parameters == nullptr) return;
    // Must precede the form's draw and the channel() below: it moves the trace channel and chooses
    // the active functions that both depend on.
    parameters->synch();
    CVellochBaseFormWindow::draw();
    const int c = parameters->channel();
    // A channel without trace settings gets the watts arrangement, and fpanel_traceUnits is not
    // asked about it.
    changeReference(hasTraceSettings(c) ? fpanel_traceUnits(channel_t(c)) : TraceUnit::watts);
}

tSorrelEvent SmallTraceSetupScreen::onEvent(tSorrelEvent e) {
    ScreensLock held;
    if (parameters == nullptr) return e;
    CFormKeyHandler* f = pCurrentFormDisplay;
    const bool field = f == &traceStart || f == &xScaleDiv || f == &yScaleDiv || f == &traceMax || f == &traceMin;
    if (!field) return e;
    const int c = parameters->channel();
    // A channel without trace settings has nothing to edit.
    if (!hasTraceSettings(c)) return 0;
    const uint16_t index = uint16_t(c);
    // Read when the event arrives, so the termination menu and the active function of an entry are
    // chosen from the same units. The trace start and the X scale do not depend on them.
    const bool log = traceUnitsLogarithmic(fpanel_traceUnits(channel_t(c)));
    if (f == &traceStart)
        return numericEntry(IST_sense_traceStart, nullptr, index, MENU_secTempTerminationMenu, AFUN_traceStart,
                            {c + 1});
    if (f == &xScaleDiv)
        return numericEntry(IST_sense_traceXScaleDiv, nullptr, index, MENU_stepSecTerminationMenu,
                            AFUN_traceXScaleDiv, {c + 1});
    if (f == &yScaleDiv)
        return numericEntry(IST_sense_traceYScaleDiv, nullptr, index,
                            log ? MENU_dBStepTempTerminationMenu : MENU_stepWattsTerminationMenu,
                            log ? AFUN_traceYScaleDiv_dB : AFUN_traceYScaleDiv_W, {c + 1});
    // After the returns above, f can be no field but traceMax or traceMin. For channel B in
    // logarithmic units, traceMax passes index 1, the dBm menu and function, and {2}.
    const bool max = f == &traceMax;
    return numericEntry(max ? IST_sens_trac_lim_upp : IST_sens_trac_lim_low, nullptr, index,
                        log ? MENU_dBmTempTerminationMenu : MENU_wattsTempTerminationMenu,
                        max ? (log ? AFUN_traceMax_dBm : AFUN_traceMax_W) : (log ? AFUN_traceMin_dBm : AFUN_traceMin_W),
                        {c + 1});
}

void SmallTraceSetupScreen::showScreen() { showDrawnFirst(false); }

bool SmallTraceSetupScreen::numericFieldFocused() {
    ScreensLock held;
    CFormKeyHandler* f = pCurrentFormDisplay;
    // The focus pointer is set at registration, before the screen is shown, so isCurrent is tested
    // with it.
    return isCurrent() &&
           (f == &traceStart || f == &xScaleDiv || f == &traceMax || f == &traceMin || f == &yScaleDiv);
}

void SmallTraceSetupScreen::hideScreen() { hideLeftOpen(); }

void SmallTraceSetupScreen::synchronizeScreen() {
    // A busy lock skips this redraw instead of holding up the calling task. Past this line the
    // lock is held, so each way out has to reach give.
    if (!ScreensLock::tryTake()) return;
    draw();
    ScreensLock::give();
}

// Drawn into the trace control window's child.
ISmallTraceSetupScreen* smallTraceSetupScreen_create() {
    return makeScreenOnce<SmallTraceSetupScreen, SmallTraceSetupParamCollection>(smallTraceForm,
                                                                                 smallTraceSetupWindow);
}
