// The control module: opens the engine on its table, keeps the handle and
// callout registries, runs the key loop and the display signal.
#include <array>
#include <cstring>
#include <utility>

#include "qzl/core/hapreporter.h"
#include "qzl/fpanel/fp2.h"
#include "qzl/fpanel/fp2_internal.h"

namespace {

// Positions of the engine's own handles in the table's handle names.
enum : int { NAME_AF = 0, NAME_HAPREPORTER = 1, NAME_MCAT = 2, NAME_FIRST_USER = 6 };
// Chosen: the menu handles a table may name (this instrument's has one).
constexpr int FP2_MAX_MENU_HANDLES = 8;

// Opens, runs and closes the panel's control handle. fp2_open makes or reuses it, opens the
// active-function and menu handles and registers each side with the other; parseInput then reads
// keys, runs their chains and signals the display after each. Registered handles are routed by
// their position in the table's name list, callouts by which name list holds them. Two locks keep
// keys and drawing apart: SDIL guards the change bits and running flags, and SDRL is held while a
// drawing runs so the key loop can wait for its end.
const char* const afFunctionNames[] = {"AFDisplay", "IBLog", "EntryRoom"};
// Callouts with these names go to the menus, those in the list above to the active-function
// handle, and other names are looked up on the control handle itself.
const char* const menuFunctionNames[] = {"MenuTitle", "MenuDone", "KeyDisplay", "MenuEvent", "MenuChanged"};

bool listed(const char* const* names, std::size_t count, const char* name) {
    for (std::size_t i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0) return true;
    return false;
}
// Takes the array's length from its type, so a name added to a list is found without changing a
// count. The null test must come before strcmp.
template <std::size_t N>
bool listed(const char* const (&names)[N], const char* name) {
    return name != nullptr && listed(names, N, name);
}

// The table's number is a user slot, so it indexes userHandles directly without adding
// NAME_FIRST_USER. Null means the menu is not registered yet.
Fp2_MenuHandle menuAt(Fp2_Handle h, int i) {
    int user = h->menuHandleNumbers[i];
    return static_cast<Fp2_MenuHandle>(h->userHandles != nullptr ? h->userHandles[user] : nullptr);
}

Qzl_Int32 getRev(Fp2_Handle) { return FP2_ENGINE_REV; }

// What an open handle owns besides its own storage.
void releaseOwned(Fp2_Handle h) {
    // Also cleans up a half-made handle, as each piece is tested before it is given back. Clearing
    // the pointers afterwards keeps a second call from freeing them twice.
    MemoryHandle mgr = h->memHandle;
    if (h->userHandles != nullptr) mgr->free(mgr, h->userHandles);
    if (h->signalDisplayRunningLock != nullptr) os_deleteSemaphore(mgr, h->signalDisplayRunningLock);
    if (h->signalDisplayInfoLock != nullptr) os_deleteSemaphore(mgr, h->signalDisplayInfoLock);
    h->userHandles = nullptr;
    h->signalDisplayRunningLock = h->signalDisplayInfoLock = nullptr;
}

// Must come after the menus are closed: they are found through userHandles, which goes here.
void freeControl(Fp2_Handle h) {
    MemoryHandle mgr = h->memHandle;
    releaseOwned(h);
    h->magic = 0;
    mgr->free(mgr, h);
}

// Frees the control handle alone. Active-function and menu handles stay open and are the caller's
// to close.
void closeControl(Fp2_Handle h) {
    if (h != nullptr) freeControl(h);
}

void closeAll(Fp2_Handle h) {
    if (h == nullptr) return;
    // Menus close in the reverse of their opening order, then the active functions, and the
    // control handle last because it holds the pointers to the others.
    for (int i = h->numMenuHandles - 1; i >= 0; --i) {
        Fp2_MenuHandle m = menuAt(h, i);
        if (m != nullptr) m->close(m);
    }
    if (h->afHandle != nullptr) h->afHandle->close(h->afHandle);
    freeControl(h);
}

void instPresetInitialize(Fp2_Handle h) {
    if (h->afHandle != nullptr) h->afHandle->instPresetInitialize(h->afHandle);
    for (int i = 0; i < h->numMenuHandles; ++i) {
        Fp2_MenuHandle m = menuAt(h, i);
        if (m == nullptr) continue;
        m->instPresetInitialize(m);
        // Zero stands where drawPending passes optimizeDisplay, so the display optimisation
        // setting has no say in this event.
        m->menuEvent(m, 0);
    }
}

// Searches from a given place, so a caller can go on past a match. It gives -1 for no match or a
// null name, and skips null entries.
int nameIndex(Fp2_Handle h, const char* name, int from) {
    if (name == nullptr) return -1;
    for (int i = from; i < h->numHandles; ++i)
        if (h->handleNames[i] != nullptr && std::strcmp(h->handleNames[i], name) == 0) return i;
    return -1;
}

Qzl_Happening forwardToAF(Fp2_Handle h, const char* name, void* value) {
    // The active-function handle has to be registered before handles that are forwarded to it, or
    // they fail with hap_systemError.
    if (h->afHandle == nullptr) return hap_systemError;
    return h->afHandle->registerHandle(h->afHandle, name, value);
}

Qzl_Happening registerAt(Fp2_Handle h, int i, const char* name, void* value) {
    if (i == NAME_AF) {
        h->afHandle = static_cast<Fp2_AFHandle>(value);
        return hap_OK;
    }
    // Place 6 becomes slot 0. User handles stay here and are not passed on.
    if (i >= NAME_FIRST_USER) {
        h->userHandles[i - NAME_FIRST_USER] = value;
        return hap_OK;
    }
    // The reporter and the catalogue are kept here for this module's own use and forwarded as
    // well. Names at places 3 to 5 are only forwarded.
    if (i == NAME_HAPREPORTER) h->hrHandle = static_cast<HrHandle*>(value);
    if (i == NAME_MCAT) h->mcatHandle = static_cast<Mcat_Handle*>(value);
    return forwardToAF(h, name, value);
}

Qzl_Happening registerHandle(Fp2_Handle h, const char* name, void* value) {
    bool found = false;
    // A name listed more than once gets the value at each of its places. A failure stops the loop
    // but leaves the places already set, and an unknown name gives hap_systemError.
    for (int i = nameIndex(h, name, 0); i >= 0; i = nameIndex(h, name, i + 1)) {
        found = true;
        Qzl_Happening hap = registerAt(h, i, name, value);
        if (hap != hap_OK) return hap;
    }
    return found ? hap_OK : hap_systemError;
}

void* getHandle(Fp2_Handle h, const char* name) {
    int i = nameIndex(h, name, 0);
    if (i < 0) return nullptr;
    if (i == NAME_AF) return h->afHandle;
    if (i == NAME_HAPREPORTER) return h->hrHandle;
    if (i == NAME_MCAT) return h->mcatHandle;
    // Places 3 to 5 are not stored here, so the question goes to the active-function handle, or is
    // answered with null when there is none.
    if (i < NAME_FIRST_USER) return h->afHandle == nullptr ? nullptr : h->afHandle->getHandle(h->afHandle, name);
    return h->userHandles[i - NAME_FIRST_USER];
}

// Built on each call from addresses inside h, so storing through an entry changes the handle
// itself. The array must not be kept beyond the handle's life.
std::array<Qzl_FunctionEntry, 2> functionNames(Fp2_Handle h) {
    return {{{"keyPress", {&h->keyPress, &h->keyPressParm}}, {"help", {&h->help, &h->helpParm}}}};
}

Qzl_Happening registerFunction(Fp2_Handle h, const char* name, const Qzl_Callback& function, void* parm) {
    if (name == nullptr) return hap_systemError;
    // Without an active-function handle this reports success but stores nothing, so register these
    // callouts after the panel is fully opened.
    if (listed(afFunctionNames, name))
        return h->afHandle == nullptr ? hap_OK : h->afHandle->registerFunction(h->afHandle, name, function, parm);
    if (!listed(menuFunctionNames, name))
        return qzl_registerFunction(functionNames(h), name, function, parm, hap_systemError);
    // Each open menu gets the same function. If one refuses, the menus before it keep the new
    // function.
    for (int i = 0; i < h->numMenuHandles; ++i) {
        Fp2_MenuHandle m = menuAt(h, i);
        if (m == nullptr) continue;
        Qzl_Happening hap = m->registerFunction(m, name, function, parm);
        if (hap != hap_OK) return hap;
    }
    return hap_OK;
}

Qzl_Callback getFunction(Fp2_Handle h, const char* name, void** parm) {
    // Cleared first, so the early null answers do not leave an old parameter behind.
    if (parm != nullptr) *parm = nullptr;
    if (name == nullptr) return nullptr;
    if (listed(afFunctionNames, name))
        return h->afHandle == nullptr ? nullptr : h->afHandle->getFunction(h->afHandle, name, parm);
    // Asks the first menu only, since registerFunction gives one callout to all of them.
    if (listed(menuFunctionNames, name))
        return h->numMenuHandles > 0 && menuAt(h, 0) != nullptr ? menuAt(h, 0)->getFunction(menuAt(h, 0), name, parm)
                                                                 : nullptr;
    return qzl_getFunction(functionNames(h), name, parm);
}

// Mode 1 gives help for one key, mode 2 for each key until changed, and any other value turns both
// off. The two flags are never set together here.
void helpMode(Fp2_Handle h, Qzl_Int16 mode) {
    h->helpFlag = mode == 1;
    h->autoHelp = mode == 2;
}

// Adds or clears change bits under SDIL and returns the bits as they were before. If the clear bit
// is in the request, other bits in it are ignored.
Qzl_UInt8 updateChanges(Fp2_Handle h, Qzl_UInt8 request) {
    os_lockSemaphore(h->signalDisplayInfoLock);
    Qzl_UInt8 before = h->changes;
    if (request & FP2_CLEAR_CHANGES)
        h->changes = FP2_NO_CHANGES;
    else
        h->changes = static_cast<Qzl_UInt8>(h->changes | request);
    os_unlockSemaphore(h->signalDisplayInfoLock);
    return before;
}

Qzl_Boolean setIsFlag(Fp2_Handle h, Qzl_Boolean update) {
    // The answer tells whether changes were pending before this call, not after it.
    return updateChanges(h, update ? FP2_ALL_CHANGES : FP2_NO_CHANGES) != FP2_NO_CHANGES;
}

// Takes effect once the current key has been handled and the display signalled. parseInput clears
// the flag when it starts, so a request made before then is lost.
void exitLoop(Fp2_Handle h) { h->exitFlag = 1; }

Qzl_Happening setDisplayOptimization(Fp2_Handle h, Qzl_Boolean on) {
    if (h == nullptr) return hap_fail;
    h->optimizeDisplay = on;
    return hap_OK;
}

// Draws the pending changes; SDIL is held on entry and on return, so the
// list is read and cleared under that hold (taking it again would be a
// second take and give of the same lock for each pass).
void drawPending(Fp2_Handle h) {
    for (;;) {
        // Bits are taken and cleared before drawing, so a change made during the drawing sets them
        // again and the next pass picks it up.
        const Qzl_UInt8 pending = std::exchange(h->changes, Qzl_UInt8(FP2_NO_CHANGES));
        if (pending == FP2_NO_CHANGES) return;
        // The lock is let go while callouts run, because they may call updateChanges, which takes
        // it too. It is taken back before the bits are read again.
        os_unlockSemaphore(h->signalDisplayInfoLock);
        if ((pending & FP2_AF_CHANGE) && h->afHandle != nullptr) h->afHandle->callAFEvent(h->afHandle);
        if (pending & FP2_MENU_CHANGE)
            for (int i = 0; i < h->numMenuHandles; ++i) {
                Fp2_MenuHandle m = menuAt(h, i);
                if (m != nullptr) m->menuEvent(m, h->optimizeDisplay);
            }
        os_lockSemaphore(h->signalDisplayInfoLock);
    }
}

void signalDisplay(Fp2_Handle h) {
    os_lockSemaphore(h->signalDisplayInfoLock);
    // A signal that arrives during a key or another drawing returns without drawing. Its bits stay
    // set: the running drawing finds them on its next pass, or the signal after the key does.
    if (!h->parseInputRunningFlag && !h->signalDisplayRunningFlag) {
        h->signalDisplayRunningFlag = 1;
        os_lockSemaphore(h->signalDisplayRunningLock);
        drawPending(h);
        // Cleared while SDIL is held and after the last look at the bits, so a change cannot slip
        // in between that look and the end of the drawing unnoticed.
        h->signalDisplayRunningFlag = 0;
        os_unlockSemaphore(h->signalDisplayRunningLock);
    }
    os_unlockSemaphore(h->signalDisplayInfoLock);
}

void setKeyRunning(Fp2_Handle h, bool running) {
    // The flag is set first so that no new drawing starts, and SDIL is released before the wait.
    // Waiting with it held would deadlock, as the drawing needs SDIL to finish.
    os_lockSemaphore(h->signalDisplayInfoLock);
    h->parseInputRunningFlag = running;
    os_unlockSemaphore(h->signalDisplayInfoLock);
    if (!running) return;
    // Waits for a display signal already running to end.
    os_lockSemaphore(h->signalDisplayRunningLock);
    os_unlockSemaphore(h->signalDisplayRunningLock);
}

Qzl_Happening keyAction(Fp2_Handle h, Fp2_KeyActionPtr chain, Fp2_MenuHandle menu) {
    return h->retValKeyAction(h, chain, menu, nullptr);
}

// A binary search, so hardkeys must be sorted by rising keyCode. Looking for 30 in 10, 20, 30, 40:
// the middle is index 1, 20 is too small, bottom becomes 2, and index 2 matches.
const Fp2_Hardkey* findHardkey(Fp2_Handle h, LEX_CHAR code) {
    int bottom = 0, top = static_cast<int>(h->numHardkeys) - 1;
    while (bottom <= top) {
        int middle = (top + bottom) / 2;
        const Fp2_Hardkey& k = h->hardkeys[middle];
        if (k.keyCode > code)
            top = middle - 1;
        else if (k.keyCode < code)
            bottom = middle + 1;
        else
            return &k;
    }
    return nullptr;
}

void report(Fp2_Handle h, Qzl_Happening hap) {
    // Without a reporter registered a failure is dropped silently, and the key loop carries on
    // either way.
    if (hap != hap_OK && h->hrHandle != nullptr) h->hrHandle->write(h->hrHandle, hap);
}

// Runs the key's chain of the given type; false when no chain ran.
bool runHardkey(Fp2_Handle h, LEX_CHAR code, Fp2_KeyExecuteTypes type) {
    const Fp2_Hardkey* key = findHardkey(h, code);
    if (key == nullptr) return false;
    Fp2_KeyActionPtr chain = type == FP2_KEY_PRESSED ? key->pressedAction
                             : type == FP2_KEY_HELP  ? key->helpAction
                                                     : nullptr;
    if (chain == nullptr) return false;
    // A chain that fails still counts as run: the error is reported, and the key does not go on to
    // the active function as well.
    report(h, h->retValKeyAction(h, chain, nullptr, nullptr));
    return true;
}

void handleKey(Fp2_Handle h, LEX_CHAR code) {
    // With continuous help the key shows its help and then also acts. With single help it only
    // shows help, and the flag is cleared so the next key acts normally.
    if (h->autoHelp || h->helpFlag) runHardkey(h, code, FP2_KEY_HELP);
    if (h->helpFlag) {
        h->helpFlag = 0;
        return;
    }
    // A key without a pressed chain is offered to the active function, but only from 0 to 255. A
    // code such as 300 is then dropped.
    if (!runHardkey(h, code, FP2_KEY_PRESSED) && code >= 0 && code <= 255 && h->afHandle != nullptr)
        h->afHandle->keyCode(h->afHandle, static_cast<Qzl_Int16>(code), FP2_APPARENT_ASCII_KEY);
}

Qzl_Happening parseInput(Fp2_Handle h, STREAM* in) {
    if (in == nullptr) return hap_FPInvalidInStream;
    h->inStream = in;
    h->exitFlag = 0;
    // An earlier run that ended by exit left the flag set, so drawing has to be allowed again
    // here.
    setKeyRunning(h, false);
    for (;;) {
        LEX_CHAR code = in->getChar(in);
        if (code == -1 || code == 262) return hap_EOF;
        // A nonzero answer means the callout has dealt with the key: no chain runs and no display
        // signal follows.
        if (h->keyPress != nullptr && h->keyPress(static_cast<Qzl_Int16>(code), h->keyPressParm)) continue;
        // No drawing runs while a key's actions change state. The flag must be cleared again
        // before signalDisplay, which would otherwise return without drawing.
        setKeyRunning(h, true);
        handleKey(h, code);
        setKeyRunning(h, false);
        h->signalDisplay(h);
        if (h->exitFlag) {
            // Keeps the display quiet after an exit, until parseInput is entered again.
            setKeyRunning(h, true);
            return hap_languageSwitch;
        }
    }
}

// Members not set here are zero, which gives a new handle no callouts, no registered handles and
// no pending changes.
Fp2_HandleRec makeTemplate() {
    Fp2_HandleRec r{};
    r.getRev = getRev;
    r.close = closeAll;
    r.parseInput = parseInput;
    r.instPresetInitialize = instPresetInitialize;
    r.registerHandle = registerHandle;
    r.registerFunction = registerFunction;
    r.getHandle = getHandle;
    r.getFunction = getFunction;
    r.helpMode = helpMode;
    r.setIsFlag = setIsFlag;
    r.closeControl = closeControl;
    r.exit = exitLoop;
    r.signalDisplay = signalDisplay;
    r.keyAction = keyAction;
    r.setDisplayOptimization = setDisplayOptimization;
    r.updateChanges = updateChanges;
    r.retValKeyAction = fp2_retValKeyAction;
    return r;
}
const Fp2_HandleRec romHandle = makeTemplate();

// An old handle is kept only if it is open, was opened on the same table and uses the same memory
// manager.
bool reusable(Fp2_Handle old, MemoryHandle mgr, const Fp2_ControlInfo* info) {
    return old->magic == FP2_CONTROL_MAGIC && old->controlInfo == info && old->memHandle == mgr;
}

bool createLocks(Fp2_Handle h, MemoryHandle mgr) {
    h->signalDisplayInfoLock = os_createLockingSemaphore(mgr, "SDIL");
    // If the second lock fails, the first stays in the handle and the caller's freeControl gives
    // it back.
    if (h->signalDisplayInfoLock == nullptr) return false;
    h->signalDisplayRunningLock = os_createLockingSemaphore(mgr, "SDRL");
    return h->signalDisplayRunningLock != nullptr;
}

bool createUserHandles(Fp2_Handle h, MemoryHandle mgr) {
    if (h->numHandles <= NAME_FIRST_USER) return true;
    std::size_t n = static_cast<std::size_t>(h->numHandles - NAME_FIRST_USER);
    // Zeroed memory matters: a slot reads as null until registered, and the menu loops test for
    // that. Nine handles give three slots.
    h->userHandles = static_cast<void**>(mgr->calloc(mgr, n, sizeof(void*)));
    return h->userHandles != nullptr;
}

}  // namespace

