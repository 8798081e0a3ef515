/*
 * Builds and runs the measurement set-up form for the active window: it binds the fields to the
 * parameter collection, places them, links them for the arrow keys and answers key events.
 * Settings reach it in two ways: the update functions, which go through coupling(), and full
 * recomputations in applyState() and UpdateFeedContext(). Both end in functions that enable or
 * grey fields and rewire their neighbours, so that the arrow keys pass over fields not in use. The
 * screens lock guards this work, the changing counter keeps the screen's own changes from coming
 * back as new ones, and the pending flag holds over an update that found the lock taken.
 * setpData() has to bind the parameters before applyState() or the feed rules have any effect.
 */
#include "src/display/sorrelScreens/meas_setup_screen.h"

#include <iterator>
#include <memory>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/display.h"
#include "src/display/display_task.h"
#include "src/display/panel_services.h"
#include "src/display/undo.h"
#include "src/display/watt_multiplier.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/qzl/qzl_manager.h"
#include "src/scpi/scpi_settings.h"
#include "src/utils/assert_error.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

AtomicPointer<MeasSetupScreen> measSetupScreen;

namespace {

// The window whose settings the screen shows.
int selectedWindow() { return istReadEnum(IST_active_window, 0); }

// Bounds the window index. Per-window variables have one element for each window, and per-feed
// variables have two, at 2 * window + feed.
constexpr int kWindows = 4;
constexpr int kCombined = 1;
// These are positions in kRecorderOutputs, so the two must keep the same order: 0 is "1", 1 is
// "2", 2 is "Auto 1" and 3 is "Auto 2". "Off" comes last, at 4.
constexpr int kOut1 = 0, kOut2 = 1, kAuto1 = 2, kAuto2 = 3;
constexpr int kAutoOnce = 2;

constexpr PenId kText = PEN_BLACK, kGreyText = PEN_GREY, kFieldBack = PEN_WHITE, kFormBack = PEN_LIGHT_GREY;
constexpr FontId kFont = 2;

// setpData() passes a count of 2 or 4 with this table, so a unit without the USB option offers A
// and B alone.
const char* const kChannels[] = {"A", "B", "C", "D"};
const char* const kMeasModes[] = {"Avg", "Peak", "Pk-Avg", "Min"};
const char* const kFeedFunctions[] = {"Single", "Combined"};
const char* const kCombinations[] = {"Feed1/Feed2", "Feed1-Feed2"};
constexpr int kCombinationOffset = 2;
const char* const kHolds[] = {"Off", "Min", "Max"};
const char* const kRecorderOutputs[] = {"1", "2", "Auto 1", "Auto 2", "Off"};
const char* const kWindowTitles[] = {"Upper Window / Upper Measurement", "Lower Window / Upper Measurement",
                                     "Upper Window / Lower Measurement", "Lower Window / Lower Measurement"};

// The first two texts appear when a feed field is entered while the recorder output is on Auto.
// The last two appear when the recorder output is entered while the feeds already rule Auto out.
const char kFeed1Warning[] = "Do not select C or D.\nRecorder autoscaling not\napplicable for these channels";
const char kCombWarning[] = "Do not select COMB.\nRecorder autoscaling not\napplicable for COMB Feed";
const char kAutoChannelWarning[] = "Do not select Auto.\nRecorder autoscaling not\napplicable for Ch C or D";
const char kAutoCombWarning[] = "Do not select Auto.\nRecorder autoscaling not\napplicable for COMB";

void placeText(CTextDisplay& t, const char* text, DcUnits x, DcUnits y) {
    t.setText(text);
    t.setPos(x, y);
    t.setFont(kFont);
    t.setTextColor(kText);
    t.setBackground(kFormBack);
    t.setAnchors(LEFT_TOP, LEFT_TOP);
}

// Label and value share the row y. A width of 0 means that no width is set here and the field
// keeps the one it has.
void placeField(CTextualObjFormDisplay& f, DcUnits labelX, DcUnits valueX, DcUnits y, DcUnits width) {
    for (CTextDisplay* t : {&f.label, &f.value}) {
        t->setFont(kFont);
        t->setAnchors(LEFT_TOP, LEFT_TOP);
        t->setBackground(kFormBack);
    }
    f.label.setPos(labelX, y);
    f.value.setPos(valueX, y);
    if (width > 0) f.setW(width);
    f.setHiBackgroundPen(PEN_YELLOW);
}

// A choice is an ordinary field plus a frame and a pop-up list. The list's size comes as height,
// then width, the reverse of the usual order.
void placeChoice(CVellochPopupEnumObjFormDisplay& f, DcUnits labelX, DcUnits valueX, DcUnits y, DcUnits width,
                 int32_t listH, int32_t listW) {
    placeField(f, labelX, valueX, y, width);
    f.frame.setFrameColors(PEN_WHITE, PEN_BLACK);
    f.setDialogData(measSetupWindow, kFont);
    f.setHeightWidth(listH, listW);
}

void placeBox(CScrollingCheckBoxFormDisplay& b, DcUnits labelX, DcUnits boxX, DcUnits y) {
    b.label.setPos(labelX, y);
    b.label.setFont(kFont);
    b.label.setAnchors(LEFT_TOP, LEFT_TOP);
    b.label.setBackground(kFormBack);
    b.checkBox.setPos(boxX, y);
}

// The neighbours are given as left, up, down, right. All four are overwritten on each call, so any
// link that depends on the state must be set afterwards.
void chain(CFormKeyHandler& f, CFormKeyHandler* left, CFormKeyHandler* up, CFormKeyHandler* down,
           CFormKeyHandler* right) {
    f.setLeftDisplay(left);
    f.setUpDisplay(up);
    f.setDownDisplay(down);
    f.setRightDisplay(right);
}

// The channel of a feed has a sensor, and runs on the peak path.
bool channelHasSensor(int ch) {
    // The range is tested before the channel is looked up, so a channel number outside the table
    // gives null and the answer is false.
    const Channel* c = ch >= 0 && ch < NUMBER_OF_CHANNELS ? display_channel(ch) : nullptr;
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR;
}
bool channelInPeak(int ch) {
    const Channel* c = ch >= 0 && ch < NUMBER_OF_CHANNELS ? display_channel(ch) : nullptr;
    return c != nullptr && c->mode == PEAK_MODE;
}

// Counts a change the screen makes to its own fields while it lasts.
struct Changing {
    explicit Changing(int& count) : count(count) { ++count; }
    ~Changing() { --count; }
    // A copy would lower the count a second time without having raised it, so copying is ruled
    // out.
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;
    int& count;
};

}  // namespace


