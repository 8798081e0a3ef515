/*
 * Shows four rows of gate fields, start on the left and length on the right, and turns an event on
 * the focused field into a numeric entry. The constructor points the fields at the collection's
 * members, and each draw reads the channel, trigger mode and perpetual gate state again to choose
 * pens, focus links and default field. Both onEvent and numericFieldFocused find the field in use
 * by comparing pCurrentFormDisplay with the field addresses, and they hold ScreensLock while they
 * do so.
 */
#include "src/display/sorrelScreens/text_gates_screen.h"

#include <initializer_list>

#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/sorrelScreens/offset_screen.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/meas/trigger.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

AtomicPointer<TextGatesSetupScreen> textGatesSetupScreen;

namespace {

constexpr FontId kFont = 2;
constexpr PenId kText = PEN_BLACK, kField = PEN_WHITE, kGrey = PEN_GREY, kForm = PEN_LIGHT_GREY;
constexpr DcUnits kValueWidth = 52;
// One bit for each row: row r has bit r - 1, so 0xF is rows one to four.
constexpr unsigned kAllRows = 0xF;
constexpr int kGateChannels = 2;

// The frame round the fields, open at the top from x 60 to 182 for the title.
constexpr DcUnits kBox[] = {60, 10, 2, 10, 2, 150, 234, 150, 234, 10, 182, 10};

// Sets every pen that greyLook changes, so a row that was grey comes back completely. A pen added
// to greyLook needs its counterpart here, or it would stay after the gate is released.
void normalLook(CTextualObjFormDisplay& f) {
    f.label.setBackground(kForm);
    f.label.setTextColor(kText);
    f.value.setTextColor(kText);
    f.frame.setFrameColors(kGrey, kGrey);
    f.setLoBackgroundPen(kField);
    f.value.setBackground(kField);
    f.frame.setBackground(kField);
}

// The perpetual gate's fields: grey on the form, their frame flat.
void greyLook(CTextualObjFormDisplay& f) {
    f.label.setTextColor(kGrey);
    f.value.setTextColor(kGrey);
    f.setLoBackgroundPen(kForm);
    f.value.setBackground(kForm);
    f.frame.setBackground(kForm);
    f.frame.setFrameColors(kText, kField);
}

// The rows of the mask in ascending order, and the next and previous one
// with wrap-around.
int nextRow(unsigned rows, int r, int step) {
    for (int k = 1; k <= 4; ++k) {
        // The 8 keeps the dividend from going negative when step is -1. With rows 0xD (row two
        // left out), r = 1 and step 1, k = 1 gives 2, which is not in the mask, and k = 2 gives 3,
        // which is returned. At k = 4 the search is back at r, so a lone row leads to itself.
        const int n = (r - 1 + step * k + 8) % 4 + 1;
        if (rows & (1u << (n - 1))) return n;
    }
    return r;
}

}  // namespace

// Read from the state at each call and passed on without a range check; onEvent does its own check
// before using it as an element number.
int textGates_channel() { return istReadI32(IST_ist_channel, 0); }

TextGatesSetupScreen::TextGatesSetupScreen(TextGatesParamCollection* params) {
    bindHandles();
    tempChannel = 0;
    setpData(params);
    textGatesSetupScreenLines = 0;
}

// Runs while the fields still exist, since members are destroyed only after this body.
TextGatesSetupScreen::~TextGatesSetupScreen() { leaveCoupling(); }

CTextualObjFormDisplay& TextGatesSetupScreen::startField(int row) {
    CTextualObjFormDisplay* s[] = {&gateOneStart, &gateTwoStart, &gateThreeStart, &gateFourStart};
    return *s[row >= 1 && row <= 4 ? row - 1 : 0];
}

CTextualObjFormDisplay& TextGatesSetupScreen::lengthField(int row) {
    CTextualObjFormDisplay* l[] = {&gateOneLength, &gateTwoLength, &gateThreeLength, &gateFourLength};
    return *l[row >= 1 && row <= 4 ? row - 1 : 0];
}

void TextGatesSetupScreen::setpData(TextGatesParamCollection* params) {
    // A null collection leaves the fields on the members they had, but parameters still becomes
    // null.
    if (params != nullptr)
        for (int r = 1; r <= 4; ++r) {
            startField(r).setpData(&params->start(r));
            lengthField(r).setpData(&params->length(r));
        }
    parameters = params;
}

