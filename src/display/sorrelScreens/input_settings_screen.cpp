/*
 * Draws the channel input settings form and leads its keys, popups and buttons to the parameter
 * collection behind it. The constructor ties each field to a collection member and registers the
 * screen for couplings; layout() and registerDisplays() place the fields, link them to their
 * neighbours and choose the first focus. Each draw() brings the state to the front panel's
 * channel, checks the couplings and then draws the whole form. Drawing and key handling run under
 * the screens lock, and a refresh that cannot get it waits for the next sensor check. Flags kept
 * for each channel help decide which range item a wexel head shows.
 */
#include "src/display/sorrelScreens/input_settings_screen.h"

#include <initializer_list>

#include "include/channel.h"
#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/undo.h"
#include "src/display/sorrelScreens/offset_screen.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"

// The one screen object, null until its maker has run; the toggle callback and the installed
// services test it before use.
AtomicPointer<InputSettingsScreen> inputSettingsScreen;

namespace {

constexpr FontId kFont = 2;
constexpr PenId kText = PEN_BLACK, kForm = PEN_LIGHT_GREY, kFrameLight = PEN_WHITE, kFrameDark = PEN_BLACK;
constexpr PenId kBoxPen = PEN_GREY;

// List order is value order: a string's position is the number stored, so entry 0 here is the mode
// modeChosen() treats as averaging only.
const char* const sensorModeStrings[] = {"AVG only", "Normal"};
const char* const sensorRangeStrings[] = {"AUTO", "LOWER", "UPPER"};
// Shifted by one from the list above, as there is no AUTO: UPPER is 1 here and 2 there.
const char* const sensorRangeAlternateStrings[] = {"LOWER", "UPPER"};
const char* const filterStrings[] = {"Auto", "Man", "Off"};
// Position i stands for 2 to the power i, the rule videoAvgCountChosen() and videoAvgCountIndex()
// convert by.
const char* const vidAvgStrings[] = {"1", "2", "4", "8", "16", "32", "64", "128", "256"};
const char* const videoBWStrings[] = {"Off", "Low", "Med", "High"};

const char* const kScreenTitles[] = {"Channel A Setup", "Channel B Setup", "Channel C Setup", "Channel D Setup"};
const char* const kGroupTitles[] = {"Channel A", "Channel B", "Channel C", "Channel D"};

// Six x,y pairs of an open outline: from 18,20 left to 14, down to 65, across to 227, up to 20 and
// back to 60. The gap between x 18 and 60 is where layout() puts the box title.
const DcUnits sensorBox[] = {18, 20, 14, 20, 14, 65, 227, 65, 227, 20, 60, 20};
const DcUnits channelBox[] = {18, 75, 14, 75, 14, 200, 227, 200, 227, 75, 80, 75};

int settingsChannel() {
    const int c = fpanel_inputSettingsCh();
    return c >= 0 && c < 4 ? c : 0;
}

// The titles' index for a channel: A to D with the option, else A for 0
// and B for anything else.
int titleIndex(int channel) {
    if (display_usbOption()) return channel >= 0 && channel <= 2 ? channel : 3;
    return channel == 0 ? 0 : 1;
}

const sensor* sensorOf(int c) {
    const Channel* ch = c >= 0 && c < NUMBER_OF_CHANNELS ? display_channel(c) : nullptr;
    return ch != nullptr ? ch->sensor : nullptr;
}
bool noSensor(const sensor* s) { return s == nullptr || s->type.series == NO_SENSOR; }
// Reads the channel from IST_ist_channel, not from the front panel, so the state must already be
// on the shown channel; draw() sees to that with inputSettings_writeChannel(). Either table being
// on is enough.
bool anyTableOn() {
    const int c = istReadI32(IST_ist_channel, 0);
    return istReadBool(IST_sense_corr_cset_state, c) != 0 || istReadBool(IST_sense_corr_cset2_state, c) != 0;
}

void placeText(CTextDisplay& t, DcUnits x, DcUnits y) {
    t.setPos(x, y);
    t.setFont(kFont);
    t.setTextColor(kText);
    t.setBackground(kForm);
    t.setAnchors(LEFT_TOP, LEFT_TOP);
}

void placeField(CTextualObjFormDisplay& f, DcUnits lx, DcUnits ly, DcUnits vx, DcUnits vy) {
    placeText(f.label, lx, ly);
    placeText(f.value, vx, vy);
    f.frame.setFrameColors(kFrameLight, kFrameDark);
    f.setHiBackgroundPen(PEN_YELLOW);
}
void placeField(CScrollingTextualObjFormDisplay& f, DcUnits lx, DcUnits ly, DcUnits vx, DcUnits vy) {
    placeText(f.label, lx, ly);
    placeText(f.value, vx, vy);
    f.frame.setFrameColors(kFrameLight, kFrameDark);
    f.setHiBackgroundPen(PEN_YELLOW);
}
void placeBox(CScrollingCheckBoxFormDisplay& b, DcUnits lx, DcUnits ly, DcUnits bx, DcUnits by) {
    placeText(b.label, lx, ly);
    b.checkBox.setPos(bx, by);
}

void chain(CFormKeyHandler& f, CFormKeyHandler* right, CFormKeyHandler* left, CFormKeyHandler* up,
           CFormKeyHandler* down) {
    f.setRightDisplay(right);
    f.setLeftDisplay(left);
    f.setUpDisplay(up);
    f.setDownDisplay(down);
}

}  // namespace

