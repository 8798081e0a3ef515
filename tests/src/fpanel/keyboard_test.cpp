// The keyboard's three key sources (the driver's key callback, the SCPI key
// command's wait, the web panel) and the front-panel task reading them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/fpanel/fp2proc.h"
#include "src/common/language_state.h"
#include "src/utils/logging.h"
#include "tests/support/output_capture.h"
#include "tests/support/scoped_global.h"

namespace {

constexpr int KEY_PRESS = 165, KEY_REPEAT = 166;

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        sysClkRateSet(100);
        mem = os_memMgrOpen(nullptr, nullptr, 0, 0);
        display = display_create();
        kb = keyboard_create(mem);
        ASSERT_NE(kb, nullptr);
        display->keyboard = kb;
        kb->enable(kb);
        // The keyboard's faults are what these tests read: logged whatever
        // threshold a test before them in this program left.
        threshold = GetV1PrintfLogThresholdLevel();
        SetV1PrintfLogThresholdLevel(logLevelFault);
        log = new OutputCapture;
    }
    void TearDown() override {
        if (reader != 0) taskDelete(reader);
        delete log;
        SetV1PrintfLogThresholdLevel(threshold);
        keyboard_delete(kb);
        display_deleteWindows(display);
        delete display;
        display = nullptr;
        mem->close(mem);
        kernelShutdown();
    }

    // The key codes waiting in the fifo, taken out.
    std::string waiting() {
        std::string codes;
        char c = 0;
        while (kb->kbd->keycode_fifo->takeOut(kb->kbd->keycode_fifo, &c) == 1) codes.push_back(c);
        return codes;
    }
    bool signalled() { return semTake(kb->kbd->keycodeBuffer_sem, NO_WAIT) == OK; }

    // Task FPAN as far as keys go: reads them one after the other.
    static int readKeys(long a1, long, long, long, long, long, long, long, long, long) {
        auto* self = reinterpret_cast<Keyboard*>(a1);
        for (;;) {
            int code = self->kb->kbd->getChar(reinterpret_cast<STREAM*>(self->kb->kbd));
            self->read.push_back(code);
        }
    }
    void startReader() {
        reader = taskSpawn("tFpan", 140, 0, 8000, readKeys, long(this));
        kernelRunUntilIdle();
    }

    // The SCPI key command in a task of its own, waiting for its key while
    // the reader is busy elsewhere (it has not come back to read).
    struct KeyCommand {
        RemoteKbd_Tag* r = nullptr;
        char code = 0;
        Qzl_Happening result = hap_fail;
        bool done = false;
    };
    KeyCommand& keyCommandWhileTheReaderIsBusy(char code) {
        command = KeyCommand{kb->remoteKbd, code};
        signalled();   // no start-up signal
        taskSpawn("tScpi", 120, 0, 8000, [](long a1, long, long, long, long, long, long, long, long, long) -> int {
            auto* self = reinterpret_cast<KeyCommand*>(a1);
            self->result = self->r->saveKeycode(self->r, self->code);
            self->done = true;
            return 0;
        }, long(&command));
        kernelRunUntilIdle();
        return command;
    }

    MemoryHandle mem = nullptr;
    fp_Keyboard* kb = nullptr;
    OutputCapture* log = nullptr;
    int32_t threshold = logLevelFault;
    TASK_ID reader = 0;
    std::vector<int> read;   // written by the reader, looked at while it waits
    KeyCommand command;      // written by the key command's task, looked at once it is done
};

