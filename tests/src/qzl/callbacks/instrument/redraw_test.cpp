// The callouts on the whole instrument in process: the framework manager
// opened the engine on the instrument's table with its evaluator and
// registered the callouts, and the display is made as start-up makes it.
// A setting changed over the command set redraws, at the next display
// signal, the one label that shows it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "platform/display_hal.h"
#include "src/display/display_lock.h"
#include "src/display/fixed_screen.h"
#include "src/display/lcd_driver.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/display/made_display.h"
#include "tests/src/vrex_tabs/panel_fixture.h"

namespace {

class Redraw : public PanelKeys {
protected:
    void SetUp() override {
        PanelKeys::SetUp();
        dispHalReset();
        displayLockCreate();
        display_driver = &lcdc_driver;
        ASSERT_EQ(InitGraphicsController(0), 0);
        fonts_.emplace();
        made_.emplace();
    }
    void TearDown() override {
        made_.reset();
        fonts_.reset();
        PanelKeys::TearDown();
        dispHalReset();
    }
    static std::string label(int key) { return velloch_textOf(getButton(key)->label); }
    std::optional<InstalledFonts> fonts_;
    std::optional<MadeDisplay> made_;
};

TEST_F(Redraw, ASettingChangedRemotelyRedrawsItsOneLabel) {
    press({68, 78});
    ASSERT_EQ(menuHandle->getMenu(menuHandle), MENU_System2);
    const std::string off = "\x1b&dB Off \x1b&d@", on = "\x1b&dB On \x1b&d@";
    EXPECT_EQ(label(1), "Power Ref\n" + off + "  On ");
    EXPECT_EQ(label(3), "Must Cal\n" + off + "  On ");
    for (int k = 1; k <= 4; ++k) velloch_reDrawText(getButton(k)->label, "untouched");
    ASSERT_EQ(ask("OUTP:ROSC ON"), "");
    EXPECT_EQ(label(1), "untouched");   // drawn at the next signal, not by the command
    fp2Handle->signalDisplay(fp2Handle);
    EXPECT_EQ(label(1), "Power Ref\n Off  " + on);
    for (int k = 2; k <= 4; ++k) EXPECT_EQ(label(k), "untouched") << k;
}

}  // namespace
