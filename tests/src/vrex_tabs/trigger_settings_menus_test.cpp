// The trigger settings and acquisition menus on the instrument's table: an
// acquisition key keeps its menu without a sensor; the Mode key follows any internal source though
// its colour marks only " Ch.A" and " Ch.B"; Delay and Holdoff are greyed
// unless the triggered channel's sensor is in peak mode.
#include <string>

#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"

namespace {

class TriggerSettingsMenus : public MenuChannels {
protected:
    // A triggered dorrit head on A in `mode` with `source`.
    void fitA(m_mode_t mode, trigger_source_t source) {
        sensors[0].type = kDorritHead;
        sensors[0].mode = mode;
        IstSafeWriteEnum(IST_acquisitionMode, ACQ_SINGLE_TRIG, CHANNEL_A);
        IstSafeWriteEnum(IST_trig_source, source, CHANNEL_A);
    }
    acquisitionMode_t acquisition(int c) {
        return acquisitionMode_t(istReadEnum(IST_acquisitionMode, c, ACQ_FREE_RUN));
    }
};

// Without a sensor the acquisition key keeps its menu and the mode.
TEST_F(TriggerSettingsMenus, AnAcquisitionKeyWithoutASensorKeepsTheMenu) {
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_B);
    press({70});
    menuHandle->menu(menuHandle, MENU_TrigAcquisitionChBMenu);   // its own key is greyed without the sensor
    press({74});   // Sing Trig
    EXPECT_EQ(acquisition(CHANNEL_B), ACQ_FREE_RUN);
    EXPECT_EQ(top(), MENU_TrigAcquisitionChBMenu);
}

// The Mode key and its colour for each source of the triggered channel.
TEST_F(TriggerSettingsMenus, ModeKeyFollowsEveryInternalSource) {
    const struct {
        trigger_source_t source;
        std::ptrdiff_t colour;
        bool opens;
    } cases[] = {
        {INTernal1, 1, true},
        {INTernal2, 1, true},
        {INTernal, 9, true},
        {EXTernal, 9, false},
    };
    for (const auto& k : cases) {
        fitA(PEAK_MODE, k.source);
        menuHandle->menu(menuHandle, MENU_TriggerSettingsMenu);
        EXPECT_EQ(value(W_X_fp_execRet_1), k.colour) << k.source;
        press({75});   // Mode
        EXPECT_EQ(top() == MENU_TriggerModeMenu, k.opens) << k.source;
    }
}

TEST_F(TriggerSettingsMenus, DelayAndHoldoffColoursNeedAPeakSensor) {
    EXPECT_EQ(value(W_Y_fp_execRet_1), 9) << "no sensor";
    fitA(CW_MODE, EXTernal);
    EXPECT_EQ(value(W_Y_fp_execRet_1), 9);
    fitA(PEAK_MODE, EXTernal);
    EXPECT_EQ(value(W_Y_fp_execRet_1), 1);
}

// The Level key: in normal level mode of an internal source it starts the
// level entry in dBm; in auto-level mode, or with the external source, it
// does nothing.
TEST_F(TriggerSettingsMenus, LevelEntryOnlyInNormalLevelMode) {
    const struct {
        trigger_source_t source;
        Qzl_GenericEnum levelAuto;
        bool opens;
    } cases[] = {
        {INTernal1, 0, true},
        {INTernal1, 1, false},
        {EXTernal, 0, false},
    };
    for (const auto& k : cases) {
        fitA(PEAK_MODE, k.source);
        IstSafeWriteEnum(IST_trig_level_auto, k.levelAuto, CHANNEL_A);
        afHandle->clearAFStack(afHandle);
        menuHandle->clearMenuStack(menuHandle);
        press({70, 74});
        ASSERT_EQ(top(), MENU_TriggerSettingsMenu) << k.source;
        press({76});   // Level
        EXPECT_EQ(top() == MENU_dbmTerminationMenu, k.opens) << k.source << " " << k.levelAuto;
        EXPECT_EQ(afHandle->getAFPtr(afHandle, 1) == AFUN_trigLevel, k.opens) << k.source << " " << k.levelAuto;
    }
}

