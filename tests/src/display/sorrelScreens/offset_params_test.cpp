// The offset collection on the real framework and the offset screen: the
// active functions the channel gives the offset and cal-factor fields, the
// duty-cycle switch's check and couplings only while the offsets menu is
// shown, and channels C and D through the two-element cal factor.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/display/display.h"
#include "src/display/sorrelScreens/offset_screen.h"
#include "src/fpanel/fpan_windows.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/popup_requests.h"
#include "tests/support/scoped_global.h"

namespace {

class OffsetCollection : public WidgetsOnFramework {
protected:
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        ensurePopUpManager();
        display_setMeasurement(&calculate, channels);
        window.emplace(offsetWindow, createWindow(root, 1, 16, 236, 208));
        setAnchor(offsetWindow, LEFT_TOP);
        params.reset(offsetParams_create());
        screen = std::make_unique<OffsetScreen>(params.get());
        instance.emplace(offsetScreen, screen.get());
        queue();
        takePopUpRequests();
    }
    void TearDown() override {
        instance.reset();
        screen.reset();
        params.reset();
        display_setMeasurement(nullptr, nullptr);
        window.reset();
        WidgetsOnFramework::TearDown();
    }
    void channel(int c) {
        Qzl_Int32 v = c;
        is->safeWrite(is, IST_ist_channel, &v, 0, QZL_TYPE_I32);
        Qzl_GenericEnum e = c;
        is->safeWrite(is, IST_inputSettingsChannel, &e, 0, QZL_TYPE_ENUM);
    }
    std::vector<std::string> errors() {
        std::vector<std::string> t;
        for (const QueueEntry& q : queue()) t.push_back(q.text);
        return t;
    }

    std::optional<ScopedGlobal<DsWindow>> window;
    std::unique_ptr<OffsetParamCollection> params;
    std::unique_ptr<OffsetScreen> screen;
    std::optional<ScopedGlobal<OffsetScreen*>> instance;
};

TEST_F(OffsetCollection, AChannelChangeGivesTheFieldsTheChannelsActiveFunctions) {
    struct Case {
        Reason_t reason;
        int channel;
        Qzl_AfunCell offset, calFactor;
    };
    const Case cases[] = {
        {CHANNEL_CHANGED, INPUT_SETTINGS_CHC, &AFUN_afun_Offset_ChC, &AFUN_calFacChB},
        {CHANNEL_CHANGED, INPUT_SETTINGS_CHA, &AFUN_afun_Offset_ChA, &AFUN_calFacChA},
        {CHANNEL_CHANGED, INPUT_SETTINGS_CHD, &AFUN_afun_Offset_ChD, &AFUN_calFacChB},
        {SENSOR_CHANGED, INPUT_SETTINGS_CHA, &AFUN_afun_Offset_ChD, &AFUN_calFacChB},
        {AUTORANGE_CHANGED, INPUT_SETTINGS_CHB, &AFUN_afun_Offset_ChD, &AFUN_calFacChB},
        {CHANNEL_CHANGED, INPUT_SETTINGS_CHB, &AFUN_afun_Offset_ChB, &AFUN_calFacChB},
        {CHANNEL_CHANGED, 7, &AFUN_afun_Offset_ChB, &AFUN_calFacChB},  // the offset's kept
    };
    EXPECT_EQ(params->offsetValueParam.getFormatAfun(), &AFUN_Offset);
    EXPECT_EQ(params->calFactorValueParam.getFormatAfun(), &AFUN_calFacChA);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reason << " " << c.channel);
        params->updateValues(c.reason, inputSettingsChannel_t(c.channel));
        EXPECT_EQ(params->offsetValueParam.getFormatAfun(), c.offset);
        EXPECT_EQ(params->offsetValueParam.getEditAfun(), c.offset);
        EXPECT_EQ(params->calFactorValueParam.getFormatAfun(), c.calFactor);
        EXPECT_EQ(params->calFactorValueParam.getEditAfun(), c.calFactor);
    }
    screen->updateParameters(true, INPUT_SETTINGS_CHC);  // the screen's channel change
    EXPECT_EQ(params->offsetValueParam.getFormatAfun(), &AFUN_afun_Offset_ChC);
}

