// The instrument's state, evaluator and front-panel engine with channels A
// and B (kesto heads, CW), and a calculation of four window records that
// stand still (no measurement task): what the menu helpers and callbacks
// read and write.
#pragma once

#include "src/display/display.h"
#include "src/fpanel/fpanel.h"
#include "src/fpanel/fpanel_ceng.h"
#include "src/meas/calculate.h"
#include "src/meas/meas_state.h"
#include "src/scpi/unit_multipliers.h"
#include "src/meas/window.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "tests/src/scpi/channels_fixture.h"
#include "tests/support/popup_requests.h"

class FpanelHelpers : public ChannelsAB {
protected:
    void SetUp() override {
        ChannelsAB::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the rest would run on a half-built instrument.
        if (HasFatalFailure()) return;
        saved = calculate;
        for (int w = 0; w < NUMBER_OF_WINDOWS; ++w) {
            records[w] = window_tag{};
            records[w].window = window_t(w);
            // Copies the stored modes of the window's two feeds into its record: for the lower
            // window, 1 * 2 + f gives elements 2 and 3. Tests can then read either place after a
            // change.
            records[w].measModeChange = [](windowInst_t* r) {
                for (int f = 0; f < 2; ++f)
                    r->feed[f].measMode = measMode_t(istReadEnum(IST_calc_measMode, r->window * 2 + f));
            };
            // These do nothing, but they have to be set: the records start with null function
            // pointers, and a helper that called one would crash.
            records[w].measHoldChange = [](windowInst_t*) {};
            records[w].clearAllConditions = [](windowInst_t*, conditionDataType_t) {};
            records[w].setCondition = [](windowInst_t*, condition_t, int) {};
            records[w].clearCondition = [](windowInst_t*, condition_t, int) {};
            // Notes the new function without connecting anything, as there is no measurement
            // behind the window.
            records[w].makeConnections = [](windowInst_t* r, function_t f) { r->measurementFunction = f; };
            calc.windows[w] = &records[w];
        }
        // The global now points into this fixture, so TearDown puts the old pointer back before
        // the object goes.
        calculate = &calc;
        fpWindows.active_window = UPPER_WINDOW;
        fpWindows.currentSuffix = FP_DEFAULT;
        ensurePopUpManager();
        // Throws away requests made before the test, so that a test's own come first.
        takePopUpRequests();
    }
    void TearDown() override {
        calculate = saved;
        ChannelsAB::TearDown();
    }
    // The value goes through a bare pointer, so the type tag has to match the C++ type of v. The
    // index picks a channel, window or feed, depending on the item.
    void writeF64(const Is_IdStruct* item, Qzl_Float64 v, int index = 0) {
        is->safeWrite(is, item, &v, index, QZL_TYPE_F64);
    }
    void writeBool(const Is_IdStruct* item, Qzl_Boolean v, int index = 0) {
        is->safeWrite(is, item, &v, index, QZL_TYPE_BOOLEAN);
    }

    CalculateInst_t calc{};
    window_tag records[NUMBER_OF_WINDOWS];
    CalculateInst_t* saved = nullptr;
};
