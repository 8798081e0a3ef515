/*
 * Lays out and runs the channel offset form, taking what it shows from the instrument state of the
 * selected input channel. A draw refreshes the title and the two table rows, then works out which
 * fields are usable and how the focus walks between them, and paints last. Switch changes come in
 * through offsetSwitched and dutyCycleSwitched, which do not wait for the screens lock but leave a
 * pending mark for the next key or show. Keys go to the entry that belongs to the focused field,
 * and the two table buttons leave the form for a table menu.
 */
#include "src/display/sorrelScreens/offset_screen.h"

#include <initializer_list>

#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/undo.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/qzl/qzl_manager.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

AtomicPointer<OffsetScreen> offsetScreen;
// The title set in layout and the menu chosen by fdoCallback follow this value, whereas draw and
// the coupling checks read IST_ist_channel.
std::atomic<int> tempChannel{0};

namespace {

constexpr FontId kFont = 2, kSmall = 13;
constexpr PenId kText = PEN_BLACK, kGrey = PEN_GREY, kField = PEN_WHITE, kForm = PEN_LIGHT_GREY;

const char* const kTitles[] = {"Channel A Offset Setup", "Channel B Offset Setup", "Channel C Offset Setup",
                               "Channel D Offset Setup"};

// An out-of-range state value falls back to channel 0, so callers can use the result as an array
// index without a test. The CurrentElementBool objects also take this function to find their
// element.
int inputChannel() {
    const int c = istReadI32(IST_ist_channel, 0);
    return c >= 0 && c < NUMBER_OF_CHANNELS ? c : 0;
}

// Null covers a bad channel number, an absent channel and a channel without a sensor object, so
// callers have one test to make.
const sensor* sensorOf(int c) {
    const Channel* ch = c >= 0 && c < NUMBER_OF_CHANNELS ? display_channel(c) : nullptr;
    return ch != nullptr ? ch->sensor : nullptr;
}
bool hasSensor(int c) {
    const sensor* s = sensorOf(c);
    return s != nullptr && s->type.series != NO_SENSOR;
}
// A channel that cannot be found counts as being in CW, which keeps the duty-cycle row from being
// ruled out by the mode.
bool inCw(int c) {
    const Channel* ch = c >= 0 && c < NUMBER_OF_CHANNELS ? display_channel(c) : nullptr;
    return ch == nullptr || ch->mode == CW_MODE;
}
// A USB channel (C or D) with the option present but no sensor on it.
bool emptyUsbChannel(int c) { return display_usbOption() && (c == 2 || c == 3) && !hasSensor(c); }

void placeText(CTextDisplay& t, const char* text, DcUnits x, DcUnits y, FontId font = kFont) {
    t.setText(text);
    t.setPos(x, y);
    t.setFont(font);
    t.setTextColor(kText);
    t.setBackground(kForm);
    t.setAnchors(LEFT_TOP, LEFT_TOP);
}

// Sets only what stays the same while the form lives. The pens that depend on the field being
// enabled come from look, which the coupling checks call before draw paints.
void placeField(CTextualObjFormDisplay& f, DcUnits labelX, DcUnits valueX, DcUnits labelY, DcUnits valueY,
                DcUnits width) {
    for (CTextDisplay* t : {&f.label, &f.value}) {
        t->setFont(kFont);
        t->setAnchors(LEFT_TOP, LEFT_TOP);
        t->setBackground(kForm);
    }
    f.label.setPos(labelX, labelY);
    f.value.setPos(valueX, valueY);
    f.setW(width);
    f.setHiBackgroundPen(PEN_YELLOW);
}

void placeBox(CScrollingCheckBoxFormDisplay& b, DcUnits labelX, DcUnits labelY, DcUnits boxX, DcUnits boxY) {
    b.label.setPos(labelX, labelY);
    b.label.setFont(kFont);
    b.label.setAnchors(LEFT_TOP, LEFT_TOP);
    b.label.setBackground(kForm);
    b.checkBox.setPos(boxX, boxY);
}

void placeButton(CVellochButtonDisplay& b, DcUnits x, DcUnits y, DcUnits tx, DcUnits ty) {
    b.setPosition(x, y);
    b.setTextPosition(tx, ty);
    b.setDimensions(30, 17);
    b.setFont(kFont);
    b.setAnchors(LEFT_TOP);
    b.setColors(kGrey, kField, kText, kText);
    b.setButtonUse(CVellochButtonDisplay::button);
    b.highlightEnable(true);   // focused, its face takes the focused pen
}

// An enabled value field: text pen 1 on 8; a disabled one: 9 on 16.
void look(CTextualObjFormDisplay& f, bool enabled) {
    f.label.setTextColor(enabled ? kText : kGrey);
    f.value.setTextColor(enabled ? kText : kGrey);
    f.setLoBackgroundPen(enabled ? kField : kForm);
}

}  // namespace

