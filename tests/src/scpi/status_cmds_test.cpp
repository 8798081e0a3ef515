// STATus commands and the error queue through parser and evaluator.
#include <string>

#include "src/scpi/status_cmds.h"
#include "tests/src/scpi/connection_fixture.h"

namespace {

using StatusCommands = Connection;

// 65535 is 0xffff and loses its top bit to become 32767. A leading colon starts again from the
// root of the command tree; without it, ENAB? continues under STAT:OPER.
TEST_F(StatusCommands, FilterSettingsLoseBit15) {
    EXPECT_EQ(number("STAT:OPER:ENAB 65535;:STAT:OPER:ENAB?"), 32767);
    EXPECT_EQ(number("STAT:OPER:ENAB 20;ENAB?"), 20);
    EXPECT_TRUE(errors().empty());
}

// Every node's eight handlers work on their own register.
TEST_F(StatusCommands, EveryNodeAddressesItsRegister) {
    typedef Qzl_Happening (*Set)(HrScpiHandle*, Qzl_UInt16);
    typedef Qzl_Happening (*Get)(HrScpiHandle*, Qzl_UInt16*);
    struct Node {
        HrScpi_Register reg;
        Set enab, ptr, ntr;
        Get enabQ, ptrQ, ntrQ, condQ, evenQ;
    };
// Pastes the node's name into its eight handler names. The list comes from STAT_NODES, so a node
// added there is tested here without further work.
#define NODE(node, reg)                                                                                   \
    Node{reg, stat_##node##_enab_c, stat_##node##_ptr_c, stat_##node##_ntr_c, stat_##node##_enab_q,         \
         stat_##node##_ptr_q, stat_##node##_ntr_q, stat_##node##_cond_q, stat_##node##_even_q},
    const Node nodes[] = {STAT_NODES(NODE)};
#undef NODE
    for (const Node& n : nodes) {
        Qzl_UInt16 v = 0;
        n.enab(shr, 0xffff);
        // Reads the register directly and not through the query handler; a pair of handlers that
        // shared one wrong register would otherwise agree with each other.
        shr->readEnable(shr, n.reg, &v);
        EXPECT_EQ(v, 0x7fff) << n.reg->regNumber;
        // The two transition filters get different values, so swapped handlers would show. 0x8003
        // also loses bit 15 and reads back as 3.
        n.ptr(shr, 0x8003);
        n.ntr(shr, 0x0005);
        n.ptrQ(shr, &v);
        EXPECT_EQ(v, 0x0003) << n.reg->regNumber;
        n.ntrQ(shr, &v);
        EXPECT_EQ(v, 0x0005) << n.reg->regNumber;
        n.enab(shr, 0x0011);
        n.enabQ(shr, &v);
        EXPECT_EQ(v, 0x0011) << n.reg->regNumber;
        n.condQ(shr, &v);
        // Setting filters and enables raises nothing: condition and event both stay 0.
        EXPECT_EQ(v, 0) << n.reg->regNumber;
        n.evenQ(shr, &v);
        EXPECT_EQ(v, 0) << n.reg->regNumber;
    }
}

TEST_F(StatusCommands, ChannelPowerConditionReadsChannelAOnly) {
    shr->write(shr, HAP_STAT_QUES_POW_CHANB_TWO_COND_SET);
    EXPECT_EQ(number("STAT:QUES:POW:CHA:COND?"), 0);
    shr->write(shr, HAP_STAT_QUES_POW_CHANA_TWO_COND_SET);
    EXPECT_EQ(number("STAT:QUES:POW:CHA:COND?"), 4);
    // Without COND the query reads the event register, and reading clears it: 4 the first time,
    // then 0. The condition query before it left the event alone.
    EXPECT_EQ(number("STAT:QUES:POW:CHA?"), 4);
    EXPECT_EQ(number("STAT:QUES:POW:CHA?"), 0);
}

TEST_F(StatusCommands, PresetRestoresFiltersAndLeavesServiceRequestEnable) {
    ask("*SRE 16;*ESE 4");
    ask("STAT:OPER:ENAB 7");
    // Moves the filters and enables away from their preset values first, so that the checks below
    // can tell a restored value from an untouched one.
    stat_ques_ntr_c(shr, 4);
    stat_ques_ptr_c(shr, 1);
    stat_oper_meas_summ_enab_c(shr, 0);
    stat_ques_pow_cha_enab_c(shr, 3);
    ask("STAT:PRES");
    EXPECT_EQ(number("STAT:QUES:NTR?"), 0);
    EXPECT_EQ(number("STAT:QUES:PTR?"), 32767);
    EXPECT_EQ(number("STAT:OPER:ENAB?"), 0);
    EXPECT_EQ(number("STAT:OPER:MEAS:ENAB?"), 32767);
    EXPECT_EQ(number("STAT:QUES:POW:CHA:ENAB?"), 3);  // the channel registers keep theirs
    EXPECT_EQ(number("*SRE?"), 16);
    EXPECT_EQ(number("*ESE?"), 4);
    EXPECT_TRUE(errors().empty());
}

TEST_F(StatusCommands, FullQueueEndsInOverflow) {
    // One error more than the queue's 30 places. The first 29 stay as they came, the last place
    // holds -350, and the queue is then empty.
    for (int i = 0; i < 31; ++i) ask("NOSUCH:COMMand");
    std::vector<std::string> answers;
    for (int i = 0; i < 30; ++i) answers.push_back(ask("SYST:ERR?"));
    for (int i = 0; i < 29; ++i) EXPECT_EQ(answers[i].substr(0, 5), "-113,") << i;
    EXPECT_EQ(answers[29].substr(0, 5), "-350,");
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

TEST_F(StatusCommands, DebugHappeningIsReportedAsIfAnOperationGaveIt) {
    // Zero is the good status, so it queues nothing.
    ask("STAT:DEB:HAP 0");
    EXPECT_TRUE(errors().empty());
    ask("STAT:DEB:HAP " + std::to_string(HAP_SETTINGS_CONFLICT));
    EXPECT_EQ(errors(), std::vector<int>{-221});
    ask("STAT:DEB:HAP " + std::to_string(hap_TRG));  // a parser control code is no status
    EXPECT_EQ(errors(), std::vector<int>{-224});
}

// An event needs the positive transition filter to be latched and the enable mask to be passed
// upwards, so both are opened. They read 32767 because bit 15 is not kept.
TEST_F(StatusCommands, EnableAllOpensEveryRegisterToTheStatusByte) {
    ask("STAT:DEB:ENBALL");
    EXPECT_EQ(number("STAT:OPER:ENAB?"), 32767);
    EXPECT_EQ(number("STAT:DEV:ENAB?"), 32767);
    EXPECT_EQ(number("STAT:QUES:POW:ENAB?"), 32767);
    EXPECT_EQ(number("STAT:OPER:PTR?"), 32767);
}

}  // namespace
