// The mirror of a USB sensor's offset tables: read from the simulated sensor
// of channel C, kept within the meter's ten tables of 80 points and names of
// 14 characters whatever the sensor reports.
#include <cstdio>
#include <string>
#include <vector>

#include "include/ist_safe_write.h"

#include "src/meas/meas_state.h"
#include "src/meas/sensor.h"
#include "src/saveRecall/table_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/usb_channel_fixture.h"

namespace {

class FdoUsbTest : public UsbChannelFixture {
protected:
    std::string mirrorName(uint16_t t) {
        uint8_t name[FdoTable::NAME_LENGTH + 1] = {};
        fdoTable->getUsbChCDName(t, name, CHANNEL_C);
        return reinterpret_cast<char*>(name);
    }
    FdoSet c = FDO_SET_USB_C;
};

TEST_F(FdoUsbTest, ACatalogueOfTwoTablesFillsMirrorsZeroAndOne) {
    attachC();
    answer("MEM:CAT:TABL?", "1664,26400,\"LOSS1,FDO,200\",\"CABLE,FDO,100\"");
    answer("MEM:TABL:FREQ:POIN?", "2");
    answer("MEM:TABL:GAIN:POIN?", "2");
    answer("MEM:TABL:FREQ?", "5.000000e+08,1.000000e+09");
    answer("MEM:TABL:GAIN?", "98.5,100.0");
    fdoTable->updateUSBFdoTableContent(CHANNEL_C);
    EXPECT_EQ(mirrorName(0), "LOSS1");
    EXPECT_EQ(mirrorName(1), "CABLE");
    EXPECT_EQ(mirrorName(2), "CUSTOM_C");   // the rest keep what they had
    for (uint16_t t : {0, 1}) {
        EXPECT_EQ(fdoTable->getSize(c, t), 2);
        uint32_t kHz = 0;
        double offset = 0;
        fdoTable->getPoint(c, t, 0, &kHz, &offset);
        EXPECT_EQ(kHz, 500000u);
        EXPECT_DOUBLE_EQ(offset, 0.985);
    }
    EXPECT_EQ(fdoTable->getSize(c, 2), 0);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MEM:CAT:TABL?", "MEM:TABL:SEL 'LOSS1'", "MEM:TABL:FREQ:POIN?",
                                                "MEM:TABL:SEL 'LOSS1'", "MEM:TABL:GAIN:POIN?", "MEM:TABL:SEL 'LOSS1'",
                                                "MEM:TABL:FREQ?", "MEM:TABL:GAIN?", "MEM:TABL:SEL 'CABLE'",
                                                "MEM:TABL:FREQ:POIN?", "MEM:TABL:SEL 'CABLE'", "MEM:TABL:GAIN:POIN?",
                                                "MEM:TABL:SEL 'CABLE'", "MEM:TABL:FREQ?", "MEM:TABL:GAIN?"}));
    // Nothing of a mirror goes to the meter's own files.
    EXPECT_EQ(fdoTable->getSize(FDO_SET_OWN, 0), 0);
}

// More tables, longer names and more points than the meter keeps: the
// excess is dropped (and logged), nothing is written past the tables.
TEST_F(FdoUsbTest, WhatTheMirrorCannotHoldIsDropped) {
    attachC();
    std::string catalogue = "0,26400";
    for (int t = 0; t < 12; ++t)
        catalogue += ",\"T" + std::to_string(t) + (t == 0 ? "_A_VERY_LONG_TABLE_NAME" : "") + ",FDO,10\"";
    answer("MEM:CAT:TABL?", catalogue);
    answer("MEM:TABL:FREQ:POIN?", "200");
    answer("MEM:TABL:GAIN:POIN?", "1e9");
    std::string freqs, gains;
    for (int i = 1; i <= 200; ++i) {
        freqs += (i > 1 ? "," : "") + std::to_string(i) + "e6";
        gains += (i > 1 ? "," : "") + std::string("50");
    }
    answer("MEM:TABL:FREQ?", freqs);
    answer("MEM:TABL:GAIN?", gains);
    fdoTable->updateUSBFdoTableContent(CHANNEL_C);
    EXPECT_EQ(mirrorName(0), "T0_A_VERY_LONG");   // 14 characters
    EXPECT_EQ(mirrorName(9), "T9");
    EXPECT_EQ(count("MEM:TABL:SEL 'T10'"), 0);
    for (uint16_t t : {0, 9}) {
        EXPECT_EQ(fdoTable->getNumFrequencies(c, t), 80);
        EXPECT_EQ(fdoTable->getSize(c, t), 80);
        uint32_t kHz = 0;
        double offset = 0;
        fdoTable->getPoint(c, t, 79, &kHz, &offset);
        EXPECT_EQ(kHz, 80000u);
        EXPECT_DOUBLE_EQ(offset, 0.5);
        fdoTable->getPoint(c, t, 80, &kHz, &offset);
        EXPECT_EQ(kHz, 0u);
    }
    EXPECT_NE(capture_->log().find("dropped"), std::string::npos);
}

