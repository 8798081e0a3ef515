// The handle accessor through which the display object model and its screens
// fetch the framework handles they need.  CQzlHandles answers every request
// from the framework manager's current handles, so a handle the manager
// replaces is seen at once.
#pragma once

#include "qzl/fpanel/fp2.h"

struct Is_HandleRec;
struct Mcat_Handle;
struct Mcat_MessageNode;
struct Se_HandleRec;
struct Scpi_LanguageHandle;
struct Hihr_Handle;
struct HrScpiHandle;
struct Hr_TeeHandle;
struct Scum_Handle;
class QzlManager;

class IQzlHandles {
public:
    virtual Is_HandleRec* Istate() = 0;
    virtual Mcat_Handle* Mcat() = 0;
    virtual Se_HandleRec* Se() = 0;
    virtual Scpi_LanguageHandle* Scpi() = 0;
    virtual Fp2_Handle Fp2() = 0;
    virtual Fp2_MenuHandle Fp2Menu() = 0;
    virtual Fp2_AFHandle Fp2AF() = 0;
    virtual Hihr_Handle* Hihr() = 0;
    virtual HrScpiHandle* Shr() = 0;
    virtual Hr_TeeHandle* Thr() = 0;
    virtual Scum_Handle* Scum() = 0;
    // Shows the menu (when given) and activates the active function (when given).
    virtual void activateMenu(const Fp2_Menu* menu, Fp2_AfunCell activeFunction) = 0;
    // The catalogue text of the message in the current language; "?" for none.
    virtual const char* getMessage(const Mcat_MessageNode* message) = 0;

    virtual ~IQzlHandles() = default;
};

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
