// The front panel's command-language switch: what it stops or wakes for each
// language in force, target and emulation mode, and the choices it ignores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scum.h"
#include "src/common/language_state.h"
#include "src/common/process_signals.h"
#include "src/display/language_switch.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/support/instrument_state.h"

namespace {

// At namespace scope because the recorders installed in SetUp are captureless lambdas. The order
// of the entries counts too, as the tests compare the whole vector.
std::vector<std::string> calls;   // what the switch asked of the language subsystem

// Runs the switch against a real instrument state on a virtual kernel, with recorders in place of
// the language services, so a test sees which service was asked for without a parser running.
class LanguageSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        ASSERT_NO_FATAL_FAILURE(openDefaultInstrumentState(mm_, is_));
        // Created empty after the kernel is up, so a successful take later can only come from a
        // give by the switch.
        remote_mess_avail = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        display_languageServices = {[] { calls.push_back("gpib stop"); }, [] { calls.push_back("close 651"); },
                                    [] { calls.push_back("close 652"); },
                                    [](const char* text) { calls.push_back(std::string("queue ") + text); }};
        reset();
    }
    // No switch under way, nothing asked yet.
    static void reset() {
        calls.clear();
        // A give left by an earlier case would be read as this one's wake-up, so it is drained
        // without waiting.
        while (semTake(remote_mess_avail, NO_WAIT) == OK) {
        }
        languageState().currentLang = 0;
        languageState().lastLang = 0;
        languageState().Channel_Mode_65x = 1;
        languageState().statLang = 0;
        languageState().stat_languageSwitch = 0;
        languageState().parser_exit = 0;
        languageState().SoftKeyEntered = 0;
    }
    // The language state outlives the fixture, so its switch fields are zeroed for the next test.
    // The state's handle is dropped before the state closes, and the state closes before the
    // memory manager it was opened with.
    void TearDown() override {
        display_languageServices = {};
        istateHandle = nullptr;
        is_->close(is_);
        mm_->close(mm_);
        remote_mess_avail = nullptr;
        languageState().statLang = 0;
        languageState().stat_languageSwitch = 0;
        languageState().parser_exit = 0;
        languageState().SoftKeyEntered = 0;
        languageState().currentLang = 0;
        languageState().lastLang = 0;
        kernelShutdown();
    }
    // The menu's steps: the language in force noted, the choice written, the switch.
    void choose(Qzl_GenericEnum lang) {
        // Noting comes before the write: afterwards IST_lang_mode already holds the choice and no
        // longer the language being left.
        saveLastLang(lang);
        is_->safeWrite(is_, IST_lang_mode, &lang, 0, QZL_TYPE_ENUM);
        if (lang == LANG_SCPI) switchBackToSCPI_Lang();
        else switchTo65X_Lang();
    }
    // Takes the semaphore as it looks, so a second call after one give returns false; ask once per
    // choice.
    static bool woken() { return semTake(remote_mess_avail, NO_WAIT) == OK; }

    MemoryHandle mm_ = nullptr;
    Is_Handle is_ = nullptr;
};

TEST_F(LanguageSwitch, EachChoiceStopsOrWakesTheParserItNeeds) {
    struct Case {
        const char* what;
        int mode;
        // In the cases below 0 goes with SCPI, 1 with 651, 2 with 652 and 4 with 653.
        int32_t running;          // currentLang
        Qzl_GenericEnum inForce;  // IST_lang_mode before the choice
        Qzl_GenericEnum choice;
        std::vector<std::string> calls;
        // In order: remote_mess_avail given, statLang set, stat_languageSwitch set.
        bool woken, underWay, stopping;
    };
    // Leaving SCPI stops the GPIB side and sets only stat_languageSwitch. Going from 651 to 652
    // closes 651, wakes the waiting task and sets statLang instead. A return to SCPI wakes without
    // setting either, and queues the command text when leaving 652 or 653 but not 651. Ignored
    // choices leave no trace.
    const Case cases[] = {
        {"652 from SCPI", 1, 0, LANG_SCPI, LANG_QV652, {"gpib stop"}, false, false, true},
        {"652 while 651 runs", 1, 1, LANG_QV651A, LANG_QV652, {"close 651"}, true, true, false},
        {"651 while 652 runs", 1, 2, LANG_QV652, LANG_QV651A, {"close 652"}, true, true, false},
        {"the same language again", 1, 2, LANG_QV652, LANG_QV652, {}, false, false, false},
        {"653 in mode 2 from SCPI", 2, 0, LANG_SCPI, LANG_QV653, {"gpib stop"}, false, false, true},
        {"653 in mode 2 from 652", 2, 2, LANG_QV652, LANG_QV653, {}, false, false, false},
        {"652 in mode 2", 2, 0, LANG_SCPI, LANG_QV652, {}, false, false, false},
        {"SCPI from 652 in mode 1", 1, 2, LANG_QV652, LANG_SCPI, {"queue syst:lang scpi\n"}, true, false, false},
        {"SCPI from 651 in mode 1", 1, 1, LANG_QV651A, LANG_SCPI, {}, true, false, false},
        {"SCPI from 653 in mode 2", 2, 4, LANG_QV653, LANG_SCPI, {"queue syst:lang scpi\n"}, true, false, false},
    };
    for (const Case& c : cases) {
        // Must precede the case's own values, since it puts the mode back to 1 and the running
        // language to 0.
        reset();
        languageState().Channel_Mode_65x = c.mode;
        languageState().currentLang = c.running;
        Qzl_GenericEnum inForce = c.inForce;
        is_->safeWrite(is_, IST_lang_mode, &inForce, 0, QZL_TYPE_ENUM);
        choose(c.choice);
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(woken(), c.woken) << c.what;
        // Shares the wake-up's column: in each case parser_exit is set exactly when the semaphore
        // is given.
        EXPECT_EQ(languageState().parser_exit != 0, c.woken) << c.what;
        EXPECT_EQ(languageState().statLang != 0, c.underWay) << c.what;
        EXPECT_EQ(languageState().stat_languageSwitch != 0, c.stopping) << c.what;
    }
}

// Until the SCPI task has started the next parser a second choice is ignored.
TEST_F(LanguageSwitch, ASecondChoiceWhileASwitchIsUnderWayIsIgnored) {
    languageState().currentLang = 1;
    Qzl_GenericEnum inForce = LANG_QV651A;
    is_->safeWrite(is_, IST_lang_mode, &inForce, 0, QZL_TYPE_ENUM);
    choose(LANG_QV652);
    EXPECT_EQ(calls, std::vector<std::string>{"close 651"});
    // Emptied so that the check below speaks of the second choice alone.
    calls.clear();
    choose(LANG_QV653);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(languageState().statLang, 1);
}

// Choosing the language that runs keeps what was noted before.
TEST_F(LanguageSwitch, TheRunningLanguageChosenAgainKeepsTheNotedOne) {
    languageState().currentLang = 2;
    // Differs from the running 652, so an unwanted overwrite would show.
    languageState().lastLang = LANG_QV651A;
    Qzl_GenericEnum inForce = LANG_QV652;
    is_->safeWrite(is_, IST_lang_mode, &inForce, 0, QZL_TYPE_ENUM);
    saveLastLang(LANG_QV652);
    EXPECT_EQ(languageState().lastLang, LANG_QV651A);
    // Nothing has been written since, so 652 is still in force; choosing another language now
    // replaces the noted 651 with it.
    saveLastLang(LANG_SCPI);
    EXPECT_EQ(languageState().lastLang, LANG_QV652);
}

}  // namespace