OffsetScreen::OffsetScreen() = default;

OffsetScreen::OffsetScreen(OffsetParamCollection* params) {
    bindHandles();
    tempChannel = 0;
    setpData(params);
    offsetScreenLines = 0;
}

OffsetScreen::~OffsetScreen() { leaveCoupling(); }

// The check boxes hold raw pointers to the two CurrentElementBool objects owned here. A further
// call destroys the old pair, so both boxes must be bound again each time, as below. Null
// parameters leave the existing field bindings alone, and the coupling checks then return early.
void OffsetScreen::setpData(OffsetParamCollection* params) {
    parameters = params;
    if (params == nullptr) return;
    offsetOn = std::make_unique<CurrentElementBool>(params->offsetEnumParam, inputChannel);
    dutyCycleOn = std::make_unique<CurrentElementBool>(params->dutyCycleEnumParam, inputChannel);
    dutyCycle.setpData(&params->dutyCycleEnumParam, dutyCycleOn.get(), nullptr);
    dutyCycleValue.setpData(&params->dutyCycleValueParam);
    offset.setpData(&params->offsetEnumParam, offsetOn.get(), nullptr);
    offsetValue.setpData(&params->offsetValueParam);
    calFactor.setpData(&params->calFactorValueParam);
    fdoButton.setpData("Off", fdoCallback);
    calFacButton.setpData("Off", calFacCallback);
}

// The offset and calibration-factor fields take the channel's active
// functions.
void OffsetScreen::updateParameters(bool, int channel) {
    if (parameters != nullptr) parameters->updateValues(CHANNEL_CHANGED, inputSettingsChannel_t(channel));
}

// Without the USB option only the first two titles are used: 0 gives channel A and any other
// number channel B. With the option, a number outside 0 to 3 falls through to the same choice.
void OffsetScreen::setTitle(int channel) {
    screenTitle.setText(display_usbOption() && channel >= 0 && channel <= 3 ? kTitles[channel]
                        : channel == 0                                ? kTitles[0]
                                                                      : kTitles[1]);
}

