// The 651 meter on the GPIB driver in its 651 mode, the simulated chip and
// a controller: the bus layer, the management and talker tasks and the
// parser loop, with the meter's side of the bridge recording the SCPI.
#include <string>

#include "qzl/core/memmgr.h"
#include "qzl/qvib/qvib_language.h"
#include "src/common/process_signals.h"
#include "src/yacc/lang_651.h"
#include "src/yacc/language.h"
#include "tests/qzl/qvib/qvib_fixture.h"
#include "tests/support/output_capture.h"
#include "tests/src/yacc/meter_side.h"

namespace {

class Bus651 : public QvibTest {
protected:
    void SetUp() override {
        QvibTest::SetUp();
        meter_side::attach();
        qvib_languageHooks = &language_qvibHooks;
        languageState().currentLang = 1;
        languageState().Channel_Mode_65x = 1;
        languageState().F651_OK = true;
        languageState().stat_ti9914_ints_off = 0;
        legacy_mess_avail = msgQCreate(LEGACY_MESS_MAX, LEGACY_MESS_LEN, MSG_Q_FIFO);
        remote_mess_avail = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        remote_mess_processed = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        TADS_received_sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        command_processed_sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        qv651_lang_create();
        init_qv651_dvr();
        h_ = qvib_open_65x(GPIB_CHIP_BASE, kMeter, 256, 512, 1, nullptr, 1, 1, 1, STORE_HANDLE);
        ASSERT_NE(h_, nullptr);
        KMCB_gpib_config(h_);
        KMCB_int_cfg_651(h_);
        legacyBus().isr_cmd_cnt = 2;
        legacyBus().isr_cmd_cnt_process = 1;
        legacyBus().receivingData = 0;
        meter_side::spawn("65x Management", 90, 16384, LEGACY_process);
        meter_side::spawn("TADS", 90, 16384, TADS_process);
        if (parserAtStart_) meter_side::spawn("SCPI", 100, 65536, parser_qv651);
        kernelRunUntilIdle();
        meter_side::sent.clear();
    }
    void TearDown() override {
        QvibTest::TearDown();
        delete qv651Object();
        languageState().qv651 = nullptr;
        qvib_languageHooks = &qvib_scpiOnlyHooks;
        languageState().currentLang = 0;
        languageState().F651_OK = false;
        meter_side::detach();
    }
    // Sends a message and lets the meter act on it.
    void send(const std::string& text) {
        ASSERT_TRUE(bus.write(kMeter, text)) << bus.error();
        kernelRunUntilIdle();
    }
    std::string talk() {
        GpibRead r = bus.read(kMeter, 100, 2000);
        kernelRunUntilIdle();
        return r.data;
    }
    bool parserAtStart_ = true;   // false: the parser loop is started by the test
};

// The switch into the 651: the bus takes messages as soon as the driver is
// open, while the parser loop is still setting its defaults.
class Bus651Starting : public Bus651 {
protected:
    Bus651Starting() { parserAtStart_ = false; }
};

TEST_F(Bus651, TheLanguageQueryIsAnsweredAtTheNextTalk) {
    send("S");
    send("YST:LANG?");
    send("\n");
    EXPECT_EQ(talk(), "QV651A\n");
}

TEST_F(Bus651, TheLanguageCommandEndsTheRun) {
    send("SYSTEM:LANGUAGE SCPI\n");
    EXPECT_EQ(languageState().parser_exit, 1);
    EXPECT_TRUE(meter_side::wasSent("SYST:LANG SCPI\n"));
}

// A message that comes once the parser loop has taken the switch to SCPI
// is taken by no parser and gets no answer: the log names it, whether the
// management task meets it while the 651 is still the language or after.
TEST_F(Bus651, AMessageAfterTheSwitchIsLoggedDropped) {
    struct Case {
        int16_t language;   // the language when the management task takes it
        const char* logged;
    };
    const Case cases[] = {
        {1, "a GPIB message of 6 bytes refused, no 651 parser runs: \"*IDN?\\x0A\"\n"},
        {0, "a GPIB message of 6 bytes dropped, its old-model language has ended: \"*IDN?\\x0A\"\n"},
    };
    send("SYSTEM:LANGUAGE SCPI\n");
    ASSERT_EQ(languageState().parser_exit, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        OutputCapture out;
        languageState().currentLang = c.language;
        for (char ch : std::string("*IDN?\n")) qvib_int_651_BI(h_, uint8_t(ch));   // as the chip's service takes it
        kernelAdvance(3100);
        EXPECT_NE(out.log().find(c.logged), std::string::npos);
    }
}

// A message (and a talk) the bus took before the parser loop ran waits for
// the loop and is answered; with no loop started in time it is refused.
TEST_F(Bus651Starting, AMessageBeforeTheParserLoopRunsIsAnsweredOnceItRuns) {
    send("SYST:LANG?\n");
    kernelAdvance(150);   // its defaults outlast a hand-over's own wait
    meter_side::spawn("SCPI", 100, 65536, parser_qv651);
    kernelRunUntilIdle();
    EXPECT_EQ(talk(), "QV651A\n");
}

TEST_F(Bus651Starting, AMessageWithNoParserLoopIsRefusedWithALogLine) {
    OutputCapture out;
    send("SYST:LANG?\n");
    kernelAdvance(3100);
    EXPECT_NE(out.log().find("a GPIB message of 11 bytes refused, no 651 parser runs: \"SYST:LANG?\\x0A\""),
              std::string::npos)
        << out.log();
    meter_side::spawn("SCPI", 100, 65536, parser_qv651);
    kernelRunUntilIdle();
    send("SYST:LANG?\n");
    EXPECT_EQ(talk(), "QV651A\n") << "the next message is taken";
}

TEST_F(Bus651, ATalkAnswersOneReadingPerTrigger) {
    meter_side::reading = "+2.5E+02\n";
    send("H\n");   // the reading of the free run is kept for the next talk
    EXPECT_EQ(talk(), "PIA 2500E-01\r\n");
    EXPECT_EQ(talk(), "") << "held, nothing triggered";
    send("T\n");
    EXPECT_TRUE(meter_side::wasSent("INIT:IMM\n"));
    EXPECT_EQ(talk(), "PIA 2500E-01\r\n");
}

// A device clear in the middle of a message holds the meter and keeps what
// has come of the message so far.
TEST_F(Bus651, ADeviceClearMidMessageKeepsTheMessage) {
    ASSERT_TRUE(bus.write(kMeter, "X", false)) << bus.error();
    kernelRunUntilIdle();
    ASSERT_TRUE(bus.clear(kMeter)) << bus.error();
    kernelRunUntilIdle();
    EXPECT_TRUE(meter_side::wasSent("TRIG:SOUR HOLD\n"));
    EXPECT_EQ(qv651Object()->trig_state, trigger_hold);
    send("2\n");
    EXPECT_TRUE(meter_side::wasSent("SENS:SPEED 40\n")) << "the X before the clear still counts";
}

// After a device clear that cancelled a loaded response (the driver's flag)
// the meter only holds; its next talk answers and frees the trigger again.
TEST_F(Bus651, ADeviceClearThatCancelledAResponseOnlyHolds) {
    statDCLillegal = 1;
    ASSERT_TRUE(bus.clear(kMeter)) << bus.error();
    kernelRunUntilIdle();
    EXPECT_TRUE(meter_side::wasSent("TRIG:SOUR HOLD\n"));
    EXPECT_FALSE(meter_side::wasSent("UNIT:POW W\n")) << "the modes stay";
    EXPECT_EQ(qv651Object()->trig_state, trigger_hold);
    meter_side::reading = "+2.5E+02\n";
    EXPECT_EQ(talk(), "PIA 2500E-01\r\n");
    EXPECT_TRUE(meter_side::wasSent("TRIG:SOUR IMM\n"));
    EXPECT_EQ(qv651Object()->trig_state, free_run_max_rate);
    EXPECT_EQ(statDCLillegal, 0);
}

}  // namespace
