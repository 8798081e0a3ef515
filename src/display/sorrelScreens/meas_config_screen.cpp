/*
 * Runs the screen on which the reference levels of channel A or B are edited, and keeps the
 * channel shown in step with the instrument state. A user press goes from the softkey through the
 * button and its callback to ChannelSelectChanged(), which switches the watch, the texts and the
 * state. A channel change made elsewhere arrives in stateChannelChanged() and takes the same
 * button path as a simulated press, marked by scpi_update. If another task holds ScreensLock at
 * that moment, the change waits in the pending flag. Methods holding the lock call others that
 * take it again, so it has to nest within a task.
 */
#include "src/display/sorrelScreens/meas_config_screen.h"

#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/meas_state.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

AtomicPointer<MeasConfigScreen> measConfigScreen;

namespace {

constexpr FontId kFont = 2;
constexpr PenId kText = PEN_BLACK, kFormBack = PEN_LIGHT_GREY;

// "Channel", the left-arrow glyph of font 7, a line break, the channel shown
// highlighted between the two, the right-arrow glyph.
const char kChannelA[] = "Channel\\f7&\\f2\n \x1b&dBA\x1b&d@ B\\f7'\\f2";
const char kChannelB[] = "Channel\\f7&\\f2\n A \x1b&dBB\x1b&d@\\f7'\\f2";

void placeText(CTextDisplay& t, const char* text, DcUnits x, DcUnits y) {
    t.setText(text);
    t.setPos(x, y);
    t.setFont(kFont);
    t.setTextColor(kText);
    t.setBackground(kFormBack);
    t.setAnchors(LEFT_TOP, LEFT_TOP);
}

void placeField(CTextualObjFormDisplay& f, DcUnits labelX, DcUnits valueX, DcUnits y) {
    for (CTextDisplay* t : {&f.label, &f.value}) {
        t->setFont(kFont);
        t->setAnchors(LEFT_TOP, LEFT_TOP);
        t->setBackground(kFormBack);
        t->setTextColor(kText);
    }
    f.label.setPos(labelX, y);
    f.value.setPos(valueX, y);
    // A box 50 wide that layout() places at 155 ends at 205, where the percent sign starts, so
    // this width and percentX change together.
    f.setW(50);
    f.setLoBackgroundPen(PEN_WHITE);
    f.setHiBackgroundPen(PEN_YELLOW);
}

// Does nothing until the state table exists. The copy gives the write a Qzl_Int32 to read,
// matching the type tag passed with it.
void writeChannel(int c) {
    if (istateHandle == nullptr) return;
    Qzl_Int32 v = c;
    istateHandle->safeWriteAtomic(istateHandle, IST_ist_meas_channel, &v, 0, QZL_TYPE_I32);
}

}  // namespace

void ChannelToggleKey::onSelectKeyPress() { button.onSelectKeyPress(); }
const char* ChannelToggleKey::getLabel() const { return button.getLabel(); }

MeasConfigScreen::MeasConfigScreen() = default;

// With a collection given, setpData() already writes the shown channel, 0 at this point, to the
// state, so making the screen also selects channel A.
MeasConfigScreen::MeasConfigScreen(MeasConfigParameters* params) {
    bindHandles();
    setpData(params);
    outlineItem = 0;
    measBoxLines = 0;
}

MeasConfigScreen::~MeasConfigScreen() { leaveCoupling(); }

void MeasConfigScreen::setpData(MeasConfigParameters* params) {
    parameters = params;
    if (params == nullptr) return;
    meas_configref1.setpData(&params->meas_configref1Param);
    meas_configref2.setpData(&params->meas_configref2Param);
    meas_durref.setpData(&params->meas_durrefParam);
    meas_channelToggle.setpData(kChannelA, meas_channelToggleCallback);
    writeChannel(meas_tempChannel);
    storeCurrentRefPoints();
}

