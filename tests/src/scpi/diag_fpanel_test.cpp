// DIAGnostic:FPANel through the parser against the model of the panel's
// processor: the ranges checked before anything is sent, the key and LED
// lists, the text answers, and a refusing panel; with the self-test screens'
// message pop-up and last key.
#include <string>
#include <vector>

#include "platform/panel_sim.h"
#include "tests/support/call_trace.h"
#include "src/display/backlight.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/hardware/hardware_manager.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/service_boards.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"
#include "tests/support/popup_requests.h"

namespace {

// Sends front-panel diagnostic messages through the parser and compares the replies, the reported
// errors and the state of the simulated panel. The fixture installs the boards, starts the panel
// model and registers the hardware manager under the name the command handlers use. sent() then
// ties panel traffic to one message, while panelSimView() shows the settings that traffic left
// behind. Faults, a changed revision and self-test results are set in the model before a query, so
// each expected text can be traced back to them.
class DiagPanel : public Connection {
protected:
    void installBoards() override {
        serviceBoardsInstall();
        panelSimStart();
    }
    void removeBoards() override {
        // The driver is deleted while the boards are still installed.
        fpanelDrv_delete();
        serviceBoardsRemove();
    }
    void SetUp() override {
        Connection::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null manager.
        ASSERT_NE(hwManager, nullptr);
        se->registerHandle(se, "hwManager", hwManager);
        // Drops whatever set-up itself sent to the panel.
        panelSimTakeReceived();
    }
    // The lines the panel's processor received for one message.
    std::vector<std::string> sent(const std::string& message) {
        // Empties the record first, so the lines returned belong to this message alone.
        panelSimTakeReceived();
        ask(message);
        return panelSimTakeReceived();
    }
};

struct RangeCase {
    const char* message;
    bool accepted;
};

// Most cases sit on either side of a limit: the key repeat rate is taken at 50 and 2550 and
// refused at 49 and 2551. For the LED and key lists, one number out of range refuses the whole
// message.
TEST_F(DiagPanel, ValuesOutsideTheirRangesAreRefusedBeforeAnythingIsSent) {
    const RangeCase cases[] = {
        {"DIAG:FPAN:KEY:RRAT 49", false},  {"DIAG:FPAN:KEY:RRAT 50", true},   {"DIAG:FPAN:KEY:RRAT 2550", true},
        {"DIAG:FPAN:KEY:RRAT 2551", false}, {"DIAG:FPAN:RDEL 99", false},     {"DIAG:FPAN:RDEL 100", true},
        {"DIAG:FPAN:BEEP 61,100", false},  {"DIAG:FPAN:BEEP 60,50", true},    {"DIAG:FPAN:BEEP 10,49", false},
        {"DIAG:FPAN:DCSC 79", false},      {"DIAG:FPAN:DCSC 80", true},       {"DIAG:FPAN:DCYC 101", false},
        {"DIAG:FPAN:AVER 0", false},       {"DIAG:FPAN:AVER 65", false},      {"DIAG:FPAN:AVER 64", true},
        {"DIAG:FPAN:RPG:GATE 2551", false}, {"DIAG:FPAN:LED ON,64", false},   {"DIAG:FPAN:KEY ON,65,127", false},
    };
    for (const RangeCase& c : cases) {
        const std::vector<std::string> lines = sent(c.message);
        // The loop relies on errors() emptying the queue, so each case sees its own code and none
        // from the case before.
        EXPECT_EQ(errors(), c.accepted ? std::vector<int>{} : std::vector<int>{-224}) << c.message;
        // This works both ways: a refused message sends nothing, and an accepted one must send at
        // least one line, so a command that was taken and then dropped would fail too.
        EXPECT_EQ(lines.empty(), !c.accepted) << c.message;
    }
}

TEST_F(DiagPanel, SettingsReachThePanel) {
    ask("DIAG:FPAN:LED ON,65,90");
    ask("DIAG:FPAN:BEEP 45,300");
    ask("DIAG:FPAN:KEY:CLIC ON");
    ask("DIAG:FPAN:BACK OFF");
    ask("DIAG:FPAN:DCSC 90");
    EXPECT_TRUE(errors().empty());
    PanelSimView v = panelSimView();
    EXPECT_EQ(v.ledsOn, (std::vector<int>{65, 90}));
    EXPECT_EQ(v.beeperTone, 45);
    // The message's 300 arrives as 30, since the panel holds the duration in units ten times as
    // large.
    EXPECT_EQ(v.beeperDuration, 30);
    EXPECT_TRUE(v.keyClicks);
    EXPECT_FALSE(v.backlight);
    EXPECT_EQ(v.dutyCycleScale, 90);
    ask("DIAG:FPAN:LED OFF,65");
    // OFF with a list switches off the named LEDs only: 65 and 90 were lit, 65 is named, 90 stays.
    EXPECT_EQ(panelSimView().ledsOn, std::vector<int>{90});
    EXPECT_TRUE(errors().empty());
}

TEST_F(DiagPanel, TextAnswers) {
    // The model counts minutes: 17467 of them come back as 12 days, 3 hours and 7 minutes, each
    // number padded on the left with blanks.
    panelSimSetOnTime((12 * 24 + 3) * 60 + 7);
    EXPECT_EQ(ask("DIAG:FPAN:ONT?"), "   12  3  7");
    PanelSimSelfTest passed;
    passed.lvdsStuckAt = 0;
    panelSimSetSelfTest(passed);
    EXPECT_EQ(ask("DIAG:FPAN:TEST?"),
              "csum = 0x5A3C, supply voltage = 12.000V, A2D ref voltage = 2.500V, keypad matrix = PASS, "
              "keypad int logic = PASS, lvds GP0 = 0");
    // The matrix text replaces PASS and changes its label to FAILED, and a zero for the interrupt
    // logic reads FAILED. The lvds level is printed as a bare number with no verdict.
    PanelSimSelfTest failed;
    failed.matrix = "FK";
    failed.keypadIntLogic = 0;
    failed.lvdsStuckAt = 1;
    panelSimSetSelfTest(failed);
    EXPECT_EQ(ask("DIAG:FPAN:TEST?"),
              "csum = 0x5A3C, supply voltage = 12.000V, A2D ref voltage = 2.500V, keypad matrix (FAILED) = FK, "
              "keypad int logic = FAILED, lvds GP0 = 1");
    ask("DIAG:FPAN:SN \"SN4711\"");
    EXPECT_EQ(ask("DIAG:FPAN:INFO?"), "FPNL,K4410-61002,SN4711,A.01");
    // Changed after INFO has already answered A.01, so a revision kept from that reply would fail
    // here.
    panelSimSetRevision("B.07");
    EXPECT_EQ(ask("DIAG:FPAN:REV?"), "B.07");
    EXPECT_TRUE(errors().empty());
}

TEST_F(DiagPanel, ARefusingPanelIsASystemErrorAndAnswersNothing) {
    panelSimFailNextRequest(3);
    ask("DIAG:FPAN:VCC OFF");
    EXPECT_EQ(errors(), std::vector<int>{-310});
    // Unlike the single refused request above, silence lasts until it is switched off again.
    panelSimSetSilent(true);
    {
        OutputCapture out;
        {
            // The info threshold covers this one query, so that the driver's failure message
            // reaches the captured log.
            ScopedGlobal info(v1printfLogThresholdLevel, logLevelInfo);
            EXPECT_EQ(ask("DIAG:FPAN:TEST?"), "");
        }
        EXPECT_NE(out.log().find("fpanelDrv->selfTest() failed\n"), std::string::npos) << out.log();
    }
    EXPECT_EQ(errors(), std::vector<int>{-310});
    panelSimSetSilent(false);
    EXPECT_FALSE(ask("DIAG:FPAN:TEST?").empty());   // served again
    EXPECT_TRUE(errors().empty());
}

TEST_F(DiagPanel, MessagePopUpAndLastKey) {
    ensurePopUpManager();
    ask("DIAG:FPAN:MESS:SET \"Press PRESET\"");
    EXPECT_EQ(popUpAfterCycle(), "Press PRESET");
    ask("DIAG:FPAN:MESS:CLE");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(popUpAfterCycle(), "");

    // The keys as the driver hands them over (the key callback of the panel's task).
    for (const char* key : {"PRESET", "LOCAL"}) {
        // Two different keys are used so that the answer has to follow the latest one and cannot
        // be a constant.
        fpanelDrvKeyEvent(165, panelSimKeyCode(key));
        EXPECT_EQ(ask("DIAG:FPAN:KEYP:LAST?"), "+" + std::to_string(panelSimKeyCode(key))) << key;
    }
    // LOCAL was already answered once in the loop; reading the last key does not use it up.
    EXPECT_EQ(ask("DIAG:FPAN:KEYP?"), "+" + std::to_string(panelSimKeyCode("LOCAL")));
}

// The keyboard's creation sets the panel up for the front-panel task; the
// knob stays off, so the processor sends no turns.
TEST_F(DiagPanel, TheKeyboardSetsThePanelUpWithTheKnobOff) {
    fp_Keyboard* kb = keyboard_create(heap);
    ASSERT_NE(kb, nullptr);
    const PanelSimView v = panelSimView();
    EXPECT_TRUE(v.lcdVcc && v.lvds && v.backlight && v.keyClicks);
    EXPECT_EQ(v.dutyCycle, 80);
    EXPECT_FALSE(v.rpg);
    EXPECT_FALSE(v.keysEnabled.empty());
    display = display_create();
    display->keyboard = kb;
    display_initBacklight(display);   // as task FPAN does: a lit display takes the key
    kb->enable(kb);
    // The knob is off, so three turns must leave the key queue empty even after the tasks have had
    // time to run.
    panelSimTurnKnob(3);
    kernelAdvance(10);
    EXPECT_EQ(kb->kbd->keycode_fifo->count, 0);
    // The key press is the counter-check: it arrives by the same queue, so the zero count above
    // cannot come from a path that carries nothing.
    panelSimPressKey(panelSimKeyCode("PRESET"));
    kernelAdvance(10);
    EXPECT_EQ(kb->kbd->keycode_fifo->count, 1);
    keyboard_delete(kb);
    display_deleteWindows(display);
    delete display;
    // display is a global, so it must not keep pointing at the deleted object when the next test
    // starts.
    display = nullptr;
}

}  // namespace