Qzl_Happening fp2_installActions(const Fp2_ControlInfo* info, const Fp2_Actions* actions) {
    if (info == nullptr || info->actions == nullptr || actions == nullptr) return hap_fail;
    // The counts must match so that action ids built into the table fit the installed set. Until
    // this has succeeded, fp2_openControl refuses the table.
    if (!(actions->counts == info->actionCounts)) return hap_fail;
    // Written once at start-up, before any task opens the table.
    *info->actions = actions;
    return hap_OK;
}

// Reuses old as it is, rebuilds it in place or allocates a new handle. An old handle must come
// from mgr, because a failure frees its memory too; after a null from that point the caller's
// pointer is dead.
Fp2_Handle fp2_openControl(MemoryHandle mgr, const Fp2_ControlInfo* info, Qzl_Boolean init, Fp2_Handle old) {
    if (mgr == nullptr || info == nullptr) return nullptr;
    if (info->getRev == nullptr || !qzl_sameMajorRevision(info->getRev(info), FP2_ENGINE_REV)) return nullptr;
    if (info->actions == nullptr || *info->actions == nullptr) return nullptr;
    // A reused handle keeps its registered handles, callouts and pending changes. Passing init
    // forces it to be made afresh.
    if (old != nullptr && !init && reusable(old, mgr, info)) return old;
    Fp2_Handle h = old;
    if (h == nullptr) h = static_cast<Fp2_Handle>(mgr->malloc(mgr, sizeof(Fp2_HandleRec)));
    if (h == nullptr) return nullptr;
    // An open handle opened anew gives back its locks and user handles first.
    if (h == old && old->magic == FP2_CONTROL_MAGIC) releaseOwned(old);
    *h = romHandle;
    h->memHandle = mgr;
    h->magic = FP2_CONTROL_MAGIC;
    h->handleNames = info->handleNames;
    h->numHandles = info->numHandles;
    h->menuHandleNumbers = info->menuHandleNumbers;
    h->numMenuHandles = info->numMenuHandles;
    h->callExec = info->callExec;
    h->callRetValExec = info->callRetValExec;
    // The action set is copied at opening, so one installed later reaches this handle only when it
    // is made anew.
    h->actions = *info->actions;
    h->controlInfo = info;
    h->hardkeys = info->hardkeys;
    h->numHardkeys = info->numHardkeys;
    // Locks come first, and if they fail the user handles are not tried. freeControl copes with
    // either stage.
    if (!createLocks(h, mgr) || !createUserHandles(h, mgr)) {
        freeControl(h);
        return nullptr;
    }
    return h;
}

