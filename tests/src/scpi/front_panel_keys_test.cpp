// Keys from the front panel's driver: reported as a status event, kept out
// of the keyboard stream while the instrument is remote (but the Local key),
// marked as repeats, and the keyboard stream's one-entry fifo; the key
// command's keys.
#include <string>
#include <vector>

#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/fpanel/fp2proc.h"
#include "src/scpi/status_report.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/src/scpi/panel_display.h"

namespace {

constexpr int KEY_PRESS = 165, KEY_REPEAT = 166;
constexpr int LOCAL_KEY = 65, PRESET_KEY = 0x62;

class FrontPanelKeys : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        if (HasFatalFailure()) return;
        fpanel_services.statusReport = status_report;   // as start-up hands it down
        panelDisplayCreate(heap);
        ASSERT_NE(display->keyboard, nullptr);
        display->keyboard->enable(display->keyboard);   // as start-up does
        ask("*CLS");
        number("STAT:DEV:EVEN?");
        callTrace_take();
    }
    void TearDown() override {
        if (fpan != 0) taskDelete(fpan);
        panelDisplayDelete();
        fpanel_services.statusReport = nullptr;
        Connection::TearDown();
    }
    static std::vector<int> stored() { return keysStored(); }
    // Task FPAN as far as keys go.
    static int readKeys(long a1, long, long, long, long, long, long, long, long, long) {
        auto* self = reinterpret_cast<FrontPanelKeys*>(a1);
        Kbd_Handle* kbd = display->keyboard->kbd;
        for (;;) self->read.push_back(kbd->getChar(reinterpret_cast<STREAM*>(kbd)));
    }
    TASK_ID fpan = 0;
    std::vector<int> read;   // written by FPAN, looked at while it waits
};

// SYST:REM and SYST:RWL from local mark the display remote (the status
// line's RMT follows from it) and take the keys; SYST:LOC runs the display's
// local function, which hands a remote display back to local.
TEST_F(FrontPanelKeys, RemoteCommandsMarkTheDisplayRemote) {
    static int returnedToLocal = 0;
    returnedToLocal = 0;
    auto* services = &display_panelServices;
    const auto kept = services->returnToLocal;
    services->returnToLocal = [] { ++returnedToLocal; };
    for (const char* remote : {"SYST:REM", "SYST:RWL"}) {
        SCOPED_TRACE(remote);
        ask("SYST:LOC");
        display->instDisp_state = InstState_Local;
        display->keyboard->enable(display->keyboard);
        returnedToLocal = 0;
        ask(remote);
        EXPECT_EQ(display->instDisp_state, InstState_Remote);
        EXPECT_TRUE(display->keyboard->disabled);
        ask("SYST:LOC");
        EXPECT_EQ(returnedToLocal, 1);
    }
    services->returnToLocal = kept;
    EXPECT_TRUE(errors().empty());
}

TEST_F(FrontPanelKeys, KeysReachTheStreamOnlyWhileTheFrontPanelIsLocal) {
    struct Case {
        const char* state;   // the message that sets the front-panel state first
        int event, code;
        bool reported, stored, repeat;
    };
    const Case cases[] = {
        {"SYST:LOC", KEY_PRESS, PRESET_KEY, true, true, false},
        {"SYST:LOC", KEY_REPEAT, PRESET_KEY, true, true, true},
        {"SYST:LOC", 167, PRESET_KEY, false, false, false},   // not a key
        {"SYST:REM", KEY_PRESS, PRESET_KEY, true, false, false},
        {"SYST:REM", KEY_PRESS, LOCAL_KEY, true, true, false},
        {"SYST:RWL", KEY_REPEAT, PRESET_KEY, true, false, false},
        {"SYST:RWL", KEY_PRESS, LOCAL_KEY, true, true, false},
    };
    for (const Case& c : cases) {
        ask(c.state);
        display->key_pressed_this_min = false;
        display->keyboard->autoRepeat = !c.repeat;
        fpanelDrvKeyEvent(c.event, c.code);
        const std::string what = std::string(c.state) + " event " + std::to_string(c.event) + " key " +
                                 std::to_string(c.code);
        EXPECT_EQ(number("STAT:DEV:EVEN?"), c.reported ? 1 << 14 : 0) << what;
        EXPECT_EQ(display->key_pressed_this_min, c.reported) << what;
        EXPECT_EQ(stored(), c.stored ? std::vector<int>{c.code} : std::vector<int>{}) << what;
        if (c.stored) {
            EXPECT_EQ(display->keyboard->autoRepeat, c.repeat) << what;
        }
        EXPECT_TRUE(callTrace_take().empty()) << what;
    }
    EXPECT_TRUE(errors().empty());
}

