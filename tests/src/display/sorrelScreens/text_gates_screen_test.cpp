// The text gates set-up screen and its collection on the real framework,
// engine and display core, shown in its window: perpetual gating greys its
// gate's row and leaves it out of the focus ring unless the channel runs
// free, numeric entry saves and activates the gate of the channel shown, and
// the members follow the gating variables and the channel index.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sorrel/display/display_globals.h"
#include "src/display/display.h"
#include "src/display/sorrelScreens/text_gates_screen.h"
#include "src/display/velloch/display.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"

namespace {

// The collection with its update counted: it watches nothing, so nothing
// ever calls it.
class CountedGates : public TextGatesParamCollection {
public:
    void update(ISubject* s) override {
        ++updates;
        TextGatesParamCollection::update(s);
    }
    int updates = 0;
};

// Counts the notifications of the subjects it watches.
class Notified : public CSimpleObserver {
public:
    ~Notified() override { stopWatching(); }
    void update(ISubject*) override { ++count; }
    int count = 0;
};

class TextGates : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        window.emplace(textualGatesSetupWindow, createWindow(root, 1, 16, 236, 208));
        setAnchor(textualGatesSetupWindow, LEFT_TOP);
        setChannel(0);
        params = std::make_unique<CountedGates>();
        params->open();
        screen = std::make_unique<TextGatesSetupScreen>(params.get());
        instance.emplace(textGatesSetupScreen, screen.get());
    }
    void TearDown() override {
        if (screen) screen->hideScreen();
        instance.reset();
        screen.reset();
        params.reset();
        window.reset();
        for (channel_t c : {CHANNEL_A, CHANNEL_B}) fpanel_perpetualGatingSetGates(c, GATE_1, OFF);
        WidgetsOnFramework::TearDown();
    }
    void setChannel(Qzl_Int32 c) { is->safeWrite(is, IST_ist_channel, &c, 0, QZL_TYPE_I32); }
    void setGate(const Is_IdStruct* v, int channel, int gate, double seconds) {
        is->safeWrite(is, v, &seconds, channel * 4 + gate - 1, QZL_TYPE_F64);
    }
    void show() {
        screen->showScreen();
        flushSync();
    }
    // The field's name in the ring: "1s" is gate 1's start, "3l" gate 3's length.
    std::string nameOf(CFormKeyHandler* f) {
        for (int r = 1; r <= 4; ++r) {
            if (f == &screen->startField(r)) return std::to_string(r) + "s";
            if (f == &screen->lengthField(r)) return std::to_string(r) + "l";
        }
        return "none";
    }
    CTextualObjFormDisplay& field(const std::string& name) {
        const int r = name[0] - '0';
        return name[1] == 's' ? screen->startField(r) : screen->lengthField(r);
    }
    static PenId penOf(CTextDisplay& t) { return queryPen(t.getTextTag()); }
    static std::string textOf(CTextDisplay& t) { return itemText(t.getTextTag()); }

    std::optional<ScopedGlobal<DsWindow>> window;
    std::unique_ptr<CountedGates> params;
    std::unique_ptr<TextGatesSetupScreen> screen;
    std::optional<ScopedGlobal<TextGatesSetupScreen*>> instance;
};