// Hysteresis: offered only with an internal source in normal level mode.
TEST_F(TriggerSettingsMenus, HysteresisOnlyInNormalLevelModeOfAnInternalSource) {
    const struct {
        trigger_source_t source;
        Qzl_GenericEnum levelAuto;
        std::ptrdiff_t unavailable;
    } cases[] = {
        {INTernal1, 0, 0},
        {INTernal, 0, 0},
        {INTernal2, 1, 1},
        {EXTernal, 0, 1},
    };
    for (const auto& k : cases) {
        fitA(PEAK_MODE, k.source);
        IstSafeWriteEnum(IST_trig_level_auto, k.levelAuto, CHANNEL_A);
        EXPECT_EQ(value(W_Z_fp_execRet_1), k.unavailable) << k.source << " " << k.levelAuto;
    }
}

// Delay with the external source: only for a sensor in peak mode.
TEST_F(TriggerSettingsMenus, ExternalDelayOnlyInPeakMode) {
    for (const m_mode_t mode : {CW_MODE, PEAK_MODE}) {
        fitA(mode, EXTernal);
        menuHandle->clearMenuStack(menuHandle);
        press({70, 74});
        ASSERT_EQ(top(), MENU_TriggerSettingsMenu);
        press({77});   // Delay
        EXPECT_EQ(top() == MENU_secTerminationMenu, mode == PEAK_MODE) << mode;
    }
}

// Holdoff on the second page: with the external source only for a sensor
// in peak mode; with an internal source in either mode.
TEST_F(TriggerSettingsMenus, HoldoffWithTheExternalSourceOnlyInPeakMode) {
    const struct {
        m_mode_t mode;
        trigger_source_t source;
        bool opens;
    } cases[] = {
        {CW_MODE, EXTernal, false},
        {PEAK_MODE, EXTernal, true},
        {CW_MODE, INTernal1, true},
    };
    for (const auto& k : cases) {
        fitA(k.mode, k.source);
        afHandle->clearAFStack(afHandle);
        menuHandle->clearMenuStack(menuHandle);
        press({70, 74, 78});   // Trigger, Settings, its second page
        ASSERT_EQ(top(), MENU_TriggerSettingsMenu2);
        press({75});   // Holdoff
        EXPECT_EQ(top() == MENU_secTerminationTrigHoldoffMenu, k.opens) << k.mode << " " << k.source;
        EXPECT_EQ(afHandle->getAFPtr(afHandle, 1) == AFUN_trigHoldoff, k.opens) << k.mode << " " << k.source;
    }
}

// The source keys' colours: greyed without a sensor on the source's channel
// or while that channel free-runs.
TEST_F(TriggerSettingsMenus, SourceKeysNeedASensorThatDoesNotFreeRun) {
    EXPECT_EQ(value(W_b_fp_execRet_2), 9) << "no sensor on A";
    EXPECT_EQ(value(W_c_fp_execRet_2), 9) << "no sensor on B";
    fitA(PEAK_MODE, INTernal1);
    EXPECT_EQ(value(W_b_fp_execRet_2), 1);
    EXPECT_EQ(value(W_a_fp_execRet_2), 1) << "external on a peak head";
    IstSafeWriteEnum(IST_acquisitionMode, ACQ_FREE_RUN, CHANNEL_A);
    EXPECT_EQ(value(W_b_fp_execRet_2), 9) << "A free-runs";
    // A greyed key leaves the source and the menu alone.
    menuHandle->menu(menuHandle, MENU_TriggerSourceMenu);
    press({75});   // Ch.A
    EXPECT_EQ(top(), MENU_TriggerSourceMenu);
    EXPECT_EQ(istReadEnum(IST_trig_source, CHANNEL_A, -1), INTernal1);
}

