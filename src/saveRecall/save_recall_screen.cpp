// The Save/Recall screen: registers 1 to 10 with their names and whether
// each holds a saved state, drawn into the display's register list, the
// highlight moved by the arrow keys and the highlighted register renamed.
// Task FPAN.
#include <cstring>
#include <string>

#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/display/list_windows.h"
#include "src/saveRecall/save_recall.h"
#include "src/saveRecall/table_screens.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

constexpr char KEY_UP_ARROW = 93, KEY_DOWN_ARROW = 97;
constexpr uint16_t FIRST_SHOWN = 1, LAST_SHOWN = ListWindows::REGISTER_ROWS;

Item nameItem(uint16_t reg) {
    return reg >= FIRST_SHOWN && reg <= LAST_SHOWN ? listWindows.saveRecall_filenames[reg - 1] : 0;
}

}  // namespace

void SaveRecall::initDisplay() {
    display_hideMeasurementWindows(listWindows.saveRecallWindow);
    if (listWindows.saveRecallWindow != 0) velloch_show(listWindows.saveRecallWindow);
    screenFilePt = FIRST_SHOWN;
    drawScreen();
}

void SaveRecall::drawScreen() {
    if (listWindows.saveRecallWindow == 0 || registers == nullptr) return;
    for (uint16_t reg = FIRST_SHOWN; reg <= LAST_SHOWN; ++reg) {
        const std::string name = " " + std::string(registers[reg].name, strnlen(registers[reg].name, NAME_LENGTH)) + " ";
        velloch_normText(nameItem(reg));
        velloch_reDrawText(nameItem(reg), name.c_str());
        velloch_reDrawText(listWindows.saveRecall_regStatus[reg - 1], registers[reg].used == 1 ? "Used" : "Available");
    }
    tableScreens_highlight(nameItem(screenFilePt), true);
}

void SaveRecall::moveCursor(char key) {
    const uint16_t old = screenFilePt;
    if (key == KEY_UP_ARROW && old > FIRST_SHOWN) --screenFilePt;
    if (key == KEY_DOWN_ARROW && old < LAST_SHOWN) ++screenFilePt;
    if (screenFilePt == old) return;
    tableScreens_highlight(nameItem(old), false);
    tableScreens_highlight(nameItem(screenFilePt), true);
}

void SaveRecall::editFileName() {
    char name[32] = {};
    if (registers != nullptr && screenFilePt < NUM_REGISTERS)
        std::memcpy(name, registers[screenFilePt].name, NAME_LENGTH);
    IstSafeWrite(IST_editFileName, name, 0, QZL_TYPE_STRING);
}

// The name is checked as the register will keep it, its first 14
// characters, so that a longer name cannot become another register's.
int16_t SaveRecall::editFileNameDone() {
    if (registers == nullptr || screenFilePt >= NUM_REGISTERS) return 0;
    char typed[32] = {};
    if (istateHandle != nullptr) istateHandle->safeRead(istateHandle, IST_editFileName, typed, 0, QZL_TYPE_STRING);
    char kept[NAME_LENGTH + 1] = {};
    std::memcpy(kept, typed, strnlen(typed, NAME_LENGTH));
    for (uint16_t reg = 0; reg < NUM_REGISTERS; ++reg)
        if (reg != screenFilePt && std::strcmp(registers[reg].name, kept) == 0) return 0;
    std::memcpy(registers[screenFilePt].name, kept, sizeof kept);
    writeTable("SaveRecall: Save of file %s failed.\n");
    return 1;
}

void SaveRecall::allDone() {
    tableScreens_highlight(nameItem(screenFilePt), false);
    if (listWindows.saveRecallWindow != 0) velloch_hide(listWindows.saveRecallWindow);
    display_restoreMeasurementWindows();
}
