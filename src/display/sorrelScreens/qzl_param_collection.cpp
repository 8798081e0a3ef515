/*
 * Gives the collections their shared handles and a check that refuses changes to disabled objects.
 */
#include "src/display/sorrelScreens/qzl_param_collection.h"

#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/status_haps.h"

void CQzlParamCollection::open() {
    if (qzlManager != nullptr) setQzlHandles(qzlManager->getQzlHandles());
}

bool CQzlParamCollection::preupdate(ISubject* subject) {
    IObj* object = nullptr;
    // The enabled flag is read through IObj, so the subject is cast to either class that provides
    // it; a null subject fails both casts and passes.
    if (auto* bound = dynamic_cast<CQzlBaseObj*>(subject)) object = bound;
    else if (auto* simple = dynamic_cast<CSimpleBaseObj*>(subject)) object = simple;
    if (object == nullptr || object->getEnabled()) return true;
    ReportSettingsConflict("Not applicable in current mode");
    return false;
}

void CQzlParamCollection::ReportSettingsConflict(std::string text) {
    if (reportHappening != nullptr) reportHappening(HAP_settingsConflict, text.c_str());
}