// Both conditions are needed: a perpetual gate is on, and the shown channel is not free running.
// Nothing is remembered, so a changed channel or trigger mode counts at the next call.
bool TextGatesSetupScreen::perpetualGatingApplies() {
    return fpanel_isAnyPerpetualGateStateActive() &&
           trigger_getAcquisitionMode(channel_t(textGates_channel())) != ACQ_FREE_RUN;
}

void TextGatesSetupScreen::setTitle() {
    screenTitle.setText(textGates_channel() == 0 ? "Channel A Gate Setup" : "Channel B Gate Setup");
}

void TextGatesSetupScreen::placeFields() {
    for (int r = 1; r <= 4; ++r) {
        // Rows lie 25 apart, at y 35, 60, 85 and 110. The pairs below hold the label's and the
        // value's x, first for the start and then for the length; the value sits 2 higher than its
        // label.
        const DcUnits y = DcUnits(35 + 25 * (r - 1));
        const DcUnits at[2][2] = {{5, 77}, {131, 183}};
        CTextualObjFormDisplay* row[2] = {&startField(r), &lengthField(r)};
        for (int k = 0; k < 2; ++k) {
            CTextualObjFormDisplay& f = *row[k];
            f.label.setPos(at[k][0], y);
            f.value.setPos(at[k][1], DcUnits(y - 2));
            for (CTextDisplay* t : {&f.label, &f.value}) {
                t->setAnchors(LEFT_TOP, LEFT_TOP);
                t->setFont(kFont);
            }
            f.setW(kValueWidth);
        }
    }
}

void TextGatesSetupScreen::chain(unsigned rows) {
    for (int r = 1; r <= 4; ++r) {
        // A row outside the mask keeps its old links. That does no harm to the ring, because no
        // row in the mask is linked to it.
        if (!(rows & (1u << (r - 1)))) continue;
        const int down = nextRow(rows, r, 1), up = nextRow(rows, r, -1);
        startField(r).setDownDisplay(&startField(down));
        startField(r).setUpDisplay(&startField(up));
        lengthField(r).setDownDisplay(&lengthField(down));
        lengthField(r).setUpDisplay(&lengthField(up));
        startField(r).setRightDisplay(&lengthField(r));
        lengthField(r).setLeftDisplay(&startField(r));
        // Right from a length goes on to the next row's start, and left from a start goes back to
        // the previous row's length, so the two keys walk through all fields in reading order.
        // With rows 0xD, right from gate one's length reaches gate three's start, and left from
        // gate one's start reaches gate four's length.
        lengthField(r).setRightDisplay(&startField(down));
        startField(r).setLeftDisplay(&lengthField(up));
    }
}

void TextGatesSetupScreen::layout() {
    screenTitle.setFont(kFont);
    screenTitle.setPos(120, 5);
    screenTitle.setAnchors(LEFT_TOP, CENTER_TOP);
    screenTitle.setBackground(kForm);
    screenTitle.setTextColor(kText);
    setTitle();
    placeFields();
    // The perpetual case sets looks, draws the fields and links the rows itself. Going on to the
    // loop below would paint the greyed row as a normal one and put it back in the ring.
    if (perpetualGatingApplies()) return updateForPerpetualGating();
    for (int r = 1; r <= 4; ++r)
        for (CTextualObjFormDisplay* f : {&startField(r), &lengthField(r)}) {
            normalLook(*f);
            f->draw();
        }
    chain(kAllRows);
}

void TextGatesSetupScreen::updateForPerpetualGating() {
    if (trigger_getAcquisitionMode(channel_t(textGates_channel())) == ACQ_FREE_RUN) return;
    setPerpetualGateDefFormObj();
    const int p = fpanel_activePerpetualGateState();
    // The active state is read after the rule was tested, so a value that names none of the four
    // gates ends the update before it is used as a row.
    if (p < GATE_1 || p > GATE_4) return;
    // Rows count from 1, hence the added one. For p = 1, grey is 2 and the mask at the end is 0xF
    // without bit 1, which is 0xD: rows one, three and four.
    const int grey = p + 1;
    for (CTextualObjFormDisplay* f : {&startField(grey), &lengthField(grey)}) {
        greyLook(*f);
        f->draw();
    }
    for (int r = 1; r <= 4; ++r) {
        // The other rows are given the normal look each time, because a different one may have
        // been grey at the last draw.
        if (r == grey) continue;
        for (CTextualObjFormDisplay* f : {&startField(r), &lengthField(r)}) {
            normalLook(*f);
            f->draw();
        }
    }
    chain(kAllRows & ~(1u << (grey - 1)));
}