// An index outside 0 to 3 becomes 0, which keeps per-window elements within 0 to 3 and per-feed
// elements (2 * w + feed) within 0 to 7.
int MeasSetupScreen::window() {
    const int w = istReadEnum(IST_active_window, 0);
    return w >= 0 && w < kWindows ? w : 0;
}

MeasSetupScreen::MeasSetupScreen() = default;

// A resultLineItem of 0 means that the separating line does not exist yet; draw() tests for this.
MeasSetupScreen::MeasSetupScreen(MeasSetupParameters* params) {
    bindHandles();
    setpData(params);
    resultLineItem = 0;
}

// The parameters lose their pointer to this screen first, so that a member change arriving later
// finds null instead of a screen being taken down.
MeasSetupScreen::~MeasSetupScreen() {
    if (m_parameters != nullptr) m_parameters->setScreen(nullptr);
    leaveCoupling();
}

// Binds each field to its member of the collection and registers this screen as the one to be told
// of changes. With null the fields are left unbound, and the functions that need the parameters
// return early.
void MeasSetupScreen::setpData(MeasSetupParameters* params) {
    m_parameters = params;
    if (params == nullptr) return;
    params->setScreen(this);
    const int channels = display_usbOption() ? 4 : 2;
    m_limitsMin.setpData(&params->m_limitsMin);
    m_limitsMax.setpData(&params->m_limitsMax);
    m_offsetValue.setpData(&params->m_offsetValue);
    m_recorderMin.setpData(&params->m_recorderMin);
    m_recorderMax.setpData(&params->m_recorderMax);
    m_feed1Chan.setpData(&params->m_feed1Chan, kChannels, channels);
    m_feed1Gate.setpData(&params->m_feed1Gate);
    m_feed1Meas.setpData(&params->m_feed1Meas, kMeasModes, 4);
    m_feedFunc.setpData(&params->m_feedFunc, kFeedFunctions, 2);
    m_feed2Chan.setpData(&params->m_feed2Chan, kChannels, channels);
    m_feed2Gate.setpData(&params->m_feed2Gate);
    m_feed2Meas.setpData(&params->m_feed2Meas, kMeasModes, 4);
    m_feedComb.setpData(&params->m_feedComb, kCombinations, 2, kCombinationOffset);
    m_measHold.setpData(&params->m_measHold, kHolds, 3);
    // The three adapters present the active window's element of a check array as a single boolean.
    // This screen owns them and the boxes below get raw pointers, so they must be made before the
    // boxes are bound and live as long as the boxes use them.
    offsetOn = std::make_unique<CurrentElementBool>(params->m_offsetCheck, selectedWindow);
    relativeOn = std::make_unique<CurrentElementBool>(params->m_relativeCheck, selectedWindow);
    limitsOn = std::make_unique<CurrentElementBool>(params->m_limitsCheck, selectedWindow);
    m_offsetCheck.setpData(&params->m_offsetCheck, offsetOn.get(), nullptr);
    m_relativeCheck.setpData(&params->m_relativeCheck, relativeOn.get(), nullptr);
    m_limitsCheck.setpData(&params->m_limitsCheck, limitsOn.get(), nullptr);
    // The button has no parameter behind it; a press runs relativeActionCallback(), which works
    // out the window for itself.
    m_relativeAction.setpData("Rel", [](CVellochButtonDisplay*) { relativeActionCallback(); });
    m_relativeMeas.setpData(&params->m_relativeMeas);
    m_recorderOutput.setpData(&params->m_recorderOutput, kRecorderOutputs, 5);
}