// A front-panel change of a mirror table goes to the sensor as MEMory
// commands on that table.
TEST_F(FdoUsbTest, AChangedMirrorTableIsSentToItsSensor) {
    attachC();
    uint8_t name[] = "LOSS1";
    ASSERT_EQ(fdoTable->changeName(c, 4, name), 0);
    double hz[] = {500e6, 1e9, 50e3};
    double ratio[] = {0.985, 1.0};
    fdoTable->select(c, 4);
    fdoTable->newFrequencies(c, hz, 2);
    fdoTable->newOffsets(c, ratio, 2);
    EXPECT_EQ(fdoTable->updateUSBFreqValues(4, CHANNEL_C), hap_OK);
    EXPECT_EQ(fdoTable->updateUSBOffsetValues(4, CHANNEL_C), hap_OK);
    fdoTable->USBFdoTablesScreenChCEnable = true;
    EXPECT_EQ(fdoTable->updateUSBTableName(4, "LOSS1", "LOSS2"), hap_OK);
    EXPECT_EQ(fdoTable->clearUSBFdoTableContent(4, CHANNEL_C), hap_OK);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MEM:TABL:SEL 'LOSS1'", "MEM:TABL:FREQ 500.000MHz, 1.000GHz",
                                                "MEM:TABL:SEL 'LOSS1'", "MEM:TABL:GAIN 98.5, 100.0",
                                                "MEM:TABL:MOVE 'LOSS1','LOSS2'", "MEM:TABL:SEL 'LOSS1'",
                                                "MEM:CLE:TABL"}));
}

TEST_F(FdoUsbTest, AFailedCatalogueTakesNoTable) {
    attachC();
    answer("MEM:CAT:TABL?", "");   // taken, never answered
    fdoTable->updateUSBFdoTableContent(CHANNEL_C);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MEM:CAT:TABL?"}));
    EXPECT_EQ(mirrorName(0), "CUSTOM_A");
}

// The panel's switch of a sensor's table: the sensor selects and switches
// it, and the channel takes the sensor's offset; switched off, the sensor is
// told and the channel's offset goes back to its default.
TEST_F(FdoUsbTest, ThePanelSwitchOfASensorsTable) {
    attachC();
    chanC()->sensor->setType(chanC()->sensor, Y_SERIES, NOT_KNOWN, STD);
    uint8_t name[] = "LOSS1";
    fdoTable->changeName(c, 1, name);
    fdoTable->USBFdoTablesScreenChCEnable = true;
    fdoTable->highlightedTable[c] = 1;
    answer("SENS:CORR:FDOF?", "98.5");
    tableState_writeBool(IST_fdo_tableOnOffChC, 1, true);   // as the menu sets it
    fdoTable->tableOnOff(CHANNEL_C);
    EXPECT_EQ(sent(), (std::vector<std::string>{"SENS:CORR:CSET2:SEL 'LOSS1'", "SENS:CORR:CSET2:STATE 1",
                                                "SENS:CORR:FDOF?"}));
    EXPECT_TRUE(istReadBool(IST_sense_corr_cset2_state, CHANNEL_C));
    EXPECT_EQ(istReadU16(IST_sense_corr_cset2_sel, CHANNEL_C), 1);
    EXPECT_EQ(istReadU16(IST_fdo_oldTable, CHANNEL_C), 1);
    EXPECT_DOUBLE_EQ(istReadF64(IST_sense_corr_gain4_mag, CHANNEL_C), 0.985);

    sensor_.ClearLog();
    tableState_writeBool(IST_fdo_tableOnOffChC, 1, false);
    fdoTable->tableOnOff(CHANNEL_C);
    EXPECT_EQ(sent(), (std::vector<std::string>{"SENS:CORR:CSET2:SEL 'LOSS1'", "SENS:CORR:CSET2:STATE 0"}));
    EXPECT_FALSE(istReadBool(IST_sense_corr_cset2_state, CHANNEL_C));
    EXPECT_EQ(istReadF64(IST_sense_corr_gain4_mag, CHANNEL_C), istReadF64(IST_sense_corr_gain4_mag_def, CHANNEL_C));
}

// The front panel's edits of channel C's tables reach the sensor: a sorted
// frequency edit sends the frequencies and then the offsets, so that each
// offset stays with its frequency; a rename sends the move before the
// mirror takes the name; deleting the only point clears the table.

class FdoPanelTest : public FdoUsbTest {
protected:
    void SetUp() override {
        FdoUsbTest::SetUp();
        attachC();
        uint8_t name[] = "LOSS1";
        ASSERT_EQ(fdoTable->changeName(c, 1, name), 0);
        fdoTable->USBFdoTablesScreenChCEnable = true;
        fdoTable->edit();
        fdoTable->moveTableCursor(97);
        fdoTable->editValues();
        answer("SENS:CORR:FDOF?", "98.5");
    }
    void points(std::vector<double> hz, std::vector<double> ratios) {
        fdoTable->select(c, 1);
        fdoTable->newFrequencies(c, hz.data(), uint16_t(hz.size()));
        fdoTable->newOffsets(c, ratios.data(), uint16_t(ratios.size()));
        sensor_.ClearLog();
    }
};

