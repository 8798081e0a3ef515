// STATus commands and the error queue through parser and evaluator.
#include <string>

#include "tests/src/scpi/connection_fixture.h"

namespace {

using StatusCommands = Connection;

TEST_F(StatusCommands, FilterSettingsLoseBit15) {
    const char* nodes[] = {"STAT:OPER", "STAT:OPER:CAL", "STAT:OPER:MEAS", "STAT:OPER:TRIG", "STAT:OPER:SENS",
                           "STAT:OPER:LLF", "STAT:OPER:ULF", "STAT:QUES", "STAT:DEV", "STAT:QUES:CAL",
                           "STAT:QUES:POW", "STAT:QUES:POW:CHA"};
    for (const char* node : nodes) {
        for (const char* part : {":ENAB", ":PTR", ":NTR"}) {
            std::string h = std::string(node) + part;
            EXPECT_EQ(ask(h + " 65535;" + h + "?"), "32767") << h;
            EXPECT_EQ(ask(h + " 20;" + h + "?"), "20") << h;
        }
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(StatusCommands, PresetRestoresFiltersAndLeavesServiceRequestEnable) {
    ask("*SRE 16;*ESE 4");
    ask("STAT:QUES:NTR 4;STAT:QUES:PTR 1;STAT:OPER:ENAB 7;STAT:OPER:MEAS:ENAB 0;STAT:QUES:POW:CHA:ENAB 3");
    ask("STAT:PRES");
    EXPECT_EQ(ask("STAT:QUES:NTR?"), "0");
    EXPECT_EQ(ask("STAT:QUES:PTR?"), "32767");
    EXPECT_EQ(ask("STAT:OPER:ENAB?"), "0");
    EXPECT_EQ(ask("STAT:OPER:MEAS:ENAB?"), "32767");
    EXPECT_EQ(ask("STAT:QUES:POW:CHA:ENAB?"), "3");  // the channel registers keep theirs
    EXPECT_EQ(ask("*SRE?"), "16");
    EXPECT_EQ(ask("*ESE?"), "4");
    EXPECT_TRUE(errors().empty());
}

TEST_F(StatusCommands, FullQueueEndsInOverflow) {
    for (int i = 0; i < 31; ++i) ask("NOSUCH:COMMand");
    std::vector<std::string> answers;
    for (int i = 0; i < 30; ++i) answers.push_back(ask("SYST:ERR?"));
    for (int i = 0; i < 29; ++i) EXPECT_EQ(answers[i].substr(0, 5), "-113,") << i;
    EXPECT_EQ(answers[29].substr(0, 5), "-350,");
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

TEST_F(StatusCommands, DebugHappeningIsReportedAsIfAnOperationGaveIt) {
    ask("STAT:DEB:HAP 0");
    EXPECT_TRUE(errors().empty());
    ask("STAT:DEB:HAP " + std::to_string(HAP_SETTINGS_CONFLICT));
    EXPECT_EQ(errors(), std::vector<int>{-221});
    ask("STAT:DEB:HAP " + std::to_string(hap_TRG));  // a parser control code is no status
    EXPECT_EQ(errors(), std::vector<int>{-224});
}

TEST_F(StatusCommands, EnableAllOpensEveryRegisterToTheStatusByte) {
    ask("STAT:DEB:ENBALL");
    EXPECT_EQ(ask("STAT:OPER:ENAB?"), "32767");
    EXPECT_EQ(ask("STAT:DEV:ENAB?"), "32767");
    EXPECT_EQ(ask("STAT:QUES:POW:ENAB?"), "32767");
    EXPECT_EQ(ask("STAT:OPER:PTR?"), "32767");
}

}  // namespace