namespace {

// The active-function and menu handles of the handle an open reopens,
// taken before the control handle is made anew over them.
struct Previous {
    Fp2_AFHandle af = nullptr;
    Fp2_MenuHandle menus[FP2_MAX_MENU_HANDLES] = {};
};

Previous previousHandles(Fp2_Handle old, const Fp2_ControlInfo* info) {
    Previous p;
    // Without the open mark there are no earlier handles to fetch, and the result stays all null.
    if (old == nullptr || old->magic != FP2_CONTROL_MAGIC) return p;
    p.af = static_cast<Fp2_AFHandle>(old->getHandle(old, "afhandle"));
    for (int i = 0; i < info->numMenuHandles && i < FP2_MAX_MENU_HANDLES; ++i)
        p.menus[i] = static_cast<Fp2_MenuHandle>(
            old->getHandle(old, info->handleNames[info->menuHandleNumbers[i] + NAME_FIRST_USER]));
    return p;
}

bool openMenus(Fp2_Handle h, MemoryHandle mgr, const Fp2_ControlInfo* info, Qzl_Boolean init, const Previous& old) {
    for (int i = 0; i < h->numMenuHandles; ++i) {
        const char* name = h->handleNames[h->menuHandleNumbers[i] + NAME_FIRST_USER];
        Fp2_MenuHandle previous = i < FP2_MAX_MENU_HANDLES ? old.menus[i] : nullptr;
        Fp2_MenuHandle m = fp2_openMenu(mgr, info->menuInfo[i], init, previous);
        if (m == nullptr) {
            // Closes only the menus this call has registered, newest first. The active-function
            // and control handles are left to fp2_open.
            for (int j = i - 1; j >= 0; --j) menuAt(h, j)->close(menuAt(h, j));
            return false;
        }
        // A previous handle the open did not reuse goes.
        if (previous != nullptr && previous != m) previous->close(previous);
        // Registered with the control handle before the next menu opens, so the clean-up above can
        // find it. The menu in turn learns its control handle.
        h->registerHandle(h, name, m);
        m->registerHandle(m, "fp2Handle", h);
    }
    return true;
}

}  // namespace

