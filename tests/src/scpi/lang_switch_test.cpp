// SYSTem:LANGuage: which requests pass on which interface and in which
// channel mode, and what each leaves in the language globals and the state.
#include <string>
#include <vector>

#include "include/ist_safe_write.h"
#include "tests/support/call_trace.h"
#include "src/meas/remote_interface.h"
#include "src/qzl/qzl_manager.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/qzl/remote_drivers.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "tests/support/host_assembly.h"
#include "tests/support/scoped_global.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/status_haps.h"
#include "src/vrex_tabs/stubs_table.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/condition_requests.h"

namespace {

class LangSwitch : public Connection {
protected:
    // The base class builds the connection first. The trace is emptied last, so that calls
    // recorded during set-up do not show up in a test's own results.
    void SetUp() override {
        Connection::SetUp();
        ASSERT_NE(registerHostAssembly(), nullptr);
        resetGlobals();
        display = conditionRecordingDisplay();
        callTrace_take();
    }
    void TearDown() override {
        // The display and the language globals are put back before the base class tears down, so
        // that neither carries over into the next test.
        display = nullptr;
        resetGlobals();
        Connection::TearDown();
    }
    // The starting point is SCPI (0) on a dual-channel meter (mode 2). In the requests below, 1 is
    // the 651, 2 and 3 are the 652, and 4 and 5 are the 653. IST_lang_mode is not touched here,
    // because request() writes it.
    static void resetGlobals() {
        languageState().currentLang = 0;
        languageState().lastLang = 0;
        languageState().parser_exit = 0;
        languageState().stat_languageSwitch = 0;
        languageState().stat_scpi_init = 0;
        languageState().Channel_Mode_65x = 2;
    }
    // As the evaluator does: the request is in the state when the handler runs.
    Qzl_Happening request(Qzl_GenericEnum lang) {
        // Since the requested value is already stored, a refusing handler has to undo it. That is
        // why the tests read langMode() after each refusal.
        writeEnum(IST_lang_mode, lang);
        return lang_switch(lang);
    }
    Qzl_GenericEnum langMode() {
        // Starts at -1, which is no language, so a read that stores nothing cannot be taken for
        // SCPI (0).
        Qzl_GenericEnum v = -1;
        is->safeRead(is, IST_lang_mode, &v, 0, QZL_TYPE_ENUM);
        return v;
    }
    // Takes the whole trace and keeps only the entries that begin with clearCondition, in call
    // order. Taking empties the trace, so each call covers just what happened since the previous
    // one, and other recorded calls are lost.
    std::vector<std::string> limitClears() {
        std::vector<std::string> r;
        for (const std::string& m : callTrace_take())
            if (m.rfind("clearCondition", 0) == 0) r.push_back(m);
        return r;
    }
};

TEST_F(LangSwitch, The653LanguagesOverGpibStartTheSwitch) {
    for (Qzl_GenericEnum lang : {4, 5}) {
        // Without this reset the flags left by language 4 would already satisfy the checks for
        // language 5.
        resetGlobals();
        set_interface(GPIB);
        EXPECT_EQ(request(lang), hap_languageSwitch) << lang;
        EXPECT_EQ(languageState().currentLang, 4);
        // Both names run as 4. For a request of 5, the stored 5 is rewritten to 4, and only
        // lastLang still tells which name was asked for.
        EXPECT_EQ(langMode(), 4);
        EXPECT_EQ(languageState().lastLang, lang);
        EXPECT_EQ(languageState().parser_exit, 1);
        EXPECT_EQ(languageState().stat_languageSwitch, 1);
    }
}

// On the single-channel meter the 651 and the 652 (either name) are
// entered as the 653 is on the dual-channel one.
TEST_F(LangSwitch, TheSingleChannelLanguagesOverGpibStartTheSwitch) {
    for (Qzl_GenericEnum lang : {1, 2, 3}) {
        resetGlobals();
        languageState().Channel_Mode_65x = 1;
        set_interface(GPIB);
        // The 651 runs as itself, while both names of the 652 run as 2, so a request of 3 leaves
        // currentLang 2 and lastLang 3.
        const int running = lang == 1 ? 1 : 2;
        EXPECT_EQ(request(lang), hap_languageSwitch) << lang;
        EXPECT_EQ(languageState().currentLang, running);
        EXPECT_EQ(langMode(), running);
        EXPECT_EQ(languageState().lastLang, lang);
        EXPECT_EQ(languageState().parser_exit, 1);
        EXPECT_EQ(languageState().stat_languageSwitch, 1);
    }
}

TEST_F(LangSwitch, RefusalsRevertToTheRunningLanguage) {
    struct Case {
        int channelMode;
        // Each pair is channel mode, then language. The dual-channel meter refuses 1 to 3, the
        // single-channel one refuses 4 and 5, and 6 is past the last language.
        Qzl_GenericEnum lang;
    } cases[] = {{2, 1}, {2, 2}, {2, 3}, {1, 4}, {1, 5}, {2, 6}};
    set_interface(GPIB);
    for (const Case& c : cases) {
        languageState().Channel_Mode_65x = c.channelMode;
        EXPECT_EQ(request(c.lang), hap_illegalParmValue) << c.channelMode << " " << c.lang;
        EXPECT_EQ(languageState().currentLang, 0);
        EXPECT_EQ(languageState().lastLang, 0);
        // request() had stored c.lang, so a 0 here means the handler wrote the running language
        // back.
        EXPECT_EQ(langMode(), 0);
        EXPECT_EQ(languageState().stat_languageSwitch, 0);
    }
}

TEST_F(LangSwitch, OnlyGpibMaySwitchAndTheLimitIndicatorsGoFirst) {
    // Only channel B's limit state is switched on here, yet the clears are expected for both
    // channels, under limit before over limit.
    IstSafeWriteBool(IST_sense_lim_state, 1, CHANNEL_B);
    set_interface(SOCKET);
    languageState().currentLang = 0;
    // SCPI is already running, but the socket request is still refused. The clears happen all the
    // same, so they must come before the interface check.
    EXPECT_EQ(request(0), hap_stringInvalid);
    const std::vector<std::string> order = {"clearCondition " + std::to_string(UNDER_LIMIT) + " 0",
                                            "clearCondition " + std::to_string(OVER_LIMIT) + " 0",
                                            "clearCondition " + std::to_string(UNDER_LIMIT) + " 1",
                                            "clearCondition " + std::to_string(OVER_LIMIT) + " 1"};
    EXPECT_EQ(limitClears(), order);
    EXPECT_EQ(request(4), hap_stringInvalid);
    EXPECT_TRUE(limitClears().empty());  // only a request for SCPI clears them
    EXPECT_EQ(langMode(), 0);
    EXPECT_EQ(languageState().parser_exit, 0);

    set_interface(GPIB);
    // Asking over GPIB for the language already running succeeds without starting a switch.
    EXPECT_EQ(request(0), hap_OK);
    EXPECT_EQ(limitClears(), order);
    IstSafeWriteBool(IST_sense_lim_state, 0, CHANNEL_B);
    EXPECT_EQ(request(0), hap_OK);
    EXPECT_TRUE(limitClears().empty());
}

TEST_F(LangSwitch, AnOldModelParserLeavesThroughParserExit) {
    set_interface(GPIB);
    ASSERT_EQ(request(5), hap_languageSwitch);
    // Cleared so that the 1 checked at the end can only come from the second request.
    languageState().stat_languageSwitch = 0;  // the parser ended the message
    // Going back to SCPI from language 4 is a switch too, unlike a request for SCPI while SCPI
    // runs, which returns hap_OK.
    EXPECT_EQ(request(0), hap_languageSwitch);
    EXPECT_EQ(languageState().currentLang, 0);
    EXPECT_EQ(langMode(), 0);
    EXPECT_EQ(languageState().stat_languageSwitch, 1);
}

TEST_F(LangSwitch, ALanClientGetsInvalidStringAndSCPIStays) {
    set_interface(SOCKET);
    // Sent as a message rather than through request(), so this also covers how hap_stringInvalid
    // reaches the error queue, as -151.
    ask("SYST:LANG QV653");
    EXPECT_EQ(errors(), std::vector<int>{-151});
    EXPECT_EQ(ask("SYST:LANG?"), "SCPI");
    EXPECT_EQ(languageState().currentLang, 0);
}

// A switch into a 653 language stops the GPIB SCPI connection (the old-model
// parser takes the bus); SCPI and refused requests leave it running.
TEST_F(LangSwitch, Only653SwitchesStopTheGpibConnection) {
    struct Case {
        Qzl_GenericEnum lang;
        Qzl_Happening result;
        bool stopped;
    } cases[] = {{4, hap_languageSwitch, true}, {5, hap_languageSwitch, true}, {0, hap_OK, false},
                 {1, hap_illegalParmValue, false}};
    // No GPIB driver: the connection's task ends, its object stays until stopped.
    ScopedGlobal<Remote_GpibOpen> noDriver(remote_driverOpens.gpib, nullptr);
    QzlRemoteControl* control = QzlRemoteControlOpen(qzlManager, &inst_semeval, inst_scum, inst_scpi, inst_ieee_common);
    ASSERT_NE(control, nullptr);
    for (const Case& c : cases) {
        resetGlobals();
        // A connection is started only when the previous case stopped it. The 653 cases each take
        // it down, while the last two share one.
        if (control->Remotes().gpibRemote == nullptr) {
            ASSERT_TRUE(control->GpibRemoteStart());
        }
        // Lets the connection's task run to its end before the request, so that a null gpibRemote
        // afterwards is the work of the switch.
        kernelRunUntilIdle();
        set_interface(GPIB);
        EXPECT_EQ(request(c.lang), c.result) << c.lang;
        EXPECT_EQ(control->Remotes().gpibRemote == nullptr, c.stopped) << c.lang;
    }
    delete control;
    // The control object has just been deleted, so the global must not keep pointing at it for a
    // later test.
    qzlRemoteControl = nullptr;
}

}  // namespace