void OffsetScreen::layout() {
    placeText(screenTitle, "", 120, 5);
    // placeText has just anchored the title at its left and emptied it, so the centring and the
    // real title must follow that call.
    screenTitle.setAnchors(LEFT_TOP, CENTER_TOP);
    setTitle(tempChannel);
    placeBox(offset, 20, 31, 88, 25);
    placeField(offsetValue, 140, 121, 30, 28, 70);
    placeText(fdoTitle, "FDO Table", 20, 56);
    placeButton(fdoButton, 85, 53, 92, 57);
    placeText(fdoTableTitle, "", 125, 52);
    placeText(fdoValue, "", 125, 64, kSmall);
    placeText(fdoAtLabel, "", 125, 72, kSmall);
    placeText(fdoFrequency, "", 140, 72, kSmall);
    placeText(calFacTitle, "CF Table", 20, 84);
    placeButton(calFacButton, 85, 81, 92, 85);
    placeText(calFacTableTitle, "", 125, 81);
    placeText(calFacValue, "", 125, 93, kSmall);
    placeText(calFacAtLabel, "", 159, 93, kSmall);
    placeText(calFacFrequency, "", 170, 93, kSmall);
    placeField(calFactor, 20, 88, 112, 110, 40);
    placeBox(dutyCycle, 20, 137, 88, 135);
    placeField(dutyCycleValue, 140, 121, 137, 135, 70);

    // Up and down walk the rows from offset through the FDO button, the CF button and calFactor to
    // the duty cycle, and left and right swap between a switch and its value. These are starting
    // links: checkDisplayCouplings rewires the ones around a row that is not usable.
    offset.setUpDisplay(&calFactor);
    offset.setDownDisplay(&fdoButton);
    offset.setLeftDisplay(&offsetValue);
    offset.setRightDisplay(&offsetValue);
    // Up and down lead a value field back to itself, so the focus leaves it only sideways, to its
    // switch.
    for (CFormKeyHandler* v : std::initializer_list<CFormKeyHandler*>{&offsetValue, &dutyCycleValue}) {
        v->setUpDisplay(v);
        v->setDownDisplay(v);
    }
    offsetValue.setLeftDisplay(&offset);
    offsetValue.setRightDisplay(&offset);
    fdoButton.setUpDisplay(&offset);
    fdoButton.setDownDisplay(&calFacButton);
    fdoButton.setLeftDisplay(&fdoButton);
    fdoButton.setRightDisplay(&fdoButton);
    calFacButton.setUpDisplay(&fdoButton);
    calFacButton.setDownDisplay(&calFactor);
    calFacButton.setLeftDisplay(&calFacButton);
    calFacButton.setRightDisplay(&calFacButton);
    calFactor.setUpDisplay(&calFacButton);
    calFactor.setDownDisplay(&dutyCycle);
    calFactor.setLeftDisplay(&calFactor);
    calFactor.setRightDisplay(&calFactor);
    dutyCycle.setUpDisplay(&calFactor);
    dutyCycle.setDownDisplay(&offset);
    dutyCycle.setLeftDisplay(&dutyCycleValue);
    dutyCycle.setRightDisplay(&dutyCycleValue);
    dutyCycleValue.setLeftDisplay(&dutyCycle);
    dutyCycleValue.setRightDisplay(&dutyCycle);
}

void OffsetScreen::registerDisplays() {
    registerParentWindow();
    for (CVellochBaseDisplay* d : std::initializer_list<CVellochBaseDisplay*>{
             &screenTitle, &dutyCycle, &dutyCycleValue, &offset, &offsetValue, &fdoTitle, &fdoTableTitle,
             &fdoButton, &fdoFrequency, &fdoAtLabel, &fdoValue, &calFacTitle, &calFacButton, &calFacTableTitle,
             &calFacFrequency, &calFacAtLabel, &calFacValue, &calFactor})
        CVellochBaseWindow::registerDisplay(d);
    setDefaultFormObject();
}

// No coupling check disables the offset switch, so it can take the focus at the start and when
// sensorDisconnected takes it away from calFactor.
void OffsetScreen::setDefaultFormObject() { pCurrentFormDisplay = &offset; }

void OffsetScreen::draw() {
    // The frame is made once, as soon as the parent window is valid, and its handle is kept. The
    // six x, y pairs run from (50, 10) round the form to (190, 10), which leaves a gap in the top
    // edge for the title centred at 120.
    if (offsetScreenLines == 0 && isParentValid()) {
        static const DcUnits box[] = {50, 10, 2, 10, 2, 155, 234, 155, 234, 10, 190, 10};
        offsetScreenLines = widgetDisplay().drawLines(getParentWindow(), box, 6);
        widgetDisplay().pen(offsetScreenLines, kGrey);
    }
    setTitle(istReadI32(IST_ist_channel, 0));
    updateFDOTableInfo();
    updateCalFacTableInfo();
    // This has to come before the duty-cycle check: it colours the duty-cycle value by whether the
    // row is usable, and the later check narrows that to the switch being on. In the other order a
    // switched-off value in CW would look enabled.
    checkDisplayCouplings();
    checkOffsetDisplayCouplings();
    checkDutyCycleDisplayCouplings();
    CVellochBaseFormWindow::draw();
}

// ---- the table rows -------------------------------------------------------------------------

