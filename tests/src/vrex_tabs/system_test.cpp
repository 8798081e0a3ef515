// The system menus' bodies that need no settings screen, on the
// instrument's table and engine.
#include "tests/src/vrex_tabs/panel_fixture.h"

namespace {

using System = Panel;

// The meter takes USB sensors on C and D: every branch on it takes its USB
// side.
TEST_F(System, TheZeroCalAndTablesKeysTakeTheirUsbMenus) {
    press({80});
    EXPECT_EQ(top(), MENU_ZeroCalUSBMenu);
    press({68, 75});   // System, Tables
    EXPECT_EQ(top(), MENU_USBTablesMenu);
}

}  // namespace