// Places everything, links the fields as if all of them were usable, then lets applyState() adapt
// the links and colours to the current settings.
void MeasSetupScreen::layout() {
    placeText(m_screenTitle, "Measurement Setup", 60, 3);
    placeText(m_measTitle, kWindowTitles[window()], 15, 16);
    // Each head a text of its own over its field (chosen): as one text the
    // heads ran together and stood beside their fields.  The channel's
    // ends at its box's right edge, the gate's and the measurement's are
    // centred on their boxes, the combination's starts at its box's left.
    const struct {
        const char* text;
        DcUnits x;
        AnchorPoint anchor;
    } heads[] = {{"Chan", 70, RIGHT_TOP}, {"Gate", 87, CENTER_TOP}, {"Meas", 124, CENTER_TOP},
                 {"Combination", 152, LEFT_TOP}};
    for (size_t i = 0; i < std::size(heads); ++i) {
        placeText(m_feedHeads[i], heads[i].text, heads[i].x, 40);
        // placeText() has just set both anchors to the left top, so the head's own anchor must be
        // set after it. "Chan" then ends at x 70, while "Combination" starts at x 152.
        m_feedHeads[i].setAnchors(LEFT_TOP, heads[i].anchor);
    }
    placeText(m_feed1Title, "Feed1:", 5, 55);
    placeText(m_feed2Title, "Feed2:", 5, 72);
    placeText(m_measHoldTitle, "Hold:", 5, 140);
    placeText(m_resultTitle, "Result", 170, 102);
    placeText(m_limitsTitle, "Min Power      Max Power", 85, 154);
    // A single space stands in until UpdateRelativeValue() has produced a text.
    placeText(m_relativeValue, relativeText.empty() ? " " : relativeText.c_str(), 97, 119);
    placeChoice(m_feed1Chan, 5, 55, 55, 0, 85, 74);
    placeField(m_feed1Gate, 85, 85, 55, 0);
    placeChoice(m_feed1Meas, 105, 105, 55, 45, 85, 74);
    placeChoice(m_feedFunc, 155, 155, 55, 44, 51, 70);
    placeChoice(m_feed2Chan, 5, 55, 72, 0, 85, 74);
    placeField(m_feed2Gate, 85, 85, 72, 0);
    placeChoice(m_feed2Meas, 105, 105, 72, 45, 85, 74);
    placeChoice(m_feedComb, 155, 155, 72, 76, 51, 80);
    // Chosen: 29 wide, the widest choice "Max" with as much room right of
    // its ink as left; fitted to "Off", the box left the second "f",
    // which reaches past its advance, one pixel off its right edge.
    placeChoice(m_measHold, 5, 56, 140, 29, 68, 74);
    placeField(m_offsetValue, 75, 75, 100, 62);
    placeField(m_limitsMin, 85, 85, 169, 74);
    placeField(m_limitsMax, 163, 163, 169, 74);
    placeField(m_recorderMin, 85, 85, 190, 74);
    placeField(m_recorderMax, 163, 163, 190, 74);
    placeChoice(m_recorderOutput, 5, 40, 190, 40, 102, 60);
    placeBox(m_offsetCheck, 5, 55, 99);
    placeBox(m_relativeCheck, 5, 55, 118);
    placeBox(m_limitsCheck, 5, 55, 169);
    m_relativeAction.setPosition(72, 117);
    m_relativeAction.setTextPosition(74, 119);
    m_relativeAction.setDimensions(22, 14);
    m_relativeAction.setFont(kFont);
    m_relativeAction.setAnchors(LEFT_TOP);
    m_relativeMeas.value.setPos(170, 117);
    m_relativeMeas.value.setFont(kFont);
    m_relativeMeas.value.setAnchors(LEFT_TOP, LEFT_TOP);
    m_relativeMeas.value.setBackground(kFormBack);

    // Each row is a ring for left and right: in the first row, right goes from channel to gate,
    // measurement, feed function and back to channel. Up from the top row leads to the recorder
    // output at the bottom, and down from there returns to the top row.
    chain(m_feed1Chan, &m_feedFunc, &m_recorderOutput, &m_feed2Chan, &m_feed1Gate);
    chain(m_feed1Gate, &m_feed1Chan, &m_recorderOutput, &m_feed2Gate, &m_feed1Meas);
    chain(m_feed1Meas, &m_feed1Gate, &m_recorderOutput, &m_feed2Meas, &m_feedFunc);
    chain(m_feedFunc, &m_feed1Meas, &m_recorderOutput, &m_feedComb, &m_feed1Chan);
    chain(m_feed2Chan, &m_feedComb, &m_feed1Chan, &m_offsetCheck, &m_feed2Gate);
    chain(m_feed2Gate, &m_feedComb, &m_feed1Gate, &m_offsetCheck, &m_feed2Meas);
    chain(m_feed2Meas, &m_feed2Gate, &m_feed1Meas, &m_offsetCheck, &m_feedComb);
    chain(m_feedComb, &m_feed2Meas, &m_feedFunc, &m_offsetCheck, &m_feed2Chan);
    chain(m_offsetCheck, &m_offsetValue, &m_feed2Meas, &m_relativeCheck, &m_offsetValue);
    chain(m_offsetValue, &m_offsetCheck, &m_feed2Meas, &m_relativeCheck, &m_offsetCheck);
    chain(m_relativeCheck, &m_relativeAction, &m_offsetCheck, &m_measHold, &m_relativeAction);
    chain(m_relativeAction, &m_relativeCheck, &m_offsetCheck, &m_measHold, &m_relativeCheck);
    chain(m_measHold, &m_measHold, &m_relativeCheck, &m_limitsCheck, &m_limitsCheck);
    chain(m_limitsCheck, &m_limitsMax, &m_measHold, &m_recorderOutput, &m_limitsMin);
    chain(m_limitsMin, &m_limitsCheck, &m_relativeCheck, &m_recorderOutput, &m_limitsMax);
    chain(m_limitsMax, &m_limitsMin, &m_relativeCheck, &m_recorderOutput, &m_limitsCheck);
    chain(m_recorderOutput, &m_recorderMax, &m_limitsCheck, &m_feed1Meas, &m_recorderMin);
    chain(m_recorderMin, &m_recorderOutput, &m_limitsCheck, &m_feed1Meas, &m_recorderMax);
    chain(m_recorderMax, &m_recorderMin, &m_limitsCheck, &m_feed1Meas, &m_recorderOutput);

    // This has to come last: chain() has linked fields that may be disabled, and only now are the
    // links led around them.
    applyState();
}

