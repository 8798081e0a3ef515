#include "qzl/fpanel/fp2.h"

#include <cstring>
#include <new>

// The stand-in engine needs no table; any record will do.
struct Fp2_ControlInfo {
    int unused;
};
static const Fp2_ControlInfo controlInfo{0};
const Fp2_ControlInfo* const inst_fpanel = &controlInfo;

namespace {

// Stand-in menus: distinct addresses are all that is needed of them.
struct MenuMark {
    int id;
};
const MenuMark initialMenu{0};
const MenuMark warningMenu{1};
const MenuMark shutdownMenu{2};
const MenuMark presetMenu{3};
const MenuMark passwordMenu{4}, confirmPasswordMenu{5}, confirmationMenu{6}, attemptMenu{7}, shutdownNoticeMenu{8};
const MenuMark secureBlankAf{0}, confirmPasswdAf{1}, attemptAf{2};

const char* const handleNames[] = {"mcat", "semeval", "scum", "hapreporter", "hihrHist", "hihr", "afhandle", "menuHandle"};
constexpr int handleCount = 8;

int indexOf(const char* name) {
    for (int i = 0; i < handleCount; ++i)
        if (name != nullptr && std::strcmp(name, handleNames[i]) == 0) return i;
    return -1;
}

Qzl_Happening registerHandle(Fp2_HandleRec* h, const char* name, void* handle) {
    int i = indexOf(name);
    if (h == nullptr || i < 0) return hap_fail;
    h->handles[i] = handle;
    return hap_OK;
}

void* getHandle(Fp2_HandleRec* h, const char* name) {
    int i = indexOf(name);
    return h == nullptr || i < 0 ? nullptr : h->handles[i];
}

Qzl_Happening acceptFunction(Fp2_HandleRec*, const char*, Qzl_Function, void*) { return hap_OK; }
Qzl_Happening acceptMenuFunction(Fp2_MenuHandle, const char*, Qzl_Function, void*) { return hap_OK; }
Qzl_Happening acceptAfFunction(Fp2_AFHandle, const char*, Qzl_Function, void*) { return hap_OK; }
void setDisplayOptimization(Fp2_HandleRec* h, Qzl_Boolean on) { h->displayOptimization = on; }
void closeFp2(Fp2_HandleRec* h) { delete h; }

void showMenu(Fp2_MenuHandle m, const Fp2_Menu* menu) {
    m->previous = m->current;
    m->current = menu;
}
// The stand-in keeps one menu back; below it lies the initial menu.
void popMenu(Fp2_MenuHandle m) {
    m->current = m->previous != nullptr ? m->previous : MENU_initial_menu;
    m->previous = nullptr;
}
const Fp2_Menu* getMenu(Fp2_MenuHandle m) { return m->current; }
void menuUpdate(Fp2_MenuHandle m, int) { ++m->updates; }

Qzl_Happening activate(Fp2_AFHandle a, const Fp2_AfunRef* af, Qzl_Int32, Qzl_Int32) {
    a->active = af;
    return hap_OK;
}
// The stand-in's stack is the one active function.
void clearAFStack(Fp2_AFHandle a) { a->active = nullptr; }
void pushAFStack(Fp2_AFHandle) {}

template <typename T>
const T* mark(const MenuMark& m) {
    return reinterpret_cast<const T*>(&m);
}

}  // namespace

const Fp2_Menu* const MENU_initial_menu = reinterpret_cast<const Fp2_Menu*>(&initialMenu);
const Fp2_Menu* const MENU_batteryWarningTerminationMenu = reinterpret_cast<const Fp2_Menu*>(&warningMenu);
const Fp2_Menu* const MENU_batteryShutdownTerminationMenu = reinterpret_cast<const Fp2_Menu*>(&shutdownMenu);
const Fp2_Menu* const MENU_presetTerminationMenu = reinterpret_cast<const Fp2_Menu*>(&presetMenu);
const Fp2_Menu* const MENU_secureBlankPasswordMenu = mark<Fp2_Menu>(passwordMenu);
const Fp2_Menu* const MENU_secureBlankConfirmPasswordMenu = mark<Fp2_Menu>(confirmPasswordMenu);
const Fp2_Menu* const MENU_secureBlankConfirmationMenu = mark<Fp2_Menu>(confirmationMenu);
const Fp2_Menu* const MENU_secureBlankDeactPasswordAttemptMenu = mark<Fp2_Menu>(attemptMenu);
const Fp2_Menu* const MENU_batteryShutdownMenu = mark<Fp2_Menu>(shutdownNoticeMenu);
const Fp2_AfunRef* const AFUN_secureBlank = mark<Fp2_AfunRef>(secureBlankAf);
const Fp2_AfunRef* const AFUN_secureBlankConfirmPasswd = mark<Fp2_AfunRef>(confirmPasswdAf);
const Fp2_AfunRef* const AFUN_secureBlankDeactPasswdAttempt = mark<Fp2_AfunRef>(attemptAf);

Fp2_Handle fp2_open(MemoryHandle mgr, const Fp2_ControlInfo*, Qzl_Boolean, Fp2_Handle) {
    if (mgr == nullptr) return nullptr;
    auto* h = new (std::nothrow) Fp2_HandleRec{};
    if (h == nullptr) return nullptr;
    h->registerHandle = registerHandle;
    h->getHandle = getHandle;
    h->registerFunction = acceptFunction;
    h->setDisplayOptimization = setDisplayOptimization;
    h->close = closeFp2;
    h->menu = {showMenu, popMenu, getMenu, acceptMenuFunction, MENU_initial_menu, nullptr, menuUpdate, 0};
    h->af = {activate, acceptAfFunction, nullptr, clearAFStack, pushAFStack};
    h->handles[indexOf("afhandle")] = &h->af;
    h->handles[indexOf("menuHandle")] = &h->menu;
    return h;
}

void AFDisplayCallback() {}
void keyPressCallback() {}
void keyDisplayCallback() {}
void menuTitleCallback() {}
void menuDoneCallback() {}
void displayHIHRUpdate() {}
