// The graphical control screens shown by the front panel's keys on the
// instrument's control table: their texts and pens read back through the
// display core, the screen as a client reads it (the instrument's PNG, kept
// for a person to look at), the trigger screen's source and mode coupling
// walked with the arrow keys, and a hundred opens that leave the display's
// pool as it was.
#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "tests/src/display/sorrelScreens/screens_fixture.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// Pen 1 on 8: a usable field; 9 on 16 a greyed one; 13 the focused one.
constexpr PenId kText = 1, kGreyText = 9, kField = 8, kGrey = 16, kFocused = 13;

// The pens of a screen rectangle (screen pixels, rows from the top).
int countPen(const std::vector<uint8_t>& pens, int pen, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += pens[size_t(y) * 320 + size_t(x)] == pen;
    return n;
}

class ControlScreens : public GraphicalScreens {
protected:
    // The temporary mode as its editor sets it: the active function's
    // variable, then, at the termination menu's Enter, the screen's.
    static void setMode(int mode) {
        IstSafeWriteEnum(IST_triggerTempMode, mode, 0);
        IstSafeWriteEnum(IST_tovanSorrelTempTrigMode, mode, 0);
    }
    CFormKeyHandler* focused() { return pCurrentFormDisplay; }
    // Both channels on the peak path, where a channel's own trigger is allowed.
    void peakBoth() {
        for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
            peak(c);
            IstSafeWriteEnum(IST_sense_sensorMode, SENS_PEAK, c);
        }
    }
};

TEST_F(ControlScreens, TheTriggerScreenShowsItsSettingsWithTheModeFocused) {
    showTriggerScreen();
    TriggerControlScreen& s = triggerScreen();
    TriggerParams& m = triggerModel();
    EXPECT_EQ(focused(), &s.trigMode);
    const struct {
        CTextualObjFormDisplay& field;
        CQzlBaseObj& member;
        const char* label;
        PenId text, background;
    } fields[] = {
        {s.trigSlope, m.trigSlope, "Slope", kText, kField},
        {s.trigMode, m.trigMode, "Mode", kText, kFocused},
        {s.trigDelay, m.trigDelay, "Delay", kText, kField},
        {s.trigLevel, m.trigLevel, "Level", kGreyText, kGrey},
        {s.trigHoldoff, m.trigHoldoff, "Holdoff", kText, kField},
        {s.trigHysteresis, m.trigHysteresis, "Hysteresis", kGreyText, kGrey},
        {s.trigOutput, m.trigOutput, "Output", kText, kField},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.label);
        EXPECT_EQ(shown(f.field.label).text, f.label);
        EXPECT_EQ(shown(f.field.value), (ShownText{f.member.getString(), f.text, f.background}));
    }
    EXPECT_EQ(shown(s.trigMode.value).text, " AutoLvl") << "the temporary mode starts at auto level";
    EXPECT_EQ(shown(s.triggerSource).text, "Trigger Source:");
    EXPECT_EQ(shown(s.internalTrigger.label).text, "Int");
    EXPECT_EQ(shown(s.externalTrigger.label).text, "Ext");
    // The trigger tab is the current one.
    const struct {
        CGraphControlFrame::Tab tab;
        const char* text;
        PenId pen, background;
    } tabs[] = {{CGraphControlFrame::GATE_TAB, "Gate\nControl", 8, 1},
                {CGraphControlFrame::TRACE_TAB, "Trace\nControl", 8, 1},
                {CGraphControlFrame::TRIGGER_TAB, "Trigger\nControl", 1, 16}};
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(itemText(s.tabText(t.tab)), t.text);
        EXPECT_EQ(queryPen(s.tabText(t.tab)), t.pen);
        EXPECT_EQ(queryBackground(s.tab(t.tab)), t.background);
    }
    // As a client reads it: the mode field lit, level and hysteresis greyed.
    const std::vector<uint8_t> pens = screenPens("trigger_control");
    ASSERT_EQ(pens.size(), 320u * 240u);
    EXPECT_GT(countPen(pens, kFocused, 176, 155, 236, 172), 100) << "the mode's value (window rows 137-152)";
    EXPECT_EQ(countPen(pens, kFocused, 0, 0, 320, 150), 0);
    EXPECT_GT(countPen(pens, kGreyText, 176, 175, 236, 212), 20) << "level and hysteresis in pen 9";
    EXPECT_GT(countPen(pens, kField, 46, 155, 100, 232), 300) << "slope, delay, hold-off and output usable";
}