// The entries differ only in which letter the escape pair encloses, that of the shown channel. A
// channel beyond the table takes the last entry, so 5 marks D with the option and B without it.
const char* inputSettingsToggleTitle(int channel, bool usb) {
    static const char* const two[] = {
        "Channel\\f7&\\f2\n \x1b&dBA\x1b&d@ B\\f7'\\f2",
        "Channel\\f7&\\f2\n A \x1b&dBB\x1b&d@\\f7'\\f2",
    };
    static const char* const four[] = {
        "Channel\\f7&\\f2\n \x1b&dBA\x1b&d@ B C D\\f7'\\f2",
        "Channel\\f7&\\f2\n A \x1b&dBB\x1b&d@ C D\\f7'\\f2",
        "Channel\\f7&\\f2\n A B \x1b&dBC\x1b&d@ D\\f7'\\f2",
        "Channel\\f7&\\f2\n A B C \x1b&dBD\x1b&d@\\f7'\\f2",
    };
    if (usb) return four[channel >= 0 && channel <= 2 ? channel : 3];
    return two[channel == 0 ? 0 : 1];
}

InputSettingsScreen::InputSettingsScreen() = default;

InputSettingsScreen::InputSettingsScreen(InputSettingsParamCollection* params) {
    bindHandles();
    // Shared with the toggle callback, which stores the channel it moves to. layout() takes its
    // first titles from it.
    tempChannel = 0;
    setpData(params);
    sensorBoxLines = 0;
    channelBoxLines = 0;
}

InputSettingsScreen::~InputSettingsScreen() {
    // The collection can outlive the screen, so its borrowed pointer is cleared first; later
    // changes then reach only the state.
    if (parameters != nullptr) parameters->setScreen(nullptr);
    leaveCoupling();
}

void InputSettingsScreen::setpData(InputSettingsParamCollection* p) {
    parameters = p;
    if (p == nullptr) return;
    p->setScreen(this);
    // Each number is the length of the string table beside it and must change with it.
    sensorModeValue.setpData(&p->sensorModeParam, sensorModeStrings, 2);
    sensorModeValue.evaluateValue(false);
    sensorRangeValue.setpData(&p->sensorRangeParam, sensorRangeStrings, 3);
    sensorRangeValue.evaluateValue(true);
    channelFrequency.setpData(&p->channelFrequencyParam, &p->channelFrequencyParam, &p->channelFrequencyParam);
    channelFrequency.setLines(1);
    channelFilter.setpData(&p->channelFilterParam, filterStrings, 3);
    channelFilter.evaluateValue(true);
    channelFilterValue.setpData(&p->channelFilterValueParam, &p->channelFilterValueParam,
                                &p->channelFilterValueParam);
    channelFilterValue.setLines(1);
    channelVideoAvgValueEnum.setpData(&p->channelVidAvgValueTestParam, vidAvgStrings, 9);
    channelVideoAvgValueEnum.evaluateValue(false);
    channelVideoAvgCheck.setpData(&p->channelVideoAvgParam, &p->channelVideoAvgParam, &p->channelIndex);
    channelVideoBW.setpData(&p->channelVideoBWParam, videoBWStrings, 4);
    channelVideoBW.evaluateValue(true);
    channelStepDetectCheck.setpData(&p->channelStepDetectParam, &p->channelStepDetectParam, &p->channelIndex);
    m_channelToggle.setpData(inputSettingsToggleTitle(0, false), channelToggleCallback);
    m_gatesButton.setpData("Gate\nSetup", gatesCallback);
    m_acqTraceButton.setpData("Acq'n Trace\nSetup", acqnTraceCallback);
    m_offsetButton.setpData("Offsets", offsetCallback);
}

