#include "src/fpanel/fpanel_refresh.h"

#include "qzl/fpanel/fp2.h"

void fpanel_updateChanges(Qzl_UInt32 mask) {
    Fp2_Handle fp = fp2Handle;
    if (fp != nullptr) fp->updateChanges(fp, static_cast<Qzl_UInt8>(mask));
}

void fpanel_signalDisplay() {
    Fp2_Handle fp = fp2Handle;
    if (fp != nullptr) fp->signalDisplay(fp);
}

void fp2_updateAllChanges() {
    fpanel_updateChanges(FP2_ALL_CHANGES);
    fpanel_signalDisplay();
}

void fp_updateAllChanges() { fp2_updateAllChanges(); }

void fp_instPresetInitialize() {
    Fp2_Handle fp = fp2Handle;
    if (fp != nullptr) fp->instPresetInitialize(fp);
}
