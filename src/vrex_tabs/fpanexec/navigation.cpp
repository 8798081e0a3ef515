// Menu actions of the arrow and select keys.  The menu shown decides what a
// key means: the highlight of a table or register list, the cursor of a
// data-entry grid, a trace's or CCDF graph's cursor, the focused field of a
// settings screen, the value of the active function, or the measurement
// window highlighted.  The code handed on is the key's own (93 up, 94 left,
// 96 right, 97 down).
#include <initializer_list>

#include "qzl/fpanel/fp2_disc.h"
#include "src/display/display.h"
#include "src/display/tracectrlwnd.h"
#include "src/fpanel/fp2proc.h"
#include "src/fpanel/fpanel.h"
#include "src/fpanel/fpan_screens.h"
#include "src/fpanel/screen_focus.h"
#include "src/meas/sensor.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/save_recall.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_actions.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/fpanexec/navigation.h"

// Its address matters as much as its value: exitMenuKey stores the address as the exit menu's
// cargo and exitMenuEditing looks for exactly that address. It must therefore stay one object that
// lives as long as the program.
int meditFlag = 0;

namespace {

enum class Key { Up, Left, Select, Right, Down };

// Select leaves the switch by break and gets 95, the gap between Left's 94 and Right's 96, so each
// key has its own code.
constexpr Qzl_Int16 codeOf(Key k) {
    switch (k) {
        case Key::Up: return 93;
        case Key::Left: return 94;
        case Key::Right: return 96;
        case Key::Down: return 97;
        case Key::Select: break;
    }
    return 95;
}
constexpr bool vertical(Key k) { return k == Key::Up || k == Key::Down; }
// Select has no FormKey and would come out as Down, so callers deal with Select before they call
// form().
constexpr FormKey formKey(Key k) {
    switch (k) {
        case Key::Up: return FormKey::Up;
        case Key::Left: return FormKey::Left;
        case Key::Right: return FormKey::Right;
        default: return FormKey::Down;
    }
}
// The discipline's cursor codes for Left and Right.
constexpr Qzl_Int16 CURSOR_LEFT_CODE = 21, CURSOR_RIGHT_CODE = 22;

// Menus whose keys behave alike share one row. A new row needs a test in rowOf and a case in
// navigationKey.
enum class Row {
    CalTables, CalPoints, FdoTables, FdoPoints, FdoPointsPage2, SaveRecall, Grid, Tags, Gtcs, FullTrace,
    PlainForm, TraceSystem, ExitMenu, EmptyMenu, ChannelSetup, Form, CcdfMarker, CcdfFull, CcdfTable, Default
};

// Menus are compared by address, not by content.
bool in(const Fp2_MenuData* m, std::initializer_list<const Fp2_MenuData*> menus) {
    for (const Fp2_MenuData* x : menus)
        if (m == x) return true;
    return false;
}

// The first match wins, and a menu named in no test gets Default, where the keys act on the active
// function or the window highlight.
Row rowOf(const Fp2_MenuData* m) {
    if (m == MENU_SensorCalTablesMenu) return Row::CalTables;
    if (m == MENU_EditCalTableMenu) return Row::CalPoints;
    if (in(m, {MENU_FDOTablesMenu, MENU_USBFDOTablesChCMenu, MENU_USBFDOTablesChDMenu})) return Row::FdoTables;
    if (in(m, {MENU_EditFDOTableMenu, MENU_EditFDOTableChCMenu, MENU_EditFDOTableChDMenu})) return Row::FdoPoints;
    if (in(m, {MENU_EditFDOTableMenu2, MENU_FDOUnitMenu})) return Row::FdoPointsPage2;
    if (m == MENU_Save_Recall) return Row::SaveRecall;
    if (in(m, {MENU_InputSettingsMenu, MENU_GateMenu, MENU_presetTerminationMenu, MENU_TraceSetupMenu}))
        return Row::Grid;
    if (in(m, {MENU_TagsMenu, MENU_TagsMenu2})) return Row::Tags;
    if (m == MENU_GtcsMenu) return Row::Gtcs;
    if (m == MENU_fullTraceMenu) return Row::FullTrace;
    if (in(m, {MENU_sorrelTraceExamples, MENU_TextEntryMenu})) return Row::PlainForm;
    if (m == MENU_traceSystem) return Row::TraceSystem;
    if (m == MENU_sorrelExitMenu) return Row::ExitMenu;
    if (m == MENU_empty_menu) return Row::EmptyMenu;
    if (m == MENU_sorrelInputSettingsMenu) return Row::ChannelSetup;
    if (in(m, {MENU_sorrelOffsetsMenu, MENU_sorrelInputSettingsUSBOptionMenu, MENU_sorrelAcqnTraceMenu,
               MENU_MeasSetupMenu, MENU_MeasConfigMenu, MENU_network_dhcp, MENU_network_autoip,
               MENU_network_manual, MENU_remote_interfaces, MENU_remote_interfaces2, MENU_sorrelGatesMenu}))
        return Row::Form;
    if (in(m, {MENU_CCDF_Marker_Ctrl, MENU_CCDF_Marker_Trace, MENU_CCDF_Marker_Trace_Ctrl, MENU_CCDF_Trace_Display,
               MENU_StatisticalSettingsMenuOne}))
        return Row::CcdfMarker;
    if (m == MENU_CCDF_Full_Ctrl) return Row::CcdfFull;
    if (in(m, {MENU_CcdfTable, MENU_StatisticalSettingsMenu})) return Row::CcdfTable;
    return Row::Default;
}

// ---- the focused field of a settings screen -------------------------------------------

void form(Key k) {
    if (screenFocus != nullptr) screenFocus->navigate(formKey(k));
}
// Select reaches the focused field without asking the window. Plain forms, the trace system and
// the exit menu use this; formSelect is the guarded variant.
void fieldSelect() {
    if (screenFocus != nullptr) screenFocus->select();
}
// With no focus the answer is false, so a guarded Select then does nothing.
bool windowPassesSelect() { return screenFocus != nullptr && screenFocus->windowPassesSelect(); }
void formSelect() {
    if (windowPassesSelect()) fieldSelect();
}

// ---- the active function ------------------------------------------------------------------

void step(Fp2_AFHandle af, Key k) {
    // Anything but Up counts as a step of -1, so callers let only Up and Down through to here.
    if (af != nullptr) af->step(af, k == Key::Up ? 1 : -1);
}
void cursorCode(Fp2_AFHandle af, Key k) {
    // The discipline gets its own codes, not the key's: Left goes out as 21 instead of 94, Right
    // as 22 instead of 96. Any key but Left would be sent as Right, so callers sort out the others
    // first.
    if (af != nullptr) af->keyCode(af, k == Key::Left ? CURSOR_LEFT_CODE : CURSOR_RIGHT_CODE, FP2_EZR_KEY);
}
// Up and Down step a keypad entry, else move the window highlight; Left and
// Right go to the discipline, which ignores them when nothing is edited.
void defaultKey(Fp2_Handle fp, Fp2_AFHandle af, Key k) {
    if (k == Key::Select) return;
    if (!vertical(k)) return cursorCode(af, k);
    // A null active function or an empty level 1 means no entry is open. Up then sends 93 to the
    // window highlight; with an entry open it steps the value by +1 instead.
    if (af == nullptr || af->getAFPtr(af, 1) == nullptr) return display_moveWindowHighlight(fp, codeOf(k));
    step(af, k);
}
// A value of the exit menu's screen is being edited: its cargo points to
// the edit flag and the flag is set.  A cargo never set (empty) or holding
// anything else (the exit body reads it as the menu it came from) is no
// edit: only the flag's own address is read through.
bool exitMenuEditing(Fp2_MenuHandle menu) {
    if (menu == nullptr) return false;
    return menu->getMenuCargo(menu, MENU_sorrelExitMenu) == reinterpret_cast<std::ptrdiff_t>(&meditFlag) &&
           meditFlag != 0;
}
// A gating start or length entry of the trace system screens is on.
bool gatingEditing(Fp2_AFHandle af) {
    if (af == nullptr) return false;
    // The cargo is taken as a pointer to a 32-bit flag word; no cargo or a zero word both mean
    // that no gating entry is on.
    const auto* word = static_cast<const Qzl_Int32*>(af->getAFCargo(af, AFUN_mytimeGatingStart));
    return word != nullptr && *word != 0;
}

// ---- grids, lists and cursors ------------------------------------------------------------

void redraw(Fp2_Handle fp) {
    if (fp == nullptr) return;
    fp->updateChanges(fp, FP2_ALL_CHANGES);
    fp->signalDisplay(fp);
}
// Without a display or keyboard a key counts as a single press.
bool autoRepeat() { return display != nullptr && display->keyboard != nullptr && display->keyboard->autoRepeat; }
// The window supplies its own cursor routine and may have none, in which case the key is dropped.
// The repeat state goes along with the code, whereas gridKey reports no repeat.
void moveCursor(ScreenWndInst_t* w, Key k) {
    if (w != nullptr && w->moveCursor != nullptr) w->moveCursor(w, codeOf(k), autoRepeat());
}
// Toggles between cursor numbers 0 and 1: active 0 gives (0 + 1) % 2 = 1, active 1 gives 0.
// Without a window CURSOR_2 is the answer.
int otherCursor(const ScreenWndInst_t* w) { return w != nullptr ? (w->activeCursor + 1) % 2 : CURSOR_2; }

// The last return serves the trace set-up menu, the one Grid menu not tested above it. A menu
// added to that row needs its own test here, or its keys would move the trace set-up cursor.
ScreenWndInst_t* gridOf(const Fp2_MenuData* m) {
    if (display == nullptr) return nullptr;
    if (m == MENU_InputSettingsMenu) return display->inputSettingsWnd;
    if (m == MENU_GateMenu) return display->gateWnd;
    if (m == MENU_presetTerminationMenu) return display->presetWnd;
    return display->traceSetupWnd;
}
void gridKey(Fp2_Handle fp, Fp2_MenuHandle menu, const Fp2_MenuData* m, Key k) {
    if (k != Key::Select) {
        ScreenWndInst_t* w = gridOf(m);
        if (w != nullptr && w->moveCursor != nullptr) w->moveCursor(w, codeOf(k), false);
        // The redraw is requested even if there was no window to move a cursor in.
        return redraw(fp);
    }
    // Preset termination asks for confirmation; the other grids act as if their own key 1 had been
    // pressed.
    if (m == MENU_presetTerminationMenu) return menu->menu(menu, MENU_resetConfirmationMenu);
    menu->pushKey(menu, 1, m);  // its Change key
}

// The gate shown is the one that runs perpetually: its cursors stay.
bool perpetualGateShown() {
    return fpanel_isAnyPerpetualGateStateActive() && fpanel_activePerpetualGateState() == fpanel_gateSel();
}
void tagsKey(Key k) {
    ScreenWndInst_t* w = display != nullptr ? display->tagsWnd : nullptr;
    if (w == nullptr) return;
    // A key that does not repeat ends a repeat: the events it held go now.
    if (!autoRepeat()) tagsWnd_onAutoRepeatOff(w);
    // Select is dropped only after the repeat check above, so it too can end a repeat.
    if (k == Key::Select) return;
    if (!vertical(k)) {
        if (!perpetualGateShown()) moveCursor(w, k);
        return;
    }
    // Up and Down swap cursors in cursor mode only; Left and Right were handled above and do not
    // depend on the mode.
    if (w->editingMode != CURSOR_MODE) return;
    // Worked out once, before either call below, so that both would be given the same cursor
    // number.
    const int n = otherCursor(w);
    if (k == Key::Up) fpanel_CCDFtraceCtrlCursorChange(n);
    if (!perpetualGateShown()) fpanel_traceCtrlCursorChange(n);
}
// With the window's gate control off, all keys are ignored. Otherwise Left and Right move the
// active cursor, and Up and Down both swap to the other one, so their direction makes no
// difference.
void fullTraceKey(Key k) {
    ScreenWndInst_t* w = display != nullptr ? display->fullTraceWnd : nullptr;
    if (w == nullptr || !w->gateCtrl || k == Key::Select) return;
    if (!vertical(k)) return moveCursor(w, k);
    if (w->changeCursor != nullptr) w->changeCursor(w, w->activeCursor == CURSOR_1 ? CURSOR_2 : CURSOR_1);
}
// The window may be null: Up and Down then still select CURSOR_2 through otherCursor, while Left
// and Right are dropped by moveCursor.
void ccdfKey(ScreenWndInst_t* w, Key k) {
    if (k == Key::Select) return;
    if (vertical(k)) {
        fpanel_CCDFtraceCtrlCursorChange(otherCursor(w));
        return;
    }
    moveCursor(w, k);
}

// ---- the table editors --------------------------------------------------------------------

void assertNever(int line) { handle_assert_error("0", "src/vrex_tabs/fpanexec/navigation", line); }

// Select in the cal-factor point editor: the column under the cursor is edited.
void editCalColumn(Fp2_MenuHandle menu) {
    // The cursor's column picks which key of the hidden menu is pressed, and that key opens the
    // entry. Column types 1 and 3 share key 2; an unknown type presses nothing and is reported as
    // an assertion.
    switch (cfTable->cf_changeType()) {
        case 0: menu->pushKey(menu, 1, MENU_hiddenMenu); return;   // frequency
        case 1:
        case 3: menu->pushKey(menu, 2, MENU_hiddenMenu); return;   // cal factor
        case 2: menu->pushKey(menu, 3, MENU_hiddenMenu); return;   // table name
        default: assertNever(__LINE__);
    }
}
void editFdoColumn(Fp2_MenuHandle menu) {
    const int column = fdoTable->cursorPosition_q();
    // Checked before the column becomes a key number: columns 0 to 2 press keys 1 to 3, so column
    // 2 presses key 3.
    if (column < 0 || column > 2) return assertNever(__LINE__);
    // Either USB channel's flag is enough to choose the USB editor's hidden menu.
    const bool usb = fdoTable->USBFdoTablesScreenChCEnable || fdoTable->USBFdoTablesScreenChDEnable;
    menu->pushKey(menu, Qzl_Int16(column + 1), usb ? MENU_EditFDOTableMenu_Hidden : MENU_EditFDOTableNewMenu_Hidden);
}
const Fp2_MenuData* fdoEditorOf(const Fp2_MenuData* m) {
    if (m == MENU_USBFDOTablesChCMenu) return MENU_EditFDOTableChCMenu;
    if (m == MENU_USBFDOTablesChDMenu) return MENU_EditFDOTableChDMenu;
    return MENU_EditFDOTableMenu;
}

void calTablesKey(Fp2_Handle fp, Fp2_AFHandle af, Fp2_MenuHandle menu, Key k) {
    if (cfTable == nullptr) return;
    if (vertical(k)) return cfTable->moveEditCalCursor(codeOf(k));
    if (k != Key::Select) return defaultKey(fp, af, k);
    // The editor's menu is put up before the table is told to start editing.
    menu->menu(menu, MENU_EditCalTableMenu);
    cfTable->editCalValues();
}
// All four arrows move the cursor here, unlike the table list, where Left and Right go to the
// active function.
void calPointsKey(Fp2_MenuHandle menu, Key k) {
    if (cfTable == nullptr) return;
    if (k == Key::Select) return editCalColumn(menu);
    cfTable->moveCfCursor(codeOf(k));
}
void fdoTablesKey(Fp2_Handle fp, Fp2_AFHandle af, Fp2_MenuHandle menu, const Fp2_MenuData* m, Key k) {
    if (fdoTable == nullptr) return;
    if (vertical(k)) return fdoTable->moveTableCursor(codeOf(k));
    if (k != Key::Select) return defaultKey(fp, af, k);
    // The editor is chosen from `m`, the list menu read before this change, so a channel C list
    // leads to the channel C editor.
    menu->menu(menu, fdoEditorOf(m));
    fdoTable->editValues();
}
void fdoPointsKey(Fp2_MenuHandle menu, Key k) {
    if (fdoTable == nullptr) return;
    if (k == Key::Select) return editFdoColumn(menu);
    fdoTable->moveTablePointsCursor(codeOf(k));
}

// ---- the settings screens -----------------------------------------------------------------

// Channel set-up of C or D without a sensor: its keys do nothing.
bool setupChannelFitted() {
    const channel_t ch = fpanel_inputSettingsCh();
    // Channels other than C and D pass without a look at their sensor. C and D need a channel
    // object, a sensor and a series other than NO_SENSOR.
    if (ch != CHANNEL_C && ch != CHANNEL_D) return true;
    const Channel* c = channels[ch];
    return c != nullptr && c->sensor != nullptr && c->sensor->type.series != NO_SENSOR;
}
void channelSetupKey(Key k) {
    if (k != Key::Select) {
        if (setupChannelFitted()) form(k);
        return;
    }
    if (windowPassesSelect() && setupChannelFitted()) fieldSelect();
}
void formKeyOf(const Fp2_MenuData* m, Key k) {
    if (k != Key::Select) return form(k);
    // The reference points are stored before the field sees Select, and even if the window then
    // does not pass Select on.
    if (m == MENU_MeasConfigMenu && sorrelDisplays != nullptr)
        sorrelDisplays->measConfigScreen().storeCurrentRefPoints();
    formSelect();
}
void traceSystemKey(Fp2_AFHandle af, Key k) {
    if (!gatingEditing(af)) {
        if (k == Key::Select) return fieldSelect();
        return form(k);
    }
    if (k == Key::Select) {
        // During a gating entry Select ends it: the pop-up area is restored and the active
        // function stack cleared, and the focused field gets no Select.
        restorePopUpArea();
        if (af != nullptr) af->clearAFStack(af);
        return;
    }
    if (vertical(k)) return step(af, k);
    cursorCode(af, k);
}
void exitMenuKey(Fp2_Handle fp, Fp2_AFHandle af, Fp2_MenuHandle menu, Key k) {
    if (k == Key::Down) return defaultKey(fp, af, k);  // Down has no row of its own there
    if (k == Key::Select) {
        fieldSelect();
        // Asked after the field has had its Select, since that may change the focus. If no field
        // is left the flag keeps its value; the cargo is set in either case, and while the flag is
        // 0 exitMenuEditing still answers no.
        if (screenFocus != nullptr && screenFocus->hasField()) meditFlag = 1;
        menu->setMenuCargo(menu, MENU_sorrelExitMenu, reinterpret_cast<std::ptrdiff_t>(&meditFlag));
        return;
    }
    // Before an edit the arrows walk the fields; during one, Up adds a step and Left and Right
    // move within the entry.
    if (!exitMenuEditing(menu)) return form(k);
    if (k == Key::Up) return step(af, k);
    cursorCode(af, k);
}
void emptyMenuKey(Fp2_AFHandle af, Fp2_MenuHandle menu, Key k) {
    if (k == Key::Select) return;
    // The test reads the exit menu's cargo although the empty menu is shown, so an edit begun
    // there goes on taking arrow keys here. Down steps by -1 in this menu. Without an edit the key
    // is only logged.
    if (!exitMenuEditing(menu)) {
        pell_printf("Error In Wrong Key Handler **\n");
        return;
    }
    if (vertical(k)) return step(af, k);
    cursorCode(af, k);
}

void navigationKey(Fp2_Handle fp, Fp2_AFHandle af, Key k) {
    // The global menu handle is used, not the one passed to the key actions, and without it all
    // five keys do nothing.
    Fp2_MenuHandle menu = menuHandle;
    if (menu == nullptr) return;
    // Read once, before a handler can change the menu, so the row and the handler work from the
    // same menu.
    const Fp2_MenuData* m = menu->getMenu(menu);
    switch (rowOf(m)) {
        case Row::CalTables: return calTablesKey(fp, af, menu, k);
        case Row::CalPoints: return calPointsKey(menu, k);
        case Row::FdoTables: return fdoTablesKey(fp, af, menu, m, k);
        case Row::FdoPoints: return fdoPointsKey(menu, k);
        case Row::FdoPointsPage2:
            // On this page Up and Down go to the active function or window highlight, Left and
            // Right move the point cursor, and Select does nothing.
            if (vertical(k)) return defaultKey(fp, af, k);
            if (k != Key::Select && fdoTable != nullptr) fdoTable->moveTablePointsCursor(codeOf(k));
            return;
        case Row::SaveRecall:
            // Select ends here too, because defaultKey drops it.
            if (!vertical(k)) return defaultKey(fp, af, k);
            if (saveRecall != nullptr) saveRecall->moveCursor(codeOf(k));
            return redraw(fp);
        case Row::Grid: return gridKey(fp, menu, m, k);
        case Row::Tags: return tagsKey(k);
        case Row::Gtcs: return formKeyOf(m, k);
        case Row::FullTrace: return fullTraceKey(k);
        case Row::PlainForm: return k == Key::Select ? fieldSelect() : form(k);
        case Row::TraceSystem: return traceSystemKey(af, k);
        case Row::ExitMenu: return exitMenuKey(fp, af, menu, k);
        case Row::EmptyMenu: return emptyMenuKey(af, menu, k);
        case Row::ChannelSetup: return channelSetupKey(k);
        case Row::Form: return formKeyOf(m, k);
        case Row::CcdfMarker: return ccdfKey(display != nullptr ? display->ccdfMarkerScreen : nullptr, k);
        case Row::CcdfFull: return ccdfKey(display != nullptr ? display->ccdfFullScreen : nullptr, k);
        case Row::CcdfTable:
            // Only Up and Down walk the fields here; Left and Right go on to the active function.
            if (k == Key::Up || k == Key::Down) return form(k);
            if (k == Key::Select) return formSelect();
            return defaultKey(fp, af, k);
        case Row::Default: return defaultKey(fp, af, k);
    }
}

}  // namespace

// This and the four actions below differ only in the key they name; the menu shown is looked up at
// the time of the press.
void W_R_fp_execute_8(Fp2_Handle fp, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    navigationKey(fp, af, Key::Up);
}
void W_S_fp_execute_8(Fp2_Handle fp, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    navigationKey(fp, af, Key::Left);
}
void W_T_fp_execute_8(Fp2_Handle fp, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    navigationKey(fp, af, Key::Select);
}
void W_U_fp_execute_8(Fp2_Handle fp, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    navigationKey(fp, af, Key::Right);
}
void W_V_fp_execute_8(Fp2_Handle fp, Fp2_AFHandle af, Fp2_MenuHandle, void*, void*, void*) {
    navigationKey(fp, af, Key::Down);
}
