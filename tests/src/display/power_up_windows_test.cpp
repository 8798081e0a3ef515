// The windows' power-up settings over the four channels and the windows
// measuring a function, on the instrument state with the real display.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "include/ist_safe_write.h"
#include "src/65x/wrappers_65x.h"
#include "src/display/display.h"
#include "src/display/panel_services.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/meas/calc_fixture.h"
#include "tests/support/scoped_global.h"

namespace {

class PowerUpWindows : public CalcFixture {};

// Feeds, trace feeds, functions, each window's expression from its function
// in window order, and both halves dual numeric.
TEST_F(PowerUpWindows, TheFourChannelDefaults) {
    static std::vector<std::pair<function_t, window_t>> expressions;
    expressions.clear();
    ScopedGlobal hook(display_panelServices.mathExpressionForFunction,
                      +[](function_t f, window_t w) { expressions.emplace_back(f, w); });
    for (int i = 0; i < 8; ++i) IstSafeWriteEnum(IST_calc_feedChannel, CHANNEL_D, i);
    for (int h : {0, 1}) IstSafeWriteEnum(IST_disp_wind_form, ANALOG, h);
    display_initWindowCalcSettings2USBPowerUpStates();
    const int feeds[8] = {CHANNEL_A, CHANNEL_B, CHANNEL_B, CHANNEL_A, CHANNEL_C, CHANNEL_D, CHANNEL_D, CHANNEL_C};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(istReadEnum(IST_calc_feedChannel, i), feeds[i]) << "feed instance " << i;
    EXPECT_EQ(istReadEnum(IST_disp_traceFeed, 0), TRACE_FEED_CHA);
    EXPECT_EQ(istReadEnum(IST_disp_traceFeed, 1), TRACE_FEED_CHB);
    const function_t functions[4] = {FUNCTION_A, FUNCTION_B, FUNCTION_C, FUNCTION_D};
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) EXPECT_EQ(istReadEnum(IST_function, w), functions[w]) << w;
    EXPECT_EQ(expressions, (std::vector<std::pair<function_t, window_t>>{{FUNCTION_A, UPPER_WINDOW},
                                                                          {FUNCTION_B, LOWER_WINDOW},
                                                                          {FUNCTION_C, UPPER_BOTTOM_WINDOW},
                                                                          {FUNCTION_D, LOWER_BOTTOM_WINDOW}}));
    for (int h : {0, 1}) EXPECT_EQ(istReadEnum(IST_disp_wind_form, h), DUAL_NUMERIC) << h;
}

// The windows measuring a function, packed to the front and ended by 0xFF.
TEST_F(PowerUpWindows, TheWindowsOfAFunction) {
    const function_t functions[4] = {FUNCTION_A, FUNCTION_B, FUNCTION_C, FUNCTION_B};
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) IstSafeWriteEnum(IST_function, functions[w], w);
    const struct {
        function_t asked;
        std::vector<uint8_t> list;
        bool any;
    } cases[] = {
        {FUNCTION_B, {1, 3, 0xFF, 0xFF}, true},
        {FUNCTION_A, {0, 0xFF, 0xFF, 0xFF}, true},
        {FUNCTION_D, {0xFF, 0xFF, 0xFF, 0xFF}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(display_getAllMeasFuncWindows(c.asked), c.any) << c.asked;
        EXPECT_EQ(std::vector<uint8_t>(std::begin(display->meas_func_window), std::end(display->meas_func_window)),
                  c.list)
            << c.asked;
    }
}

// The old-model language's check of a function's windows reads the same
// marking: the first marked window other than the selected one, 1 when the
// selected one is the only one, 0 when none shows the function.
TEST_F(PowerUpWindows, TheOldModelCheckOfAFunctionsWindows) {
    const function_t functions[4] = {FUNCTION_A, FUNCTION_B, FUNCTION_C, FUNCTION_B};
    for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) IstSafeWriteEnum(IST_function, functions[w], w);
    const window_t kept = fpWindows.active_window;
    const struct {
        function_t asked;
        window_t selected;
        int answer;
    } cases[] = {
        {FUNCTION_B, UPPER_WINDOW, 1},
        {FUNCTION_B, LOWER_WINDOW, 3},
        {FUNCTION_C, UPPER_BOTTOM_WINDOW, 1},
        {FUNCTION_C, UPPER_WINDOW, 2},
        {FUNCTION_D, UPPER_WINDOW, 0},
    };
    for (const auto& c : cases) {
        fpWindows.active_window = c.selected;
        EXPECT_EQ(wDisplay_checkMeasFuncWindows(c.asked), c.answer) << c.asked << " " << c.selected;
    }
    fpWindows.active_window = kept;
}

}  // namespace