void OffsetScreen::updateFDOTableInfo() {
    vantor1_printf(logLevelDebug, "Updating FDO table info");
    const int ch = inputChannel();
    const uint16_t table = istReadU16(IST_sense_corr_cset2_sel, ch);
    // With the table off, the row's texts are emptied and both USB table-screen flags that
    // fdoCallback may have set are dropped.
    if (istReadBool(IST_sense_corr_cset2_state, ch) == 0) {
        for (CTextDisplay* t : {&fdoFrequency, &fdoValue, &fdoTableTitle, &fdoAtLabel}) t->setText("");
        fdoButton.setText("Off");
        if (fdoTable != nullptr) fdoTable->USBFdoTablesScreenChCEnable = fdoTable->USBFdoTablesScreenChDEnable = false;
        return;
    }
    const int32_t f = istReadI32(IST_meas_freq, ch);
    offsetRowFrequency(f, fdoFrequencyString);
    uint8_t name[64] = {};
    const sensor* s = sensorOf(ch);
    // For a Y_SERIES sensor on channel C or D the gain comes straight from the state and is shown
    // in percent. In the other case the table is looked up at the measurement frequency and shown
    // in the chosen unit.
    if ((ch == 2 || ch == 3) && s != nullptr && s->type.series == Y_SERIES) {
        if (fdoTable != nullptr) fdoTable->getUsbChCDName(table, name, channel_t(ch));
        offsetRowUsbFdoValue(istReadF64(IST_sense_corr_gain4_mag, ch), offsetValueString);
    } else {
        // Starting from 0 and an all-zero name means that without a table object the row shows
        // "--" and an empty title.
        double linear = 0;
        if (fdoTable != nullptr) {
            fdoTable->getName(table, name);
            fdoTable->getOffset(table, uint32_t(f), &linear);
        }
        offsetRowFdoValue(linear, fpanel_getFdoOffsetUnit() == FDO_DB, offsetValueString);
    }
    offsetRowTableName(name, sizeof name, fdoTableNameString);
    vantor1_printf(logLevelDebug, "Setting text for FDO Value: %s, title: %s, frequency string: %s\n",
                   offsetValueString, fdoTableNameString, fdoFrequencyString);
    fdoFrequency.setText(fdoFrequencyString);
    fdoValue.setText(offsetValueString);
    fdoButton.setText("On");
    fdoTableTitle.setText(fdoTableNameString);
    fdoAtLabel.setText("at");
}

void OffsetScreen::updateCalFacTableInfo() {
    vantor1_printf(logLevelDebug, "Updating cal fac table info");
    const int ch = inputChannel();
    const uint16_t table = istReadU16(IST_sense_corr_cset_sel, ch);
    if (istReadBool(IST_sense_corr_cset_state, ch) == 0) {
        for (CTextDisplay* t : {&calFacFrequency, &calFacValue, &calFacTableTitle, &calFacAtLabel}) t->setText("");
        calFacButton.setText("Off");
        return;
    }
    const int32_t f = istReadI32(IST_meas_freq, ch);
    uint8_t name[64] = {};
    uint16_t cf = 0;
    // Without a table object cf stays 0 and the row shows "--"; a count of 985 is shown as
    // "98.5%".
    if (cfTable != nullptr) {
        cfTable->getName(table, name);
        cfTable->getCf(table, uint32_t(f), &cf);
    }
    offsetRowTableName(name, sizeof name, calFacTableNameString);
    offsetRowFrequency(f, calFacFrequencyString);
    offsetRowCalFactor(cf, calFacValueString);
    calFacFrequency.setText(calFacFrequencyString);
    calFacValue.setText(calFacValueString);
    calFacTableTitle.setText(calFacTableNameString);
    // Restores the normal colours, since checkDisplayCouplings greys the button while the
    // calibration factor is not usable.
    calFacButton.setColors(kGrey, kField, kText, kText);
    calFacButton.setText("On");
    calFacAtLabel.setText("at");
}

// ---- couplings ------------------------------------------------------------------------------

void OffsetScreen::checkOffsetDisplayCouplings() {
    // Callers such as synchronizeParameters already hold this lock, so ScreensLock must let the
    // same task take it again.
    ScreensLock held;
    if (parameters == nullptr) return;
    const bool on = parameters->offsetEnumParam.get(inputChannel());
    parameters->offsetValueParam.setEnabled(on);
    look(offsetValue, on);
    if (isCurrent()) offsetValue.reDraw();
}

