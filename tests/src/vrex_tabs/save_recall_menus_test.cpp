// The frequency and cal-factor, save/recall and tables menus on the
// instrument's table: the save of the highlighted register behind its
// confirmation, the recall key on an empty register, the register name's
// entry with its refusal of a name another register has, the cal-factor
// keys of a channel whose factors come from elsewhere, the USB tables with
// their mirror flags and way back, and the linearity choice.
#include <cstring>

#include "src/display/list_windows.h"
#include "src/display/pre_preset_state.h"
#include "src/meas/meas_state.h"
#include "src/saveRecall/save_recall.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/vrex_tabs/panel_fixture.h"
#include "tests/src/vrex_tabs/table_menus_fixture.h"
#include "tests/support/remote_screens_record.h"

namespace {

using SaveRecallMenus = TableMenus;
// The instrument's own channels, which a recall resets.
using SaveRecallPanel = Panel;

std::string registerName(uint16_t reg) {
    uint8_t name[SaveRecall::NAME_LENGTH + 1] = {};
    saveRecall->getName(reg, name);
    return reinterpret_cast<char*>(name);
}

constexpr char kUp = 93, kDown = 97;
const std::string kConfirm = "popup " + std::to_string(CONFIRM_TITLE) + "  OK to SAVE? ";
const std::string kRecallDuplicateName = "popup " + std::to_string(ERROR_TITLE) + "  Duplicate name ";

// Save asks first; Cancel only takes the question down; Confirm writes the
// highlighted register, which then recalls as *SAV would have made it.
TEST_F(SaveRecallPanel, SaveWritesTheHighlightedRegisterOnlyFromItsConfirmation) {
    takePopUpRequests();
    callTrace_take();
    ASSERT_EQ(ask("UNIT1:POW W;:SYST:ERR?"), "+0,\"No error\"");
    press({68, 76, kDown, 74});   // System, Save/Recall (on register 1), Down, Save
    EXPECT_EQ(top(), MENU_SaveTerminationMenu);
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{kConfirm});
    press({73});   // Cancel
    EXPECT_EQ(top(), MENU_Save_Recall);
    EXPECT_EQ(takePopUpRequests(), std::vector<std::string>{"clear"});
    EXPECT_EQ(saveRecall->isUsed(2), 0);

    press({74, 74});   // Save, Confirm
    EXPECT_EQ(top(), MENU_System);
    EXPECT_EQ(saveRecall->isUsed(2), 1);
    EXPECT_EQ(saveRecall->isUsed(1), 0);
    EXPECT_FALSE(display_measWindowsHidden()) << "the register list left";
    ASSERT_EQ(ask("*RST;:UNIT1:POW?"), "DBM");
    ASSERT_EQ(ask("*RCL 2;:SYST:ERR?"), "+0,\"No error\"");
    EXPECT_EQ(ask("UNIT1:POW?"), "W");
}

// The highlight starts on register 1 and moves by the arrow keys over 1 to
// 10, without wrapping; other keys leave it.
TEST_F(SaveRecallMenus, TheHighlightedRegisterMovesWithinOneToTen) {
    EXPECT_EQ(saveRecall->GetScreenFilePt(), 1);
    saveRecall->moveCursor(kUp);
    EXPECT_EQ(saveRecall->GetScreenFilePt(), 1);
    for (int i = 0; i < 12; ++i) saveRecall->moveCursor(kDown);
    EXPECT_EQ(saveRecall->GetScreenFilePt(), 10);
    saveRecall->moveCursor(95);
    EXPECT_EQ(saveRecall->GetScreenFilePt(), 10);
    saveRecall->moveCursor(kUp);
    EXPECT_EQ(saveRecall->GetScreenFilePt(), 9);
    saveRecall->initDisplay();
    EXPECT_EQ(saveRecall->GetScreenFilePt(), 1);
}

// Recall leads to its confirmation only for a register that holds a state;
// its label is greyed otherwise.
TEST_F(SaveRecallMenus, RecallIsInertAndGreyedOnAnEmptyRegister) {
    press({68, 76, kDown, kDown});   // System, Save/Recall (on register 1), to register 3
    EXPECT_EQ(colour(2), 9);
    press({75});   // Recall
    EXPECT_EQ(top(), MENU_Save_Recall);
    ASSERT_EQ(ask("*SAV 3;:SYST:ERR?"), "+0,\"No error\"");
    EXPECT_EQ(colour(2), 1);
    press({75});
    EXPECT_EQ(top(), MENU_RecallTerminationMenu);
}

// A new name is taken and the screen redrawn; the register's own name
// entered again is kept; another register's name is refused with its
// pop-up for 12 waits of 150 ms, the keys held and those typed meanwhile
// thrown away, and the name's entry starts again.
TEST_F(SaveRecallMenus, ANameAnotherRegisterHasIsRefusedAndItsEntryStartsAgain) {
    // The entry keeps the old name's last character: both end alike, so
    // that the same keys give both the same name.
    ASSERT_EQ(saveRecall->changeName(1, "Ax"), 0);
    ASSERT_EQ(saveRecall->changeName(2, "Bx"), 0);
    press({68, 76, 76});   // System, Save/Recall, Edit Name
    ASSERT_EQ(top(), MENU_SaveRecall_EditFilenameTerminationMenu);
    typeName("Bench");
    press({74});   // Enter
    EXPECT_EQ(top(), MENU_Save_Recall);
    const std::string taken = registerName(1);
    EXPECT_NE(taken.find("Bench"), std::string::npos) << taken;
    EXPECT_EQ(velloch_textOf(listWindows.saveRecall_filenames[0]), " " + taken + " ") << "the list redrawn";

    press({76, 74});   // the same name on the same register
    EXPECT_EQ(top(), MENU_Save_Recall);
    EXPECT_EQ(registerName(1), taken);
    EXPECT_TRUE(keyLog().empty());

    saveRecall->moveCursor(kDown);
    press({76});
    typeName("Bench");
    takePopUpRequests();
    press({74});
    EXPECT_EQ(registerName(2), "Bx");
    EXPECT_EQ(keyActions(), (std::vector<std::string>{"hold", "throw away", "give back"}));
    EXPECT_EQ(heldTicks(), 12u * 15u);
    const std::vector<std::string> shown = takePopUpRequests();
    EXPECT_NE(std::find(shown.begin(), shown.end(), kRecallDuplicateName), shown.end());
    EXPECT_EQ(top(), MENU_SaveRecall_EditFilenameTerminationMenu);
    EXPECT_EQ(keypadAF(), AFUN_editFileName);
}

