// The front-panel control table until the generated one arrives: the
// header with its handle names, the softkey-menu and active-function table
// headers, the initial menu and, as empty records, the menus other code
// names; no hard keys.  The application's callouts wait here too: keys
// pass, drawing does nothing.
#include "qzl/fpanel/fp2.h"

namespace {

Qzl_Int32 controlRev(const Fp2_ControlInfo* t) { return t->_moduleRevNumber_; }
Qzl_Happening controlRequest(const Fp2_ControlInfo*, Qzl_Int32, void*, void*) { return hap_fail; }
Qzl_Int32 menuRev(const Fp2_MenuInfo* t) { return t->_moduleRevNumber_; }
Qzl_Int32 activeRev(const Fp2_ActiveInfo* t) { return t->_moduleRevNumber_; }

std::ptrdiff_t cargo[4];
const Fp2_MenuData initialMenu{nullptr, 0, nullptr, &cargo[0], nullptr, nullptr, nullptr, nullptr};
const Fp2_MenuData warningMenu{nullptr, 0, nullptr, &cargo[1], nullptr, nullptr, nullptr, nullptr};
const Fp2_MenuData shutdownMenu{nullptr, 0, nullptr, &cargo[2], nullptr, nullptr, nullptr, nullptr};
const Fp2_MenuData presetMenu{nullptr, 0, nullptr, &cargo[3], nullptr, nullptr, nullptr, nullptr};
const Fp2_MenuData passwordMenu{};
const Fp2_MenuData confirmPasswordMenu{};
const Fp2_MenuData confirmationMenu{};
const Fp2_MenuData attemptMenu{};
const Fp2_MenuData shutdownNoticeMenu{};
const Fp2_AF secureBlankAf{};
const Fp2_AF confirmPasswdAf{};
const Fp2_AF attemptAf{};

const char enhanceOn[] = "\x1b&dB";
const char enhanceOff[] = "\x1b&d@";

Fp2_MenuInfo makeMenuInfo() {
    Fp2_MenuInfo i{};
    i.getRev = menuRev;
    i.initialMenu = &MENU_initial_menu;
    i.maxSoftkeys = 28;
    i.bufferSize = 80;
    i.stackDepth = 15;
    i.allEnhanceOn = i.memEnhanceOn = enhanceOn;
    i.allEnhanceOff = i.memEnhanceOff = enhanceOff;
    i._moduleRevNumber_ = FP2_ENGINE_REV;
    i._qzlRevNumber_ = QZL_REV_NUMBER;
    return i;
}
const Fp2_MenuInfo inst_menu = makeMenuInfo();
const Fp2_MenuInfo* const menuInfos[] = {&inst_menu};

Fp2_ActiveInfo makeActiveInfo() {
    Fp2_ActiveInfo i{};
    i.getRev = activeRev;
    i.numberOfPools = 3;
    i.poolSize = 1000;
    i.maxSubops = 10;
    i.stackDepth = 4;
    i.cursorEditRPGA = -987654321;
    i._moduleRevNumber_ = FP2_ENGINE_REV;
    i._qzlRevNumber_ = QZL_REV_NUMBER;
    return i;
}
const Fp2_ActiveInfo init_active = makeActiveInfo();

const char* const handleNames[] = {"afhandle", "hapreporter", "mcat",      "semeval",   "scum",
                                   "scpi",     "menuHandle",  "fp2Handle", "Fp2_Handle"};
const Qzl_Int16 menuHandleNumbers[] = {0};

Fp2_ControlInfo makeControlInfo() {
    Fp2_ControlInfo i{};
    i.getRev = controlRev;
    i.control = controlRequest;
    i.handleNames = handleNames;
    i.numHandles = 9;
    i.callExec = a_dispatch_0;
    i.callRetValExec = b_dispatch_0;
    i.menuHandleNumbers = menuHandleNumbers;
    i.numMenuHandles = 1;
    i.activeInfo = &init_active;
    i.menuInfo = menuInfos;
    i._moduleRevNumber_ = FP2_ENGINE_REV;
    i._qzlRevNumber_ = QZL_REV_NUMBER;
    return i;
}
const Fp2_ControlInfo controlInfo = makeControlInfo();

}  // namespace

const Fp2_ControlInfo* const inst_fpanel = &controlInfo;
const Fp2_MenuData* const MENU_initial_menu = &initialMenu;
const Fp2_MenuData* const MENU_batteryWarningTerminationMenu = &warningMenu;
const Fp2_MenuData* const MENU_batteryShutdownTerminationMenu = &shutdownMenu;
const Fp2_MenuData* const MENU_presetTerminationMenu = &presetMenu;
const Fp2_MenuData* const MENU_secureBlankPasswordMenu = &passwordMenu;
const Fp2_MenuData* const MENU_secureBlankConfirmPasswordMenu = &confirmPasswordMenu;
const Fp2_MenuData* const MENU_secureBlankConfirmationMenu = &confirmationMenu;
const Fp2_MenuData* const MENU_secureBlankDeactPasswordAttemptMenu = &attemptMenu;
const Fp2_MenuData* const MENU_batteryShutdownMenu = &shutdownNoticeMenu;
const Fp2_AF* const AFUN_secureBlank = &secureBlankAf;
const Fp2_AF* const AFUN_secureBlankConfirmPasswd = &confirmPasswdAf;
const Fp2_AF* const AFUN_secureBlankDeactPasswdAttempt = &attemptAf;

void AFDisplayCallback(Fp2_AFHandle, void*) {}
Qzl_Boolean keyPressCallback(Qzl_Int16, void*) { return 0; }
void keyDisplayCallback(Qzl_Int16, Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32, const char*, void*) {}
void menuTitleCallback(const char*, Qzl_Boolean, void*) {}
void menuDoneCallback(void*) {}
void displayHIHRUpdate() {}