Fp2_Handle fp2_open(MemoryHandle mgr, const Fp2_ControlInfo* info, Qzl_Boolean init, Fp2_Handle old) {
    // The limit matches the array in Previous; more menus would leave some earlier handles
    // unremembered.
    if (info == nullptr || info->numMenuHandles > FP2_MAX_MENU_HANDLES) return nullptr;
    // Must come before fp2_openControl, which may free the user handles these pointers are read
    // from.
    const Previous previous = previousHandles(old, info);
    Fp2_Handle h = fp2_openControl(mgr, info, init, old);
    if (h == nullptr) return nullptr;
    if (info->activeInfo != nullptr) {
        Fp2_AFHandle af = fp2_openActive(mgr, info->activeInfo, h->actions, init, previous.af);
        if (af == nullptr) {
            h->closeControl(h);
            return nullptr;
        }
        // If opening returned the earlier handle itself it is in use again, so only a different
        // one is closed.
        if (previous.af != nullptr && previous.af != af) previous.af->close(previous.af);
        h->registerHandle(h, "afhandle", af);
        af->registerHandle(af, "fp2Handle", h);
    }
    if (!openMenus(h, mgr, info, init, previous)) {
        // openMenus has already closed its own menus by now, so what is left closes in the usual
        // order, active functions before control.
        if (h->afHandle != nullptr) h->afHandle->close(h->afHandle);
        h->closeControl(h);
        return nullptr;
    }
    return h;
}