void InputSettingsScreen::updateParameters(bool, inputSettingsChannel_t channel) {
    if (parameters != nullptr) parameters->updateValues(CHANNEL_CHANGED, channel);
}
void InputSettingsScreen::watchParameters() {
    if (parameters != nullptr) parameters->watchParameters();
}
void InputSettingsScreen::dontWatchParameters() {
    if (parameters != nullptr) parameters->dontWatchParameters();
}

void InputSettingsScreen::setTitles(int channel) {
    const int t = titleIndex(channel);
    screenTitle.setText(kScreenTitles[t]);
    channelBoxTitle.setText(kGroupTitles[t]);
}

void InputSettingsScreen::layout() {
    if (parameters != nullptr) parameters->synch();
    placeText(screenTitle, 120, 5);
    // placeText() sets left anchors, so the centring has to come after it.
    screenTitle.setAnchors(LEFT_TOP, CENTER_TOP);
    placeText(sensorBoxTitle, 18, 15);
    sensorBoxTitle.setText("Sensor");
    placeText(channelBoxTitle, 18, 70);
    setTitles(tempChannel);
    placeField(sensorModeValue, 18, 30, 70, 28);
    placeField(sensorRangeValue, 18, 45, 70, 46);
    placeField(channelFrequency, 18, 90, 90, 88);
    placeField(channelFilter, 18, 110, 90, 108);
    placeField(channelFilterValue, 140, 110, 140, 108);
    channelFilterValue.setW(30);
    placeBox(channelStepDetectCheck, 18, 130, 88, 128);
    placeBox(channelVideoAvgCheck, 18, 150, 88, 148);
    placeField(channelVideoAvgValueEnum, 140, 150, 140, 148);
    channelVideoAvgValueEnum.label.setText("");
    placeField(channelVideoBW, 18, 170, 90, 168);

    CFormKeyHandler* const mode = &sensorModeValue;
    CFormKeyHandler* const range = &sensorRangeValue;
    CFormKeyHandler* const freq = &channelFrequency;
    CFormKeyHandler* const filter = &channelFilter;
    CFormKeyHandler* const count = &channelFilterValue;
    CFormKeyHandler* const step = &channelStepDetectCheck;
    CFormKeyHandler* const video = &channelVideoAvgCheck;
    CFormKeyHandler* const videoCount = &channelVideoAvgValueEnum;
    CFormKeyHandler* const bw = &channelVideoBW;
    // Down runs mode, range, frequency, filter, step, video, bandwidth and back to mode. The two
    // counts sit to the right of filter and video: left or right returns from them, and up or down
    // rejoins the main column.
    chain(sensorModeValue, mode, mode, bw, range);
    chain(sensorRangeValue, range, range, mode, freq);
    chain(channelFrequency, freq, freq, range, filter);
    chain(channelFilter, count, freq, freq, step);
    chain(channelFilterValue, filter, filter, freq, step);
    chain(channelStepDetectCheck, step, step, filter, video);
    chain(channelVideoAvgCheck, videoCount, step, step, bw);
    chain(channelVideoAvgValueEnum, video, video, step, bw);
    chain(channelVideoBW, bw, bw, video, mode);
}

void InputSettingsScreen::registerDisplays() {
    // Comes first because the popups below are given m_parentWindow.
    registerParentWindow();
    CVellochBaseWindow::registerDisplay(&screenTitle);
    CVellochBaseWindow::registerDisplay(&sensorBoxTitle);
    CVellochBaseFormWindow::registerDisplay(&sensorModeValue);
    CVellochBaseFormWindow::registerDisplay(&sensorRangeValue);
    CVellochBaseWindow::registerDisplay(&channelBoxTitle);
    CVellochBaseFormWindow::registerDisplay(&channelFilter);
    CVellochBaseWindow::registerDisplay(&channelFilterValue);
    CVellochBaseWindow::registerDisplay(&channelFrequency);
    CVellochBaseWindow::registerDisplay(&channelVideoAvgCheck);
    CVellochBaseFormWindow::registerDisplay(&channelVideoBW);
    CVellochBaseWindow::registerDisplay(&channelStepDetectCheck);
    CVellochBaseFormWindow::registerDisplay(&channelVideoAvgValueEnum);
    struct List {
        CVellochPopupEnumObjFormDisplay& field;
        int32_t height, width;
    };
    // The height goes with the number of entries: 50 for two modes, 70 for three ranges, 165 for
    // nine counts. updateAutoRangeDisplay() sets the range height again when that list changes
    // length.
    for (const List& l : {List{channelFilter, 70, 60}, List{sensorModeValue, 50, 60}, List{sensorRangeValue, 70, 50},
                          List{channelVideoBW, 80, 65}, List{channelVideoAvgValueEnum, 165, 100}}) {
        l.field.setDialogData(m_parentWindow, kFont);
        l.field.setHeightWidth(l.height, l.width);
    }
    setDefaultFormObject();
}

