// The points of the correction tables added and changed from the front
// panel: the frequency of a new or changed point is checked against the
// table first, a duplicate restarting its entry, and an insertion goes on to
// the point's cal factor or offset.  Task FPAN.
#include "src/display/popupmgr.h"
#include "src/fpanel/fpanel.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_table.h"

namespace {

// They tell duplicateFreq_fp whether the refused frequency belongs to a changed point or to a new
// one.
constexpr Qzl_Int16 CHANGE_KEY = 1, INSERT_KEY = 2;
constexpr int KEYPAD_ROLES = 7;

void showMenu(Fp2_MenuHandle menu, const Fp2_MenuData* toMenu) {
    if (menu != nullptr && toMenu != nullptr) menu->menu(menu, toMenu);
}

void waitPopUpsClear() {
    if (popUpMgr != nullptr) popUpMgr->waitAllPopUpsClear(popUpMgr);
}

void activate(Fp2_AFHandle af, Fp2_AFPtr afun) {
    if (af != nullptr && afun != nullptr) af->activate(af, afun, KEYPAD_ROLES, &fp2_useTables);
}

}  // namespace

void fpanel_fdoTable_TableOnOff(Fp2_MenuHandle menu, Fp2_AFHandle af, Fp2_AFPtr afun, const Fp2_MenuData* toMenu) {
    if (fdoTable == nullptr || af == nullptr) return;
    const FdoSet set = fdoTable->screenSet();
    const uint16_t t = fdoTable->getHighlightedTable();
    // An empty table, or one whose lists are not equal, is not switched: neither the menu nor the
    // setting changes.
    if (fdoTable->getSize(set, t) == 0 || !fdoTable->listsEqual(set, t)) return;
    showMenu(menu, toMenu);
    // The on/off setting is moved by one step of its active function; a failure is only logged,
    // and the new menu stays.
    const Qzl_Happening hap = af->stepAF(af, afun, 1, &fp2_useTables);
    if (hap != hap_OK) pell_printf("fpanel_fdoTable_ChATableOnOff: stepAF UP error %d\n", int(hap));
}

void fpanel_cfInsertionMenu(Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_MenuHandle menu, const Fp2_MenuData* toMenu) {
    showMenu(menu, toMenu);
    // Pop-ups still on the screen are waited out before the table is touched, so the entry opens
    // on a clear screen.
    waitPopUpsClear();
    // The insertion comes before the activation, so the keypad entry opens on the point just
    // inserted. Without a table the menu and the entry still come up.
    if (cfTable != nullptr) cfTable->insertTableCf();
    activate(af, afun);
}

void fpanel_offsetInsertionMenu(Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_MenuHandle menu, const Fp2_MenuData* toMenu) {
    showMenu(menu, toMenu);
    // The same order as for cal factors: menu, pop-ups, insertion, and only then the keypad entry.
    waitPopUpsClear();
    if (fdoTable != nullptr) fdoTable->insertTableOffset();
    activate(af, afun);
}

void fpanel_insertCfPoint(const char* range, Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_MenuHandle menu,
                          const Fp2_MenuData* nextMenu, const Fp2_MenuData* backMenu) {
    if (cfTable == nullptr) return;
    // Zero means the frequency was accepted, and the entry goes on to the factor with nextMenu.
    // Any other result is handled as a duplicate, which gets backMenu so that the frequency can be
    // typed again.
    if (cfTable->insertTableFreqDone(range) == 0) fpanel_cfInsertionMenu(af, afun, menu, nextMenu);
    else duplicateFreq_fp(af, menu, backMenu, INSERT_KEY);
}

void fpanel_insertOffsetPoint(const char* range, Fp2_AFHandle af, Fp2_AFPtr afun, Fp2_MenuHandle menu,
                              const Fp2_MenuData* nextMenu, const Fp2_MenuData* backMenu) {
    if (fdoTable == nullptr) return;
    if (fdoTable->insertTableFreqDone(range) == 0) fpanel_offsetInsertionMenu(af, afun, menu, nextMenu);
    else duplicateFreq_fp(af, menu, backMenu, INSERT_KEY);
}

void fpanel_changeCfFreqPoint(const char* range, Fp2_AFHandle af, Fp2_MenuHandle menu, const Fp2_MenuData* toMenu) {
    if (cfTable == nullptr) return;
    // The table is asked before anything is shown, so a refused frequency leaves this function
    // without a redraw. A change has no second value to enter, which is why no active function is
    // passed in.
    if (cfTable->editTableFreqDone(range) != 0) {
        duplicateFreq_fp(af, menu, toMenu, CHANGE_KEY);
        return;
    }
    showMenu(menu, toMenu);
    // The redraw waits for the pop-ups, so that it does not compete with one for the screen.
    waitPopUpsClear();
    cfTable->drawCfScreen();
}

void fpanel_changeFdoFreqPoint(const char* range, Fp2_AFHandle af, Fp2_MenuHandle menu,
                               const Fp2_MenuData* toMenu) {
    if (fdoTable == nullptr) return;
    // As for cal factors, a nonzero result restarts the entry, here marked as a change and not an
    // insertion.
    if (fdoTable->editTableFreqDone(range) != 0) {
        duplicateFreq_fp(af, menu, toMenu, CHANGE_KEY);
        return;
    }
    showMenu(menu, toMenu);
    fdoTable->drawTablePointsScreen();
}
