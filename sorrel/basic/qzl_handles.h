// The handles accessor through which the objects bound to state variables
// and their screens fetch the framework handles they need.  The application
// implements it over its framework manager and hands it to each object.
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
