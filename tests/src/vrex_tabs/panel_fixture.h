// The instrument's control table run by the engine the framework manager
// opened on it, with the instrument's evaluator and state: keys go in as the
// key loop reads them, digits as the keypad hands them to the discipline,
// and the labels are read as the engine drew them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "qzl/fpanel/fp2.h"
#include "qzl/fpanel/fp2_disc.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/key_stream.h"
#include "tests/support/popup_requests.h"

// Keys through the engine's key loop, and the menu on top.
class PanelKeys : public Connection {
protected:
    void press(std::initializer_list<LEX_CHAR> codes) {
        EXPECT_EQ(fp2Handle->parseInput(fp2Handle, keys.with(codes)), hap_EOF);
    }
    const Fp2_MenuData* top() { return menuHandle->getMenu(menuHandle); }

    KeyStream keys;
};

// The keypad's digits and the labels as drawn, on a fixture that opened
// the engine on the instrument's table.
template <class Base>
class WithPanelEntry : public Base {
protected:
    // Discipline codes (0-9 digits, 16 the point, 18 minus) as the keypad
    // gives them.
    void type(std::initializer_list<Qzl_Int16> codes) {
        for (const Qzl_Int16 k : codes) ASSERT_EQ(afHandle->keyCode(afHandle, k, FP2_EZR_KEY), hap_OK);
    }
    Fp2_AFPtr keypadAF() { return afHandle->getAFPtr(afHandle, 1); }
    // The six labels the engine drew for the top menu, after a redraw.
    std::vector<std::string> labels() {
        fp2Handle->updateChanges(fp2Handle, FP2_ALL_CHANGES);
        fp2Handle->signalDisplay(fp2Handle);
        std::vector<std::string> out;
        for (int i = 0; i < 6; ++i) out.emplace_back(menuHandle->keyData[i].buffer);
        return out;
    }
    Qzl_Int32 colour(int key) { return menuHandle->keyData[key].color; }
};

// Keys and entries after a preset, with the pop-up manager made.
class Panel : public WithPanelEntry<PanelKeys> {
protected:
    void SetUp() override {
        PanelKeys::SetUp();
        ensurePopUpManager();
        fp2Handle->instPresetInitialize(fp2Handle);
    }
};