// A level set by a command while the screen is shown appears in its field
// at once, through the coupling.
TEST_F(ControlScreens, ARemoteLevelShowsWithoutReopening) {
    peakBoth();
    ask("TRIG:SOUR INT1");
    showTriggerScreen();
    TriggerControlScreen& s = triggerScreen();
    const std::string before = shown(s.trigLevel.value).text;
    ask("TRIG:LEV -20 DBM");
    ASSERT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
    EXPECT_NE(shown(s.trigLevel.value).text, before);
    EXPECT_EQ(shown(s.trigLevel.value).text, triggerModel().trigLevel.getString());
    EXPECT_NE(shown(s.trigLevel.value).text.find("-20.0"), std::string::npos) << shown(s.trigLevel.value).text;
}

// "Ext" selected by keys sets the external source through the evaluator;
// mode, level and hysteresis are greyed and the arrows pass them by.
TEST_F(ControlScreens, TheExternalSourceGreysAndSkipsModeLevelAndHysteresis) {
    showTriggerScreen();
    TriggerControlScreen& s = triggerScreen();
    press({UP});
    ASSERT_EQ(focused(), &s.externalTrigger);
    press({SELECT});
    EXPECT_EQ(std::string(triggerModel().trigSource.getString()), " Ext");
    EXPECT_TRUE(s.externalTrigger.radioButton.getState());
    EXPECT_FALSE(s.internalTrigger.radioButton.getState());
    for (CTextualObjFormDisplay* f : {&s.trigMode, &s.trigLevel, &s.trigHysteresis}) {
        EXPECT_EQ(shown(f->value).pen, kGreyText);
        EXPECT_EQ(shown(f->value).background, kGrey);
        EXPECT_EQ(shown(f->label).pen, kGreyText);
    }
    const struct {
        LEX_CHAR key;
        CFormKeyHandler* to;
    } walk[] = {{RIGHT, &s.internalTrigger}, {DOWN, &s.trigSlope}, {RIGHT, &s.trigDelay}, {UP, &s.trigSlope},
                {LEFT, &s.internalTrigger}, {RIGHT, &s.externalTrigger}, {DOWN, &s.trigSlope},
                {DOWN, &s.trigDelay},      {RIGHT, &s.trigHoldoff},    {RIGHT, &s.trigOutput},
                {UP, &s.trigHoldoff},      {LEFT, &s.trigDelay},       {LEFT, &s.trigSlope}};
    for (const auto& w : walk) {
        SCOPED_TRACE(&w - walk);
        press({w.key});
        EXPECT_EQ(focused(), w.to);
    }
    screenPens("trigger_control_external");
}

