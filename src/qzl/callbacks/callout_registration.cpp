// The callouts' registration with the framework's modules, which call them
// by name: the active functions' readout and the names' entry room, the key
// press, the soft-key menu's and the front panel's drawing, and the update
// of the human-interface reporter.  Start-up registers them once the
// framework manager has opened the modules.
#include "qzl/core/hihr.h"
#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"

void registerFrontPanelCallouts(const QzlManager& manager) {
    if (Hihr_Handle* hihr = manager.GetHrStatusHandle(); hihr != nullptr)
        hihr->registerFunction(hihr, "update", displayHIHRUpdate, nullptr);
    if (Fp2_AFHandle af = manager.GetAfunHandle(); af != nullptr) {
        if (af->registerFunction(af, "AFDisplay", AFDisplayCallback, nullptr) != hap_OK)
            vantor1_printf(logLevelFault,
                           "registerFrontPanelCallouts(): registerFunction( ..., \"AFDisplay\" ) failed.\n");
        if (af->registerFunction(af, "EntryRoom", entryRoomCallback, nullptr) != hap_OK)
            vantor1_printf(logLevelFault,
                           "registerFrontPanelCallouts(): registerFunction( ..., \"EntryRoom\" ) failed.\n");
    }
    if (Fp2_MenuHandle menu = manager.GetSoftkeyMenuHandle(); menu != nullptr)
        menu->registerFunction(menu, "KeyDisplay", keyDisplayCallback, nullptr);
    Fp2_Handle fp = manager.GetFrontPanelHandle();
    if (fp == nullptr) return;
    fp->registerFunction(fp, "keyPress", keyPressCallback, nullptr);
    fp->registerFunction(fp, "KeyDisplay", keyDisplayCallback, nullptr);
    fp->registerFunction(fp, "MenuTitle", menuTitleCallback, nullptr);
    fp->registerFunction(fp, "MenuDone", menuDoneCallback, nullptr);
}
