// The 652/653 emulation without a meter behind it: a driver record of the
// test's own, the SCPI text the action routines send recorded in order (each
// answered by `replyTo`), and a message parsed as the parser loop does it.
// The instrument state is there at its defaults (watts off: dBm, window 0,
// function A); no channel exists, so no channel has a sensor, unless a test
// plugs heads into channels A and B (`plugHeads`).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "include/channel.h"
#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scum.h"
#include "src/common/language_state.h"
#include "src/meas/sensor.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/yacc/driver_65x.h"
#include "src/yacc/language.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/translation_653.h"
#include "tests/support/instrument_state.h"

namespace emulation_test {

using Texts = std::vector<std::string>;

inline Texts sent;
inline char reply[BRIDGE_BUFF_SIZE];
// The meter's reply to a text; by default "reply to <text>".
inline std::function<std::string(const std::string&)> replyTo;

inline int recordScpi(const char* cmd) {
    sent.emplace_back(cmd);
    std::string text = replyTo ? replyTo(cmd) : "reply to " + std::string(cmd).substr(0, 20);
    std::snprintf(reply, sizeof reply, "%s", text.c_str());
    return 0;
}

// The command errors in the error output ("Err=<n>" lines), in order.
inline Texts errorsIn(const std::string& err) {
    Texts errors;
    for (size_t at = err.find("Err="); at != std::string::npos; at = err.find("Err=", at + 4))
        errors.push_back(err.substr(at + 4, err.find('\n', at) - at - 4));
    return errors;
}

// Channels A and B as the emulation looks at their heads: the sensor
// records' identity and range.  Made once and kept, as the firmware keeps
// its channels; they are reached only while a test has plugged heads.
inline ChannelAB* headChannel(int c) {
    static ChannelAB* made[2] = {new ChannelAB(CHANNEL_A), new ChannelAB(CHANNEL_B)};
    return made[c];
}
inline constexpr sensor_t KESTO_HEAD = {T_SERIES, KESTO, STD, 0};
inline constexpr sensor_t HEAD_622X_A = {QV622X, A_TYPE, STD, 0};

struct Parsed {
    Texts sent;
    Texts errors;
};

class Emulation653 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDefaultInstrumentState(mm_, is_));
        std::memset(&record_, 0, sizeof record_);
        record_.trig_mode = free_run;
        record_.trig_delay = delay_on;
        record_.query = 3;
        saved_ = qv65x;
        qv65x = &record_;
        savedOut_ = bridge65x().outBuf65x;
        bridge65x().outBuf65x = reply;
        translation653_services.sendScpi = recordScpi;
        replyTo = nullptr;
        sent.clear();
        languageState().statDiagMode = languageState().statDiag = 0;
        languageState().SoftKeyEntered = 0;
        languageState().parser_exit = 0;
        languageState().currentLang = 4;
        languageState().Channel_Mode_65x = 2;
        initialiseStatusMessage();
    }
    void TearDown() override {
        for (int c = 0; c < 2; ++c) channels[c] = nullptr;
        channelA = channelB = nullptr;
        languageState().currentLang = 0;
        translation653_services.sendScpi = send_command;
        replyTo = nullptr;
        qv65x = saved_;
        bridge65x().outBuf65x = savedOut_;
        languageState().parser_exit = 0;
        istateHandle = nullptr;
        if (is_) is_->close(is_);
        if (mm_) mm_->close(mm_);
    }
    // Heads on A and B; A's head in the range given.
    void plugHeads(sensor_t a, sensor_t b, sensor_range_t rangeA = RANGE_AUTO) {
        const sensor_t heads[2] = {a, b};
        for (int c = 0; c < 2; ++c) {
            channels[c] = headChannel(c);
            channels[c]->sensor->type = heads[c];
            channels[c]->sensor->range = c == 0 ? rangeA : RANGE_AUTO;
        }
        channelA = channels[0];
        channelB = channels[1];
    }
    template <typename T>
    void setState(const Is_IdStruct* id, int index, T value, Qzl_Type type) {
        ASSERT_EQ(is_->safeWrite(is_, id, &value, Is_Index(index), type), hap_OK);
    }
    // Parses `message` as the parser loop does, every syntax error
    // reported; what it sent and the errors it reported.
    Parsed parse(const std::string& message, int expectedResult = 0) {
        sent.clear();
        grammar65x().ErrorRecoveryReq = 1;
        std::snprintf(grammar65x().lex_buff, sizeof grammar65x().lex_buff, "%s", message.c_str());
        grammar65x().lex_input = grammar65x().lex_buff;
        testing::internal::CaptureStderr();
        EXPECT_EQ(yyparse_yacc(), expectedResult) << message;
        Parsed p{sent, errorsIn(testing::internal::GetCapturedStderr())};
        sent.clear();
        return p;
    }
    MemoryHandle mm_ = nullptr;
    Is_Handle is_ = nullptr;
    lang_qv65x record_;
    lang_qv65x* saved_ = nullptr;
    char* savedOut_ = nullptr;
};

}  // namespace emulation_test