void MeasConfigScreen::layout() {
    placeText(m_screenTitle, "Measurement Configuration", 45, 6);
    placeText(measconfigBoxTitle, meas_tempChannel == 1 ? "Channel B" : "Channel A", 18, 22);
    // The three value boxes in one column (chosen): where the pulse
    // duration's long label leaves room for its box, with their "%" after.
    constexpr DcUnits boxX = 155, percentX = 205;
    placeText(m_screenref1_per, "%", percentX, 50);
    placeText(m_screenref2_per, "%", percentX, 70);
    placeText(m_screendur_per, "%", percentX, 90);
    placeField(meas_configref1, 20, boxX, 50);
    placeField(meas_configref2, 20, boxX, 70);
    placeField(meas_durref, 20, boxX, 90);
    for (CTextualObjFormDisplay* f : {&meas_configref1, &meas_configref2, &meas_durref}) {
        // A field is its own left and right neighbour, so moving sideways leaves the focus in
        // place, while up and down run in a ring: reference 1, reference 2, duration, and back to
        // reference 1.
        f->setLeftDisplay(f);
        f->setRightDisplay(f);
    }
    meas_configref1.setUpDisplay(&meas_durref);
    meas_configref1.setDownDisplay(&meas_configref2);
    meas_configref2.setUpDisplay(&meas_configref1);
    meas_configref2.setDownDisplay(&meas_durref);
    meas_durref.setUpDisplay(&meas_configref2);
    meas_durref.setDownDisplay(&meas_configref1);
}

void MeasConfigScreen::registerDisplays() {
    registerParentWindow();
    for (CVellochBaseDisplay* d : std::initializer_list<CVellochBaseDisplay*>{
             &m_screenTitle, &measconfigBoxTitle, &meas_configref1, &meas_configref2, &meas_durref,
             &m_screenref1_per, &m_screenref2_per, &m_screendur_per})
        CVellochBaseWindow::registerDisplay(d);
    setDefaultFormObject();
}

void MeasConfigScreen::setDefaultFormObject() { pCurrentFormDisplay = &meas_configref1; }

void MeasConfigScreen::draw() {
    // A handle of 0 means the outline is not drawn yet, so repeated draws add no second one. The
    // six points run from (18,26) left to 14, down to 120, across to 227, up, and back to (76,26),
    // which leaves the top edge open from 18 to 76 for the box title at (18,22).
    if (measBoxLines == 0 && isParentValid()) {
        static const DcUnits outline[] = {18, 26, 14, 26, 14, 120, 227, 120, 227, 26, 76, 26};
        measBoxLines = widgetDisplay().drawLines(getParentWindow(), outline, 6);
        widgetDisplay().pen(measBoxLines, PEN_GREY);
    }
    CVellochBaseFormWindow::draw();
}

void MeasConfigScreen::showScreen() {
    ScreensLock held;
    applyPending();
    setParentWindow(measConfigWindow);
    showOn(true);
}

void MeasConfigScreen::hideScreen() {
    ScreensLock held;
    hideOff(true);
    // With the handle forgotten, the first draw() after the next show makes the outline again.
    measBoxLines = 0;
}

bool MeasConfigScreen::numericFieldFocused() {
    ScreensLock held;
    CFormKeyHandler* f = pCurrentFormDisplay;
    return isCurrent() && (f == &meas_configref1 || f == &meas_configref2 || f == &meas_durref);
}

tSorrelEvent MeasConfigScreen::onEvent(tSorrelEvent e) {
    ScreensLock held;
    applyPending();
    const int ch = istReadI32(IST_ist_meas_channel, 0);
    const int shown = meas_tempChannel;
    CFormKeyHandler* f = pCurrentFormDisplay;
    // The shown channel picks the element to edit, counted from 0, while the list in braces
    // carries the state's channel counted from 1: for B these are 1 and 2. Pending changes are
    // applied first so that the two agree.
    if (f == &meas_configref1)
        return numericEntry(IST_meas_config_ref1_val, nullptr, uint16_t(shown), MENU_percentTerminationMenu,
                            AFUN_afun_meascfg_instref1, {ch + 1});
    if (f == &meas_configref2)
        return numericEntry(IST_meas_config_ref2_val, nullptr, uint16_t(shown), MENU_percentTerminationMenu,
                            AFUN_afun_meascfg_instref2, {ch + 1});
    if (f == &meas_durref)
        return numericEntry(IST_meas_config_durref_val, nullptr, uint16_t(shown), MENU_percentTerminationMenu,
                            AFUN_afun_meascfg_durref, {ch + 1});
    return e;
}

// Changes the texts only; the callers redraw, and do so only if the screen is the current one.
void MeasConfigScreen::showChannel() {
    meas_channelToggle.setText(meas_tempChannel == 1 ? kChannelB : kChannelA);
    measconfigBoxTitle.setText(meas_tempChannel == 1 ? "Channel B" : "Channel A");
}

