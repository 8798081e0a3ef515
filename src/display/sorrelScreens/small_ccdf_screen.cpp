/*
 * Shows the two CCDF read-out points as editable fields with four result texts beside and below
 * them. Results arrive through updatescreen, which asks the channel's controller, formats the
 * answers and stores them in the collection's text lists; the lists then notify the displays bound
 * to them in setpData. draw first lets the collection follow the active window, and onEvent opens
 * a numeric entry for the focused field. The screens lock guards focus and drawing, but is not
 * held while the controller is asked.
 */
#include "src/display/sorrelScreens/small_ccdf_screen.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/ccdfctrlwnd.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

AtomicPointer<SmallCCDFScreen> smallCCDFScreen;

namespace {

constexpr FontId kFont = 2;
constexpr PenId kText = PEN_BLACK, kField = PEN_WHITE, kForm = PEN_LIGHT_GREY;
constexpr DcUnits kX0 = 50, kY0 = 5, kDx = 85, kFieldWidth = 55;
constexpr size_t kTextSize = 64;
// A level or probability that is not a number.
constexpr const char* kNotANumber = ":  ---";

void place(CTextDisplay& t, DcUnits x, DcUnits y) {
    t.setPos(x, y);
    t.setFont(kFont);
    t.setAnchors(LEFT_TOP, LEFT_TOP);
    t.setTextColor(kText);
}

void placeResult(CTextualObjDisplay& d, DcUnits labelX, DcUnits labelY, DcUnits valueX, DcUnits valueY) {
    place(d.label, labelX, labelY);
    d.label.setBackground(kForm);
    place(d.value, valueX, valueY);
    d.value.setBackground(kForm);
}

void placeField(CScrollingTextualObjFormDisplay& f, DcUnits labelX, DcUnits labelY, DcUnits valueX,
                DcUnits valueY) {
    place(f.label, labelX, labelY);
    f.label.setBackground(kForm);
    place(f.value, valueX, valueY);
    f.frame.setFrameColors(kText, kField);
    f.setW(kFieldWidth);
}

// A level or probability as the screen shows it.
void resultText(char (&text)[kTextSize], float value, const char* format) {
    // text is a reference to the whole array, so sizeof gives 64; with a pointer parameter it
    // would give the pointer's size and cut the text short. format must take exactly one double.
    if (std::isnan(value)) std::snprintf(text, sizeof text, "%s", kNotANumber);
    else std::snprintf(text, sizeof text, format, double(value));
}

// Millions of samples in a five-character field.
void countText(char (&text)[kTextSize], uint64_t samples) {
    // The division drops the remainder, so 2999999 samples show as 2M. The limit is applied before
    // the cast: the number then fits an int and stays within five digits, and from 99999 million
    // upwards the text no longer changes.
    const uint64_t millions = samples / 1000000;
    std::snprintf(text, sizeof text, ": %5iM ", int(millions > 99999 ? 99999 : millions));
}

}  // namespace

SmallCCDFScreen::SmallCCDFScreen(SmallCCDFParamCollection* params) {
    trace_state = true;
    bindHandles();
    setpData(params);
}

SmallCCDFScreen::~SmallCCDFScreen() { leaveCoupling(); }

// A null collection is stored but leaves the displays' bindings as they were; draw, onEvent and
// updatescreen test parameters before using it. The screen does not own the collection.
void SmallCCDFScreen::setpData(SmallCCDFParamCollection* params) {
    parameters = params;
    if (params == nullptr) return;
    xScaledB.setpData(&params->xScaledBParam, &params->xScaledBParam, &params->xScaledBParam, &params->channelIndex);
    yScalePer.setpData(&params->yScalePerParam, &params->yScalePerParam, &params->yScalePerParam,
                       &params->channelIndex);
    m_display_per.setpData(&params->display_per_param);
    m_display_dB.setpData(&params->display_dB_param);
    m_display_sample.setpData(&params->display_sample_param);
    m_display_elapsed.setpData(&params->display_elapsed_param);
}

// The rows' labels stand at y 5, 22, 38 and 50, and the four result values share the column at x
// 135 (kX0 + kDx).
void SmallCCDFScreen::layout() {
    placeField(yScalePer, kX0, kY0, kX0 + 24, kY0 - 1);
    placeResult(m_display_dB, kX0 + 73, kY0, kX0 + kDx, kY0 + 1);
    placeField(xScaledB, kX0, kY0 + 17, kX0 + 24, kY0 + 16);
    placeResult(m_display_per, kX0 + 73, kY0 + 17, kX0 + kDx, kY0 + 18);
    m_sampleTitle.setText("Sample Count");
    place(m_sampleTitle, kX0 + 3, kY0 + 33);
    m_sampleTitle.setBackground(kForm);
    placeResult(m_display_sample, kX0 + 78, kY0 + 33, kX0 + kDx, kY0 + 33);
    m_elapsedTitle.setText("Elapsed Count");
    place(m_elapsedTitle, kX0 + 3, kY0 + 45);
    m_elapsedTitle.setBackground(kForm);
    placeResult(m_display_elapsed, kX0 + 78, kY0 + 45, kX0 + kDx, kY0 + 45);
    // With two fields, up and down both lead to the other one.
    yScalePer.setUpDisplay(&xScaledB);
    yScalePer.setDownDisplay(&xScaledB);
    xScaledB.setUpDisplay(&yScalePer);
    xScaledB.setDownDisplay(&yScalePer);
}

