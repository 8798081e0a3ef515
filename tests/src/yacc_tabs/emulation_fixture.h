// The 652/653 emulation without a meter behind it: a driver record of the
// test's own, the SCPI text the action routines send recorded in order (each
// answered by `replyTo`), and a message parsed as the parser loop does it.
// The instrument state is there at its defaults (watts off: dBm, window 0,
// function A); no channel exists, so no channel has a sensor.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qzl/core/istate.h"
#include "qzl/core/memmgr.h"
#include "qzl/core/scum.h"
#include "src/common/language_state.h"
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
        savedOut_ = outBuf65x;
        outBuf65x = reply;
        sendScpi_653 = recordScpi;
        replyTo = nullptr;
        sent.clear();
        statDiagMode = statDiag = 0;
        SoftKeyEntered = 0;
        parser_exit = 0;
        currentLang = 4;
        Channel_Mode_65x = 2;
        initialiseStatusMessage();
    }
    void TearDown() override {
        currentLang = 0;
        sendScpi_653 = send_command;
        replyTo = nullptr;
        qv65x = saved_;
        outBuf65x = savedOut_;
        parser_exit = 0;
        istateHandle = nullptr;
        if (is_) is_->close(is_);
        if (mm_) mm_->close(mm_);
    }
    template <typename T>
    void setState(const Is_IdStruct* id, int index, T value, Qzl_Type type) {
        ASSERT_EQ(is_->safeWrite(is_, id, &value, Is_Index(index), type), hap_OK);
    }
    // Parses `message` as the parser loop does, every syntax error
    // reported; what it sent and the errors it reported.
    Parsed parse(const std::string& message, int expectedResult = 0) {
        sent.clear();
        ErrorRecoveryReq = 1;
        std::snprintf(lex_buff, sizeof lex_buff, "%s", message.c_str());
        lex_input = lex_buff;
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
