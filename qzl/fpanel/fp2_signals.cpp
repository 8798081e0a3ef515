// The state vector's group signals of the groups the front panel shows: a
// change asks the engine for a full redraw, then updates the display
// objects bound to the variable.
#include "qzl/fpanel/fp2.h"

Fp2Services fp2_services;

namespace {

void frontPanelChange(const Is_IdStruct* d) {
    Fp2_Handle fp = fp2Handle;
    if (fp != nullptr) fp->updateChanges(fp, FP2_ALL_CHANGES);
    if (fp2_services.istateCoupling != nullptr && d != nullptr) fp2_services.istateCoupling(d->idNumber);
}

}  // namespace

void istate_nvramFPGroupSignal(Is_Handle, const Is_IdStruct* d) { frontPanelChange(d); }
void istate_ramFPGroupSignal(Is_Handle, const Is_IdStruct* d) { frontPanelChange(d); }