TEST_F(FdoPanelTest, ASortedFrequencyEditSendsBothLists) {
    points({500e6, 1e9}, {0.985, 0.9});
    fdoTable->moveTablePointsCursor(97);   // the name to point 0 (500 MHz)
    tableState_writeF64(IST_editTableFreq, 0, 2.0);
    EXPECT_EQ(fdoTable->editTableFreqDone("GHz"), 0);
    EXPECT_EQ(fdoTable->highlightedPoint[c], 1) << "the cursor follows the point";
    EXPECT_EQ(sent(), (std::vector<std::string>{"MEM:TABL:SEL 'LOSS1'", "MEM:TABL:FREQ 1.000GHz, 2.000GHz",
                                                "MEM:TABL:SEL 'LOSS1'", "MEM:TABL:GAIN 90.0, 98.5"}));
    uint32_t kHz = 0;
    double offset = 0;
    fdoTable->getPoint(c, 1, 1, &kHz, &offset);
    EXPECT_EQ(kHz, 2000000u);
    EXPECT_DOUBLE_EQ(offset, 0.985);
}

TEST_F(FdoPanelTest, AnInsertionSendsBothLists) {
    points({1e9}, {0.9});
    fdoTable->insertTableFreq();
    tableState_writeF64(IST_editTableFreq, 0, 500);
    EXPECT_EQ(fdoTable->insertTableFreqDone("MHz"), 0);
    EXPECT_TRUE(sent().empty()) << "nothing until the offset";
    fdoTable->insertTableOffset();
    EXPECT_EQ(istReadF64(IST_editTableCf, 0), 1.0);
    tableState_writeF64(IST_editTableCf, 0, 0.985);
    fdoTable->insertTableOffsetDone();
    EXPECT_EQ(sent(), (std::vector<std::string>{"MEM:TABL:SEL 'LOSS1'", "MEM:TABL:FREQ 500.000MHz, 1.000GHz",
                                                "MEM:TABL:SEL 'LOSS1'", "MEM:TABL:GAIN 98.5, 90.0"}));
    EXPECT_EQ(fdoTable->highlightedPoint[c], 0);
}

TEST_F(FdoPanelTest, ARenameGoesToTheSensorFirst) {
    char typed[32] = "LOSS2";
    IstSafeWrite(IST_editTableName, typed, 0, QZL_TYPE_STRING);
    EXPECT_EQ(fdoTable->editTableNameDone(), 1);
    EXPECT_EQ(sent(), (std::vector<std::string>{"MEM:TABL:MOVE 'LOSS1','LOSS2'"}));
    EXPECT_EQ(mirrorName(1), "LOSS2");
    uint8_t own[FdoTable::NAME_LENGTH + 1] = {};
    fdoTable->getName(1, own);
    EXPECT_STREQ(reinterpret_cast<char*>(own), "CUSTOM_B") << "the own tables untouched";
    // Another of the sensor's tables has the name: refused, nothing sent.
    sensor_.ClearLog();
    uint8_t cable[] = "CABLE";
    fdoTable->changeName(c, 2, cable);
    std::snprintf(typed, sizeof typed, "%s", "CABLE");
    IstSafeWrite(IST_editTableName, typed, 0, QZL_TYPE_STRING);
    EXPECT_EQ(fdoTable->editTableNameDone(), 0);
    EXPECT_TRUE(sent().empty());
    // Its own name again: taken, nothing sent (the sensor refuses a move
    // onto the table's own name with an error).
    std::snprintf(typed, sizeof typed, "%s", "LOSS2");
    IstSafeWrite(IST_editTableName, typed, 0, QZL_TYPE_STRING);
    EXPECT_EQ(fdoTable->editTableNameDone(), 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(mirrorName(1), "LOSS2");
}

TEST_F(FdoPanelTest, DeletingTheOnlyPointClearsTheTableAndItsUse) {
    points({1e9}, {0.9});
    tableState_writeBool(IST_fdo_tableOnOffChC, 1, true);
    fdoTable->tableOnOff(CHANNEL_C);
    ASSERT_TRUE(istReadBool(IST_sense_corr_cset2_state, CHANNEL_C));
    sensor_.ClearLog();
    fdoTable->moveTablePointsCursor(97);
    fdoTable->deleteTableEntry();
    EXPECT_EQ(sent(), (std::vector<std::string>{"MEM:TABL:SEL 'LOSS1'", "MEM:CLE:TABL"}));
    fdoTable->returnToFdoTablesScreen();
    EXPECT_FALSE(istReadBool(IST_sense_corr_cset2_state, CHANNEL_C));
    EXPECT_FALSE(istReadBool(IST_fdo_tableOnOffChC, 1));
}

}  // namespace