// Recomputes every field's state from the parameters, whatever changed, which is why a single
// pending flag can stand for any number of missed updates.
void MeasSetupScreen::applyState() {
    if (m_parameters == nullptr) return;
    // The functions called below take the same lock again, so it must be one that its holder can
    // take repeatedly.
    ScreensLock held;
    Changing busy(changing);
    ChangeOffetValueContext(m_parameters->OffsetCheckIsSet());
    ChangeRelativeContext(m_parameters->RelativeCheckIsSet());
    ChangeLimitsMinMaxContext(m_parameters->LimitsCheckIsSet());
    UpdateFeedContext();
    // Minimum and maximum can be edited for a fixed output only. "1" and "2" give true; "Auto 1",
    // "Auto 2" and "Off" give false.
    ChangeRecorderMinMaxContext(!m_parameters->RecorderOutputAutoIsSet() && !m_parameters->RecorderOutputIsOff());
}

void MeasSetupScreen::applyPending() {
    // The flag is cleared and tested in one step, before the work starts. A request that arrives
    // during applyState() sets it again and is served by the next call instead of being lost.
    if (pending.exchange(false)) applyState();
}

// Runs a change that comes from a parameter, without ever waiting for the lock. If the lock is
// taken, only the fact that something changed is noted, and a later applyPending() catches up. If
// the lock is had but changing is not 0, the change stems from the screen's own work and is
// dropped, since that work is already setting the fields.
template <class Change>
void MeasSetupScreen::coupling(Change change) {
    if (!ScreensLock::tryTake()) {
        pending = true;
        return;
    }
    if (changing == 0) {
        // Raised before anything else runs, so that parameter changes caused by applyPending() or
        // change() do not start another coupling.
        Changing busy(changing);
        applyPending();
        change();
    }
    // Every path that took the lock must arrive here; an early return added above would leave it
    // held.
    ScreensLock::give();
}

// The value of on is used only if the lock was free. Otherwise it is forgotten, and applyState()
// later reads the setting afresh.
void MeasSetupScreen::updateOffsetCheck(bool on) {
    coupling([&] { ChangeOffetValueContext(on); });
}
void MeasSetupScreen::updateRelativeCheck(bool on) {
    coupling([&] { ChangeRelativeContext(on); });
}
void MeasSetupScreen::updateLimitsCheck(bool on) {
    coupling([&] { ChangeLimitsMinMaxContext(on); });
}
// Here on means that minimum and maximum may be edited, not merely that an output is chosen.
void MeasSetupScreen::updateRecorderOutput(bool on) {
    coupling([&] { ChangeRecorderMinMaxContext(on); });
}

void MeasSetupScreen::registerDisplays() {
    registerParentWindow();
    for (CVellochBaseDisplay* d : std::initializer_list<CVellochBaseDisplay*>{&m_screenTitle, &m_measTitle})
        CVellochBaseWindow::registerDisplay(d);
    // The loop variable must be a reference: the address registered has to be that of the member,
    // not of a copy that ends with the loop.
    for (CTextDisplay& head : m_feedHeads) CVellochBaseWindow::registerDisplay(&head);
    CVellochBaseWindow::registerDisplay(&m_feed1Title);
    for (CTextualObjFormDisplay* f : std::initializer_list<CTextualObjFormDisplay*>{&m_feed1Chan, &m_feed1Gate,
                                                                                   &m_feed1Meas, &m_feedFunc})
        CVellochBaseFormWindow::registerDisplay(f);
    CVellochBaseWindow::registerDisplay(&m_feed2Title);
    for (CTextualObjFormDisplay* f : std::initializer_list<CTextualObjFormDisplay*>{&m_feed2Chan, &m_feed2Gate,
                                                                                   &m_feed2Meas, &m_feedComb})
        CVellochBaseFormWindow::registerDisplay(f);
    CVellochBaseWindow::registerDisplay(&m_offsetCheck);
    CVellochBaseFormWindow::registerDisplay(&m_offsetValue);
    CVellochBaseWindow::registerDisplay(&m_measHoldTitle);
    CVellochBaseFormWindow::registerDisplay(&m_measHold);
    for (CVellochBaseDisplay* d : std::initializer_list<CVellochBaseDisplay*>{
             &m_relativeCheck, &m_relativeValue, &m_relativeAction, &m_resultTitle, &m_relativeMeas,
             &m_limitsTitle, &m_limitsCheck})
        CVellochBaseWindow::registerDisplay(d);
    for (CTextualObjFormDisplay* f : std::initializer_list<CTextualObjFormDisplay*>{
             &m_limitsMin, &m_limitsMax, &m_recorderOutput, &m_recorderMin, &m_recorderMax})
        CVellochBaseFormWindow::registerDisplay(f);
    setDefaultFormObject();
}

// The feed function is a fitting default because usable() never refuses it, so the focus can fall
// back to it in any state of the feeds.
void MeasSetupScreen::setDefaultFormObject() { pCurrentFormDisplay = &m_feedFunc; }

// The separating line is made once per showing: a non-zero item stops a second one, and
// hideScreen() sets it back to 0. Without a valid parent window nothing is created, and the next
// draw tries again.
void MeasSetupScreen::draw() {
    if (resultLineItem == 0 && isParentValid()) {
        // Four points as x, y pairs: down at x 163 from y 100 to 130, across to 164 and up again,
        // which gives a thin vertical bar left of the "Result" head.
        static const DcUnits line[] = {163, 100, 163, 130, 164, 130, 164, 100};
        resultLineItem = widgetDisplay().drawLines(getParentWindow(), line, 4);
        widgetDisplay().pen(resultLineItem, PEN_GREY);
    }
    CVellochBaseFormWindow::draw();
}

