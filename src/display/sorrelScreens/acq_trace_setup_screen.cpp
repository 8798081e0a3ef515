/*
 * Lays out the trace set-up form, moves the focus between its fields, opens the numeric editor for
 * the focused one and redraws when a setting changes elsewhere. Two fields, Y Max and Y Min, share
 * one row, and the trace units decide which of them shows. Drawing and key handling wait for the
 * screens lock. Changes reported by the parameters just try for it, and if it is taken they leave
 * a pending mark that applyPending later turns into one full draw.
 */
#include "src/display/sorrelScreens/acq_trace_setup_screen.h"

#include <initializer_list>

#include "qzl/core/mcat.h"
#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/sorrelScreens/trace_setup_units.h"
#include "src/display/undo.h"
#include "src/display/watt_multiplier.h"
#include "src/display/window_items.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

// Atomic because the parameter collection reads it in whatever task changed a setting. It is null
// while there is no form, so its users test it first.
AtomicPointer<AcqTraceSetupScreen> acqTraceForm;

namespace {

constexpr FontId kFont = 2;
constexpr DcUnits kValueWidth = 80;
// Chosen: the labels' column starts at x 33, so that "X Scale Div" and
// "Y Scale Div" (56 pixels in font 2) end 2 pixels before the value boxes
// (from x 92); from x 50 they ran under them.
constexpr DcUnits kLabelX = 33;
constexpr PenId kBoxPen = PEN_GREY;

// The frame: an open box with a gap in its top edge for the title.
const DcUnits traceBox[] = {60, 10, 6, 10, 6, 140, 231, 140, 231, 10, 188, 10};
// setpData passes the number of these texts as a plain 2, so a new text has to change that count
// as well.
const char* const traceUnitsStrings[] = {"Watt", "dBm"};

void placeText(CTextDisplay& t, const char* text, DcUnits x, DcUnits y) {
    t.setText(text);
    t.setPos(x, y);
    t.setFont(kFont);
    t.setAnchors(LEFT_TOP, CENTER_TOP);
    t.setBackground(PEN_LIGHT_GREY);
    t.setTextColor(PEN_BLACK);
}

// A template because the units field is of another class than the scrolling numeric fields. Left
// and right lead back to the field itself, so just up and down move the focus.
template <class Field>
void placeField(Field& f, DcUnits y, CFormKeyHandler* up, CFormKeyHandler* down) {
    for (CTextDisplay* t : {&f.label, &f.value}) {
        t->setAnchors(LEFT_TOP, LEFT_TOP);
        t->setFont(kFont);
        t->setTextColor(PEN_BLACK);
    }
    f.label.setBackground(PEN_LIGHT_GREY);
    f.label.setPos(kLabelX, DcUnits(y + 2));
    f.value.setPos(95, y);
    f.frame.setFrameColors(PEN_BLACK, PEN_WHITE);
    f.setHiBackgroundPen(PEN_YELLOW);
    f.setUpDisplay(up);
    f.setDownDisplay(down);
    f.setLeftDisplay(&f);
    f.setRightDisplay(&f);
}

}  // namespace

AcqTraceSetupScreen::AcqTraceSetupScreen() = default;

AcqTraceSetupScreen::AcqTraceSetupScreen(AcqTraceSetupParamCollection* params) {
    bindHandles();
    setpData(params);
    // Zero means that the box is not drawn yet; draw makes it once a parent window exists.
    traceInfoBox = 0;
}

AcqTraceSetupScreen::~AcqTraceSetupScreen() {
    // Cleared before the coupling is left, so that another task looking for the form no longer
    // finds this one. The comparison keeps a second form from clearing a pointer that is not its
    // own.
    if (acqTraceForm == this) acqTraceForm = nullptr;
    leaveCoupling();
}

// Null parameters are accepted: the fields stay unbound, and the methods that use the collection
// test it for null.
void AcqTraceSetupScreen::setpData(AcqTraceSetupParamCollection* params) {
    parameters = params;
    if (params == nullptr) return;
    auto bind = [params](CScrollingTextualObjFormDisplay& f, CQzlFloat64ArrayObj& member) {
        f.setpData(&member, &member, &member, &params->channelIndex);
    };
    bind(traceStart, params->traceStartParam);
    bind(traceMax, params->traceMaxParam);
    bind(traceMin, params->traceMinParam);
    bind(yScaleDiv, params->yScaleDivParam);
    bind(xScaleDiv, params->xScaleDivParam);
    traceUnits.setpData(&params->traceUnitsParam, traceUnitsStrings, 2);
    traceUnits.evaluateValue(true);
}

