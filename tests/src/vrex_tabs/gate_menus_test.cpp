// The gate entry and sensor-mode menus on the instrument's table and engine,
// with the display's window objects: the grid's Change and Zero Value, and
// the keys greyed where they mean nothing.
#include <memory>
#include <string>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/made_display.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"

namespace {

constexpr LEX_CHAR KEY0 = 73, KEY1 = 74, KEY2 = 75, KEY3 = 76;

class GateMenus : public MenuChannels {
protected:
    void SetUp() override {
        MenuChannels::SetUp();
        made = std::make_unique<MadeDisplay>();
    }
    void TearDown() override {
        made.reset();
        MenuChannels::TearDown();
    }
    // A dorrit head on `c` used on the peak path, triggered by `source`.
    void fitPeak(channel_t c, trigger_source_t source = INTernal1) {
        sensors[c].type = kDorritHead;
        sensors[c].mode = PEAK_MODE;
        chans[c]->mode = PEAK_MODE;
        IstSafeWriteEnum(IST_sense_sensorMode, SENS_PEAK, c);
        IstSafeWriteEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, c);
        IstSafeWriteEnum(IST_trig_source, source, c);
    }
    void openGateMenu(int cursor) {
        display->gateWnd->cursorPosition = cursor;
        menuHandle->clearMenuStack(menuHandle);
        menuHandle->menu(menuHandle, MENU_GateMenu);
    }
    const Fp2_MenuData* cargo(const Fp2_MenuData* m) {
        return reinterpret_cast<const Fp2_MenuData*>(menuHandle->getMenuCargo(menuHandle, m));
    }
    Fp2_AFPtr keypadAF() { return afHandle->getAFPtr(afHandle, 1); }
    double gateTime(const Is_IdStruct* id, int c, int gate) { return istReadF64(id, c * 4 + gate, -1); }

    std::unique_ptr<MadeDisplay> made;
};

// seconds; a disabled item is not pressed.
TEST_F(GateMenus, ChangeStartsTheEntryOfTheItemUnderTheCursor) {
    fitPeak(CHANNEL_A);
    const struct {
        int cursor;
        uint32_t disabled;
        Fp2_AFPtr started;   // null: nothing starts
    } cases[] = {
        {5, 0, AFUN_timeGatingLength3},
        {0, 0, AFUN_timeGatingStart1},
        {7, 0, AFUN_timeGatingLength4},
        {2, 0, AFUN_timeGatingStart2},
        {5, 1u << 5, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cursor);
        afHandle->clearAFStack(afHandle);
        display->gateWnd->dataEntry.disabledItems = k.disabled;
        openGateMenu(k.cursor);
        press({KEY1});
        if (k.started == nullptr) {
            EXPECT_EQ(top(), MENU_GateMenu);
            EXPECT_EQ(keypadAF(), nullptr);
        } else {
            EXPECT_EQ(top(), MENU_secTerminationMenu);
            EXPECT_EQ(keypadAF(), k.started);
        }
    }
}

// The item keys' label pens are the grid's: greyed where it cannot be edited.
TEST_F(GateMenus, ItemColoursFollowTheGrid) {
    display->gateWnd->dataEntry.disabledItems = (1u << 1) | (1u << 6);
    const RetBody bodies[8] = {W_z_fp_execRet_1, W_A_fp_execRet_1, W_B_fp_execRet_1, W_C_fp_execRet_1,
                               W_D_fp_execRet_1, W_E_fp_execRet_1, W_F_fp_execRet_1, W_G_fp_execRet_1};
    for (int item = 0; item < 8; ++item)
        EXPECT_EQ(value(bodies[item]), item == 1 || item == 6 ? 9 : 1) << item;
}