// A channel's own trigger in the normal mode puts level and hysteresis in
// the chain; the automatic level takes them out again; right of the output
// wraps to "Int".
TEST_F(ControlScreens, TheInternalSourceInTheNormalModeWalksThroughLevelAndHysteresis) {
    peakBoth();
    showTriggerScreen();
    TriggerControlScreen& s = triggerScreen();
    press({UP, LEFT});
    ASSERT_EQ(focused(), &s.internalTrigger);
    press({SELECT});
    EXPECT_TRUE(s.internalTrigger.radioButton.getState());
    EXPECT_EQ(ask("TRIG:SOUR?"), "INT1") << "through the evaluator";
    setMode(0);   // normal
    EXPECT_EQ(shown(s.trigMode.value).text, " Norm");
    for (CTextualObjFormDisplay* f : {&s.trigLevel, &s.trigHysteresis})
        EXPECT_EQ(shown(f->value), (ShownText{f->value.getTextTag() != 0 ? itemText(f->value.getTextTag()) : "",
                                             kText, kField}));
    const struct {
        LEX_CHAR key;
        CFormKeyHandler* to;
    } walk[] = {{DOWN, &s.trigSlope},      {RIGHT, &s.trigMode},      {DOWN, &s.trigLevel},
                {DOWN, &s.trigHysteresis}, {DOWN, &s.externalTrigger}, {UP, &s.trigHysteresis},
                {LEFT, &s.trigHoldoff},    {RIGHT, &s.trigHysteresis}, {UP, &s.trigLevel},
                {RIGHT, &s.trigDelay},     {DOWN, &s.trigHoldoff},    {DOWN, &s.trigOutput},
                {RIGHT, &s.internalTrigger}};
    for (const auto& w : walk) {
        SCOPED_TRACE(&w - walk);
        press({w.key});
        EXPECT_EQ(focused(), w.to);
    }
    setMode(1);   // automatic level
    EXPECT_EQ(shown(s.trigLevel.value).pen, kGreyText);
    press({DOWN, RIGHT});
    ASSERT_EQ(focused(), &s.trigMode);
    press({DOWN});
    EXPECT_EQ(focused(), &s.externalTrigger) << "level and hysteresis out of the chain";
    press({UP});
    EXPECT_EQ(focused(), &s.trigMode);
}

TEST_F(ControlScreens, TheTraceScreenFocusesTheYScaleAndFourDownsComeBack) {
    showTraceScreen();
    TraceControlScreen& s = traceScreen();
    ASSERT_EQ(focused(), &s.yScalePerDivDisplay);
    const struct {
        CTextualObjFormDisplay& field;
        const char* label;
    } fields[] = {{s.yScalePerDivDisplay, "Y Scale (dBm):"},
                  {s.yRefDisplay, "Y Ref:"},
                  {s.xScalePerDivDisplay, "X Scale (ms):"},
                  {s.xRefDisplay, "X Ref:"}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.label);
        EXPECT_EQ(shown(f.field.label).text, f.label);
        EXPECT_EQ(focused(), &f.field);
        press({DOWN});
    }
    EXPECT_EQ(focused(), &s.yScalePerDivDisplay);
    EXPECT_EQ(shown(s.xScalePerDivDisplay.value).text, "26");
    EXPECT_EQ(queryBackground(s.tab(CGraphControlFrame::TRACE_TAB)), 16);
    EXPECT_EQ(queryBackground(s.tab(CGraphControlFrame::TRIGGER_TAB)), 1);
    // A change of the x reference made elsewhere (through the evaluator, as
    // a command makes it) shows in its field without reopening.
    EXPECT_EQ(shown(s.xRefDisplay.value).text, "0");
    const std::string annotation = itemText(s.xAxis.annot.getTextTag());
    dynamic_cast<TraceParams*>(traceParameters)->graph.scales.xRef.set(40.0);
    EXPECT_EQ(shown(s.xRefDisplay.value).text, "40");
    EXPECT_NE(itemText(s.xAxis.annot.getTextTag()), annotation) << "the axis follows";
    EXPECT_EQ(itemText(s.xAxis.annot.getTextTag()).rfind("40", 0), 0u) << itemText(s.xAxis.annot.getTextTag());
    screenPens("trace_control");
}