TEST_F(Keyboard, DriverKeysPassOnlyWhileEnabledAndMarkRepeats) {
    struct Case {
        bool disabled;
        int event, code;
        std::string queued, logged;
        bool repeat;
    };
    const Case cases[] = {
        {false, KEY_PRESS, 'b', "b", "", false},
        {false, KEY_REPEAT, 'a', "a", "", true},
        {false, KEY_PRESS, 'a', "a", "", false},
        {true, KEY_PRESS, 'B', "", "KEYBOARD DISABLED\n", false},
        {true, KEY_PRESS, 'A', "A", "", false},
        {false, 167, 'b', "", "fpanelDrvKeyEvent: event not key press 167 98\n", false},   // knob
        {false, 168, 'b', "", "fpanelDrvKeyEvent: event not key press 168 98\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.event) + " " + char(c.code) + (c.disabled ? " disabled" : ""));
        kb->disabled = c.disabled;
        kb->autoRepeat = !c.repeat;
        signalled();
        fpanelDrvKeyEvent(c.event, c.code);
        EXPECT_EQ(waiting(), c.queued);
        EXPECT_EQ(signalled(), !c.queued.empty());
        EXPECT_EQ(log->log(), c.logged);
        if (!c.queued.empty()) {
            EXPECT_EQ(kb->autoRepeat, c.repeat);
        }
    }
    EXPECT_EQ(kb->lastkeyPressed, 'A');
}

// The remote-state handlers disable the keys only on the change to remote:
// an enable made later under remote (a key's action, a zeroing's end)
// keeps them off, unless a blank screen waits for the key that takes it
// down; an old-model language counts as remote by its own flag.
TEST_F(Keyboard, EnableFollowsTheRemoteState) {
    static bool remote = false;
    ScopedGlobal<bool (*)()> isRemote(display_panelServices.interfaceRemote, [] { return remote; });
    struct Case {
        const char* what;
        bool remote, language653, localToRemote, blankRequest, secureBlank;
        bool disabledAfter;
    };
    const Case cases[] = {
        {"local", false, false, false, false, false, false},
        {"remote", true, false, false, false, false, true},
        {"remote, a blank screen asked for", true, false, false, true, false, false},
        {"remote, the secure blank up", true, false, false, false, true, false},
        {"653 local, an interface remote", true, true, false, false, false, false},
        {"653 remote", false, true, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remote = c.remote;
        ScopedGlobal<bool> language(languageState().F653_OK, c.language653);
        const Qzl_Int32 seen = languageState().Flcl_to_rmt;   // volatile: put back by hand
        languageState().Flcl_to_rmt = c.localToRemote ? 1 : 0;
        display->blank_scr_request = c.blankRequest;
        display->sec_blank_scr_activated = c.secureBlank;
        kb->disabled = true;
        kb->enable(kb);
        EXPECT_EQ(kb->disabled, c.disabledAfter);
        languageState().Flcl_to_rmt = seen;
    }
    display->blank_scr_request = display->sec_blank_scr_activated = false;
}

TEST_F(Keyboard, ASecondDriverKeyIsRetriedAfterTwoTicksThenLostAndBothAreSignalled) {
    fpanelDrvKeyEvent(KEY_PRESS, 'b');
    EXPECT_TRUE(signalled());
    const uint64_t before = tickGet64();
    fpanelDrvKeyEvent(KEY_PRESS, 'C');
    EXPECT_EQ(tickGet64() - before, 2u);
    EXPECT_TRUE(signalled());
    EXPECT_EQ(log->log(), "REMOTE_KEYPRESS_EVENT: Keycode fifo full, keypress lost = 67\n");
    EXPECT_EQ(waiting(), "b");
}

TEST_F(Keyboard, WebKeysAreFrontPanelKeysOnlyLocalPassesADisabledKeyboardAndOnlyLocalAndPresetDisplace) {
    struct Case {
        const char* pending;
        int code;
        bool disabled;
        std::string queued;
        bool signal;
        std::string logged;
    };
    const Case cases[] = {
        {"", 'D', false, "D", true, ""},
        {"C", 'b', false, "b", true, ""},
        {"C", 'A', false, "A", true, ""},
        {"C", 'D', false, "C", false, "remoteKbd_saveKeycodeNoWait: ERROR - keycode_fifo full, keypress lost = 68\n"},
        // Disabled (remote): refused at once, never left to block the next;
        // Local goes through as the bench panel's does.
        {"", 'D', true, "", false, "remoteKbd_saveKeycodeNoWait: KEYBOARD DISABLED, key 68 refused\n"},
        {"", 'b', true, "", false, "remoteKbd_saveKeycodeNoWait: KEYBOARD DISABLED, key 98 refused\n"},
        {"", 'A', true, "A", true, ""},
        {"", 200, false, "", false, "RemoteKbdSaveKeycodeNoWait: key code 200 is no front-panel key, dropped\n"},
        {"", 64, false, "", false, "RemoteKbdSaveKeycodeNoWait: key code 64 is no front-panel key, dropped\n"},
        {"", 99, false, "", false, "RemoteKbdSaveKeycodeNoWait: key code 99 is no front-panel key, dropped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pending) + " then " + std::to_string(c.code));
        kb->disabled = c.disabled;
        for (const char* p = c.pending; *p != '\0'; ++p) kb->kbd->keycode_fifo->putIn(kb->kbd->keycode_fifo, *p);
        signalled();
        RemoteKbdSaveKeycodeNoWait(char(c.code));
        EXPECT_EQ(waiting(), c.queued);
        EXPECT_EQ(signalled(), c.signal);
        EXPECT_EQ(log->log(), c.logged);
    }
}

TEST_F(Keyboard, ARemoteKeyReturnsWhenTheReaderComesBackForTheNextKey) {
    startReader();
    EXPECT_EQ(read, std::vector<int>{255});   // the first read finds the pending signal
    RemoteKbd_Tag* r = kb->remoteKbd;
    EXPECT_EQ(r->saveKeycode(r, 'D'), hap_OK);
    EXPECT_EQ(read, (std::vector<int>{255, 'D'}));
    EXPECT_EQ(r->saveKeycode(r, 'b'), hap_OK);
    EXPECT_EQ(read, (std::vector<int>{255, 'D', 'b'}));
    EXPECT_EQ(log->log(), "");
}

// Task FPAN busy with a key of its own (it has not come back to read): at
// the bound the remote key and its signal are taken back out.
TEST_F(Keyboard, ARemoteKeyThatIsNotReadIsTakenBackAtTheBound) {
    RemoteKbd_Tag* r = kb->remoteKbd;
    const uint64_t before = tickGet64();
    EXPECT_EQ(r->saveKeycode(r, 'D'), hap_execGenError);
    EXPECT_EQ(tickGet64() - before, uint64_t(kRemoteKeyWaitSeconds * 100));
    EXPECT_EQ(log->log(), "remoteKbd_saveKeycode: key 68 not read, taken back\n");
    EXPECT_EQ(kb->kbd->keycode_fifo->count, 0);
    EXPECT_FALSE(signalled());
    // Back, the reader waits for the next key, which works.
    startReader();
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(r->saveKeycode(r, 'E'), hap_OK);
    EXPECT_EQ(read, std::vector<int>{'E'});
}

// Task FPAN stopped while it waits for a key: the key command ends at the
// bound, and the key is the stopped task's when it goes on.
TEST_F(Keyboard, ARemoteKeyEndsAtTheBoundWhenTheReaderIsSuspended) {
    startReader();
    taskSuspend(reader);
    RemoteKbd_Tag* r = kb->remoteKbd;
    const uint64_t before = tickGet64();
    EXPECT_EQ(r->saveKeycode(r, 'D'), hap_execGenError);
    EXPECT_EQ(tickGet64() - before, uint64_t(kRemoteKeyWaitSeconds * 100));
    // The stopped task holds the key's signal: the key is left to it.
    EXPECT_EQ(log->log(), "remoteKbd_saveKeycode: key 68 not handled in time\n");
    taskResume(reader);
    kernelRunUntilIdle();
    EXPECT_EQ(read, (std::vector<int>{255, 'D'}));
    // The next key's wait is its own: it is not released by the old key.
    EXPECT_EQ(r->saveKeycode(r, 'E'), hap_OK);
    EXPECT_EQ(read.back(), 'E');
}

TEST_F(Keyboard, ARemoteKeyIsLostWhenAnotherWaitsUnlessItIsLocalOrPreset) {
    kb->kbd->keycode_fifo->putIn(kb->kbd->keycode_fifo, 'C');
    RemoteKbd_Tag* r = kb->remoteKbd;
    EXPECT_EQ(r->saveKeycode(r, 'D'), hap_execGenError);
    EXPECT_EQ(log->log(), "remoteKbd_saveKeycode: ERROR - keycode_fifo full, keypress lost = 68\n");
    startReader();   // takes the pending signal with 'C'
    EXPECT_EQ(read, std::vector<int>{'C'});
    kb->kbd->keycode_fifo->putIn(kb->kbd->keycode_fifo, 'C');
    EXPECT_EQ(r->saveKeycode(r, 'A'), hap_OK);
    EXPECT_EQ(read, (std::vector<int>{'C', 'A'}));
}

// A hold of the keys (a head's EEPROM read, a zero) ends by emptying the
// fifo of the keys pressed meanwhile; a key command's key that the reader
// has not taken yet is no such key: it is read after the hold, and the
// command's success is the key's.
TEST_F(Keyboard, AKeyCommandsKeyOutlastsTheEndOfAHold) {
    KeyCommand& w = keyCommandWhileTheReaderIsBusy('D');
    kb->disable(kb);     // the hold, and its end
    kb->clearFifo(kb);
    kb->enable(kb);
    startReader();
    EXPECT_EQ(read, std::vector<int>{'D'});
    EXPECT_TRUE(w.done);
    EXPECT_EQ(w.result, hap_OK);
    // Read once: the signal of a driver key lost later finds no key.
    semGive(kb->kbd->keycodeBuffer_sem);
    kernelRunUntilIdle();
    EXPECT_EQ(read, (std::vector<int>{'D', 255}));
    EXPECT_EQ(log->log(), "");
}

// A web key that displaces a waiting key command's key also clears its
// wait: the command ends after its bound instead of waiting for good.
TEST_F(Keyboard, AKeyCommandWhoseKeyAWebKeyDisplacedEndsAfterItsBound) {
    KeyCommand& w = keyCommandWhileTheReaderIsBusy('D');
    RemoteKbdSaveKeycodeNoWait('b');
    startReader();
    EXPECT_EQ(read, std::vector<int>{'b'});
    kernelAdvance(uint32_t((kRemoteKeyWaitSeconds + 1) * 100 + 1));
    EXPECT_TRUE(w.done);
    EXPECT_EQ(w.result, hap_execGenError);
}

}  // namespace