// Duty-cycle correction switched on channel B, whose head is a T-Series one:
// with the offsets menu shown the channel-B check shows its pop-up (the
// error is the command's own, reported once) and the screen's duty-cycle couplings enable the value; with another
// menu neither happens.  The offset switch reaches only its own couplings.
TEST_F(OffsetCollection, TheDutyCycleSwitchChecksTheChannelOnlyWithTheOffsetsMenu) {
    channel(1);
    params->dutyCycleValueParam.setEnabled(false);
    ScopedGlobal<Fp2_MenuHandle> menus(menuHandle);
    menuHandle->menu(menuHandle, MENU_System);
    ask("SENS2:CORR:DCYC:STAT ON");
    EXPECT_TRUE(takePopUpShows().empty());
    errors();  // the command's own warning
    EXPECT_FALSE(params->dutyCycleValueParam.getEnabled());
    ask("SENS2:CORR:DCYC:STAT OFF");

    menuHandle->menu(menuHandle, MENU_sorrelOffsetsMenu);
    ask("SENS2:CORR:DCYC:STAT ON");
    const std::vector<std::string> shows = takePopUpShows();
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_NE(shows[0].find("ChB accuracy may"), std::string::npos) << shows[0];
    const std::vector<std::string> e = errors();
    ASSERT_FALSE(e.empty());
    EXPECT_NE(e.back().find("ChB Dty Cyc may impair accuracy"), std::string::npos) << e.back();
    EXPECT_EQ(std::count_if(e.begin(), e.end(),
                            [](const std::string& x) { return x.find("ChB Dty Cyc") != std::string::npos; }),
              1)
        << "the command's warning alone";
    EXPECT_TRUE(params->dutyCycleValueParam.getEnabled());

    params->dutyCycleValueParam.setEnabled(false);
    params->offsetValueParam.setEnabled(false);
    ask("SENS2:CORR:GAIN2:STAT ON");
    EXPECT_TRUE(takePopUpShows().empty()) << "no duty-cycle check for the offset";
    EXPECT_TRUE(params->offsetValueParam.getEnabled());
    EXPECT_FALSE(params->dutyCycleValueParam.getEnabled());
}

// Channels C and D through the cal factor, which has elements for A and B
// only: unavailable, no editor, nothing written; the four-element offset
// still reads.
TEST_F(OffsetCollection, ChannelsCAndDLeaveTheCalFactorUnavailable) {
    const double a = istReadF64(IST_sense_corr_gain1_mag, 0), b = istReadF64(IST_sense_corr_gain1_mag, 1);
    for (int c : {2, 3}) {
        SCOPED_TRACE(c);
        channel(c);
        EXPECT_EQ(params->calFactorValueParam.getState(), STATE_na);
        EXPECT_STREQ(params->calFactorValueParam.getString(), "");
        EXPECT_EQ(params->calFactorValueParam.getState(c), STATE_na);
        afHandle->clearAFStack(afHandle);
        params->calFactorValueParam.activate();
        EXPECT_EQ(afHandle->getAFPtr(afHandle, 1), nullptr);
        params->calFactorValueParam.set(c + 1, 55.0);
        EXPECT_EQ(params->offsetValueParam.getState(), STATE_ok);
    }
    EXPECT_EQ(istReadF64(IST_sense_corr_gain1_mag, 0), a);
    EXPECT_EQ(istReadF64(IST_sense_corr_gain1_mag, 1), b);
    channel(1);
    EXPECT_EQ(params->calFactorValueParam.getState(), STATE_ok);
    EXPECT_STRNE(params->calFactorValueParam.getString(), "");
}

}  // namespace
