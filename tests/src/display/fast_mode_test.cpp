// Task DISP while channel A measures at the fast speed, with the real
// channels, calculation and display: the periodic drawing stops (no window
// condition drawn, no stale item served) while the annunciators still run,
// showing the remote state; at the normal speed the panel is local again
// and what waited is drawn.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/meas/calc_fixture.h"

namespace {

constexpr Qzl_GenericEnum FP_STATE_REMOTE = 0, FP_STATE_LOCAL = 1;

class FastMode : public CalcFixture {
protected:
    // The display's creation installs the fonts: they go back as they were
    // for the tests that expect none.
    void SetUp() override {
        fonts_.emplace();
        CalcFixture::SetUp();
        if (HasFatalFailure()) return;
        startDisplayTask();
        setFunction(UPPER_WINDOW, FUNCTION_A);
        cycles(2);
    }
    // DISP's cycles; what the upper window drew in them.
    static std::vector<std::string> cycles(int n) {
        callTrace_take();
        kernelAdvance(uint32_t(n) * DISPLAY_CYCLE_TICKS);
        std::vector<std::string> drawn;
        for (const std::string& line : callTrace_take())
            if (line.rfind("meas_window 0 ", 0) == 0) drawn.push_back(line);
        return drawn;
    }
    static bool drewCondition(const std::vector<std::string>& drawn) {
        for (const std::string& line : drawn)
            if (line.find("updateCondition") != std::string::npos && line.find("No Sensor ChA") != std::string::npos)
                return true;
        return false;
    }
    static Qzl_GenericEnum fpState() { return istRead<Qzl_GenericEnum>(IST_fp_state, 0, QZL_TYPE_ENUM, -1); }
    uint16_t staleItems() const { return display->windowItemUpdates[UPPER_WINDOW].load(); }
    void TearDown() override {
        CalcFixture::TearDown();
        fonts_.reset();
    }

    std::optional<InstalledFonts> fonts_;
};

TEST_F(FastMode, OnlyTheAnnunciatorsRunAndTheRemoteStateShows) {
    ASSERT_EQ(display->instDisp_state, InstState_Local);
    ASSERT_EQ(fpState(), FP_STATE_LOCAL);
    ab[CHANNEL_A]->speed = S_FAST_SPEED;
    display_setCondition(display, SENSOR_NOT_CONNECTED, CHANNEL_A);
    display->updateWindowItem(display, UPPER_WINDOW, OFFSET_UPDATE);
    EXPECT_TRUE(cycles(3).empty());
    EXPECT_EQ(staleItems(), 1u << OFFSET_UPDATE);
    EXPECT_EQ(display->instDisp_state, InstState_Remote);
    EXPECT_EQ(fpState(), FP_STATE_REMOTE);

    ab[CHANNEL_A]->speed = NORMAL_SPEED;
    EXPECT_TRUE(drewCondition(cycles(2)));
    EXPECT_EQ(staleItems(), 0u);
    EXPECT_EQ(display->instDisp_state, InstState_Local);
    EXPECT_EQ(fpState(), FP_STATE_LOCAL);
}

// Channel B at the fast speed stops the drawing as well.
TEST_F(FastMode, ChannelBAtTheFastSpeedToo) {
    ab[CHANNEL_B]->speed = S_FAST_SPEED;
    display_setCondition(display, SENSOR_NOT_CONNECTED, CHANNEL_A);
    EXPECT_TRUE(cycles(3).empty());
    EXPECT_EQ(display->instDisp_state, InstState_Remote);
    ab[CHANNEL_B]->speed = NORMAL_SPEED;
    EXPECT_TRUE(drewCondition(cycles(2)));
    EXPECT_EQ(display->instDisp_state, InstState_Local);
}

}  // namespace
