#pragma once
// The table and register menus on the instrument's table: the channels with
// sensor records, the pop-up manager, a preset, the cal-factor and offset
// table objects, and a keyboard that notes, on the instrument's clock, when
// the menus hold the keys, throw away the keys typed meanwhile and give them
// back.
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/fpan_screens.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "tests/src/vrex_tabs/menu_channels_fixture.h"
#include "tests/src/vrex_tabs/panel_fixture.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/popup_requests.h"
#include "tests/support/sorrel_displays_record.h"

class TableMenus : public WithPanelEntry<MenuChannels> {
protected:
    void SetUp() override {
        MenuChannels::SetUp();
        ensurePopUpManager();
        fp2Handle->instPresetInitialize(fp2Handle);
        cfTable = new CfTable;
        fdoTable = new FdoTable;
        if (sorrelDisplays == nullptr) sorrelDisplays = ownScreens = new SorrelDisplaysRecord;
        keptDisplay = display;
        if (display == nullptr) {
            display = display_create();
            keptObjects().push_back(display);   // as the other display tests keep theirs
        }
        keptKeyboard = display->keyboard;
        keyboard.disable = [](fp_Keyboard*) { note("hold"); };
        keyboard.enable = [](fp_Keyboard*) { note("give back"); };
        keyboard.clearFifo = [](fp_Keyboard*) { note("throw away"); };
        keyboard.disablePreset = keyboard.enablePreset = [](fp_Keyboard*) {};
        display->keyboard = &keyboard;
        keyLog().clear();
        takePopUpRequests();
        callTrace_take();
    }
    void TearDown() override {
        display->keyboard = keptKeyboard;
        display = keptDisplay;
        if (ownScreens != nullptr) sorrelDisplays = nullptr;
        delete ownScreens;
        delete cfTable;
        delete fdoTable;
        cfTable = nullptr;
        fdoTable = nullptr;
        MenuChannels::TearDown();
    }

    // What the keyboard was asked, each with the tick it was asked at.
    struct KeyNote {
        std::string what;
        uint32_t tick;
    };
    static std::vector<KeyNote>& keyLog() {
        static std::vector<KeyNote> log;
        return log;
    }
    static void note(const char* what) { keyLog().push_back({what, tickGet()}); }
    static std::vector<std::string> keyActions() {
        std::vector<std::string> out;
        for (const KeyNote& k : keyLog()) out.push_back(k.what);
        return out;
    }
    // Ticks the keys were held (the first hold to the last give-back).
    static uint32_t heldTicks() {
        uint32_t from = 0, to = 0;
        for (const KeyNote& k : keyLog()) {
            if (k.what == "hold" && from == 0) from = k.tick;
            if (k.what == "give back") to = k.tick;
        }
        return to - from;
    }
    bool traced(const std::string& milestone) {
        for (const std::string& s : callTrace_take())
            if (s == milestone) return true;
        return false;
    }
    // A name typed into the active name entry (its text emptied first).
    void typeName(const std::string& name) {
        for (int i = 0; i < 30; ++i) afHandle->keyCode(afHandle, QZL_DEL, FP2_EZR_KEY);
        for (int i = 0; i < 30; ++i) afHandle->keyCode(afHandle, QZL_BACKSP, FP2_EZR_KEY);
        for (const char c : name) afHandle->keyCode(afHandle, Qzl_Int16(c), FP2_ASCII_KEY);
    }
    // A label's colour as drawn after a redraw.
    Qzl_Int32 colour(int key) {
        labels();
        return menuHandle->keyData[key].color;
    }

    fp_Keyboard keyboard;

private:
    DisplayInst_t* keptDisplay = nullptr;
    SorrelDisplays* ownScreens = nullptr;
    fp_Keyboard* keptKeyboard = nullptr;
};

// Cal-factor table `table` with n points at 10 MHz steps from 10 MHz, each
// factor and the reference 100 %; offset table likewise, each offset 1.
inline void fillCfTable(uint16_t table, uint16_t n) {
    std::vector<double> hz(n), cf(n + 1, 1.0);
    for (uint16_t i = 0; i < n; ++i) hz[i] = (i + 1) * 10e6;
    cfTable->select(table);
    cfTable->newFrequencies(hz.data(), n);
    cfTable->newCfs(cf.data(), uint16_t(n + 1));
}
inline void fillFdoTable(uint16_t table, uint16_t n) {
    std::vector<double> hz(n), offset(n, 1.0);
    for (uint16_t i = 0; i < n; ++i) hz[i] = (i + 1) * 10e6;
    fdoTable->select(FDO_SET_OWN, table);
    fdoTable->newFrequencies(FDO_SET_OWN, hz.data(), n);
    fdoTable->newOffsets(FDO_SET_OWN, offset.data(), n);
}
inline uint32_t cfFreqKHz(uint16_t table, int16_t point) {
    uint32_t f = 0;
    uint16_t cf = 0;
    cfTable->fetch(table, point, &f, &cf);
    return f;
}
inline uint16_t cfFactor(uint16_t table, int16_t point) {
    uint32_t f = 0;
    uint16_t cf = 0;
    cfTable->fetch(table, point, &f, &cf);
    return cf;
}
inline std::string cfTableName(uint16_t table) {
    uint8_t name[CfTable::NAME_LENGTH + 1] = {};
    cfTable->getName(table, name);
    return reinterpret_cast<char*>(name);
}
inline std::string fdoTableName(uint16_t table) {
    uint8_t name[FdoTable::NAME_LENGTH + 1] = {};
    fdoTable->getName(table, name);
    return reinterpret_cast<char*>(name);
}
inline bool shown(const std::vector<std::string>& requests, const std::string& request) {
    return std::find(requests.begin(), requests.end(), request) != requests.end();
}