void MeasSetupScreen::reDraw() { CVellochBaseWindow::reDraw(); }

void MeasSetupScreen::showScreen() {
    ScreensLock held;
    // Missed updates are applied before the screen comes up, so that it does not open with stale
    // fields.
    applyPending();
    display_hideMeasurementWindows(measSetupWindow);
    // The parent is set before showOn(), because draw() makes its line only when the parent is
    // valid.
    setParentWindow(measSetupWindow);
    showOn(true);
}

// An open list is closed first, while the screen is still up. Clearing resultLineItem makes the
// next showing create its line anew.
void MeasSetupScreen::hideScreen() {
    ScreensLock held;
    if (pCurrentEnumPopup != nullptr) pCurrentEnumPopup->onNavHomeKeyPress();
    hideOff(true);
    resultLineItem = 0;
}

// Compares the focused field with the fields that take a typed number. A numeric field added to
// the form must be added to this list too, or it will be reported as not numeric.
bool MeasSetupScreen::numericFieldFocused() {
    ScreensLock held;
    if (!isCurrent()) return false;
    CFormKeyHandler* f = pCurrentFormDisplay;
    for (CFormKeyHandler* n : {static_cast<CFormKeyHandler*>(&m_feed1Gate), static_cast<CFormKeyHandler*>(&m_feed2Gate),
                               static_cast<CFormKeyHandler*>(&m_offsetValue), static_cast<CFormKeyHandler*>(&m_limitsMin),
                               static_cast<CFormKeyHandler*>(&m_limitsMax), static_cast<CFormKeyHandler*>(&m_recorderMin),
                               static_cast<CFormKeyHandler*>(&m_recorderMax)})
        if (f == n) return true;
    return false;
}

// ---- the feed rules ----------------------------------------------------------------------

void MeasSetupScreen::UpdateFeedContext() {
    ScreensLock held;
    Changing busy(changing);
    if (m_parameters == nullptr) return;
    const int w = window();
    combined = istReadEnum(IST_feedFunction, w) == kCombined;
    for (int f = 0; f < 2; ++f) {
        // The feeds lie in pairs by window: window 2, second feed (f = 1) is element 5.
        const int ch = istReadEnum(IST_calc_feedChannel, 2 * w + f);
        const bool sensor = channelHasSensor(ch);
        // A measurement mode can be chosen only with a sensor on the peak path. The gate needs
        // this and a real trigger source as well, so a usable gate implies a usable measurement
        // mode.
        usableMeas[f] = sensor && channelInPeak(ch);
        usableGate[f] = usableMeas[f] && ch >= 0 && ch < NUMBER_OF_CHANNELS && scpi_isRealTrigSource(channel_t(ch));
    }
    MeasSetupParameters& p = *m_parameters;
    setUsable(m_feed1Chan, p.m_feed1Chan, true);
    setUsable(m_feed1Gate, p.m_feed1Gate, usableGate[0]);
    setUsable(m_feed1Meas, p.m_feed1Meas, usableMeas[0]);
    setUsable(m_feed2Chan, p.m_feed2Chan, combined);
    setUsable(m_feedComb, p.m_feedComb, combined);
    setUsable(m_feed2Gate, p.m_feed2Gate, combined && usableGate[1]);
    setUsable(m_feed2Meas, p.m_feed2Meas, combined && usableMeas[1]);
    // For the second feed the local flags include combined, so with a single feed g2 and m2 are
    // both false.
    const bool g1 = usableGate[0], m1 = usableMeas[0];
    const bool g2 = combined && usableGate[1], m2 = combined && usableMeas[1];

    // With a field below disabled, down skips the second feed's row and lands on the offset check.
    m_feed1Chan.setDownDisplay(combined ? static_cast<CFormKeyHandler*>(&m_feed2Chan) : &m_offsetCheck);
    m_feed1Gate.setDownDisplay(g2 ? static_cast<CFormKeyHandler*>(&m_feed2Gate) : &m_offsetCheck);
    m_feed1Meas.setDownDisplay(m2 ? static_cast<CFormKeyHandler*>(&m_feed2Meas) : &m_offsetCheck);
    m_feedFunc.setDownDisplay(combined ? static_cast<CFormKeyHandler*>(&m_feedComb) : &m_offsetCheck);
    CFormKeyHandler* aboveOffset = combined ? static_cast<CFormKeyHandler*>(&m_feedComb) : &m_feedFunc;
    m_offsetCheck.setUpDisplay(aboveOffset);
    m_offsetValue.setUpDisplay(aboveOffset);

    // Each link takes the nearest usable field. With a peak sensor but no real trigger source, g1
    // is false and m1 true, so right from the channel goes straight to the measurement mode, and
    // left from there returns to the channel.
    m_feed1Chan.setRightDisplay(g1 ? static_cast<CFormKeyHandler*>(&m_feed1Gate)
                                : m1 ? static_cast<CFormKeyHandler*>(&m_feed1Meas)
                                     : &m_feedFunc);
    m_feed1Gate.setRightDisplay(m1 ? static_cast<CFormKeyHandler*>(&m_feed1Meas) : &m_feedFunc);
    m_feed1Gate.setLeftDisplay(&m_feed1Chan);
    m_feed1Meas.setLeftDisplay(g1 ? static_cast<CFormKeyHandler*>(&m_feed1Gate) : &m_feed1Chan);
    m_feedFunc.setRightDisplay(&m_feed1Chan);
    m_feedFunc.setLeftDisplay(m1   ? static_cast<CFormKeyHandler*>(&m_feed1Meas)
                              : g1 ? static_cast<CFormKeyHandler*>(&m_feed1Gate)
                                   : &m_feed1Chan);

    CFormKeyHandler* chan2 = &m_feed2Chan;
    CFormKeyHandler* gate2 = &m_feed2Gate;
    CFormKeyHandler* meas2 = &m_feed2Meas;
    CFormKeyHandler* comb = &m_feedComb;
    // The same for the second row. Combined with neither gate nor mode usable, channel and
    // combination point at each other; with a single feed, each of these two points at itself.
    m_feed2Chan.setRightDisplay(g2 ? gate2 : m2 ? meas2 : combined ? comb : chan2);
    m_feed2Chan.setLeftDisplay(combined ? comb : m2 ? meas2 : g2 ? gate2 : chan2);
    m_feed2Gate.setRightDisplay(m2 ? meas2 : comb);
    m_feed2Gate.setLeftDisplay(combined ? chan2 : comb);
    m_feed2Meas.setLeftDisplay(g2 ? gate2 : combined ? chan2 : comb);
    m_feedComb.setRightDisplay(combined ? chan2 : g2 ? gate2 : m2 ? meas2 : comb);
    m_feedComb.setLeftDisplay(m2 ? meas2 : g2 ? gate2 : combined ? chan2 : comb);

    // The links above are kept up even while the screen is hidden; focus and pop-ups matter only
    // while it is current.
    if (!isCurrent()) return;
    CFormKeyHandler* focused = focusedField();
    if (focused != nullptr && !usable(focused)) {
        // The list belongs to the field being left, so it is closed before the focus moves. The
        // current field is read again afterwards, loses the focus, and only then does the default
        // take it.
        if (pCurrentEnumPopup != nullptr) pCurrentEnumPopup->onNavHomeKeyPress();
        if (CFormKeyHandler* f = pCurrentFormDisplay) f->onLoseFocus();
        setDefaultFormObject();
        if (CFormKeyHandler* f = pCurrentFormDisplay) f->onGetFocus();
    } else if (pCurrentEnumPopup != nullptr) {
        if (auto* list = dynamic_cast<CVellochPopupEnumObjDialog*>(pCurrentEnumPopup.get())) list->draw();
    }
}