// Down leads from X start through X scale, the Y reference, Y scale and units back to X start, and
// up runs the other way. Both Y references sit at y 75 with the same neighbours. The neighbours
// point to Y Max at first, and changeReference later hands all four fields to showTraceReference.
void AcqTraceSetupScreen::layout() {
    placeText(screenTitle, "Trace Setup", 120, 5);
    placeField(traceStart, 30, &traceUnits, &xScaleDiv);
    placeField(xScaleDiv, 50, &traceStart, &traceMax);
    placeField(traceMax, 75, &xScaleDiv, &yScaleDiv);
    placeField(traceMin, 75, &xScaleDiv, &yScaleDiv);
    placeField(yScaleDiv, 95, &traceMax, &traceUnits);
    placeField(traceUnits, 120, &yScaleDiv, &traceStart);
    for (CScrollingTextualObjFormDisplay* f : {&traceStart, &xScaleDiv, &traceMax, &traceMin, &yScaleDiv})
        f->setW(kValueWidth);
    placeText(xScaleDivLabel, "/ Div", 187, 52);
    placeText(yScaleDivLabel, "/ Div", 187, 97);
}

void AcqTraceSetupScreen::registerDisplays() {
    registerParentWindow();
    for (CVellochBaseDisplay* d : std::initializer_list<CVellochBaseDisplay*>{
             &screenTitle, &traceStart, &xScaleDiv, &xScaleDivLabel, &traceMax, &traceMin, &yScaleDiv,
             &yScaleDivLabel})
        CVellochBaseWindow::registerDisplay(d);
    CVellochBaseFormWindow::registerDisplay(static_cast<CTextualObjFormDisplay*>(&traceUnits));
    traceUnits.setDialogData(m_parentWindow, kFont);
    traceUnits.setHeightWidth(50, 60);
    setDefaultFormObject();
}

void AcqTraceSetupScreen::setDefaultFormObject() { pCurrentFormDisplay = &traceStart; }

// draw and unitsSwitched call this with the screens lock already held, so the lock must let its
// holder take it again.
void AcqTraceSetupScreen::changeReference(TraceUnit units) {
    ScreensLock held;
    showTraceReference(units, traceMax, traceMin, xScaleDiv, yScaleDiv, isParentValid());
}

// dBm is the answer for missing parameters or a channel without trace settings, so the form then
// shows Y Max.
TraceUnit AcqTraceSetupScreen::getUnits(int channel) {
    if (parameters == nullptr || !hasTraceSettings(channel)) return TraceUnit::dBm;
    return TraceUnit(parameters->traceUnitsParam.get(channel));
}

void AcqTraceSetupScreen::draw() {
    ScreensLock held;
    // Cleared before the settings are read: a change that arrives during the draw finds the lock
    // taken, sets the mark again and so gets a draw of its own later.
    pending = false;
    if (traceInfoBox == 0 && isParentValid()) {
        // The 6 counts points, not numbers: traceBox holds twelve values, that is six x and y
        // pairs.
        traceInfoBox = widgetDisplay().drawLines(getParentWindow(), traceBox, 6);
        widgetDisplay().pen(traceInfoBox, kBoxPen);
    }
    const int c = istReadI32(IST_ist_channel, 0);
    screenTitle.setText(c == 0 ? "Trace Setup: Channel A" : "Trace Setup: Channel B");
    // Runs before the fields are drawn, so that they already have the active functions of the
    // present units. changeReference comes after the base draw and settles which Y reference
    // shows.
    if (parameters != nullptr) parameters->synch();
    CVellochBaseFormWindow::draw();
    changeReference(getUnits(c));
}

CScrollingTextualObjFormDisplay& AcqTraceSetupScreen::field(Field f) {
    switch (f) {
    case Field::X_START: return traceStart;
    case Field::X_SCALE: return xScaleDiv;
    case Field::Y_SCALE: return yScaleDiv;
    case Field::Y_MAX: return traceMax;
    case Field::Y_MIN: break;
    }
    // Y_MIN leaves the switch to reach this return, which also gives a value outside the list a
    // field to refer to.
    return traceMin;
}

// Runs the change if the screens lock is free and otherwise returns at once, so that a parser or
// channel task is not held up by a draw. The change itself is not kept; the full draw that follows
// reads the present settings instead.
template <class Change>
void AcqTraceSetupScreen::coupling(Change change) {
    if (!ScreensLock::tryTake()) {
        pending = true;
        return;
    }
    change();
    ScreensLock::give();
}

void AcqTraceSetupScreen::applyPending() {
    // exchange reads and clears the mark in one step. If the screen is not the current one, the
    // mark is dropped without a draw.
    if (pending.exchange(false) && isCurrent()) draw();
}