void OffsetScreen::checkDutyCycleDisplayCouplings() {
    ScreensLock held;
    if (parameters == nullptr) return;
    const int ch = inputChannel();
    // A USB channel without a sensor keeps the value disabled even when its switch is on.
    const bool on = parameters->dutyCycleEnumParam.get(ch) && !emptyUsbChannel(ch);
    parameters->dutyCycleValueParam.setEnabled(on);
    look(dutyCycleValue, on);
    if (isCurrent()) dutyCycleValue.reDraw();
}

// Decides whether the calibration-factor and duty-cycle rows are usable, then links the focus
// around those that are not. With both usable, down runs offset, FDO button, CF button, calFactor,
// duty cycle, offset. Out of CW the duty cycle drops out and calFactor leads back to offset; in CW
// on channel A with no usable factor the walk is offset, FDO button, duty cycle.
void OffsetScreen::checkDisplayCouplings() {
    ScreensLock held;
    if (parameters == nullptr) return;
    const int ch = inputChannel();
    const bool cw = inCw(ch);
    // The factor is editable by hand only with a sensor present and fpanel_tableOnOrKesto false,
    // and with the USB option not on channels C and D.
    const bool calFacRow = hasSensor(ch) && !fpanel_tableOnOrKesto(channel_t(ch)) && !(display_usbOption() && ch >= 2);
    parameters->calFactorValueParam.setEnabled(calFacRow);
    look(calFactor, calFacRow);
    calFacTitle.setTextColor(calFacRow ? kText : kGrey);
    if (!calFacRow) {
        // Must run before the two calls below, because it writes "On" or "Off" on the button and
        // would overwrite "NA".
        updateCalFacTableInfo();
        calFacButton.setColors(kForm, kField, kText, kGrey);
        calFacButton.setText("NA");
        fdoButton.setDownDisplay(cw ? static_cast<CFormKeyHandler*>(&dutyCycle) : &offset);
        if (cw) dutyCycle.setUpDisplay(&fdoButton);
        else offset.setUpDisplay(&fdoButton);
    } else {
        calFacButton.setColors(kGrey, kField, kText, kText);
        // A provisional text: updateCalFacTableInfo below replaces it with "On" when the state has
        // the table on.
        calFacButton.setText("Off");
        calFacButton.setDownDisplay(&calFactor);
        calFactor.setUpDisplay(&calFacButton);
        fdoButton.setDownDisplay(&calFacButton);
        updateCalFacTableInfo();
        calFactor.setDownDisplay(cw ? static_cast<CFormKeyHandler*>(&dutyCycle) : &offset);
    }
    const bool dutyRow = cw && !emptyUsbChannel(ch);
    parameters->dutyCycleEnumParam.setEnabled(dutyRow);
    dutyCycle.label.setTextColor(dutyRow ? kText : kGrey);
    look(dutyCycleValue, dutyRow);
    // This last step settles the way up from offset, so it overrides what the calibration-factor
    // branch set above.
    if (!dutyRow) {
        if (calFacRow) {
            offset.setUpDisplay(&calFactor);
            calFactor.setDownDisplay(&offset);
        } else {
            offset.setUpDisplay(&fdoButton);
        }
    } else {
        offset.setUpDisplay(&dutyCycle);
        dutyCycle.setUpDisplay(calFacRow ? static_cast<CFormKeyHandler*>(&calFactor) : &fdoButton);
        dutyCycle.setDownDisplay(&offset);
    }
}

// Acts only when presence differs from the last call, so repeated calls cost no redraw. The test
// looks at the current input channel, so moving to a channel without a sensor counts as a
// disconnection too.
void OffsetScreen::checkForSensor() {
    ScreensLock held;
    const bool present = hasSensor(inputChannel());
    if (!present && sensorWasConnected) {
        sensorWasConnected = false;
        sensorDisconnected();
    } else if (present && !sensorWasConnected) {
        sensorWasConnected = true;
        sensorConnected();
    }
}