// The cal-factor key of a channel: its entry opens for a sensor whose
// factor is typed; a KESTO-family head (its factors in the sensor) leaves
// the key greyed and inert.
TEST_F(SaveRecallMenus, CalFactorKeysAreInertWhileTheFactorsComeFromTheHead) {
    const struct {
        sensor_t a;
        Qzl_Int32 colour;
        const Fp2_MenuData* const* after;
    } cases[] = {
        {{QV622X, A_TYPE, STD, 0}, 1, &MENU_percentTerminationMenu},
        {kKestoHead, 9, &MENU_Freq_Cal_Fac},
        {kDorritHead, 9, &MENU_Freq_Cal_Fac},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(&k - cases));
        fp2Handle->instPresetInitialize(fp2Handle);
        sensors[0].type = k.a;
        menuHandle->menu(menuHandle, MENU_Freq_Cal_Fac);
        EXPECT_EQ(colour(2), k.colour);
        press({75});   // A cal factor
        EXPECT_EQ(top(), *k.after);
        EXPECT_EQ(keypadAF(), k.colour == 1 ? AFUN_calFacChA : nullptr);
    }
}

// Sensor C's tables: offered with a sensor on C; chosen, the offset tables
// show C's mirror, whose back key clears the flag and returns to the USB
// tables menu.  The meter's tables clear both flags and come back there.
TEST_F(SaveRecallMenus, UsbTablesShowTheMirrorAndComeBack) {
    installRemoteScreenRecords();
    menuHandle->menu(menuHandle, MENU_USBTablesMenu);
    EXPECT_EQ(colour(2), 9);
    press({75});
    EXPECT_EQ(top(), MENU_USBTablesMenu);
    sensors[2].type = kUsbHead;
    EXPECT_EQ(colour(2), 1);
    press({75});   // sensor C tables
    EXPECT_EQ(top(), MENU_USBFDOTablesChCMenu);
    EXPECT_TRUE(fdoTable->USBFdoTablesScreenChCEnable);
    EXPECT_EQ(prePresetState.fullScreen, listWindows.sensorCALWindow) << "the list shown";
    press({73});   // back
    EXPECT_EQ(top(), MENU_USBTablesMenu);
    EXPECT_FALSE(fdoTable->USBFdoTablesScreenChCEnable);

    fdoTable->USBFdoTablesScreenChDEnable = true;
    press({74});   // the meter's tables
    EXPECT_EQ(top(), MENU_TablesMenu);
    EXPECT_FALSE(fdoTable->USBFdoTablesScreenChDEnable);
    EXPECT_TRUE(traced("hideSystemRemoteInterfacesWindow"));
    press({73});
    EXPECT_EQ(top(), MENU_USBTablesMenu);
}

// The linearity keys of A and B: in their normal colour, and stepping
// their choice, only
// for a QV622X A type or a SOLBAN whose header's minor revision is not
// '2' or '3'.
TEST_F(SaveRecallMenus, LinearityStepsOnlyForTheSensorsThatTakeIt) {
    const struct {
        sensor_t type;
        char revMinor;
        bool takes;
    } cases[] = {
        {{QV622X, A_TYPE, STD, 0}, '0', true},  {{QV622X, B_TYPE, STD, 0}, '0', false},
        {{T_SERIES, SOLBAN, STD, 0}, '1', true}, {{T_SERIES, SOLBAN, STD, 0}, '2', false},
        {{T_SERIES, SOLBAN, CFT, 0}, '3', false}, {kDorritHead, '1', false},
        {NO_SENSOR_ID, '1', false},
    };
    for (const auto& k : cases) {
        for (const int c : {0, 1}) {
            SCOPED_TRACE(std::to_string(int(&k - cases)) + (c == 0 ? " A" : " B"));
            for (sensor& s : sensors) s.type = NO_SENSOR_ID;
            sensors[c].type = k.type;
            sensors[c].eepromRamImage.header.revMinor = k.revMinor;
            menuHandle->menu(menuHandle, MENU_TablesMenu);
            EXPECT_EQ(colour(3 + c), k.takes ? 1 : 9);
            EXPECT_EQ(colour(4 - c), 9);
            const Qzl_GenericEnum before = istReadEnum(IST_sense_v2p_override, c);
            press({LEX_CHAR(76 + c)});
            EXPECT_EQ(istReadEnum(IST_sense_v2p_override, c) != before, k.takes);
            EXPECT_EQ(istReadEnum(IST_sense_v2p_override, 1 - c), 0);
            istWriteEnum(IST_sense_v2p_override, c, 0);
        }
    }
}

}  // namespace
