// The text gates set-up screen reached by the front panel's keys on the
// instrument's control table, for channel B: the channel set-up key, its
// gates softkey, select on gate 1's start, 10 into the keypad's editor and
// the us softkey set what SENS2:SWE1:OFFS:TIME 10E-6 sets.
#include <memory>
#include <optional>

#include "include/ist_safe_write.h"
#include "src/display/sorrelScreens/gates_ccdf_makers.h"
#include "src/display/sorrelScreens/sorrel_displays.h"
#include "src/display/sorrelScreens/text_gates_screen.h"
#include "src/meas/meas_state.h"
#include "tests/src/display/sorrelScreens/screens_fixture.h"
#include "tests/support/scoped_global.h"

namespace {

constexpr LEX_CHAR CHANNEL_SETUP = 69, GATES = 75, MICRO_SECONDS = 76;

class TextGatesKeys : public GraphicalScreens {
protected:
    void SetUp() override {
        GraphicalScreens::SetUp();
        if (HasFatalFailure()) return;
        gatesCcdfScreens_install();
        FpanMade<TextGatesParamCollection>::make();
        manager.emplace(sorrelDisplays, sorrelDisplays_create());
        ASSERT_NE(textGatesSetupScreen, nullptr);
    }
    void TearDown() override {
        if (textGatesSetupScreen != nullptr) textGatesSetupScreen->hideScreen();
        delete sorrelDisplays;
        manager.reset();
        delete textGatesSetupScreen;
        textGatesSetupScreen = nullptr;
        delete FpanMade<TextGatesParamCollection>::get();
        forgetMade<TextGatesParamCollection, ITextGatesSetupScreen, SmallCCDFParamCollection, ISmallCCDFScreen>();
        FpanMade<TextGatesParamCollection>::maker = nullptr;
        FpanMade<ITextGatesSetupScreen>::maker = nullptr;
        FpanMade<SmallCCDFParamCollection>::maker = nullptr;
        FpanMade<ISmallCCDFScreen>::maker = nullptr;
        GraphicalScreens::TearDown();
    }
    std::optional<ScopedGlobal<SorrelDisplays*>> manager;
};

TEST_F(TextGatesKeys, GateOneStartOfChannelBByKeys) {
    for (channel_t c : {CHANNEL_A, CHANNEL_B}) {
        peak(c);
        IstSafeWriteEnum(IST_sense_sensorMode, SENS_PEAK, c);
    }
    // The channel set-up screen's channel, and the one it hands its
    // sub-screens.
    IstSafeWriteEnum(IST_inputSettingsChannel, 1, 0);
    Qzl_Int32 b = 1;
    is->safeWrite(is, IST_ist_channel, &b, 0, QZL_TYPE_I32);
    press({CHANNEL_SETUP, GATES});
    ASSERT_TRUE(textGatesSetupScreen->isCurrentScreen());
    EXPECT_EQ(top(), MENU_sorrelGatesMenu);
    flushSync();
    EXPECT_EQ(shown(textGatesSetupScreen->screenTitle).text, "Channel B Gate Setup");
    EXPECT_EQ(pCurrentFormDisplay, &textGatesSetupScreen->gateOneStart);

    press({SELECT});
    EXPECT_EQ(top(), MENU_secTempTerminationMenu);
    EXPECT_EQ(keypadAF(), AFUN_timeGatingStart1);
    for (Qzl_Int16 digit : {1, 0}) ASSERT_EQ(afHandle->keyCode(afHandle, digit, FP2_EZR_KEY), hap_OK);
    press({MICRO_SECONDS});
    EXPECT_DOUBLE_EQ(readF64(IST_sense_timeGatingStart, 4), 10e-6);
    EXPECT_DOUBLE_EQ(readF64(IST_sense_timeGatingStart, 0), 0.0) << "A's gate 1 left alone";
    EXPECT_EQ(ask("SENS2:SWE1:OFFS:TIME?"), "+1.00000000E-005");
    EXPECT_EQ(errors(), std::vector<int>{});
}

}  // namespace
