// The front-panel engine's module interface (fp2) as far as the framework
// manager, the handle accessor and the power manager use it, until the
// front-panel engine arrives: a front-panel handle with its name registries,
// a soft-key menu handle and an active-function handle.
#pragma once

#include "qzl/core/qzl_module.h"
#include "qzl/core/memmgr.h"

struct Fp2_MenuHandleRec;
struct Fp2_AFHandleRec;
typedef Fp2_MenuHandleRec* Fp2_MenuHandle;
typedef Fp2_AFHandleRec* Fp2_AFHandle;

struct Fp2_Menu;      // a generated menu (MENU_...)
struct Fp2_AfunRef;   // a generated active function (AFUN_...)

// The one table of the front panel (generated with the menus); none yet.
struct Fp2_ControlInfo;
extern const Fp2_ControlInfo* const inst_fpanel;

// The top-level menu, current from the start, and the menus the power
// manager uses.
extern const Fp2_Menu* const MENU_initial_menu;
extern const Fp2_Menu* const MENU_batteryWarningTerminationMenu;
extern const Fp2_Menu* const MENU_batteryShutdownTerminationMenu;
extern const Fp2_Menu* const MENU_presetTerminationMenu;
// The secure-blank entries' menus and active functions.
extern const Fp2_Menu* const MENU_secureBlankPasswordMenu;
extern const Fp2_Menu* const MENU_secureBlankConfirmPasswordMenu;
extern const Fp2_Menu* const MENU_secureBlankConfirmationMenu;
extern const Fp2_Menu* const MENU_secureBlankDeactPasswordAttemptMenu;
extern const Fp2_Menu* const MENU_batteryShutdownMenu;
extern const Fp2_AfunRef* const AFUN_secureBlank;
extern const Fp2_AfunRef* const AFUN_secureBlankConfirmPasswd;
extern const Fp2_AfunRef* const AFUN_secureBlankDeactPasswdAttempt;

inline constexpr Qzl_Int32 fp2_use_tables = 50;
inline constexpr Qzl_Int32 FP2_USE_TABLES = fp2_use_tables;

struct Fp2_MenuHandleRec {
    void (*menu)(Fp2_MenuHandle h, const Fp2_Menu* menu);   // shows a menu
    void (*popMenu)(Fp2_MenuHandle h);                       // back to the previous one
    const Fp2_Menu* (*getMenu)(Fp2_MenuHandle h);            // the current one
    Qzl_Happening (*registerFunction)(Fp2_MenuHandle h, const char* name, Qzl_Function function, void* parameter);
    const Fp2_Menu* current;
    const Fp2_Menu* previous;
    void (*menuUpdate)(Fp2_MenuHandle h, int flag);           // refreshes the softkey labels
    int updates;
};

// The soft-key menu handle, which the framework manager (src/qzl, QzlInit)
// publishes at start-up for every layer; nullptr until then.
extern Fp2_MenuHandle menuHandle;
// The active-function handle, published the same way.
extern Fp2_AFHandle afHandle;

struct Fp2_AFHandleRec {
    Qzl_Happening (*activate)(Fp2_AFHandle h, const Fp2_AfunRef* af, Qzl_Int32 targets, Qzl_Int32 selector);
    Qzl_Happening (*registerFunction)(Fp2_AFHandle h, const char* name, Qzl_Function function, void* parameter);
    const Fp2_AfunRef* active;
    void (*clearAFStack)(Fp2_AFHandle h);   // no entry stays open
    void (*pushAFStack)(Fp2_AFHandle h);
};

struct Fp2_HandleRec {
    Qzl_Happening (*registerHandle)(Fp2_HandleRec* h, const char* name, void* handle);
    void* (*getHandle)(Fp2_HandleRec* h, const char* name);
    Qzl_Happening (*registerFunction)(Fp2_HandleRec* h, const char* name, Qzl_Function function, void* parameter);
    void (*setDisplayOptimization)(Fp2_HandleRec* h, Qzl_Boolean on);
    void (*close)(Fp2_HandleRec* h);
    Fp2_MenuHandleRec menu;
    Fp2_AFHandleRec af;
    void* handles[8];   // "mcat", "semeval", "scum", "hapreporter", "hihrHist", "hihr", ...
    Qzl_Boolean displayOptimization;
};
typedef Fp2_HandleRec* Fp2_Handle;

// Opens the front panel on its table (a null table gives the stand-in engine).
Fp2_Handle fp2_open(MemoryHandle mgr, const Fp2_ControlInfo* info, Qzl_Boolean initialise, Fp2_Handle old);

// The display callbacks of the front panel (subsystem 15).
void AFDisplayCallback();
void keyPressCallback();
void keyDisplayCallback();
void menuTitleCallback();
void menuDoneCallback();
void displayHIHRUpdate();