void AcqTraceSetupScreen::redrawField(Field f) {
    coupling([&] { field(f).reDraw(); });
}

void AcqTraceSetupScreen::unitsSwitched(TraceUnit units) {
    coupling([&] {
        changeReference(units);
        CFormKeyHandler* list = pCurrentEnumPopup;
        // An open list of units that has the focus gets a home key press, because the unit it was
        // opened on has just changed. A list belonging to another field is left alone.
        if (isCurrent() && list != nullptr && list == pCurrentFormDisplay) list->onNavHomeKeyPress();
        (traceUnitsLogarithmic(units) ? traceMax : traceMin).reDraw();
    });
}

void AcqTraceSetupScreen::activeFunctionsSwitched() {
    coupling([&] {
        // The units are read afresh for the channel the parameters show, not passed in. Without
        // trace settings the lower reference is the one redrawn.
        const int c = parameters != nullptr ? parameters->channel() : 0;
        const bool log = hasTraceSettings(c) && traceUnitsLogarithmic(fpanel_traceUnits(channel_t(c)));
        (log ? traceMax : traceMin).reDraw();
        yScaleDiv.reDraw();
    });
}

// Gives the event back unchanged when the focus is not on a numeric field, as on the units, and
// otherwise starts the entry that fits the field and unit. The state index counts channels from 0
// and the active function's argument from 1, so channel A is index 0 with argument 1.
tSorrelEvent AcqTraceSetupScreen::onEvent(tSorrelEvent e) {
    ScreensLock held;
    // Catches up on a change that found the lock taken, before the key is applied to what the
    // screen shows.
    applyPending();
    CFormKeyHandler* f = pCurrentFormDisplay;
    const bool numeric = f == &traceStart || f == &xScaleDiv || f == &yScaleDiv || f == &traceMax || f == &traceMin;
    if (!numeric) return e;
    const int c = istReadI32(IST_ist_channel, 0);
    // A channel without trace settings has nothing to edit.
    if (!hasTraceSettings(c)) return 0;
    const uint16_t index = uint16_t(c);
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
    if (f == &traceMin)
        return numericEntry(IST_sens_trac_lim_low, nullptr, index,
                            log ? MENU_dBmTempTerminationMenu : MENU_wattsTempTerminationMenu,
                            log ? AFUN_traceMin_dBm : AFUN_traceMin_W, {c + 1});
    if (log)
        return numericEntry(IST_sens_trac_lim_upp, nullptr, index, MENU_dBmTempTerminationMenu, AFUN_traceMax_dBm,
                            {c + 1});
    // The one case left is Y Max in watts, which uses the linear editor instead of numericEntry.
    linearMaxEntry(c);
    return 0;
}

// Y Max in watts: the linear editor, its title in the message language
// switched to language 1 before it starts.
void AcqTraceSetupScreen::linearMaxEntry(int c) {
    Fp2_AFHandle af = ::afHandle;
    Mcat_Handle* messages = af != nullptr ? af->mcatHandle : nullptr;
    // The present value is saved and the suffix set before the editor is activated; the menu with
    // the watt units follows once it runs.
    display_saveCurrentIState(IST_sens_trac_lim_upp, nullptr, uint16_t(c));
    display_setAFunSuffix(AFUN_traceMax_W, IST_sens_trac_lim_upp, FP_WATTS, c);
    if (messages != nullptr) messages->setLanguage(messages, mcat_language1);
    activateOn(AFUN_afun_linear_editing_WOnly, {c + 1});
    if (menuHandle != nullptr) menuHandle->menu(menuHandle, MENU_wattsTerminationMenu);
}

void AcqTraceSetupScreen::showScreen() { showDrawnFirst(true); }

void AcqTraceSetupScreen::hideScreen() { hideLeftOpen(); }

// Names the same five fields as onEvent, so a numeric field added to the form belongs in both
// lists. The units field does not count, nor does a focus left on a screen that is not current.
bool AcqTraceSetupScreen::numericFieldFocused() {
    ScreensLock held;
    CFormKeyHandler* f = pCurrentFormDisplay;
    return isCurrent() &&
           (f == &traceStart || f == &traceMax || f == &traceMin || f == &xScaleDiv || f == &yScaleDiv);
}

// Goes through coupling, so with the lock taken it returns at once and the draw follows later.
void AcqTraceSetupScreen::synchronizeScreen() {
    coupling([this] { draw(); });
}

IAcqTraceSetupScreen* acqTraceSetupScreen_create() {
    return makeScreenOnce<AcqTraceSetupScreen, AcqTraceSetupParamCollection>(acqTraceForm, acqTraceSetupWindow);
}