// The display sees every key first: a key that only woke a dark display, or
// took the plain blank screen down, goes no further; while the secure blank
// shows every key goes on to the engine, whose key callout starts the
// unlock attempt, and the lock (with a plain blank under it) stays.
TEST_F(FrontPanelKeys, TheDisplayTakesTheKeysThatWakeOrUnblankIt) {
    struct Case {
        const char* what;
        bool dark, blank, secure;
        bool stored, blankAfter, secureAfter;
    };
    const Case cases[] = {
        {"a lit screen", false, false, false, true, false, false},
        {"a dark screen", true, false, false, false, false, false},
        {"the blank screen", false, true, false, false, false, false},
        {"the secure blank", false, false, true, true, false, true},
        {"both blanks", false, true, true, true, true, true},
    };
    ask("SYST:LOC");
    for (const Case& c : cases) {
        if (c.dark) display->displayModeSet(display, 0);
        if (c.blank) display_activateBlankScreen();
        if (c.secure) display_activateSecureBlankScreen();
        fpanelDrvKeyEvent(KEY_PRESS, PRESET_KEY);
        EXPECT_EQ(stored(), c.stored ? std::vector<int>{PRESET_KEY} : std::vector<int>{}) << c.what;
        EXPECT_TRUE(display->displayModeGet(display)) << c.what;
        EXPECT_EQ(display->blank_scr_activated, c.blankAfter) << c.what;
        EXPECT_EQ(display->sec_blank_scr_activated, c.secureAfter) << c.what;
        EXPECT_EQ(display->blankScreenWnd != 0, c.blankAfter) << c.what;
        display_deactivateBlankScreen();
        display_deactivateSecureBlankScreen();
    }
    EXPECT_EQ(number("STAT:DEV:EVEN?"), 1 << 14);
}

// The fifo holds one key: a second key waits two ticks for room and is
// lost when the reader has not come.
TEST_F(FrontPanelKeys, ASecondKeyIsLostWhenTheFifoStaysFull) {
    fpanelDrvKeyEvent(KEY_PRESS, PRESET_KEY);
    const uint64_t before = tickGet64();
    fpanelDrvKeyEvent(KEY_PRESS, LOCAL_KEY);
    EXPECT_EQ(tickGet64() - before, 2u);
    EXPECT_EQ(stored(), std::vector<int>{PRESET_KEY});
}

// The key command returns when task FPAN comes back for the next key; with
// FPAN busy it ends at its bound with an execution error.
TEST_F(FrontPanelKeys, TheKeyCommandWaitsForTheFrontPanelToTakeTheKey) {
    fpan = taskSpawn("FPAN", 140, 0, 8000, readKeys, long(this));
    kernelRunUntilIdle();
    ask("SYST:KEY 68");
    EXPECT_EQ(read, (std::vector<int>{255, 68}));
    EXPECT_EQ(number("*OPC?"), 1);
    EXPECT_TRUE(errors().empty());
    ask("SYST:KEY 99");
    EXPECT_EQ(errors(), std::vector<int>{-222});
    EXPECT_EQ(read.size(), 2u);

    taskSuspend(fpan);
    const uint64_t before = tickGet64();
    ask("SYST:KEY 66");
    EXPECT_GE(tickGet64() - before, uint64_t(kRemoteKeyWaitSeconds * sysClkRateGet()));
    EXPECT_EQ(errors(), std::vector<int>{-200});
}

// MINimum and MAXimum are the command's limits: its first key (Local) and
// its last (Preset).
TEST_F(FrontPanelKeys, TheKeyCommandTakesMinimumAndMaximumAsItsFirstAndLastKeys) {
    fpan = taskSpawn("FPAN", 140, 0, 8000, readKeys, long(this));
    kernelRunUntilIdle();
    ask("SYST:KEY MIN;:SYST:KEY MAX");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(read, (std::vector<int>{255, 65, 98}));
}

TEST_F(FrontPanelKeys, TheKeyCommandWithoutAFrontPanelIsAnExecutionError) {
    keyboard_delete(display->keyboard);
    display->keyboard = nullptr;
    ask("SYST:KEY 65");
    EXPECT_EQ(errors(), std::vector<int>{-200});
    display->keyboard = keyboard_create(heap);
}

}  // namespace