void OffsetScreen::sensorDisconnected() {
    look(calFactor, false);
    if (parameters != nullptr) parameters->calFactorValueParam.setEnabled(false);
    // Both directions are linked past calFactor: in CW the CF button leads to the duty cycle,
    // otherwise round to offset.
    if (inCw(inputChannel())) {
        calFacButton.setDownDisplay(&dutyCycle);
        dutyCycle.setUpDisplay(&calFacButton);
    } else {
        offset.setUpDisplay(&calFacButton);
        calFacButton.setDownDisplay(&offset);
    }
    // The field gives up the focus before the default is set, as afterwards pCurrentFormDisplay no
    // longer points to it.
    const bool wasFocused = pCurrentFormDisplay == &calFactor;
    if (wasFocused) {
        calFactor.onLoseFocus();
        setDefaultFormObject();
    }
    if (isCurrent()) {
        calFactor.reDraw();
        calFacButton.reDraw();
        calFacTitle.reDraw();
        // Runs after the redraws and also when the focus did not move, so the focused field is
        // told again in either case.
        if (CFormKeyHandler* f = pCurrentFormDisplay) f->onGetFocus();
    }
}

void OffsetScreen::sensorConnected() {
    // Only a first setting: checkDisplayCouplings runs next and disables the field again if, for
    // example, fpanel_tableOnOrKesto is true for the channel.
    look(calFactor, true);
    checkDisplayCouplings();
    if (isCurrent()) {
        calFactor.reDraw();
        calFacButton.reDraw();
        calFacTitle.reDraw();
    }
}

template <class Change>
void OffsetScreen::coupling(Change change) {
    // The switch's task must not block here, so when the lock is taken the change is dropped and
    // only the mark is left. A successful tryTake is matched by give once the change has run.
    if (!ScreensLock::tryTake()) {
        pending = true;
        return;
    }
    change();
    ScreensLock::give();
}

void OffsetScreen::offsetSwitched() {
    coupling([this] { checkOffsetDisplayCouplings(); });
}
void OffsetScreen::dutyCycleSwitched() {
    coupling([this] { checkDutyCycleDisplayCouplings(); });
}

void OffsetScreen::applyPending() {
    // The mark is cleared before the checks run, so a coupling that fails in the meantime sets it
    // again and is not lost. It does not tell which switch changed, so both checks run; each reads
    // the state anew.
    if (!pending.exchange(false)) return;
    checkOffsetDisplayCouplings();
    checkDutyCycleDisplayCouplings();
}

void OffsetScreen::synchronizeParameters() {
    ScreensLock held;
    // Everything is refreshed below, so an older mark has nothing left to add. Clearing it first
    // keeps a mark set during the refresh for the next key or show.
    pending = false;
    updateParameters(true, inputChannel());
    updateFDOTableInfo();
    updateCalFacTableInfo();
    checkDisplayCouplings();
    checkOffsetDisplayCouplings();
    checkDutyCycleDisplayCouplings();
    // Calls the base version directly, because OffsetScreen::draw would repeat the updates just
    // made.
    if (isCurrent()) CVellochBaseFormWindow::draw();
}

// ---- keys and buttons -----------------------------------------------------------------------