// While a choice list is open the focus counts as being on the field that opened it. With no
// pop-up the cast gives null and the form's current field is returned.
CFormKeyHandler* MeasSetupScreen::focusedField() {
    if (auto* list = dynamic_cast<CVellochPopupEnumObjDialog*>(pCurrentEnumPopup.get()))
        return list->Parent();
    return pCurrentFormDisplay;
}

// Reads the flags left by the last UpdateFeedContext(), and must agree with the conditions passed
// to setUsable() there. Fields outside the feed rules count as usable.
bool MeasSetupScreen::usable(CFormKeyHandler* f) {
    if (f == &m_feed1Gate) return usableGate[0];
    if (f == &m_feed1Meas) return usableMeas[0];
    if (f == &m_feed2Chan || f == &m_feedComb) return combined;
    if (f == &m_feed2Gate) return combined && usableGate[1];
    if (f == &m_feed2Meas) return combined && usableMeas[1];
    return true;
}

// The argument is ignored, as UpdateFeedContext() reads the feed function itself. An Auto recorder
// output is then replaced by the fixed one, within the same coupling, so that the write does not
// start another.
void MeasSetupScreen::updateFeedFunc(bool) {
    coupling([&] {
        UpdateFeedContext();
        if (m_parameters != nullptr && m_parameters->RecorderOutputAutoIsSet()) switchRecorderOutput();
    });
}

// Keeps the recorder but ends auto-scaling. The output is indexed by window and the scaling flag
// by recorder: for window 2 on "Auto 2" (3), element 2 of the output becomes 1 and element 1 of
// the flag becomes false. Fixed outputs and "Off" are left alone.
void MeasSetupScreen::switchRecorderOutput() {
    const int w = window();
    const int out = istReadEnum(IST_calc_recorderOutput, w);
    if (out != kAuto1 && out != kAuto2) return;
    const int recorder = out == kAuto1 ? 0 : 1;
    IstSafeWriteEnum(IST_calc_recorderOutput, out == kAuto1 ? kOut1 : kOut2, w);
    IstSafeWriteBool(IST_recorderAutoScale, 0, recorder);
}

// ---- context changes ---------------------------------------------------------------------

void MeasSetupScreen::ChangeOffetValueContext(bool on) {
    ScreensLock held;
    Changing busy(changing);
    if (m_parameters == nullptr) return;
    setUsable(m_offsetValue, m_parameters->m_offsetValue, on);
    CFormKeyHandler* n = on ? static_cast<CFormKeyHandler*>(&m_offsetValue) : &m_offsetCheck;
    m_offsetCheck.setLeftDisplay(n);
    m_offsetCheck.setRightDisplay(n);
    if (isCurrent()) reDraw();
}

// Unlike its neighbours this one needs no parameters: the value is a plain text and the action a
// button, so both are greyed by colour alone.
void MeasSetupScreen::ChangeRelativeContext(bool on) {
    ScreensLock held;
    Changing busy(changing);
    m_relativeValue.setTextColor(on ? kText : kGreyText);
    m_relativeAction.setColors(on ? kFieldBack : kFormBack, PEN_WHITE, PEN_BLACK, on ? kText : kGreyText);
    CFormKeyHandler* n = on ? static_cast<CFormKeyHandler*>(&m_relativeAction) : &m_relativeCheck;
    m_relativeCheck.setLeftDisplay(n);
    m_relativeCheck.setRightDisplay(n);
    if (isCurrent()) reDraw();
}

