#include "src/display/identify_indicator.h"

#include <atomic>

#include "platform/kernel.h"
#include "src/display/display.h"
#include "src/display/velloch.h"
#include "src/fpanel/fp2proc.h"
#include "src/utils/logging.h"

namespace {

constexpr int BOX_X = 80, BOX_Y = 90, BOX_WIDTH = 160, BOX_HEIGHT = 60;
constexpr PenId BOX_PEN = 10, TEXT_PEN = 21;
constexpr FontId BOX_FONT = 3;
constexpr int BLINK_TICKS = 100;
constexpr int TASK_PRIORITY = 200, TASK_STACK = 4096;

struct IdentificationIndicatorDisplay {
    DsWindow displayWindow;
    Item displayText;
};

// Guards the boxes' making and their showing and hiding by the blinking
// tasks, so that a task of an older generation never hides what a newer one
// shows.  Made with the display tree, before any task uses it.
SEM_ID indicatorLock = nullptr;

IdentificationIndicatorDisplay indicators[2];   // guarded by indicatorLock
bool indicatorsMade = false;                    // guarded by indicatorLock
std::atomic<bool> lxiIdentifyState{false};
std::atomic<unsigned> generation{0};           // of the task that may blink now

IdentificationIndicatorDisplay makeBox(PenId background, PenId text) {
    IdentificationIndicatorDisplay box{};
    box.displayWindow = velloch_createWindow(fpWindows.rootWindow, BOX_X, BOX_Y, BOX_WIDTH, BOX_HEIGHT);
    velloch_background(box.displayWindow, background);
    box.displayText = velloch_drawTextFont(box.displayWindow, 0, 0, "IDENTIFY", CENTER_CENTER, CENTER_CENTER, BOX_FONT);
    velloch_pen(box.displayText, text);
    velloch_hide(box.displayWindow);
    return box;
}

void makeBoxesOnce() {
    semTake(indicatorLock, WAIT_FOREVER);
    if (!indicatorsMade) {
        indicators[0] = makeBox(BOX_PEN, TEXT_PEN);
        indicators[1] = makeBox(TEXT_PEN, BOX_PEN);
        indicatorsMade = true;
    }
    semGive(indicatorLock);
}

// Shows or hides box `which` for the task of generation `g`; false (nothing
// done) when a newer task has taken over or identification is off.
bool drawBox(unsigned g, int which, bool show) {
    semTake(indicatorLock, WAIT_FOREVER);
    const bool current = generation.load() == g;
    if (current) {
        if (show) {
            velloch_hide(indicators[1 - which].displayWindow);
            velloch_show(indicators[which].displayWindow);
        } else {
            velloch_hide(indicators[which].displayWindow);
        }
    }
    semGive(indicatorLock);
    return current;
}

int lxiIdentificationTask(long g, long, long, long, long, long, long, long, long, long) {
    const auto mine = unsigned(g);
    for (int which = 0; lxiIdentifyState.load(); which = 1 - which) {
        if (!drawBox(mine, which, true)) return 0;
        taskDelay(BLINK_TICKS);
        if (!drawBox(mine, which, false)) return 0;
    }
    return 0;
}

fp_Keyboard* keyboard() { return display != nullptr ? display->keyboard : nullptr; }

}  // namespace

void display_identificationIndicatorOn() {
    if (indicatorLock == nullptr) return;
    makeBoxesOnce();
    if (lxiIdentifyState.load()) {
        vantor1_printf(logLevelFault, "display_identificationIndicatorOn, indicator already on.\n");
        return;
    }
    if (fp_Keyboard* kb = keyboard()) kb->disable(kb);
    const unsigned g = generation.fetch_add(1) + 1;
    lxiIdentifyState = true;
    taskSpawn("LxiIdentification", TASK_PRIORITY, 0, TASK_STACK, lxiIdentificationTask, long(g));
}

void display_identificationIndicatorOff() {
    lxiIdentifyState = false;
    if (fp_Keyboard* kb = keyboard()) kb->enable(kb);
}

bool getLxiIdentifyState() { return lxiIdentifyState.load(); }

void display_initIdentificationIndicator() {
    generation.fetch_add(1);
    lxiIdentifyState = false;
    indicatorsMade = false;
    indicatorLock = semMCreate(SEM_Q_PRIORITY);
}
