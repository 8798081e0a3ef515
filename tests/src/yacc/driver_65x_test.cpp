// The 652/653 parser loop with the real grammar behind the bus layer, the
// management and talker tasks: the GPIB driver in its 653 mode, the
// simulated chip and a controller on one side, the meter's side of the
// bridge recording the SCPI on the other.
#include <string>
#include <vector>

#include "tests/src/yacc/driver_65x_fixture.h"
#include "tests/src/yacc/meter_side.h"
#include "tests/src/yacc_tabs/emulation_fixture.h"
#include "tests/support/instrument_state.h"

namespace {

class ParserLoop653 : public Driver65xTest {
protected:
    void SetUp() override {
        Driver65xTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openDefaultInstrumentState(mm_, is_));
        meter_side::attach();
        remote_mess_avail = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        remote_mess_processed = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        command_processed_sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        TADS_received_sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        meter_side::spawn("65x Management", 128, 16384, LEGACY_process);
        meter_side::spawn("TADS", 135, 16384, TADS_process);
        meter_side::spawn("SCPI", 100, 65536, parser_65X);
        kernelRunUntilIdle();
        meter_side::sent.clear();
    }
    void TearDown() override {
        Driver65xTest::TearDown();
        for (SEM_ID* s : {&remote_mess_avail, &remote_mess_processed, &command_processed_sem, &TADS_received_sem}) {
            semDelete(*s);
            *s = nullptr;
        }
        meter_side::detach();
        istateHandle = nullptr;
        if (is_) is_->close(is_);
        if (mm_) mm_->close(mm_);
    }
    // What the meter was sent for `message` and the command errors it
    // reported.
    emulation_test::Parsed send(const std::string& message) {
        meter_side::sent.clear();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(bus.write(kMeter, message)) << bus.error();
        kernelRunUntilIdle();
        return {meter_side::sent, emulation_test::errorsIn(testing::internal::GetCapturedStderr())};
    }
    MemoryHandle mm_ = nullptr;
    Is_Handle is_ = nullptr;
};

// A message the grammar stumbles over is parsed once: the commands around
// the error are sent once each, as for the message without it, and the
// syntax error is reported once.
TEST_F(ParserLoop653, AMessageWithASyntaxErrorRunsItsCommandsOnce) {
    const struct {
        const char* clean;
        const char* withError;
    } cases[] = {{"ln\n", "lnx\n"}, {"ln\n", "lnfr\n"}, {"lnlg\n", "ln;x;lg\n"}, {"fm9en\n", "xfm9en\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withError);
        emulation_test::Parsed clean = send(c.clean);
        ASSERT_FALSE(clean.sent.empty());
        EXPECT_TRUE(clean.errors.empty());
        emulation_test::Parsed stumbled = send(c.withError);
        EXPECT_EQ(stumbled.sent, clean.sent);
        EXPECT_EQ(stumbled.errors, emulation_test::Texts{"13"});
    }
}

// A group execute trigger triggers by the group-trigger mode: at once when
// nothing is pending, after the message being received when one is.
TEST_F(ParserLoop653, AGroupTriggerActsWhenNoMessageIsPending) {
    const struct {
        const char* mode;
        const char* during;   // a message being received when the trigger comes
        bool triggers;
    } cases[] = {{"gt1", "", true}, {"gt2", "", true}, {"gt0", "", false}, {"gt1", "ln", true}, {"gt0", "ln", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " during \"" + c.during + "\"");
        send(std::string("tr0") + c.mode + "\n");
        ASSERT_EQ(qv65x->triggered, 0);
        const bool receiving = *c.during != 0;
        if (receiving) {
            ASSERT_TRUE(bus.write(kMeter, c.during, false)) << bus.error();
            kernelRunUntilIdle();
        }
        ASSERT_TRUE(bus.trigger(kMeter)) << bus.error();
        kernelRunUntilIdle();
        if (receiving) {
            EXPECT_EQ(qv65x->triggered, 0) << "not before the message ends";
            send("\n");
        }
        EXPECT_EQ(qv65x->triggered, c.triggers ? 1 : 0);
        EXPECT_EQ(qv65x->get_received, 0);
    }
}

// A learn string ends with its message, whether a record command took it
// or not ("@2" and a letter is no record): the next message passes the bus
// and runs.
TEST_F(ParserLoop653, ALearnStringEndsWithItsMessage) {
    for (const char* learn : {"@2ab\n", "@2\x7f\n"}) {
        SCOPED_TRACE(learn);
        send(learn);
        EXPECT_EQ(qv65x->ip_xfer, 0);
        emulation_test::Parsed next = send("ln\n");
        EXPECT_FALSE(next.sent.empty());
    }
}

}  // namespace