// Picks the first field by sensor. The order of the tests matters: noSensor() has to come before
// the branches that read s without a null test, and the range field is left for sensors none of
// them names. A 622X, for example, starts on the frequency while a table is on and on the filter
// otherwise.
void InputSettingsScreen::setDefaultFormObject() {
    const sensor* s = sensorOf(settingsChannel());
    if (s != nullptr && s->type.series == T_SERIES && s->type.type == DORRIT) pCurrentFormDisplay = &channelFrequency;
    else if (noSensor(s)) pCurrentFormDisplay = &channelFilter;
    else if (s->type.series == QV622X || (s->type.type == SOLBAN && s->type.subtype == CFT))
        pCurrentFormDisplay = anyTableOn() ? static_cast<CFormKeyHandler*>(&channelFrequency) : &channelFilter;
    else if (s->type.series == T_SERIES && s->type.type == WEXEL) pCurrentFormDisplay = &sensorModeValue;
    else pCurrentFormDisplay = &sensorRangeValue;
}

void InputSettingsScreen::draw() {
    ScreensLock held;
    pending = false;
    if (isParentValid()) {
        // The handle is kept from the first drawing, so later draws do not add a second outline.
        if (sensorBoxLines == 0) {
            sensorBoxLines = widgetDisplay().drawLines(m_parentWindow, sensorBox, 6);
            widgetDisplay().pen(sensorBoxLines, kBoxPen);
        }
        if (channelBoxLines == 0) {
            channelBoxLines = widgetDisplay().drawLines(m_parentWindow, channelBox, 6);
            widgetDisplay().pen(channelBoxLines, kBoxPen);
        }
    }
    // The channel and the frequency binding change next; with the watches off, these writes do not
    // come back through update().
    dontWatchParameters();
    const int c = settingsChannel();
    setTitles(c);
    m_channelToggle.setText(inputSettingsToggleTitle(c, display_usbOption()));
    inputSettings_writeChannel(c);
    if (parameters != nullptr) parameters->updateValues(CHANNEL_CHANGED, inputSettingsChannel_t(c));
    // The watches return before the mode is copied, so a copy that changes the screen's item still
    // runs through modeChosen().
    watchParameters();
    inputSettings_copySensorMode(c);
    checkCouplingsBeforeDraw();
    CVellochBaseFormWindow::draw();
}

// The couplings' own redraws left out: the whole form is drawn next.
void InputSettingsScreen::checkCouplingsBeforeDraw() {
    deferDraw = true;
    checkDisplayCouplings();
    deferDraw = false;
}

void InputSettingsScreen::synchronizeParameters() {
    ScreensLock held;
    pending = false;
    // Behind another window the couplings are applied, but drawing the form is left to a later
    // draw().
    if (!isCurrent()) {
        checkDisplayCouplings();
        return;
    }
    checkCouplingsBeforeDraw();
    CVellochBaseFormWindow::draw();
}

bool InputSettingsScreen::isCurrentScreen() { return isCurrent(); }

// The handlers ask for it inside the evaluator, whose locks come after the
// screens lock: held by another task, the refresh waits for the display
// task's next sensor check.  The field focused before keeps no focused look
// once the default one has the focus.
void InputSettingsScreen::refreshScreen() {
    if (!ScreensLock::tryTake()) {
        refreshPending = true;
        return;
    }
    // draw() takes the lock again inside refreshNow(), so the lock must let its holder in a second
    // time.
    refreshNow();
    ScreensLock::give();
}

void InputSettingsScreen::refreshNow() {
    // Cleared before drawing, so a request another task makes meanwhile is kept for the next
    // check.
    refreshPending = false;
    // Remembered now because setDefaultFormObject() overwrites the shared focus pointer.
    CFormKeyHandler* before = pCurrentFormDisplay;
    draw();
    setDefaultFormObject();
    CFormKeyHandler* f = pCurrentFormDisplay;
    if (before != nullptr && before != f && isCurrent()) before->onLoseFocus();
    if (f != nullptr) f->setFocus();
}

