// DIAGnostic:FPANel:DISPlay: the self test's screens on the front-panel
// display (the colour sequence and the grid) and the display controller's
// lookup table.  The test windows are the root window's last child and
// cover the screen, so they need no other window hidden (hiding the root
// would hide them with it).
#include "platform/display_hal.h"
#include "platform/kernel.h"
#include "src/display/display.h"
#include "src/display/display_lock.h"
#include "src/display/velloch/display.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr DcUnits SCREEN_WIDTH = 320;
constexpr DcUnits SCREEN_HEIGHT = 240;
constexpr int COLOUR_HOLD_TICKS = 100;
constexpr PenId SEQUENCE_PENS[] = {1, 2, 3, 4, 8};
constexpr PenId GRID_PEN = 8;
constexpr PenId GRID_BACKGROUND = 1;
constexpr int16_t GRID_DIVISIONS = 4;

// The open grid screen, one for the instrument: its window (0 when none is
// open) and the objects drawn in it.  Guarded by the display-list lock.
struct GridScreen {
    DsWindow gridWindow = 0;
    DsWindow theGrid = 0;
    Item theGridHLines = 0, theGridVLines = 0, gridFrame = 0;
};
GridScreen grid;

DsWindow fullScreenWindow() { return createWindow(fpWindows.rootWindow, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT); }

}  // namespace

Qzl_Happening DiagSelfTestFPDisplayChangeCmd() {
    vantor1_printf(logLevelDebug, "DiagSelfTestFPDisplayChangeCmd\n");
    const DsWindow test = fullScreenWindow();
    if (test == 0) return hap_fail;
    dsshow(test);
    for (PenId p : SEQUENCE_PENS) {
        background(test, p);
        flushSync();
        taskDelay(COLOUR_HOLD_TICKS);
    }
    hide(test);
    destroyObject(test);
    flushSync();
    return hap_OK;
}

Qzl_Happening DiagSelfTestFPDisplayGridCmd() {
    DisplayListLock lock("DiagSelfTestFPDisplayGridCmd");
    if (grid.gridWindow != 0) return hap_OK;
    const DsWindow w = fullScreenWindow();
    if (w == 0) return hap_fail;
    pen(w, GRID_PEN);
    background(w, GRID_BACKGROUND);
    setAnchor(w, LEFT_TOP);
    grid.theGrid = drawGrid(w, GRID_DIVISIONS, GRID_DIVISIONS, &grid.theGridHLines, &grid.theGridVLines);
    grid.gridFrame = drawVarFrame(w, 1);
    dsshow(w);
    grid.gridWindow = w;
    flushSync();
    return hap_OK;
}

Qzl_Happening DiagSelfTestFPDisplayGridEndCmd() {
    DisplayListLock lock("DiagSelfTestFPDisplayGridEndCmd");
    if (grid.gridWindow == 0) return hap_OK;
    hide(grid.gridWindow);
    destroyObject(grid.gridWindow);
    grid = GridScreen{};
    flushSync();
    return hap_OK;
}

Qzl_Happening DiagFPDisplayLUTCmd(Qzl_UInt8 par1data, Qzl_UInt8 par2data, Qzl_UInt8 par3data, Qzl_UInt8 par4data) {
    dispHalSetLutEntry(par1data, par2data, par3data, par4data);
    return hap_OK;
}

Qzl_Happening DiagFPDisplayLUTQuery(Qzl_UInt8 par1data, Qzl_UInt32* resp1data) {
    uint8_t red = 0, green = 0, blue = 0;
    dispHalGetLutEntry(par1data, &red, &green, &blue);
    *resp1data = Qzl_UInt32(red) * 65536u + Qzl_UInt32(green) * 256u + blue;
    return hap_OK;
}