// Mode and Counts of the statistical settings need a free-running dorrit
// head on A or B; Counts then starts the sample-count entry.
TEST_F(TriggerSettingsMenus, StatisticalKeysNeedAFreeRunningDorrit) {
    const struct {
        sensor_t head;
        acquisitionMode_t acquisition;
        std::ptrdiff_t allowed;
    } cases[] = {
        {NO_SENSOR_ID, ACQ_FREE_RUN, 0},
        {kDorritHead, ACQ_SINGLE_TRIG, 0},
        {kKestoHead, ACQ_FREE_RUN, 0},
        {kDorritHead, ACQ_FREE_RUN, 1},
    };
    for (const auto& k : cases) {
        sensors[1].type = k.head;
        IstSafeWriteEnum(IST_acquisitionMode, k.acquisition, CHANNEL_B);
        EXPECT_EQ(value(W_d_fp_execRet_2), k.allowed) << int(&k - cases);
        EXPECT_EQ(value(W_e_fp_execRet_2), k.allowed) << int(&k - cases);
        menuHandle->clearMenuStack(menuHandle);
        menuHandle->menu(menuHandle, MENU_StatisticalSettingsMenu);
        press({75});   // Counts
        EXPECT_EQ(top() == MENU_sampleCountsTerminationMenu, k.allowed == 1) << int(&k - cases);
    }
}

// With a sensor each acquisition key of A, from the free run of a fresh
// meter on, sets its mode and leaves the menu for the trigger menu.
TEST_F(TriggerSettingsMenus, AnAcquisitionKeyWithASensorSetsTheModeAndLeaves) {
    const struct {
        LEX_CHAR key;
        acquisitionMode_t from, to;
    } cases[] = {
        {74, ACQ_FREE_RUN, ACQ_SINGLE_TRIG},
        {75, ACQ_SINGLE_TRIG, ACQ_CONT_TRIG},
        {76, ACQ_CONT_TRIG, ACQ_FREE_RUN},
        {75, ACQ_FREE_RUN, ACQ_CONT_TRIG},
        {74, ACQ_CONT_TRIG, ACQ_SINGLE_TRIG},
        {76, ACQ_SINGLE_TRIG, ACQ_FREE_RUN},
    };
    sensors[0].type = kDorritHead;
    sensors[0].mode = PEAK_MODE;
    for (const auto& k : cases) {
        ASSERT_EQ(acquisition(CHANNEL_A), k.from) << k.key;
        menuHandle->clearMenuStack(menuHandle);
        press({70, 75});   // Trigger, Acqn A
        ASSERT_EQ(top(), MENU_TrigAcquisitionChAMenu) << k.key;
        press({k.key});
        EXPECT_EQ(acquisition(CHANNEL_A), k.to) << k.key;
        EXPECT_EQ(top(), MENU_TriggerMenu) << k.key;
    }
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

// A head in CW mode takes only " Ext": " Ch.A" is greyed and leaves the
// source alone, " Ext" is normal and sets it.
TEST_F(TriggerSettingsMenus, ACwHeadTakesOnlyTheExternalSource) {
    fitA(CW_MODE, INTernal1);
    EXPECT_EQ(value(W_a_fp_execRet_2), 1) << "Ext";
    EXPECT_EQ(value(W_b_fp_execRet_2), 9) << "Ch.A";
    menuHandle->menu(menuHandle, MENU_TriggerSourceMenu);
    press({75});   // Ch.A
    EXPECT_EQ(top(), MENU_TriggerSourceMenu);
    EXPECT_EQ(istReadEnum(IST_trig_source, CHANNEL_A, -1), INTernal1);
    press({74});   // Ext
    EXPECT_NE(top(), MENU_TriggerSourceMenu);
    EXPECT_EQ(istReadEnum(IST_trig_source, CHANNEL_A, -1), EXTernal);
}

// The Level label: normal with the level in normal level mode, greyed in
// auto-level mode (where the key is inert).
TEST_F(TriggerSettingsMenus, LevelLabelGreyedInAutoLevelMode) {
    for (const Qzl_GenericEnum levelAuto : {0, 1}) {
        fitA(PEAK_MODE, INTernal1);
        IstSafeWriteEnum(IST_trig_level_auto, levelAuto, CHANNEL_A);
        menuHandle->clearMenuStack(menuHandle);
        press({70, 74});
        fp2Handle->updateChanges(fp2Handle, FP2_ALL_CHANGES);
        fp2Handle->signalDisplay(fp2Handle);
        EXPECT_EQ(menuHandle->keyData[3].color, levelAuto ? 9 : 1) << levelAuto;
        EXPECT_NE(std::string(menuHandle->keyData[3].buffer).find("Level"), std::string::npos)
            << menuHandle->keyData[3].buffer;
    }
}

}  // namespace
