// The handles accessor of the objects and screens (sorrel/basic/qzl_handles.h)
// over the framework manager: CQzlHandles answers every request from the
// manager's current handles, so a handle the manager replaces is seen at
// once.
#pragma once

#include "qzl/fpanel/fp2.h"
#include "sorrel/basic/qzl_handles.h"

class QzlManager;

class CQzlHandles : public IQzlHandles {
public:
    explicit CQzlHandles(QzlManager* manager) : qzlManager(manager) {}

    Is_HandleRec* Istate() override;
    Mcat_Handle* Mcat() override;
    Se_HandleRec* Se() override;
    Scpi_LanguageHandle* Scpi() override { return nullptr; }  // no SCPI parser belongs to the front panel
    Fp2_Handle Fp2() override;
    Fp2_MenuHandle Fp2Menu() override;
    Fp2_AFHandle Fp2AF() override;
    Hihr_Handle* Hihr() override;
    HrScpiHandle* Shr() override { return nullptr; }  // not handed to the display objects
    Hr_TeeHandle* Thr() override;
    Scum_Handle* Scum() override;
    void activateMenu(const Fp2_Menu* menu, Fp2_AfunCell activeFunction) override;
    const char* getMessage(const Mcat_MessageNode* message) override;

private:
    QzlManager* qzlManager;
};
