#include "src/qzl/qzl_handles.h"

#include "qzl/core/mcat.h"
#include "src/qzl/qzl_manager.h"

Is_HandleRec* CQzlHandles::Istate() { return qzlManager->GetIStateHandle(); }
Mcat_Handle* CQzlHandles::Mcat() { return qzlManager->GetMcatHandle(); }
Se_HandleRec* CQzlHandles::Se() { return qzlManager->GetFpSemevalHandle(); }
Fp2_Handle CQzlHandles::Fp2() { return qzlManager->GetFrontPanelHandle(); }
Fp2_MenuHandle CQzlHandles::Fp2Menu() { return qzlManager->GetSoftkeyMenuHandle(); }
Fp2_AFHandle CQzlHandles::Fp2AF() { return qzlManager->GetAfunHandle(); }
Hihr_Handle* CQzlHandles::Hihr() { return qzlManager->GetHrStatusHandle(); }
Hr_TeeHandle* CQzlHandles::Thr() { return qzlManager->GetHrFpTeeHandle(); }
Scum_Handle* CQzlHandles::Scum() { return qzlManager->GetFpScumHandle(); }

void CQzlHandles::activateMenu(const Fp2_Menu* menu, Fp2_AfunCell activeFunction) {
    if (menu != nullptr) {
        Fp2_MenuHandle m = Fp2Menu();
        if (m != nullptr) m->menu(m, menu);
    }
    if (activeFunction != nullptr) {
        Fp2_AFHandle af = Fp2AF();
        if (af != nullptr) af->activate(af, *activeFunction, FP2_ROLE_ALL, &fp2_useTables);
    }
}

const char* CQzlHandles::getMessage(const Mcat_MessageNode* message) {
    if (message == nullptr) return "?";
    Mcat_Handle* mcat = Mcat();
    return mcat == nullptr ? "" : mcat->getMessage(mcat, message);
}
