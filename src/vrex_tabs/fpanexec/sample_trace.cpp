// Menu actions of the sample screens' menus: the short and the full-width
// sample trace graphs with the way back from the one shown (prevTraceMenu),
// the working set of gate-, trace- and trigger-control screens between which
// the switching keys move, and the sorrel menu's key.
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/display/velloch.h"
#include "src/display/velloch/display.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/fpan_windows.h"
#include "src/fpanel/screen_focus.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/fpanexec/af_hooks.h"

namespace {

// Which sample graph is shown: the cargo of MENU_sorrelTraceExamples points here.
enum SampleGraph { SHORT_GRAPH = 1, FULL_WIDTH_GRAPH = 2 };
int prevTraceMenu = 0;

// The control screens' identities: the cargo of MENU_traceSystem points to
// the one shown.
const int GATE_CONTROL = 1, TRACE_CONTROL = 2, TRIGGER_CONTROL = 3;

struct ControlScreen {
    const int* identity;
    SampleScreen* screen;
    DsWindow window;
};

ControlScreen controlScreen(const int* identity) {
    if (identity == &GATE_CONTROL) return {identity, gateControlForm, gateControlWindow};
    if (identity == &TRACE_CONTROL) return {identity, traceControlForm, traceControlWindow};
    if (identity == &TRIGGER_CONTROL) return {identity, triggerControlForm, triggerControlWindow};
    return {nullptr, nullptr, 0};
}

const int* shownControl() {
    if (menuHandle == nullptr) return nullptr;
    return reinterpret_cast<const int*>(menuHandle->getMenuCargo(menuHandle, MENU_traceSystem));
}

void closeCurrentWindow() {
    if (screenFocus != nullptr) screenFocus->closeWindow();
}

void focusField() {
    if (screenFocus != nullptr) screenFocus->focusField();
}

// Shows the control screen `identity`, taking down the one `leaving` (null
// when none is shown yet).
void showControl(const int* identity, const int* leaving) {
    const ControlScreen x = controlScreen(identity);
    if (x.screen == nullptr) return;
    closeCurrentWindow();
    if (leaving != nullptr) velloch_hide(controlScreen(leaving).window);
    display_hideMeasurementWindows(x.window);
    dsshow(x.window);
    velloch_hide(fpWindows.softkeysWindow);
    x.screen->open();
    x.screen->setFocus();
    focusField();
    x.screen->draw();
    menuHandle->setMenuCargo(menuHandle, MENU_traceSystem, reinterpret_cast<std::ptrdiff_t>(identity));
}

// A switching key: from one of the two other screens to `identity`.
void switchTo(const int* identity) {
    const int* shown = shownControl();
    if (menuHandle == nullptr || controlScreen(shown).screen == nullptr || shown == identity) return;
    showControl(identity, shown);
}

void showGraph(int graph) {
    prevTraceMenu = graph;
    if (menuHandle != nullptr)
        menuHandle->setMenuCargo(menuHandle, MENU_sorrelTraceExamples, reinterpret_cast<std::ptrdiff_t>(&prevTraceMenu));
}

}  // namespace

// ---- the sample graphs ---------------------------------------------------------------------
// Key 0: the graph shown taken down, the measurement windows back.
void W_C_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (menuHandle == nullptr) return;
    const auto* graph = reinterpret_cast<const int*>(menuHandle->getMenuCargo(menuHandle, MENU_sorrelTraceExamples));
    if (graph == nullptr) return;
    if (*graph == SHORT_GRAPH) {
        closeCurrentWindow();
        hide(graphSorrelWindow);
        display_restoreMeasurementWindows();
    } else if (*graph == FULL_WIDTH_GRAPH) {
        closeCurrentWindow();
        hide(fullWidthSingleGraphWindow);
        display_restoreMeasurementWindows();
        velloch_show(fpWindows.softkeysWindow);
    }
}
// Short Trace.
void W_E_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { showGraph(SHORT_GRAPH); }
void W_D_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (sorrelGraph == nullptr) return;
    display_hideMeasurementWindows(graphSorrelWindow);
    dsshow(graphSorrelWindow);
    sorrelGraph->open();
    sorrelGraph->draw();
}
// Full width Trace.
void W_G_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { showGraph(FULL_WIDTH_GRAPH); }
void W_F_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (fullWidthTrace == nullptr) return;
    closeCurrentWindow();
    display_hideMeasurementWindows(fullWidthSingleGraphWindow);
    dsshow(fullWidthSingleGraphWindow);
    velloch_hide(fpWindows.softkeysWindow);
    fullWidthTrace->open();
    focusField();
    fullWidthTrace->draw();
}

// ---- the working system -----------------------------------------------------------------------
// Working System: no gating entry being edited, then the gate-control screen.
void W_I_fp_execute_5(Fp2_Handle, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    afunEdit = 0;
    if (af != nullptr) af->setAFCargo(af, AFUN_mytimeGatingStart, &afunEdit);
}
void W_H_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (menuHandle != nullptr) showControl(&GATE_CONTROL, nullptr);
}
void W_K_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { switchTo(&GATE_CONTROL); }
void W_L_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { switchTo(&TRACE_CONTROL); }
void W_M_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) { switchTo(&TRIGGER_CONTROL); }
// Key 0: the screen shown taken down, and both menus left.
void W_J_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    if (menuHandle == nullptr) return;
    const ControlScreen shown = controlScreen(shownControl());
    if (shown.screen != nullptr) {
        closeCurrentWindow();
        velloch_hide(shown.window);
        display_restoreMeasurementWindows();
        velloch_show(fpWindows.softkeysWindow);
    }
    menuHandle->popMenu(menuHandle);
    menuHandle->popMenu(menuHandle);
}

// ---- the sorrel menu ----------------------------------------------------------------------------
// Its key hides the object library's test form, which this meter never
// makes: the key only shows the trigger menu.
void W_N_fp_execute_5(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {}