tSorrelEvent OffsetScreen::onEvent(tSorrelEvent e) {
    ScreensLock held;
    // Done ahead of the menu test, so a waiting coupling is applied even when the event is handed
    // back. Returning e passes the event on, and returning 0 means it was used here.
    applyPending();
    if (menuHandle == nullptr || menuHandle->getMenu(menuHandle) != MENU_sorrelOffsetsMenu) return e;
    CFormKeyHandler* f = pCurrentFormDisplay;
    const int ch = inputChannel();
    // The state index counts channels from 0 but the last argument counts from 1, so channel C
    // goes in as 2 and as 3.
    if (f == &dutyCycleValue)
        return numericEntry(IST_sense_corr_dcycle_mag, IST_sense_corr_dcycle_state, uint16_t(ch),
                            MENU_percentTerminationMenu, AFUN_dutyCycle, {ch + 1});
    if (f == &offsetValue) {
        static const Fp2_AFPtr* const offsets[] = {&AFUN_offsetChA_CED_USB, &AFUN_offsetChB_CED_USB,
                                                   &AFUN_offsetChC_CED_USB, &AFUN_offsetChD_CED_USB};
        // The value and its switch are saved before the entry menu and the active function start,
        // while they still hold what the edit began from.
        display_saveCurrentIState(IST_sense_corr_gain2_mag, IST_sense_corr_gain2_state, uint16_t(ch));
        offsetValue.reDraw();
        menuHandle->setMenuCargo(menuHandle, MENU_dbTerminationMenu, std::ptrdiff_t(MENU_sorrelOffsetsMenu));
        menuHandle->menu(menuHandle, MENU_dbTerminationMenu);
        activateOn(*offsets[ch], {});
        offsetValue.reDraw();
        return 0;
    }
    if (f == &calFactor) {
        const channel_t c = fpanel_inputSettingsCh() == 0 ? CHANNEL_A : CHANNEL_B;
        if (hasSensor(c) && !fpanel_tableOnOrKesto(c)) {
            fpanel_sensorDependentKeyPressed(sensor_series_t(0), menuHandle, ::afHandle, c == CHANNEL_A ? channelA : channelB,
                                             Fp2_KeyActionTypes(0), c == CHANNEL_A ? AFUN_calFacChA : AFUN_calFacChB,
                                             IST_sense_corr_gain1_mag, MENU_percentTerminationMenu);
            vantor1_printf(logLevelDebug, "Passed cal factor test\n");
        } else {
            vantor1_printf(logLevelDebug, "Failed cal factor test\n");
        }
        return 0;
    }
    return e;
}

void OffsetScreen::showScreen() {
    ScreensLock held;
    // The active functions are set before the window opens, so a field edited first already
    // belongs to the current channel.
    updateParameters(true, inputChannel());
    applyPending();
    showOpenedOnce(offsetWindow);
}

void OffsetScreen::hideScreen() { hideLeftOpen(); }

// True only for the three fields that take typed numbers; the switches, the buttons and a screen
// that is not current give false.
bool OffsetScreen::numericFieldFocused() {
    ScreensLock held;
    CFormKeyHandler* f = pCurrentFormDisplay;
    return isCurrent() && (f == &offsetValue || f == &dutyCycleValue || f == &calFactor);
}

void fdoCallback(CVellochButtonDisplay*) {
    if (menuHandle == nullptr) return;
    const int c = tempChannel;
    const Fp2_MenuData* list = MENU_FDOTablesMenu;
    // Channels C and D have their own USB table menus, and the matching flag is raised before edit
    // is called; other channels keep MENU_FDOTablesMenu.
    if (c == 2 || c == 3) {
        list = c == 2 ? MENU_USBFDOTablesChCMenu : MENU_USBFDOTablesChDMenu;
        if (fdoTable != nullptr) (c == 2 ? fdoTable->USBFdoTablesScreenChCEnable : fdoTable->USBFdoTablesScreenChDEnable) = true;
    }
    menuHandle->setMenuCargo(menuHandle, list, std::ptrdiff_t(MENU_sorrelOffsetsMenu));
    if (sorrelDisplays != nullptr) sorrelDisplays->hideOffsetWindow();
    if (fdoTable != nullptr) fdoTable->edit();
    // The pop comes before the table menu is opened, so that menu takes the place of the current
    // one instead of being stacked on it.
    menuHandle->popMenu(menuHandle);
    menuHandle->menu(menuHandle, list);
}

// Follows the same order as fdoCallback, with one table menu for any channel.
void calFacCallback(CVellochButtonDisplay*) {
    if (menuHandle == nullptr) return;
    menuHandle->setMenuCargo(menuHandle, MENU_SensorCalTablesMenu, std::ptrdiff_t(MENU_sorrelOffsetsMenu));
    if (sorrelDisplays != nullptr) sorrelDisplays->hideOffsetWindow();
    if (cfTable != nullptr) cfTable->editCalTables();
    menuHandle->popMenu(menuHandle);
    menuHandle->menu(menuHandle, MENU_SensorCalTablesMenu);
}

IOffsetScreen* offsetScreen_create() {
    // Without the manager nothing is made, and the caller gets the present pointer, which is null
    // if no screen has been created yet.
    if (qzlManager == nullptr) return offsetScreen;
    return makeScreenOnce<OffsetScreen, OffsetParamCollection>(offsetScreen);
}
