// Task FPAN: makes the display with its keyboard and the windows of the
// front panel's screens, reports itself ready and runs the front-panel
// engine's key loop on the keyboard stream for good.
#include "src/fpanel/fp2proc.h"

#include <cstdlib>

#include "qzl/core/semeval.h"
#include "qzl/fpanel/fp2.h"
#include "src/common/process_signals.h"
#include "src/display/display.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpan_windows.h"
#include "src/utils/logging.h"

void fplp_process() {
    if (semevalHandle == nullptr) {
        pell_printf("se_open() failed.\n");
        std::exit(1);
    }
    if (fp2Handle == nullptr) {
        pell_printf("fp2_open() failed.\n");
        std::exit(1);
    }
    if (afHandle == nullptr) {
        pell_printf("Get AF Handle failed.\n");
        std::exit(1);
    }
    display = display_create();
    MemoryHandle memMgr = memMgrHandle != nullptr ? memMgrHandle : os_memMgrOpen(nullptr, nullptr, 0, 0);
    display->keyboard = keyboard_create(memMgr);
    if (display->keyboard != nullptr) display->keyboard->initialise(display->keyboard);
    display->initialise(display);
    fpan_createScreens();
    fpan_createWindows(fpWindows.rootWindow);
    fpan_createSettingsScreens();
    pell_printf("FPAN process waiting for keypress\n");
    pell_printf("FPAN_process Releasing SM\n");
    semGive(processReadySemaphore);
    if (display->keyboard != nullptr) fp2Handle->parseInput(fp2Handle, reinterpret_cast<STREAM*>(display->keyboard->kbd));
}
