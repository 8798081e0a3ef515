/*
 * Passes redraw, preset and suffix requests to the front-panel engine and answers questions about
 * its menu and active entry. The engine's handles are tested at each call, and the table's items
 * are reached through the cells in fpanelCells.
 */
#include "src/fpanel/fpanel_refresh.h"

#include "qzl/fpanel/fp2.h"

void fpanel_updateChanges(Qzl_UInt32 mask) {
    Fp2_Handle fp = fp2Handle;
    // Only the low eight bits reach the engine: 0x1FF arrives as 0xFF.
    if (fp != nullptr) fp->updateChanges(fp, static_cast<Qzl_UInt8>(mask));
}

void fpanel_signalDisplay() {
    Fp2_Handle fp = fp2Handle;
    if (fp != nullptr) fp->signalDisplay(fp);
}

void fp2_updateAllChanges() {
    // The bits must be set before the signal, which draws what is marked by then.
    fpanel_updateChanges(FP2_ALL_CHANGES);
    fpanel_signalDisplay();
}

void fp_updateAllChanges() { fp2_updateAllChanges(); }

FpanelCells fpanelCells;

bool fp_selfTestMenuShown() {
    Fp2_MenuHandle m = menuHandle;
    if (m == nullptr) return false;
    const Fp2_MenuData* top = m->getMenu(m);
    for (Fp2_MenuCell cell : fpanelCells.selfTestMenus)
        if (cell != nullptr && top == *cell) return true;
    return false;
}

bool fpanel_videoAvgCountActive() {
    Fp2_AFHandle af = afHandle;
    const Fp2_AfunCell count = fpanelCells.videoAvgCount;
    return af != nullptr && count != nullptr && af->getAFPtr(af, 1) == *count;
}

void fpanel_setAnalogMaxSuffix(int units) {
    Fp2_AFHandle af = afHandle;
    const Fp2_AfunCell anaMax = fpanelCells.anaMax;
    // Units index a four-entry array, so 4 or -1 leaves the suffix as it was.
    if (af == nullptr || anaMax == nullptr || units < 0 || units > 3) return;
    const Fp2_SuffCell suffix = fpanelCells.unitSuffixes[units];
    if (suffix != nullptr) af->setCurrSuffix(af, *anaMax, *suffix);
}

void fp_instPresetInitialize() {
    Fp2_Handle fp = fp2Handle;
    if (fp != nullptr) fp->instPresetInitialize(fp);
}
