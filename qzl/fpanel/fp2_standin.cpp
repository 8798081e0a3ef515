/*
 * Supplies a minimal engine: fp2_open makes one record holding a control, a menu and an
 * active-function handle, fills some of their slots and enters the latter two in the name
 * registry, where getHandle finds them. Calls on the control or menu handle get back to the whole
 * record by address. Showing a menu or activating a function just stores a pointer, and functions
 * offered for registration are accepted and dropped. Closing the control handle frees all three
 * together.
 */
#include "qzl/fpanel/fp2.h"

#include <cstring>
#include <new>

// The stand-in engine needs no table; any record will do.
static const Fp2_ControlInfo controlInfo{};
const Fp2_ControlInfo* const inst_fpanel = &controlInfo;

namespace {

// Stand-in menus: distinct addresses are all that is needed of them.
const Fp2_MenuData initialMenu{};
const Fp2_MenuData warningMenu{};
const Fp2_MenuData shutdownMenu{};
const Fp2_MenuData presetMenu{};

// The control record has to stay the first member, because of() casts a control handle straight to
// the whole record.
struct StandIn {
    Fp2_HandleRec control;
    Fp2_MenuHandleRec menu;
    Fp2_AFHandleRec af;
    const Fp2_MenuData* previous;
    void* handles[8];
};

const char* const handleNames[] = {"mcat", "semeval", "scum", "hapreporter", "hihrHist", "hihr", "afhandle", "menuHandle"};
constexpr int handleCount = 8;

// A null or unlisted name gives -1, which callers must test before indexing handles.
int indexOf(const char* name) {
    for (int i = 0; i < handleCount; ++i)
        if (name != nullptr && std::strcmp(name, handleNames[i]) == 0) return i;
    return -1;
}
StandIn* of(Fp2_Handle h) { return reinterpret_cast<StandIn*>(h); }
// Works just for a menu record embedded in a StandIn; the offset is subtracted without a check.
StandIn* of(Fp2_MenuHandle m) { return reinterpret_cast<StandIn*>(reinterpret_cast<char*>(m) - offsetof(StandIn, menu)); }

Qzl_Happening registerHandle(Fp2_Handle h, const char* name, void* handle) {
    int i = indexOf(name);
    if (h == nullptr || i < 0) return hap_fail;
    of(h)->handles[i] = handle;
    return hap_OK;
}
void* getHandle(Fp2_Handle h, const char* name) {
    int i = indexOf(name);
    return h == nullptr || i < 0 ? nullptr : of(h)->handles[i];
}
Qzl_Happening acceptFunction(Fp2_Handle, const char*, Qzl_Function, void*) { return hap_OK; }
Qzl_Happening acceptMenuFunction(Fp2_MenuHandle, const char*, Qzl_Function, void*) { return hap_OK; }
Qzl_Happening acceptAfFunction(Fp2_AFHandle, const char*, Qzl_Function, void*) { return hap_OK; }
Qzl_Happening setDisplayOptimization(Fp2_Handle h, Qzl_Boolean on) {
    h->optimizeDisplay = on;
    return hap_OK;
}
void closeFp2(Fp2_Handle h) { delete of(h); }

// The initialMenu slot doubles as the menu now shown. Showing A and then B leaves A in previous; a
// pop returns B and shows A, and a second pop returns A and shows MENU_initial_menu.
void showMenu(Fp2_MenuHandle m, const Fp2_MenuData* menu) {
    of(m)->previous = m->initialMenu;
    m->initialMenu = menu;
}
// The stand-in keeps one menu back; below it lies the initial menu.
const Fp2_MenuData* popMenu(Fp2_MenuHandle m) {
    const Fp2_MenuData* top = m->initialMenu;
    m->initialMenu = of(m)->previous != nullptr ? of(m)->previous : MENU_initial_menu;
    of(m)->previous = nullptr;
    return top;
}
const Fp2_MenuData* getMenu(Fp2_MenuHandle m) { return m->initialMenu; }
// Counts updates in currentSoftKeyNum, whatever the flag.
void menuUpdate(Fp2_MenuHandle m, Qzl_Boolean) { ++m->currentSoftKeyNum; }

Qzl_Happening activate(Fp2_AFHandle a, Fp2_AFPtr af, Qzl_Int8, const Fp2_SopcType*, ...) {
    // The function's address is parked in a field of another type, so it may be compared or cast
    // back but not read as a table.
    a->activeInfo = reinterpret_cast<const Fp2_ActiveInfo*>(af);
    return hap_OK;
}

}  // namespace

const Fp2_MenuData* const MENU_initial_menu = &initialMenu;
const Fp2_MenuData* const MENU_batteryWarningTerminationMenu = &warningMenu;
const Fp2_MenuData* const MENU_batteryShutdownTerminationMenu = &shutdownMenu;
const Fp2_MenuData* const MENU_presetTerminationMenu = &presetMenu;

Fp2_Handle fp2_open(MemoryHandle mgr, const Fp2_ControlInfo*, Qzl_Boolean, Fp2_Handle) {
    if (mgr == nullptr) return nullptr;
    // The braces null previous and all eight entries of handles, which popMenu and getHandle rely
    // on.
    auto* s = new (std::nothrow) StandIn{};
    if (s == nullptr) return nullptr;
    Fp2_Handle h = &s->control;
    h->registerHandle = registerHandle;
    h->getHandle = getHandle;
    h->registerFunction = acceptFunction;
    h->setDisplayOptimization = setDisplayOptimization;
    h->close = closeFp2;
    s->menu.menu = showMenu;
    s->menu.popMenu = popMenu;
    s->menu.getMenu = getMenu;
    s->menu.registerFunction = acceptMenuFunction;
    s->menu.menuUpdate = menuUpdate;
    s->menu.initialMenu = MENU_initial_menu;
    s->af.activate = activate;
    s->af.registerFunction = acceptAfFunction;
    // Both literals are in handleNames, at 6 and 7, so the index cannot be -1 here.
    s->handles[indexOf("afhandle")] = &s->af;
    s->handles[indexOf("menuHandle")] = &s->menu;
    return h;
}

void AFDisplayCallback(Fp2_AFHandle, void*) {}
Qzl_Boolean keyPressCallback(Qzl_Int16, void*) { return 0; }
void keyDisplayCallback(Qzl_Int16, Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32, const char*, void*) {}
void menuTitleCallback(const char*, Qzl_Boolean, void*) {}
void menuDoneCallback(void*) {}
void displayHIHRUpdate() {}