// The gate buttons: gate 1 focused, left to "Capture", which chooses the
// fourth gate as "4" does; the readouts show their fixed values, greyed.
TEST_F(ControlScreens, TheGateScreenChoosesGatesAndItsReadoutsShowTheirFixedValues) {
    showWorkingSystem();
    GateControlScreen& s = gateScreen();
    ASSERT_EQ(focused(), &s.GateOne);
    press({LEFT});
    EXPECT_EQ(focused(), &s.Capture);
    press({SELECT});
    EXPECT_EQ(gateModel().graph.gate.get(), 3);
    EXPECT_TRUE(s.Capture.radioButton.getState());
    EXPECT_TRUE(s.GateFour.radioButton.getState());
    press({RIGHT});
    EXPECT_EQ(focused(), &s.GateOne);
    press({RIGHT, SELECT});
    EXPECT_EQ(gateModel().graph.gate.get(), 1);
    EXPECT_TRUE(s.GateTwo.radioButton.getState());
    EXPECT_FALSE(s.Capture.radioButton.getState());
    EXPECT_FALSE(s.GateFour.radioButton.getState());
    press({DOWN});
    EXPECT_EQ(focused(), &s.GateMarkerOneTime);
    const struct {
        CTextualObjDisplay& readout;
        const char* label;
        const char* value;
    } readouts[] = {{s.GateMarkerOnePower, "Power:", "19.87 dBm"}, {s.GateMarkerTwoPower, "Power:", "19.87 dBm"},
                    {s.deltaTime, "dT:", "68.20 us"},              {s.average, "Avg:", "37.90 mW"},
                    {s.peak, "Peak:", "238.0 nW"},                  {s.peakAvg, "Pk-Avg:", "690.0 %"}};
    for (const auto& r : readouts) {
        SCOPED_TRACE(&r - readouts);
        EXPECT_EQ(shown(r.readout.label).text, r.label);
        EXPECT_EQ(shown(r.readout.value), (ShownText{r.value, kText, kGrey}));
    }
    EXPECT_EQ(shown(s.GateHeading).text, "Gates:");
    EXPECT_EQ(shown(s.Capture.label).text, "Capture");
    screenPens("gate_control");
}

// Select on a field starts its member's editor, except on the source and
// gate buttons, whose members have no editor.
TEST_F(ControlScreens, SelectStartsTheFieldsEditorButNotOnTheSourceOrGateButtons) {
    showTriggerScreen();
    TriggerControlScreen& t = triggerScreen();
    const struct {
        CFormKeyHandler* field;
        Fp2_AFPtr af;   // null: select changes nothing
    } cases[] = {{&t.trigMode, AFUN_triggerModeTemp}, {&t.trigSlope, AFUN_trigSlope},
                 {&t.trigDelay, AFUN_trigDelay},      {&t.trigHoldoff, AFUN_trigHoldoff},
                 {&t.trigOutput, AFUN_trigOutput},    {&t.externalTrigger, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        c.field->setFocus();
        const Fp2_AFPtr before = keypadAF();
        press({SELECT});
        EXPECT_EQ(keypadAF(), c.af != nullptr ? c.af : before);
    }
    // The gate buttons' member has only its format function.
    EXPECT_EQ(gateModel().graph.gate.getEditAfun(), nullptr);
    EXPECT_EQ(triggerModel().trigSource.getEditAfun(), nullptr);
    EXPECT_EQ(triggerModel().trigLevel.getEditAfun(), &AFUN_trigLevel);
    for (ScreenParams* m : {fwTraceParams, gateParameters, traceParameters, triggerParameters})
        EXPECT_STREQ(dynamic_cast<CGraphScreenModel*>(m)->getString(), "sorrel test");
}

// Each control screen opened and closed a hundred times by its keys: the
// last picture is the first, the display's pool and error queue as they
// were.
TEST_F(ControlScreens, AHundredOpensLeaveThePoolAndThePicturesAsTheyWere) {
    initErrorQueue();
    showWorkingSystem();
    const LEX_CHAR keys[] = {kKey4, kKey5, kKey3};   // trace, trigger, gate
    std::vector<std::vector<uint8_t>> first;
    for (LEX_CHAR k : keys) {
        press({k});
        first.push_back(screenPens("open_first"));
    }
    const int32_t free = dsNodesAvailable();
    for (int round = 0; round < 100; ++round)
        for (LEX_CHAR k : keys) press({k});
    EXPECT_EQ(dsNodesAvailable(), free);
    for (size_t i = 0; i < 3; ++i) {
        press({keys[i]});
        EXPECT_EQ(screenPens("open_last"), first[i]) << i;
    }
    EXPECT_EQ(dsNodesAvailable(), free);
    EXPECT_EQ(dsError(), DS_ERR_NONE) << "no display-layer error";
}

}  // namespace