void MeasSetupScreen::ChangeLimitsMinMaxContext(bool on) {
    ScreensLock held;
    Changing busy(changing);
    if (m_parameters == nullptr) return;
    setUsable(m_limitsMin, m_parameters->m_limitsMin, on);
    setUsable(m_limitsMax, m_parameters->m_limitsMax, on);
    // The check closes the row's ring: left reaches the maximum at the far end, right the minimum
    // next to it.
    m_limitsCheck.setLeftDisplay(on ? static_cast<CFormKeyHandler*>(&m_limitsMax) : &m_limitsCheck);
    m_limitsCheck.setRightDisplay(on ? static_cast<CFormKeyHandler*>(&m_limitsMin) : &m_limitsCheck);
    if (isCurrent()) reDraw();
}

void MeasSetupScreen::ChangeRecorderMinMaxContext(bool on) {
    ScreensLock held;
    Changing busy(changing);
    if (m_parameters == nullptr) return;
    setUsable(m_recorderMin, m_parameters->m_recorderMin, on);
    setUsable(m_recorderMax, m_parameters->m_recorderMax, on);
    m_recorderOutput.setLeftDisplay(on ? static_cast<CFormKeyHandler*>(&m_recorderMax) : &m_recorderOutput);
    m_recorderOutput.setRightDisplay(on ? static_cast<CFormKeyHandler*>(&m_recorderMin) : &m_recorderOutput);
    if (isCurrent()) reDraw();
}

// Builds the text of the active window's relative reference and redraws it only if it differs from
// the one shown.
void MeasSetupScreen::UpdateRelativeValue() {
    ScreensLock held;
    if (!isCurrent()) return;
    const int w = window();
    const double rel = istReadF64(IST_calc_rel_mag_watts, w);
    const bool ratio = fpanel_isRatioMeasurement(window_t(w));
    // Every unit other than watts is treated as logarithmic here.
    const bool logarithmic = istReadEnum(IST_meas_units, w) != WATTS;
    std::string text;
    // A reference of zero has no finite logarithm, so its text is fixed here and not left to the
    // formatter. A ratio measurement reads "inf dB" or "0.00 %", a single one "inf dBm" or "0.00
    // W".
    if (rel == 0) {
        text = ratio ? (logarithmic ? "inf dB" : "0.00 %") : (logarithmic ? "inf dBm" : "0.00 W");
    } else if (Fp2_AFHandle engine = ::afHandle) {
        static constexpr Fp2_SopcType useSopc{FP2_USE_SOPC};
        char buffer[64] = "";
        // The formatter counts windows from 1, so w + 1 is passed. If it writes nothing, the
        // buffer is still empty and a space is shown.
        engine->format(engine, ratio ? AFUN_relLevelMagPower : AFUN_relLevelMagDbmW, buffer, sizeof buffer,
                         FP2_SOFTKEY_FORMAT, &useSopc, Qzl_Int32(1), Qzl_Int32(w + 1));
        text = buffer[0] != 0 ? buffer : " ";
    }
    if (text == relativeText) return;
    relativeText = text;
    m_relativeValue.setText(relativeText.c_str());
    m_relativeValue.reDraw();
}

// ---- keys ----------------------------------------------------------------------------------

void MeasSetupScreen::saveChannel(int feed) {
    m_feedNum = feed;
    m_oldChannel = istReadEnum(IST_calc_feedChannel, 2 * window() + feed);
}

void MeasSetupScreen::saveMeasMode(int feed) {
    m_feedNum = feed;
    m_oldMeasMode[feed] = istReadEnum(IST_calc_measMode, 2 * window() + feed);
}

// Cancel of a gate entry restores the gate number (not the feed's channel,
// which sits at the same element of its own variable).
tSorrelEvent MeasSetupScreen::gateEntry(int feed) {
    m_feedNum = feed;
    const int w = window();
    // The flat index comes from the state table when there is one; otherwise it is computed as 2 *
    // w + feed.
    const Is_Index flat = istateHandle != nullptr ? istateHandle->calcFlatIndex(istateHandle, IST_calc_gateNumber, 2, Qzl_Int32(w), Qzl_Int32(feed))
                                                  : Is_Index(2 * w + feed);
    gateCancel = IST_calc_gateNumber;
    m_oldGate = istRead<Qzl_UInt8>(IST_calc_gateNumber, 2 * w + feed, QZL_TYPE_U8, 0);
    // The present value is saved before the entry is activated, while it is still the one that
    // cancel should bring back.
    display_saveCurrentIState(IST_calc_gateNumber, nullptr, uint16_t(flat));
    if (menuHandle != nullptr) menuHandle->menu(menuHandle, MENU_enterCancelTerminationMenu);
    // The entry function counts window and feed from 1: window 0 with the second feed is {1, 2}.
    activateOn(feed == 0 ? AFUN_feed1_gate : AFUN_feed2_gate, {w + 1, feed + 1});
    return 0;
}

