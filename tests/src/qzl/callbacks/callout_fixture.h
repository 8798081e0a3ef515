// The callouts' world: the kernel on the virtual clock, the instrument state
// at its defaults, the display as start-up makes it (its tree, windows,
// pop-up manager and keyboard) and the front-panel engine opened on the
// instrument's table with the application's callouts registered.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qzl/core/mcat.h"
#include "qzl/core/scum.h"
#include "qzl/fpanel/fp2.h"
#include "tests/support/call_trace.h"
#include "src/display/display.h"
#include "src/display/list_windows.h"
#include "src/fpanel/fp2proc.h"
#include "src/qzl/callbacks/callout_services.h"
#include "src/qzl/callbacks/fp_callbacks.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/display/made_display.h"
#include "tests/support/instrument_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "tests/support/popup_requests.h"
#include "tests/support/installed_fpanel.h"

// Builds one engine and display per test and takes both down again, so that tests can call the
// callouts directly or reach them through the engine. Input parsed by the engine comes back
// through the registered callbacks, which draw into the display's items, and tests read the result
// there or in the call trace. The handles are also published in globals that the helpers and tests
// use. Derived fixtures run this set-up before their own and this tear-down after theirs.
class Callouts : public DisplayCore {
protected:
    void SetUp() override {
        DisplayCore::SetUp();
        ASSERT_NO_FATAL_FAILURE(openDefaultInstrumentState(mm_, is_));
        fonts_.emplace();
        made_.emplace();
        display->keyboard = keyboard_create(mm_);
        ASSERT_NE(display->keyboard, nullptr);
        fp_ = fp2_open(mm_, installedFpanel(), 1, nullptr);
        ASSERT_NE(fp_, nullptr);
        fp2Handle = fp_;
        mcat_ = mcat_open(mm_, inst_mcat);
        ASSERT_NE(mcat_, nullptr);
        fp_->registerHandle(fp_, "mcat", mcat_);
        // Both handles come out of the engine, so tear-down only clears these globals and never
        // closes them.
        menuHandle = static_cast<Fp2_MenuHandle>(fp_->getHandle(fp_, "menuHandle"));
        afHandle = static_cast<Fp2_AFHandle>(fp_->getHandle(fp_, "afhandle"));
        afHandle->registerFunction(afHandle, "AFDisplay", AFDisplayCallback, nullptr);
        fp_->registerFunction(fp_, "keyPress", keyPressCallback, nullptr);
        // The menu handle and the engine each take their own registrations, so the same function
        // is given to both under one name.
        menuHandle->registerFunction(menuHandle, "KeyDisplay", keyDisplayCallback,
                                     nullptr);
        fp_->registerFunction(fp_, "KeyDisplay", keyDisplayCallback, nullptr);
        fp_->registerFunction(fp_, "MenuTitle", menuTitleCallback, nullptr);
        fp_->registerFunction(fp_, "MenuDone", menuDoneCallback, nullptr);
        prePresetState = PrePresetState{};
        display->max_char_limit = false;
        // Empties what set-up itself recorded, so a test sees only its own lines and pop-up
        // requests.
        callTrace_take();
        takePopUpRequests();
    }
    // GoogleTest runs this even when an assertion ended SetUp early, hence the null checks. The
    // memory handle closes last of the handles because the others were opened on it.
    void TearDown() override {
        menuHandle = nullptr;
        afHandle = nullptr;
        fp2Handle = nullptr;
        if (fp_ != nullptr) fp_->close(fp_);
        if (mcat_ != nullptr) mcat_->close(mcat_);
        if (display != nullptr && display->keyboard != nullptr) keyboard_delete(display->keyboard);
        made_.reset();
        fonts_.reset();
        istateHandle = nullptr;
        if (is_ != nullptr) is_->close(is_);
        if (mm_ != nullptr) mm_->close(mm_);
        DisplayCore::TearDown();
    }
    static void show(const Fp2_MenuData* m) { menuHandle->menu(menuHandle, m); }
    static const Fp2_MenuData* top() { return menuHandle->getMenu(menuHandle); }
    static bool consumed(Qzl_Int16 key) { return keyPressCallback(key, nullptr) != 0; }
    // The call trace's lines of this test that contain `part`.
    static std::vector<std::string> recorded(const std::string& part) {
        std::vector<std::string> got;
        // Taking empties the trace, so lines without `part` are lost to later calls too.
        for (const std::string& line : callTrace_take())
            if (line.find(part) != std::string::npos) got.push_back(line);
        return got;
    }
    static bool hidden(DsObject tag) { return (tagToPtr(tag)->flags & obDirectHide) != 0; }
    void writeFpState(Qzl_GenericEnum state) { is_->safeWrite(is_, IST_fp_state, &state, 0, QZL_TYPE_ENUM); }

    MemoryHandle mm_ = nullptr;
    Is_Handle is_ = nullptr;
    Fp2_Handle fp_ = nullptr;
    Mcat_Handle* mcat_ = nullptr;
    // Optional, so that they are built only after the base set-up and destroyed before the base
    // tear-down.
    std::optional<InstalledFonts> fonts_;
    std::optional<MadeDisplay> made_;
};