void SmallCCDFScreen::registerDisplays() {
    registerParentWindow();
    // The element type is spelled out because the displays are of different classes, from whose
    // pointers no single list type could be deduced.
    for (CVellochBaseDisplay* d : std::initializer_list<CVellochBaseDisplay*>{
             &xScaledB, &yScalePer, &m_display_dB, &m_display_per, &m_sampleTitle, &m_elapsedTitle,
             &m_display_sample, &m_display_elapsed})
        CVellochBaseWindow::registerDisplay(d);
    setDefaultFormObject();
}

void SmallCCDFScreen::setDefaultFormObject() { pCurrentFormDisplay = &yScalePer; }

void SmallCCDFScreen::draw() {
    // The trace channel is brought up to date first, so that the form draws the points of the
    // channel the active window feeds.
    if (parameters != nullptr) parameters->synch();
    CVellochBaseFormWindow::draw();
}

tSorrelEvent SmallCCDFScreen::onEvent(tSorrelEvent e) {
    ScreensLock held;
    CFormKeyHandler* f = pCurrentFormDisplay;
    // With the focus elsewhere the event goes back to the caller unchanged; a missing collection
    // gives channel -1 below and ends in 0, as C and D do.
    if (f != &xScaledB && f != &yScalePer) return e;
    // The entry edits the channel shown; C and D have no point to edit.
    const int ch = parameters != nullptr ? parameters->shownChannel() : -1;
    if (ch < 0 || ch >= kCcdfChannels) return 0;
    // The cell is indexed from 0 and the trailing list counts from 1: channel B passes 1 and {2}.
    if (f == &xScaledB)
        return numericEntry(IST_ccdf_xscaledB, nullptr, uint16_t(ch), MENU_dbTerminationMenu,
                            AFUN_afun_ccdf_xscaledB, {ch + 1});
    return numericEntry(IST_ccdf_yscalePer, nullptr, uint16_t(ch), MENU_percentTerminationMenu,
                        AFUN_afun_ccdf_yscalePer, {ch + 1});
}

void SmallCCDFScreen::updatescreen(channel_t channel) {
    if (parameters == nullptr) return;
    CCDFCtrl* ccdf = smallCcdf_controller(channel);
    if (ccdf == nullptr) return;
    float level = 0.0f, probability = 0.0f;
    // The percentage is stored as a fraction, so 0.1 asks for the level exceeded with 10 percent
    // probability.
    smallCcdfAnswers.level(ccdf, true,
                           static_cast<float>(smallCcdf_point(IST_ccdf_yscalePer, channel)) * 100.0f, &level);
    smallCcdfAnswers.probability(ccdf, true,
                                 static_cast<float>(smallCcdf_point(IST_ccdf_xscaledB, channel)) * 100.0f,
                                 &probability);
    // Zeroed first, so both counts read 0 when the table has no valid answer; unlike the two calls
    // above, this one is made without waiting.
    resultsTable_t table{};
    smallCcdfAnswers.table(ccdf, false, &table);
    // The texts, and the redraws they notify, under the screens lock; the
    // controller's waits above are not held under it.
    ScreensLock held;
    // The element written belongs to the channel passed in, whether or not that is the one shown.
    // setString gives up the list's own lock before it notifies, so a redraw can read the text
    // back.
    char text[kTextSize] = "";
    resultText(text, level, ": %.3f dB");
    parameters->display_dB_param.setString(text, channel);
    resultText(text, probability, ": %.3f %%");
    parameters->display_per_param.setString(text, channel);
    countText(text, table.TotalSamples);
    parameters->display_sample_param.setString(text, channel);
    countText(text, table.sampleCount);
    parameters->display_elapsed_param.setString(text, channel);
}

void SmallCCDFScreen::synchronizeParameters() {
    ScreensLock held;
    for (CTextualObjDisplay* d : {&m_display_dB, &m_display_per, &m_display_sample, &m_display_elapsed}) d->draw();
    // A draw makes the default field the focused one: only while shown.
    if (isCurrent()) draw();
}

void SmallCCDFScreen::showScreen() { showOpenedOnce(smallCCDFWindow); }

void SmallCCDFScreen::hideScreen() { hideLeftOpen(); }

// The form pointer is already set when the displays are registered, so it alone does not tell that
// the screen is up; isCurrent is needed as well.
bool SmallCCDFScreen::numericFieldFocused() {
    ScreensLock held;
    CFormKeyHandler* f = pCurrentFormDisplay;
    return isCurrent() && (f == &xScaledB || f == &yScalePer);
}

bool SmallCCDFScreen::isCurrentScreen() { return isCurrentLocked(); }

ISmallCCDFScreen* smallCCDFScreen_create() {
    return makeScreenOnce<SmallCCDFScreen, SmallCCDFParamCollection>(smallCCDFScreen);
}