// Starts a numeric entry whose editor depends on the window's units. index counts from 0 and
// selects the state element, while subop counts from 1 and goes to the entry function; callers
// pass both.
tSorrelEvent MeasSetupScreen::windowUnitsEntry(const Is_IdStruct* v, Fp2_AFPtr af, int language, int index,
                                               int subop) {
    display_saveCurrentIState(v, nullptr, uint16_t(index));
    const fpUnits_t u = windowUnits();
    display_setAFunSuffix(af, v, u, index);
    if (menuHandle != nullptr) menuHandle->pushKey(menuHandle, Qzl_Int16(u + 1), MENU_hiddenUnitsMenu);
    switch (u) {
    case FP_DBM:
    case FP_DB: activateOn(af, {subop}); break;
    case FP_WATTS:
    // Watts and percent share one linear editor for all the fields, so the language (1 to 3, entry
    // language - 1 of the table) is set before it is activated. dBm and dB use the field's own
    // function.
    case FP_PERCENT: {
        static const Mcat_Language languages[] = {mcat_language1, mcat_language2, mcat_language3};
        Fp2_AFHandle engine = ::afHandle;
        if (engine != nullptr && engine->mcatHandle != nullptr && language >= 1 && language <= 3)
            engine->mcatHandle->setLanguage(engine->mcatHandle, languages[language - 1]);
        activateOn(AFUN_afun_linear_editing, {subop});
        break;
    }
    default: handle_assert_error("0", __FILE__, __LINE__); break;
    }
    return 0;
}

// At most one warning appears. The channel conflict is tested first and hides the one for the
// combined feed.
void MeasSetupScreen::showRecorderWarningForComb() {
    if (m_parameters == nullptr) return;
    if (m_parameters->CheckChannel()) conflictPopUp(kAutoChannelWarning);
    else if (m_parameters->FeedFuncIsSet()) conflictPopUp(kAutoCombWarning);
}

// Prepares the edit of the focused field. Choice fields have their present value noted and the
// event is returned for further handling; numeric fields start their entry here and return that
// entry's result in place of the event.
tSorrelEvent MeasSetupScreen::onEvent(tSorrelEvent e) {
    ScreensLock held;
    applyPending();
    m_isFrontPanelUpdate = true;
    const int w = window();
    const bool autoOutput = m_parameters != nullptr && m_parameters->RecorderOutputAutoIsSet();
    // Read after applyPending(), which may have moved the focus to the default field.
    CFormKeyHandler* f = pCurrentFormDisplay;
    if (f == &m_feed1Chan) {
        saveChannel(0);
        if (autoOutput) conflictPopUp(kFeed1Warning);
    } else if (f == &m_feed2Chan) {
        saveChannel(1);
    } else if (f == &m_feed1Gate || f == &m_feed2Gate) {
        return gateEntry(f == &m_feed1Gate ? 0 : 1);
    } else if (f == &m_feed1Meas || f == &m_feed2Meas) {
        saveMeasMode(f == &m_feed1Meas ? 0 : 1);
    } else if (f == &m_feedFunc) {
        m_oldFeedFunction = istReadEnum(IST_feedFunction, w);
        if (autoOutput) conflictPopUp(kCombWarning);
    } else if (f == &m_feedComb) {
        m_oldFeedCombination = istReadEnum(IST_feedCombination, w);
    } else if (f == &m_offsetValue) {
        return numericEntry(IST_calc_gain_mag, IST_calc_gain_state, uint16_t(w), MENU_dbTerminationMenu,
                            AFUN_displayOffset, {w + 1});
    } else if (f == &m_measHold) {
        m_oldMeasHold[w] = istReadEnum(IST_meas_hold, w);
    } else if (f == &m_limitsMin) {
        return windowUnitsEntry(IST_calc_lim_low, AFUN_calcLimMin, 2, w, w + 1);
    } else if (f == &m_limitsMax) {
        return windowUnitsEntry(IST_calc_lim_upp, AFUN_calcLimMax, 1, w, w + 1);
    } else if (f == &m_recorderOutput) {
        m_isFpRecorderUpdate = true;
        display_saveCurrentIState(IST_calc_recorderOutput, nullptr, uint16_t(w));
        showRecorderWarningForComb();
    } else if (f == &m_recorderMin || f == &m_recorderMax) {
        // The recorder's range is indexed by recorder, not by window as the limits are, so the
        // output must name a recorder before its index is asked for. Otherwise the key is
        // swallowed.
        if (!fpanel_isValidRecorderOutput(window_t(w))) return 0;
        const int r = fpanel_selectedRecorderOutput(window_t(w));
        return f == &m_recorderMin ? windowUnitsEntry(IST_recorderMin, AFUN_recorderMin, 3, r, r + 1)
                                   : windowUnitsEntry(IST_recorderMax, AFUN_recorderMax, 3, r, r + 1);
    }
    return e;
}

// Refreshes the feed fields and the two readings; synchronizeParameters() does the same and then
// draws the whole form if it is showing.
void MeasSetupScreen::updateScreen() {
    ScreensLock held;
    applyPending();
    UpdateFeedContext();
    UpdateRelativeValue();
    m_relativeMeas.reDraw();
}

void MeasSetupScreen::synchronizeParameters() {
    ScreensLock held;
    applyPending();
    UpdateFeedContext();
    UpdateRelativeValue();
    m_relativeMeas.reDraw();
    if (isCurrent()) draw();
}

void relativeActionCallback() {
    const int w = istReadEnum(IST_active_window, 0);
    // An invalid window ends the action instead of being replaced by 0 as in window(), since
    // otherwise another window's reference would be changed.
    if (w < 0 || w >= kWindows) return;
    // The calculation counts windows from 1, the state variables read below from 0: for window 1,
    // subop holds 2 and element 1 is read.
    Qzl_IntAlignStruct subop{{Qzl_Int16(w + 1)}};
    calc_rel_mag_auto_c(kAutoOnce, istateHandle, istReadF64(IST_preRel_measurement, w),
                        istReadEnum(IST_function, w), &subop);
}

IMeasSetupScreen* measSetupScreen_create() {
    // Before the manager exists nothing is created, and the pointer is returned as it stands.
    if (qzlManager == nullptr) return measSetupScreen;
    return makeScreenOnce<MeasSetupScreen, MeasSetupParameters>(measSetupScreen);
}
