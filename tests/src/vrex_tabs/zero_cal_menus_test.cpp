// The zero and calibration menus on the instrument's table: the colours
// that grey the keys of channels without a (switchable) sensor, and the
// automatic zero of A reached by its keys and read back over the command
// set.
#include <string>
#include <vector>

#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"

namespace {

using ZeroCalMenus = MenuChannels;

// Each colour body, normal (1) or greyed (9), for the sensors fitted.
TEST_F(ZeroCalMenus, ColoursFollowTheSensorsFitted) {
    const struct {
        sensor_t a, b, c, d;
        std::ptrdiff_t zeroA, zeroB, zeroBoth, autoA, autoB, zeroAll, zcC, zcD, autoC, autoD, typeC;
    } cases[] = {
        {NO_SENSOR_ID, NO_SENSOR_ID, NO_SENSOR_ID, NO_SENSOR_ID, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0},
        {kDorritHead, NO_SENSOR_ID, NO_SENSOR_ID, NO_SENSOR_ID, 1, 9, 9, 1, 9, 1, 9, 9, 9, 9, 0},
        {kKestoHead, kDorritHead, NO_SENSOR_ID, NO_SENSOR_ID, 1, 1, 1, 9, 1, 1, 9, 9, 9, 9, 0},
        {NO_SENSOR_ID, NO_SENSOR_ID, kUsbHead, NO_SENSOR_ID, 9, 9, 9, 9, 9, 1, 1, 9, 1, 9, 1},
        {NO_SENSOR_ID, NO_SENSOR_ID, NO_SENSOR_ID, kUsbHead, 9, 9, 9, 9, 9, 1, 9, 1, 9, 1, 0},
    };
    for (const auto& k : cases) {
        sensors[0].type = k.a;
        sensors[1].type = k.b;
        sensors[2].type = k.c;
        sensors[3].type = k.d;
        const int row = int(&k - cases);
        EXPECT_EQ(value(W_D_fp_execRet_0), k.zeroA) << row;
        EXPECT_EQ(value(W_E_fp_execRet_0), k.zeroB) << row;
        EXPECT_EQ(value(W_F_fp_execRet_0), k.zeroBoth) << row;
        EXPECT_EQ(value(W_G_fp_execRet_0), k.autoA) << row;
        EXPECT_EQ(value(W_H_fp_execRet_0), k.autoB) << row;
        EXPECT_EQ(value(W_M_fp_execRet_0), k.zeroAll) << row;
        EXPECT_EQ(value(W_N_fp_execRet_0), k.zcC) << row;
        EXPECT_EQ(value(W_O_fp_execRet_0), k.zcD) << row;
        EXPECT_EQ(value(W_K_fp_execRet_0), k.autoC) << row;
        EXPECT_EQ(value(W_L_fp_execRet_0), k.autoD) << row;
        EXPECT_EQ(value(W_I_fp_execRet_0), k.typeC) << row;
    }
}

// Each request body with the sensors fitted: the jobs the channels were
// given, in order.  Zero and cal is the zero, then the calibration; the Zero
// All of the channel-A page zeroes nothing with only B fitted, the one of
// the second page zeroes B.
TEST_F(ZeroCalMenus, RequestBodiesGiveTheirChannelsTheirJobs) {
    using Body = void (*)(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*);
    const struct {
        const char* key;
        Body body;
        bool a, b;
        std::vector<std::string> jobs;
    } cases[] = {
        {"Zero A", W_l_fp_execute_1, true, false, {"A zero"}},
        {"Zero A", W_l_fp_execute_1, false, true, {}},
        {"Zero B", W_m_fp_execute_1, true, true, {"B zero"}},
        {"Zero B", W_m_fp_execute_1, true, false, {}},
        {"Zero Both", W_n_fp_execute_1, true, true, {"A zero", "B zero"}},
        {"Zero Both", W_n_fp_execute_1, true, false, {}},
        {"Cal A", W_o_fp_execute_1, true, false, {"A cal"}},
        {"Cal A", W_o_fp_execute_1, false, true, {}},
        {"Cal B", W_p_fp_execute_1, false, true, {"B cal"}},
        {"Cal B", W_p_fp_execute_1, true, false, {}},
        {"Zero+Cal A", W_q_fp_execute_1, true, true, {"A zero", "A cal"}},
        {"Zero+Cal A", W_q_fp_execute_1, false, true, {}},
        {"Zero+Cal B", W_r_fp_execute_1, true, true, {"B zero", "B cal"}},
        {"Zero+Cal B", W_r_fp_execute_1, true, false, {}},
        {"Zero All (page 2)", W_H_fp_execute_1, false, true, {"B zero"}},
        {"Zero All (page 2)", W_H_fp_execute_1, true, true, {"A zero", "B zero"}},
        {"Zero All (page 2)", W_H_fp_execute_1, false, false, {}},
        {"Zero All (A page)", W_J_fp_execute_1, false, true, {}},
        {"Zero All (A page)", W_J_fp_execute_1, true, true, {"A zero", "B zero"}},
    };
    for (const auto& k : cases) {
        sensors[0].type = k.a ? kDorritHead : NO_SENSOR_ID;
        sensors[1].type = k.b ? kKestoHead : NO_SENSOR_ID;
        jobs.clear();
        k.body(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        kernelRunUntilIdle();
        EXPECT_EQ(jobs, k.jobs) << k.key << " A " << k.a << " B " << k.b;
    }
}

// "Zero All" of the channel-A zero menu reached by its key with only B
// fitted: nothing zeroed, the menu kept.
TEST_F(ZeroCalMenus, ZeroAllOfTheChannelAMenuWithOnlyBDoesNothing) {
    sensors[1].type = kKestoHead;
    menuHandle->menu(menuHandle, MENU_zeroChAUSBMenu);
    press({77});   // Zero All
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(top(), MENU_zeroChAUSBMenu);
    sensors[0].type = kDorritHead;
    press({77});
    EXPECT_EQ(jobs, (std::vector<std::string>{"A zero", "B zero"}));
}

// "A Zero+Cal" reached by its key: the zero, then the calibration.
TEST_F(ZeroCalMenus, ZeroAndCalKeyZeroesThenCalibrates) {
    sensors[0].type = kDorritHead;
    menuHandle->menu(menuHandle, MENU_zeroAndCalMenu);
    press({74});
    EXPECT_EQ(jobs, (std::vector<std::string>{"A zero", "A cal"}));
}

// The zero/cal key, the page key and "Auto Zero A": each press flips the
// automatic zero, as CAL1:ZERO:AUTO reads it, and reconfigures channel A.
TEST_F(ZeroCalMenus, AutoZeroAFlipsWithADorritAndIsInertOtherwise) {
    sensors[0].type = kDorritHead;
    ASSERT_EQ(ask("CAL1:ZERO:AUTO?"), "0");
    press({80, 78});
    // The second page of the USB family, or of the A and B family while the
    // key's USB branch is not written: both hold Auto Zero A at key 3.
    const Fp2_MenuData* page = top();
    EXPECT_TRUE(page == MENU_ZeroCalUSBMenu2 || page == MENU_ZeroCalMenu2);
    press({76});
    EXPECT_EQ(ask("CAL1:ZERO:AUTO?"), "1");
    EXPECT_EQ(chans[0]->modeChanges, 1);
    press({76});
    EXPECT_EQ(ask("CAL1:ZERO:AUTO?"), "0");
    EXPECT_EQ(chans[0]->modeChanges, 2);

    sensors[0].type = kKestoHead;
    press({76});
    EXPECT_EQ(istReadBool(IST_zero_auto, CHANNEL_A), 0);
    EXPECT_EQ(chans[0]->modeChanges, 2);
    EXPECT_EQ(ask("SYST:ERR?"), "+0,\"No error\"");
}

// Auto Cal B flips the automatic calibration of B alone, with no event.
TEST_F(ZeroCalMenus, AutoCalBFlipsOnlyItsOwnState) {
    sensors[1].type = kDorritHead;
    W_z_fp_execute_1(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    kernelRunUntilIdle();
    EXPECT_EQ(istReadBool(IST_cal_auto, CHANNEL_B), 1);
    EXPECT_EQ(istReadBool(IST_cal_auto, CHANNEL_A), 0);
    EXPECT_EQ(istReadBool(IST_zero_auto, CHANNEL_B), 0);
    EXPECT_EQ(chans[1]->modeChanges, 0);
}

// The reference cal-factor keys: a standard T-Series head greys the key to
// "%"; another head shows its factor and its press opens the entry.
TEST_F(ZeroCalMenus, ReferenceCalFactorKeysFollowTheHead) {
    sensors[0].type = kDorritHead;
    sensors[1].type = {QV622X, NOT_KNOWN, STD, 0};
    press({80, 78, 74});
    ASSERT_EQ(top(), MENU_refCalFacMenu);
    const Fp2_KeyDisplayData& a = menuHandle->keyData[1];
    EXPECT_STREQ(a.buffer, "%");
    EXPECT_EQ(a.color, 9);
    EXPECT_EQ(a.font, 2);
    const Fp2_KeyDisplayData& b = menuHandle->keyData[2];
    EXPECT_STREQ(b.buffer, "B Ref CF\n100.0%");
    EXPECT_EQ(b.color, 1);
    EXPECT_EQ(b.font, 2);
    press({75});
    EXPECT_EQ(top(), MENU_percentTerminationMenu);
}

}  // namespace