void InputSettingsScreen::checkForSensor() {
    ScreensLock held;
    applyPending();
    // A refresh asked for while another window is up stays pending until a check finds this screen
    // current.
    if (refreshPending && isCurrent()) refreshNow();
    // Applied at every check while the sensor is absent, not only at the moment it goes.
    if (noSensor(sensorOf(settingsChannel()))) applyCouplings(SENSOR_DISCONNECT);
}

void InputSettingsScreen::updateAutoRangeDisplay(bool restore, int channel) {
    ScreensLock held;
    autoRangeFlag = !restore;
    sensorRangeValue.setDialogData(m_parentWindow, kFont);
    sensorRangeValue.setHeightWidth(restore ? 70 : 52, 50);
    if (drawsNow()) sensorRangeValue.reDraw();
    if (parameters == nullptr) return;
    // The strings must suit the item the field is bound to: a stored 1 is LOWER in the three-entry
    // list but UPPER in the two-entry one.
    if (restore) sensorRangeValue.setpData(&parameters->sensorRangeParam, sensorRangeStrings, 3);
    else sensorRangeValue.setpData(&parameters->sensorRangeParam, sensorRangeAlternateStrings, 2);
    sensorRangeValue.evaluateValue(true);
    // bindRange() picks the item from the sensor, mode and acquisition, not from restore, so
    // callers must pass a restore that agrees with them.
    if (channel >= 0 && channel < 4) parameters->updateValues(AUTORANGE_CHANGED, inputSettingsChannel_t(channel));
}

// ---- the range bookkeeping ------------------------------------------------------------------

bool InputSettingsScreen::freeRunRangeSet(int c) { return c >= 0 && c < 4 && freeRunRangeSetFlag[c]; }
bool InputSettingsScreen::lowerRangeFreeRunSet(int c) { return c >= 0 && c < 4 && lowerRangeFreeRunSetFlag[c]; }
void InputSettingsScreen::setFreeRunRangeFlags(int c, bool on) {
    if (c < 0 || c >= 4) return;
    freeRunRangeSetFlag[c] = on;
    lowerRangeFreeRunSetFlag[c] = on;
}
// Changes the first flag alone, and the lower-range flag keeps its value. In triggered peak,
// rangeChosen() reads the lower alternate item only when both are set.
void InputSettingsScreen::setFreeRunRangeFlag(int c, bool lowerRange) {
    if (c >= 0 && c < 4) freeRunRangeSetFlag[c] = lowerRange;
}
void InputSettingsScreen::clearFreeRunRangeFlags() {
    for (int c : {0, 1}) setFreeRunRangeFlags(c, false);
}

// ---- keys and buttons ------------------------------------------------------------------------

tSorrelEvent InputSettingsScreen::onEvent(tSorrelEvent e) {
    ScreensLock held;
    applyPending();
    CFormKeyHandler* f = pCurrentFormDisplay;
    const int c = settingsChannel();
    if (f == &sensorModeValue) {
        // The field shows the screen's own copy of the mode, so the copy is brought up to date
        // before the key is passed on.
        inputSettings_copySensorMode(c);
        return e;
    }
    if (f == &channelFrequency) {
        // Holds the addresses of the cells, so the function is read at each key press. Without the
        // option, channel 0 takes A's function and any other channel B's.
        static const Fp2_AFPtr* const usb[] = {&AFUN_freqChA_CED_USB, &AFUN_freqChB_CED_USB, &AFUN_freqChC_CED_USB,
                                               &AFUN_freqChD_CED_USB};
        const Fp2_AFPtr af = display_usbOption() ? *usb[c] : c == 0 ? AFUN_freqChA_CED : AFUN_freqChB_CED;
        if (menuHandle != nullptr) {
            menuHandle->setMenuCargo(menuHandle, MENU_frequencyTerminationMenu,
                                     std::ptrdiff_t(MENU_sorrelInputSettingsMenu));
            fpanel_freqKeyPressed(menuHandle, ::afHandle, display_channel(c), af, IST_display_freq,
                                  MENU_frequencyTerminationMenu);
        }
        if (isCurrent()) channelFrequency.reDraw();
        return 0;
    }
    if (f == &channelFilterValue) {
        // While the count is automatic the key is taken but no entry opens. The suffix is
        // one-based, so channel 0 is passed as 1.
        if (istReadBool(IST_sense_average_count_auto, c) == 0)
            numericEntry(IST_sense_average_count, nullptr, uint16_t(c), MENU_PopUpMenu2, AFUN_setFilter, {c + 1});
        return 0;
    }
    // Without a sensor the key ends here and does not go on to the check box.
    if (f == &channelVideoAvgCheck) return noSensor(sensorOf(c)) ? 0 : e;
    if (f == &channelVideoAvgValueEnum && parameters != nullptr) {
        // The position follows the count in force, so a count of 16 gives position 4.
        parameters->channelVidAvgValueTestParam.set(c, videoAvgCountIndex(istReadU16(IST_sense_videoAvgCount, c)));
        // Set after the position, because that change can run videoAvgCountChosen(), which puts
        // the resting name back.
        parameters->channelVidAvgValueTestParam.setNameMess(MESS_AFUN_videoAvgCount);
        return e;
    }
    return e;
}

