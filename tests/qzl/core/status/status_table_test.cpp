// The generated status table against the values the status model fixes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/vrex_tabs/status_table.h"

namespace {

TEST(StatusTable, HeaderValues) {
    EXPECT_EQ(inst_shr->getRev(inst_shr), 312);
    EXPECT_EQ(inst_shr->_qzlRevNumber_, QZL_REV_NUMBER);
    // The table offers no control operation for code 0, and the call must say so instead of
    // reporting success.
    EXPECT_EQ(inst_shr->control(inst_shr, 0, nullptr, nullptr), hap_fail);
    EXPECT_EQ(inst_shr->num_of_happenings, 302);
    EXPECT_EQ(inst_shr->num_registers, 22);
    EXPECT_EQ(inst_shr->queue_size, 30);
    EXPECT_EQ(inst_shr->stringMaxSize, 140u);
    EXPECT_EQ(inst_shr->stringBufferSize, 1024u);
    // Registers are compared by address, so the table must point at the very object that other
    // code names, not at an equal copy.
    EXPECT_EQ(inst_shr->statusRegister, REG_STATUS_BYTE);
    EXPECT_EQ(inst_shr->eventRegister, REG_stdEventStatus);
    EXPECT_TRUE(inst_shr->queueStatus);
}

TEST(StatusTable, RowsAreSortedAndEachHasOneAction) {
    std::set<int> codes;
    int errors = 0;
    for (int i = 0; i < inst_shr->num_of_happenings; ++i) {
        const HrScpi_HapElement* row = inst_shr->hapList[i];
        if (i > 0) {
            // Strictly less, so the codes ascend and no code appears twice. The size of the set
            // below confirms this over the whole list.
            EXPECT_LT(inst_shr->hapList[i - 1]->happening, row->happening);
        }
        // Fatal, since the next lines read through the pointer.
        ASSERT_NE(row->action, nullptr);
        // Each row has a single action: the chain ends at its first element.
        EXPECT_EQ(row->action->next, nullptr);
        if (row->action->theType == HRSCPI_ERROR) ++errors;
        codes.insert(row->happening);
    }
    EXPECT_EQ(codes.size(), 302u);
    // The remaining 221 rows are status actions, which set or clear a register bit.
    EXPECT_EQ(errors, 81);
    // These codes are gaps in the numbering. A row that turned up at one of them would mean that
    // the codes had shifted, even if the total stayed the same.
    for (int unused : {-87, -79, -77, -7, 0, 211, 212}) EXPECT_EQ(codes.count(unused), 0u) << unused;
}

TEST(StatusTable, RegisterTree) {
    struct Case {
        HrScpi_Register reg;
        int number;
        HrScpi_Register parent;
        int parentBit;
        // ptr and ntr are the rise and fall filters, checked against initialRise and initialFall.
        // 0x7FFF covers bits 0 to 14 and 0xFFFF all sixteen.
        Qzl_UInt16 ptr, ntr, enable;
    };
    // The status byte is the root, with a null parent. The others are picked from different
    // branches and levels: channel A reports to bit 1 of the power summary, and REG_STAT_QUES to
    // bit 3 of the status byte.
    const Case cases[] = {
        {REG_STATUS_BYTE, 0, nullptr, 0, 0, 0, 0},
        {REG_STAT_QUES, 2, REG_STATUS_BYTE, 3, 0x7FFF, 0, 0},
        {REG_STAT_QUES_POW_CHANA, 4, REG_STAT_QUES_POW_SUMM, 1, 0x7FFF, 0, 0x7FFF},
        {REG_STAT_QUES_POW_CHANB, 5, REG_STAT_QUES_POW_SUMM, 2, 0xFFFF, 0xFFFF, 0x7FFF},
        {REG_STAT_QUES_POW_LOWER_BOTTOM, 9, REG_STAT_QUES_POW_SUMM, 8, 0x7FFF, 0x7FFF, 0x7FFF},
        {REG_DUMMY, 10, REG_STAT_QUES_POW_LOWER_BOTTOM, 13, 0, 0, 0},
        {REG_STAT_QUES_POW_CHAND, 12, REG_STAT_QUES_POW_SUMM, 10, 0xFFFF, 0xFFFF, 0x7FFF},
        {REG_stdEventStatus, 14, REG_STATUS_BYTE, 5, 0x7FFF, 0, 0},
        {REG_STAT_OPER, 15, REG_STATUS_BYTE, 7, 0x7FFF, 0, 0},
        {REG_STAT_OPER_CAL_SUMM, 16, REG_STAT_OPER, 0, 0x7FFF, 0, 0x7FFF},
        {REG_STAT_OPER_ULF_SUMM, 21, REG_STAT_OPER, 12, 0x7FFF, 0, 0x7FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(c.reg->regNumber, c.number);
        // A register's number is also its index in initRegList. Code that walks the list by index
        // and code that uses regNumber must reach the same register.
        EXPECT_EQ(inst_shr->initRegList[c.number], c.reg);
        EXPECT_EQ(c.reg->summaryRegister, c.parent);
        EXPECT_EQ(c.reg->summaryBitNumber, c.parentBit);
        EXPECT_EQ(c.reg->initialRise, c.ptr);
        EXPECT_EQ(c.reg->initialFall, c.ntr);
        EXPECT_EQ(c.reg->initialEnable, c.enable);
    }
}

TEST(StatusTable, HappeningRows) {
    struct Case {
        Qzl_Happening hap;
        Qzl_UInt16 type;
        // A null bit marks an error row and decides which half of the case is checked. In status
        // rows error and text are only placeholders and are not compared.
        const HrScpi_BitElement* bit;  // for status actions
        Qzl_Int16 error;               // for error actions
        const char* text;
    };
    // A bit with a condition can have several codes: 38 sets and 39 clears the same bit, while 238
    // sets a condition and 240 an event on one bit. Error codes need not be unique in their result
    // either, as both -88 and -5 give -321, "Out of memory".
    const Case cases[] = {
        {HAP_OPERATION_COMPLETE, HRSCPI_EVENT_SET, BIT_stdOperationComplete, 0, nullptr},
        {2, HRSCPI_COND_SET, BIT_STAT_DEV_ONE, 0, nullptr},
        {HAP_STAT_DEV_TWELVE_EVENT, HRSCPI_EVENT_SET, BIT_STAT_DEV_TWELVE, 0, nullptr},
        {38, HRSCPI_COND_SET, BIT_STAT_DEV_THIRTEEN, 0, nullptr},
        {39, HRSCPI_COND_CLEAR, BIT_STAT_DEV_THIRTEEN, 0, nullptr},
        {41, HRSCPI_COND_SET, BIT_STAT_DEV_FOURTEEN, 0, nullptr},
        {HAP_STAT_QUES_POW_SUMM_TWELVE_COND_SET, HRSCPI_COND_SET, BIT_STAT_QUES_POW_SUMM_TWELVE, 0, nullptr},
        {90, HRSCPI_COND_CLEAR, BIT_STAT_QUES_CAL_SUMM_FOUR, 0, nullptr},
        {140, HRSCPI_COND_SET, BIT_STAT_OPER_TST_STARTED_ONE, 0, nullptr},
        {143, HRSCPI_COND_SET, BIT_STAT_QUES_NINE, 0, nullptr},
        {149, HRSCPI_COND_SET, BIT_STAT_QUES_POW_CHANA_TWO, 0, nullptr},
        {155, HRSCPI_COND_SET, BIT_STAT_QUES_POW_CHANB_ONE, 0, nullptr},
        {181, HRSCPI_EVENT_SET, BIT_STAT_QUES_POW_CHAND_THREE, 0, nullptr},
        {193, HRSCPI_EVENT_SET, BIT_STAT_QUES_POW_LOWER_BOTTOM_ONE, 0, nullptr},
        {209, HRSCPI_COND_SET, BIT_ERROR_QUEUE_BIT, 0, nullptr},
        {210, HRSCPI_COND_CLEAR, BIT_ERROR_QUEUE_BIT, 0, nullptr},
        {217, HRSCPI_COND_SET, BIT_STAT_OPER_LLF_SUMM_THREE, 0, nullptr},
        {238, HRSCPI_COND_SET, BIT_STAT_OPER_ULF_SUMM_SIX, 0, nullptr},
        {240, HRSCPI_EVENT_SET, BIT_STAT_OPER_ULF_SUMM_SIX, 0, nullptr},
        {HAP_POWER_ON, HRSCPI_EVENT_SET, BIT_stdPowerOn, 0, nullptr},
        {HAP_DUMMY_HAPPENING, HRSCPI_COND_SET, BIT_DUMMY_ONE, 0, nullptr},
        {-88, HRSCPI_ERROR, nullptr, -321, "Out of memory"},
        {-45, HRSCPI_ERROR, nullptr, -222, "Data out of range"},
        {-15, HRSCPI_ERROR, nullptr, -440, "Query UNTERMINATED after indefinite response"},
        {-5, HRSCPI_ERROR, nullptr, -321, "Out of memory"},
        {HAP_INVALID_FORMAT, HRSCPI_ERROR, nullptr, -232, "Invalid format"},
        {hap_storageFault, HRSCPI_ERROR, nullptr, -320, "Storage fault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hap);
        const HrScpi_Action* a = hr_findAction(inst_shr->hapList, inst_shr->num_of_happenings, c.hap);
        // A code without a row ends the whole test here, because everything after it reads the
        // action.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->theType, c.type);
        if (c.bit != nullptr) {
            // A status action holds the address of its bit element, so it is compared by pointer.
            // An error action is a different derived type with a number and a message.
            EXPECT_EQ(static_cast<const HrScpi_RegAction*>(a)->theReg, c.bit);
        } else {
            const auto* e = static_cast<const HrScpi_ErrorAction*>(a);
            EXPECT_EQ(e->errorNumber, c.error);
            // Compares the characters, as the table's string and the literal here may have
            // different addresses.
            EXPECT_STREQ(e->strMessage, c.text);
        }
    }
}

TEST(StatusTable, PublishedBits) {
    struct Case {
        const HrScpi_BitElement* bit;
        HrScpi_Register reg;
        // A bit number, not a mask: position 2 of the error queue bit is the 0x04 seen in the
        // status byte.
        int position;
    };
    const Case cases[] = {
        {BIT_ERROR_QUEUE_BIT, REG_STATUS_BYTE, 2},     {BIT_stdCommandError, REG_stdEventStatus, 5},
        {BIT_stdPowerOn, REG_stdEventStatus, 7},       {BIT_STAT_DEV_FOURTEEN, REG_STAT_DEV, 14},
        {BIT_STAT_DEV_THIRTEEN, REG_STAT_DEV, 13},
        {BIT_STAT_QUES_NINE, REG_STAT_QUES, 9},        {BIT_STAT_OPER_TST_STARTED_ONE, REG_STAT_OPER, 1},
        {BIT_STAT_OPER_SENS_SUMM_FOUR, REG_STAT_OPER_SENS_SUMM, 4},
        {BIT_STAT_OPER_LLF_SUMM_THREE, REG_STAT_OPER_LLF_SUMM, 3},
        {BIT_STAT_QUES_POW_CHANC_THREE, REG_STAT_QUES_POW_CHANC, 3}, {BIT_DUMMY_ONE, REG_DUMMY, 1},
    };
    for (const Case& c : cases) {
        // A bit element names its own register, so an action that holds just the bit is enough to
        // find both the register and the position in it.
        EXPECT_EQ(c.bit->theRegister, c.reg);
        EXPECT_EQ(c.bit->bitPosition, c.position);
    }
}

}  // namespace