void MeasConfigScreen::focusReference1() {
    if (CFormKeyHandler* f = pCurrentFormDisplay) f->onLoseFocus();
    pCurrentFormDisplay = &meas_configref1;
    if (isCurrent()) draw();
    meas_configref1.onGetFocus();
}

void MeasConfigScreen::ChannelSelectChanged(CVellochButtonDisplay* button) {
    ScreensLock held;
    // A waiting remote change is followed before the user's toggle counts. With A shown and B
    // pending, the simulated press re-enters this method, shows B and clears scpi_update; the
    // user's own press then goes on from B to A.
    if (!scpi_update) applyPending();
    if (scpi_update) {
        UpdateChannelButtonInterface(button);
        scpi_update = false;
        return;
    }
    // The watch is dropped before the channel switches and taken up after it, so it moves to the
    // new channel. The state is written after meas_tempChannel has changed: the write can come
    // back through stateChannelChanged(), which then finds both equal and simulates no further
    // press.
    if (parameters != nullptr) parameters->dontWatchParameters();
    meas_tempChannel = meas_tempChannel == 1 ? 0 : 1;
    showChannel();
    if (parameters != nullptr) parameters->watchParameters();
    storeCurrentRefPoints();
    writeChannel(meas_tempChannel);
    focusReference1();
}

void MeasConfigScreen::UpdateChannelButtonInterface(CVellochButtonDisplay*) {
    ScreensLock held;
    // Toggling is enough to reach the state's channel, because the simulated press is made only
    // when the two differ.
    meas_tempChannel = meas_tempChannel == 1 ? 0 : 1;
    showChannel();
    writeChannel(meas_tempChannel);
    if (isCurrent()) draw();
}

// Only a press simulated here sets the short path's flag: left set when the
// channels already agree, it would make the next user toggle skip the
// watch switch, the stored reference points and the refocus.
void MeasConfigScreen::synchronizeParameters() {
    ScreensLock held;
    const int ch = istReadI32(IST_ist_meas_channel, 0);
    // Only a swap between 0 and 1 is followed. With channel C or D in the state neither test
    // holds, and the screen stays on the channel it shows.
    if ((ch == 0 && meas_tempChannel == 1) || (ch == 1 && meas_tempChannel == 0)) {
        scpi_update = true;
        meas_channelToggle.onSelectKeyPress();
    }
}

void MeasConfigScreen::stateChannelChanged() {
    if (!ScreensLock::tryTake()) {
        pending = true;
        return;
    }
    synchronizeParameters();
    ScreensLock::give();
}

void MeasConfigScreen::applyPending() {
    // Testing and clearing in one atomic step means that a change arriving during the
    // synchronisation sets the flag again and is not lost.
    if (pending.exchange(false)) synchronizeParameters();
}

void MeasConfigScreen::storeCurrentRefPoints() {
    ScreensLock held;
    if (parameters != nullptr) parameters->storeCurrentRefPoints(meas_tempChannel);
}

void MeasConfigScreen::setValueWithinRange() {
    ScreensLock held;
    if (parameters == nullptr) return;
    CFormKeyHandler* f = pCurrentFormDisplay;
    // The duration field, or no focus at all, gives 0, which names neither reference level.
    const int field = f == &meas_configref1 ? 1 : f == &meas_configref2 ? 2 : 0;
    parameters->setValuesWithinRange(meas_tempChannel, field);
}

void MeasConfigScreen::setDefaultValues() {
    ScreensLock held;
    if (parameters != nullptr) parameters->setDefaultValues(meas_tempChannel);
    focusReference1();
}

void MeasConfigScreen::updateScreenPar() {
    ScreensLock held;
    if (parameters != nullptr) parameters->refreshParameters();
}

void meas_channelToggleCallback(CVellochButtonDisplay* button) {
    // The button takes a plain function, so the screen is found through the global pointer; a
    // press before it is set is ignored.
    if (measConfigScreen != nullptr) measConfigScreen->ChannelSelectChanged(button);
}

IMeasConfigScreen* measConfigScreen_create() {
    if (qzlManager == nullptr) return measConfigScreen;
    return makeScreenOnce<MeasConfigScreen, MeasConfigParameters>(measConfigScreen);
}