void InputSettingsScreen::showScreen() {
    ScreensLock held;
    applyPending();
    showOpenedOnce(inputSettingsWindow);
}

void InputSettingsScreen::hideScreen() {
    ScreensLock held;
    // An open list is closed through its own home key before the screen goes. The cast gives null
    // for no popup as well as for one of another kind, and then there is nothing to close.
    if (auto* list = dynamic_cast<CVellochPopupEnumObjDialog*>(pCurrentEnumPopup.get())) list->onNavHomeKeyPress();
    hideLeftOpen();
}

bool InputSettingsScreen::numericFieldFocused() {
    ScreensLock held;
    CFormKeyHandler* f = pCurrentFormDisplay;
    // The focus pointer is shared and may still name one of these fields after another window
    // comes up, so being current is tested too.
    return isCurrent() && (f == &channelFrequency || f == &channelFilterValue);
}

void InputSettingsScreen::Key::onSelectKeyPress() { button.onSelectKeyPress(); }
const char* InputSettingsScreen::Key::getLabel() const { return button.getLabel(); }

void channelToggleCallback(CVellochButtonDisplay* button) {
    InputSettingsScreen* s = inputSettingsScreen;
    if (s == nullptr) return;
    ScreensLock held;
    // Off while the channel number and its enum twin are written; they come back on below even
    // when the channel does not move.
    s->dontWatchParameters();
    const int current = istReadI32(IST_ist_channel, 0);
    const bool usb = display_usbOption();
    // With the option the channels go round 0, 1, 2, 3 and back to 0; without it 0 and 1 swap. Any
    // other value gives -1: from channel 2 without the option nothing moves, but the form is still
    // drawn again.
    const int next = usb ? (current >= 0 && current <= 3 ? (current + 1) % 4 : -1)
                         : (current == 0 ? 1 : current == 1 ? 0 : -1);
    if (next >= 0) {
        tempChannel = next;
        const Qzl_Int32 index = next;
        const Qzl_GenericEnum e = next;
        if (istateHandle != nullptr) {
            istateHandle->safeWriteAtomic(istateHandle, IST_ist_channel, &index, 0, QZL_TYPE_I32);
            istateHandle->safeWriteAtomic(istateHandle, IST_inputSettingsChannel, &e, 0, QZL_TYPE_ENUM);
        }
        s->updateParameters(true, inputSettingsChannel_t(next));
        if (offsetScreen != nullptr) offsetScreen->updateParameters(true, next);
        if (button != nullptr) button->setText(inputSettingsToggleTitle(next, usb));
    }
    s->watchParameters();
    if (CFormKeyHandler* f = pCurrentFormDisplay) f->onLoseFocus();
    // The old field has lost the focus before the pointer moves. The mode field gains it only
    // after draw(), so its focused look is not drawn over.
    pCurrentFormDisplay = &s->sensorModeValue;
    s->draw();
    if (CFormKeyHandler* f = pCurrentFormDisplay) f->onGetFocus();
}

void gatesCallback(CVellochButtonDisplay*) {}
void acqnTraceCallback(CVellochButtonDisplay*) {}
void offsetCallback(CVellochButtonDisplay*) {}

// Undoes the shift that turns a position into a count: 16 gives 4. The bound is tested before the
// shift, and a count that is not on the list, such as 0 or 100, ends at kVideoAvgCounts, one past
// the last position tried.
int videoAvgCountIndex(long count) {
    int i = 0;
    while (i < kVideoAvgCounts && count != (1L << i)) ++i;
    return i;
}