TEST_F(TextGates, PerpetualGatingGreysItsRowAndLeavesItOutOfTheRing) {
    struct Move {
        const char* from;
        tSorrelEvent key;
        const char* to;
    };
    struct Case {
        const char* what;
        int perpetual;   // 0: none, else the gate
        acquisitionMode_t mode;
        const char* defaultField;
        int greyRow;   // 0: none
        Move moves[3];
    };
    const Case cases[] = {
        {"gate 1, triggered", 1, ACQ_CONT_TRIG, "2s", 1,
         {{"4s", FORM_EVENT_DOWN, "2s"}, {"4l", FORM_EVENT_RIGHT, "2s"}, {"2s", FORM_EVENT_UP, "4s"}}},
        {"gate 2, triggered", 2, ACQ_SINGLE_TRIG, "1s", 2,
         {{"1s", FORM_EVENT_LEFT, "4l"}, {"4l", FORM_EVENT_DOWN, "1l"}, {"1l", FORM_EVENT_RIGHT, "3s"}}},
        {"gate 1, free run", 1, ACQ_FREE_RUN, "1s", 0,
         {{"4s", FORM_EVENT_DOWN, "1s"}, {"4l", FORM_EVENT_RIGHT, "1s"}, {"1s", FORM_EVENT_LEFT, "4l"}}},
        {"none, triggered", 0, ACQ_CONT_TRIG, "1s", 0,
         {{"1s", FORM_EVENT_DOWN, "2s"}, {"2l", FORM_EVENT_UP, "1l"}, {"3l", FORM_EVENT_LEFT, "3s"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fpanel_perpetualGatingSetGates(CHANNEL_A, GATE_1, OFF);
        if (c.perpetual != 0) fpanel_perpetualGatingSetGates(CHANNEL_A, GateNo_t(c.perpetual - 1), ON);
        writeEnum(IST_acquisitionMode, c.mode, CHANNEL_A);
        show();
        EXPECT_EQ(nameOf(pCurrentFormDisplay), c.defaultField);
        for (int r = 1; r <= 4; ++r)
            for (CTextualObjFormDisplay* f : {&screen->startField(r), &screen->lengthField(r)}) {
                const PenId want = r == c.greyRow ? PEN_GREY : PEN_BLACK;
                EXPECT_EQ(penOf(f->label), want) << "row " << r;
                EXPECT_EQ(penOf(f->value), want) << "row " << r;
            }
        for (const Move& m : c.moves) {
            field(m.from).setFocus();
            callEventHandler(m.key);
            EXPECT_EQ(nameOf(pCurrentFormDisplay), m.to) << "from " << m.from << " key " << m.key;
        }
        screen->hideScreen();
    }
}

TEST_F(TextGates, TheTitleNamesTheChannel) {
    for (Qzl_Int32 c : {0, 1, 3}) {
        setChannel(c);
        show();
        EXPECT_EQ(textOf(screen->screenTitle), c == 0 ? "Channel A Gate Setup" : "Channel B Gate Setup") << c;
        screen->hideScreen();
    }
}

// Numeric entry on gate 3's length of channel B: the value saved for Cancel
// is element 6, the seconds termination shown and gate 3's length function
// edited on channel 2, gate 3.  On C nothing is edited.
TEST_F(TextGates, EntrySavesAndActivatesTheGateOfTheChannelShown) {
    setChannel(1);
    show();
    screen->gateThreeLength.setFocus();
    EXPECT_TRUE(screen->numericFieldFocused());
    EXPECT_EQ(screen->onEvent(FORM_EVENT_SELECT), 0);
    EXPECT_EQ(fpWindows.currentAFIstate, IST_sense_timeGatingLength);
    EXPECT_EQ(fpWindows.currentAFIndex, 6);
    EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_secTempTerminationMenu);
    EXPECT_TRUE(afHandle->isAFActive(afHandle, AFUN_timeGatingLength3, kScreenEditRoles));
    const Qzl_IntAlign* subops = afHandle->getActiveSubop(afHandle, FP2_ROLE_KEYPAD);
    ASSERT_NE(subops, nullptr);
    EXPECT_EQ(subops[0], 2);
    EXPECT_EQ(subops[1], 3);
    // Another field passes the event on.
    pCurrentFormDisplay = nullptr;
    EXPECT_EQ(screen->onEvent(FORM_EVENT_SELECT), FORM_EVENT_SELECT);
    screen->hideScreen();

    // C has no gates: its fields are blank and select starts nothing.
    setChannel(2);
    fpWindows.currentAFIstate = nullptr;
    show();
    EXPECT_EQ(textOf(screen->gateThreeLength.value), " ");
    screen->gateThreeLength.setFocus();
    EXPECT_EQ(screen->onEvent(FORM_EVENT_SELECT), 0);
    EXPECT_EQ(fpWindows.currentAFIstate, nullptr);
}

// After open each member shows its element of the channel shown, named as
// its row; a change of the channel moves all eight, the collection idle.
TEST_F(TextGates, TheMembersFollowTheGatesAndTheChannel) {
    for (int ch = 0; ch < 2; ++ch)
        for (int g = 1; g <= 4; ++g) {
            setGate(IST_sense_timeGatingStart, ch, g, 0.001 * (10 * (ch + 1) + g));
            setGate(IST_sense_timeGatingLength, ch, g, 0.0001 * (10 * (ch + 1) + g));
        }
    EXPECT_STREQ(params->gateThreeLengthParam.getName(), "Length:");
    EXPECT_STREQ(params->gateThreeLengthParam.getLabel(), "Length:");
    EXPECT_STREQ(params->gateThreeStartParam.getLabel(), "Gate 3 Start:");
    EXPECT_EQ(std::string(params->gateThreeLengthParam.getString()), engineFormat(AFUN_timeGatingLength1, 2, 1, 3));
    show();
    const std::string lengthA3 = textOf(screen->gateThreeLength.value);
    const std::string startA1 = textOf(screen->gateOneStart.value);
    EXPECT_NE(lengthA3, textOf(screen->gateTwoLength.value));

    Notified seen;
    for (int g = 1; g <= 4; ++g) {
        seen.watch(&params->start(g));
        seen.watch(&params->length(g));
    }
    setChannel(1);
    EXPECT_EQ(seen.count, 8);
    EXPECT_EQ(params->updates, 0);
    EXPECT_EQ(std::string(params->gateThreeLengthParam.getString()), engineFormat(AFUN_timeGatingLength1, 2, 2, 3));
    flushSync();
    EXPECT_NE(textOf(screen->gateThreeLength.value), lengthA3);
    EXPECT_NE(textOf(screen->gateOneStart.value), startA1);

    // A remote change of a gate shows without a key.
    peakBoth();
    const std::string before = textOf(screen->gateFourStart.value);
    ask("SENS2:SWE4:OFFS:TIME 0.0005");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_DOUBLE_EQ(readF64(IST_sense_timeGatingStart, 7), 0.0005);
    flushSync();
    EXPECT_NE(textOf(screen->gateFourStart.value), before);
    EXPECT_EQ(textOf(screen->gateFourStart.value), engineFormat(AFUN_timeGatingStart1, 2, 2, 4));
    EXPECT_EQ(params->updates, 0);
}

}  // namespace