void TextGatesSetupScreen::setPerpetualGateDefFormObj() {
    // Only one gate's row is greyed at a time, so gate two can take the focus whenever gate one
    // cannot.
    pCurrentFormDisplay = fpanel_activePerpetualGateState() == GATE_1 ? &gateTwoStart : &gateOneStart;
}

void TextGatesSetupScreen::setDefaultFormObject() {
    if (perpetualGatingApplies()) setPerpetualGateDefFormObj();
    else pCurrentFormDisplay = &gateOneStart;
}

void TextGatesSetupScreen::registerDisplays() {
    registerParentWindow();
    CVellochBaseWindow::registerDisplay(&screenTitle);
    for (int r = 1; r <= 4; ++r) {
        CVellochBaseFormWindow::registerDisplay(&startField(r));
        CVellochBaseFormWindow::registerDisplay(&lengthField(r));
    }
    setDefaultFormObject();
}

void TextGatesSetupScreen::draw() {
    // The frame is drawn once: a nonzero item means it exists. Without a valid parent the item
    // stays 0 and the next draw tries again. The 6 counts points, so kBox holds twelve
    // coordinates.
    if (textGatesSetupScreenLines == 0 && isParentValid()) {
        textGatesSetupScreenLines = widgetDisplay().drawLines(getParentWindow(), kBox, 6);
        widgetDisplay().pen(textGatesSetupScreenLines, kGrey);
    }
    setTitle();
    // layout runs at every ordinary draw, which is what restores pens and ring after a perpetual
    // gate goes off. The base class draws last, when looks, links and focused field are settled.
    if (perpetualGatingApplies()) updateForPerpetualGating();
    else layout();
    CVellochBaseFormWindow::draw();
}

tSorrelEvent TextGatesSetupScreen::onEvent(tSorrelEvent e) {
    ScreensLock held;
    const int ch = textGates_channel();
    CFormKeyHandler* f = pCurrentFormDisplay;
    // The tables hold the addresses of the active function variables, not their values, so each
    // value is read when the event is handled.
    static const Fp2_AFPtr* const starts[] = {&AFUN_timeGatingStart1, &AFUN_timeGatingStart2, &AFUN_timeGatingStart3,
                                              &AFUN_timeGatingStart4};
    static const Fp2_AFPtr* const lengths[] = {&AFUN_timeGatingLength1, &AFUN_timeGatingLength2,
                                               &AFUN_timeGatingLength3, &AFUN_timeGatingLength4};
    for (int r = 1; r <= 4; ++r) {
        const bool start = f == &startField(r);
        if (!start && f != &lengthField(r)) continue;
        // Only A and B have gates: on C or D the field is blank and takes
        // nothing.
        if (ch < 0 || ch >= kGateChannels) return 0;
        // The element number counts four gates to a channel from 0, while the sub-operations count
        // from 1. Gate three of channel B has ch = 1 and r = 3, giving element 1 * 4 + 2 = 6 and
        // sub-operations 2 and 3.
        return numericEntry(start ? IST_sense_timeGatingStart : IST_sense_timeGatingLength, nullptr,
                            uint16_t(ch * 4 + (r - 1)), MENU_secTempTerminationMenu,
                            start ? *starts[r - 1] : *lengths[r - 1], {ch + 1, r});
    }
    // With no gate field focused the event goes back to the caller unchanged.
    return e;
}

// Drawn only while shown: a draw makes the default field the focused one,
// which must not take the focus from another screen.
void TextGatesSetupScreen::synchronizeParameters() {
    // The lock spans both the test and the draw, so no task that takes it can change the current
    // window in between.
    ScreensLock held;
    if (isCurrent()) draw();
}

void TextGatesSetupScreen::showScreen() { showOpenedOnce(textualGatesSetupWindow); }

void TextGatesSetupScreen::hideScreen() { hideLeftOpen(); }

bool TextGatesSetupScreen::numericFieldFocused() {
    ScreensLock held;
    if (!isCurrent()) return false;
    CFormKeyHandler* f = pCurrentFormDisplay;
    for (int r = 1; r <= 4; ++r)
        if (f == &startField(r) || f == &lengthField(r)) return true;
    return false;
}

bool TextGatesSetupScreen::isCurrentScreen() { return isCurrentLocked(); }

ITextGatesSetupScreen* textGatesScreen_create() {
    return makeScreenOnce<TextGatesSetupScreen, TextGatesParamCollection>(textGatesSetupScreen,
                                                                          textualGatesSetupWindow);
}