// it is unavailable and changes nothing.
TEST_F(GateMenus, ZeroValueSetsTheItemUnderTheCursorToZero) {
    fitPeak(CHANNEL_B);
    writeEnum(IST_inputSettingsChannel, CHANNEL_B);
    ASSERT_EQ(ask("SENS2:SWE3:TIME 0.002;:SENS2:SWE3:OFFS:TIME 0.001;:SENS2:SWE2:TIME 0.003"), "");
    ASSERT_EQ(gateTime(IST_sense_timeGatingLength, CHANNEL_B, 2), 0.002);

    openGateMenu(5);
    EXPECT_EQ(value(W_x_fp_execRet_1), 1);
    press({KEY2});
    EXPECT_EQ(gateTime(IST_sense_timeGatingLength, CHANNEL_B, 2), 0.0);
    EXPECT_EQ(gateTime(IST_sense_timeGatingStart, CHANNEL_B, 2), 0.001) << "the start of that gate stays";
    EXPECT_EQ(gateTime(IST_sense_timeGatingLength, CHANNEL_B, 1), 0.003) << "the gate before stays";

    openGateMenu(4);
    press({KEY2});
    EXPECT_EQ(gateTime(IST_sense_timeGatingStart, CHANNEL_B, 2), 0.0);
    EXPECT_EQ(std::stod(ask("SENS2:SWE3:OFFS:TIME?")), 0.0);
    EXPECT_EQ(std::stod(ask("SENS2:SWE3:TIME?")), 0.0);

    // The same on the CW path: greyed and inert.
    ASSERT_EQ(ask("SENS2:SWE2:TIME 0.003"), "");
    IstSafeWriteEnum(IST_sense_sensorMode, SENS_CW, CHANNEL_B);
    EXPECT_EQ(value(W_x_fp_execRet_1), 0);
    openGateMenu(3);
    press({KEY2});
    EXPECT_EQ(gateTime(IST_sense_timeGatingLength, CHANNEL_B, 1), 0.003);
    for (const QueueEntry& e : queue()) ADD_FAILURE() << e.number << " " << e.text;
}

// window and its menu, which returns to the gate menu and its window.
TEST_F(GateMenus, GateControlOnlyWithASignalTrigger) {
    const struct {
        trigger_source_t source;
        bool opens;
    } cases[] = {
        {INTernal1, true}, {INTernal2, true}, {INTernal, true}, {EXTernal, true},
        {T_SOURCE_BUS, false}, {HOLD, false},  {IMMEDIATE, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.source);
        fitPeak(CHANNEL_A, k.source);
        display->gateWnd->isVisible = true;
        display->tagsWnd->isVisible = false;
        openGateMenu(0);
        EXPECT_EQ(value(W_y_fp_execRet_1), k.opens ? 1 : 0);
        press({KEY3});
        EXPECT_EQ(top(), k.opens ? MENU_TagsMenu : MENU_GateMenu);
        EXPECT_EQ(display->tagsWnd->isVisible, k.opens);
        EXPECT_EQ(display->gateWnd->isVisible, !k.opens);
        if (k.opens) {
            EXPECT_EQ(cargo(MENU_TagsMenu), MENU_GateMenu);
        }
    }
    sensors[0].type = NO_SENSOR_ID;
    EXPECT_EQ(value(W_y_fp_execRet_1), 0) << "no sensor";
}

// input-settings channel; Cancel only leaves.
TEST_F(GateMenus, SensorModeEnterAppliesTheScreensMode) {
    sensors[0].type = kDorritHead;
    IstSafeWriteEnum(IST_sense_sensorMode, SENS_CW, CHANNEL_A);
    IstSafeWriteEnum(IST_inputSettingsSensorMode, SENS_PEAK, CHANNEL_A);
    for (const LEX_CHAR key : {KEY0, KEY1}) {
        menuHandle->clearMenuStack(menuHandle);
        menuHandle->menu(menuHandle, MENU_GateMenu);
        menuHandle->pushMenu(menuHandle, MENU_sensorModeTerminationMenu);
        press({key});
        EXPECT_EQ(top(), MENU_GateMenu) << key;
        EXPECT_EQ(istReadEnum(IST_sense_sensorMode, CHANNEL_A), key == KEY1 ? SENS_PEAK : SENS_CW) << key;
    }
    EXPECT_EQ(chans[0]->modeChanges, 1);
}

}  // namespace
