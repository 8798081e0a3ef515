// The front-panel control table until the generated one arrives: the
// header with its handle names, the softkey-menu and active-function table
// headers, the initial menu and, as empty records, the menus other code
// names (the trace and CCDF screens' and those the full-screen removal
// closes among them); no hard keys; the table's two dispatchers.  The screen lock's
// three entries open the wheel string entry without a function code, so
// their values go nowhere.  The application's callouts wait here too: keys
// pass (each logged), drawing does nothing.
#include "qzl/fpanel/fp2.h"
#include "qzl/fpanel/fp2_disc.h"
#include "src/utils/logging.h"

namespace {

// Builds, as static data, the table the engine opens a front panel on, and the menu,
// active-function and suffix records that other code refers to by pointer. The control record is
// the root: it leads to one active-function record and a list of menu records, and carries the
// handle names and two dispatchers. The dispatchers run an action function with the handles
// registered on the open panel. The records stay private to their namespace and are reached
// through the const pointers below it, so other code depends on addresses, not on contents. Only
// the cargo words are writable.
Qzl_Int32 controlRev(const Fp2_ControlInfo* t) { return t->_moduleRevNumber_; }
// Refuses whatever request it gets with hap_fail and reads none of its arguments, so a caller must
// be ready for failure.
Qzl_Happening controlRequest(const Fp2_ControlInfo*, Qzl_Int32, void*, void*) { return hap_fail; }
// The number is read from the record passed in, so the answer is whatever the matching make
// function stored there.
Qzl_Int32 menuRev(const Fp2_MenuInfo* t) { return t->_moduleRevNumber_; }
Qzl_Int32 activeRev(const Fp2_ActiveInfo* t) { return t->_moduleRevNumber_; }

// Writable words kept outside the const menu records, one for each of the four menus that point
// here. Static storage starts them at zero.
std::ptrdiff_t cargo[4];
const Fp2_MenuData initialMenu{nullptr, 0, nullptr, &cargo[0], nullptr, nullptr, nullptr, nullptr};
const Fp2_MenuData warningMenu{nullptr, 0, nullptr, &cargo[1], nullptr, nullptr, nullptr, nullptr};
const Fp2_MenuData shutdownMenu{nullptr, 0, nullptr, &cargo[2], nullptr, nullptr, nullptr, nullptr};
const Fp2_MenuData presetMenu{nullptr, 0, nullptr, &cargo[3], nullptr, nullptr, nullptr, nullptr};
// Value-initialised, so even the cargo pointer is null in this and the next four records. Code
// that writes through a menu's cargo must test the pointer for these, unlike for the four menus
// above.
const Fp2_MenuData passwordMenu{};
const Fp2_MenuData confirmPasswordMenu{};
const Fp2_MenuData confirmationMenu{};
const Fp2_MenuData attemptMenu{};
const Fp2_MenuData shutdownNoticeMenu{};
// The screens' menus as empty records with a cargo word each.
constexpr int SCREEN_MENUS = 35;
// Word n belongs to screenMenus[n] and to no other record, so two screens' menus do not share a
// value.
std::ptrdiff_t screenCargo[SCREEN_MENUS];
// Rows, cargo words and SCREEN_MENUS must grow together. Raising the constant to 36 without adding
// a row still compiles, but record 35 would then be zero-filled and have a null cargo pointer; a
// row too many is rejected by the compiler.
const Fp2_MenuData screenMenus[SCREEN_MENUS] = {
    {nullptr, 0, nullptr, &screenCargo[0], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[1], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[2], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[3], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[4], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[5], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[6], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[7], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[8], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[9], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[10], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[11], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[12], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[13], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[14], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[15], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[16], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[17], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[18], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[19], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[20], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[21], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[22], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[23], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[24], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[25], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[26], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[27], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[28], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[29], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[30], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[31], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[32], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[33], nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, &screenCargo[34], nullptr, nullptr, nullptr, nullptr},
};
// The initialiser is positional, so each value belongs to the member at the same place in Fp2_AF.
// A member inserted in the middle of that type shifts the values after it.
const Fp2_AF secureBlankAf{nullptr, &DISC_quillon_stringRecall, nullptr, nullptr, nullptr, 0, 0, FP2_NO_RPGA,
                           nullptr, FP2_GENERIC_AF, nullptr, nullptr};
// A copy with the same contents but its own address, which is how the three entries are told
// apart. It has to stay below secureBlankAf, because objects in one file are initialised from top
// to bottom and the copy needs a finished source.
const Fp2_AF confirmPasswdAf = secureBlankAf;
const Fp2_AF attemptAf = secureBlankAf;
// The value entries as empty records, told apart by their addresses.
const Fp2_AF valueAfs[44]{};
// Seven identical zeroed records. Elements of an array have distinct addresses, so a pointer
// comparison still tells one suffix from another.
const Fp2_SuffixData suffixes[7]{};

// The hex escape ends at the ampersand, which is not a hex digit. A digit or a letter from a to f
// placed right after 1b would be taken into the escape and change the character.
const char enhanceOn[] = "\x1b&dB";
const char enhanceOff[] = "\x1b&d@";

// Starts from a zeroed record and sets members by name, so a member not mentioned here is null or
// zero.
Fp2_MenuInfo makeMenuInfo() {
    Fp2_MenuInfo i{};
    i.getRev = menuRev;
    // Stores the address of the pointer, not of the menu record. The pointer is defined further
    // down, but its address is already fixed, so the order of definition does no harm.
    i.initialMenu = &MENU_initial_menu;
    i.maxSoftkeys = 28;
    i.bufferSize = 80;
    i.stackDepth = 15;
    // Both pairs of members share the same two static strings, so a change to either string shows
    // in the all and the mem variant alike.
    i.allEnhanceOn = i.memEnhanceOn = enhanceOn;
    i.allEnhanceOff = i.memEnhanceOff = enhanceOff;
    // Both revisions come from the engine's constants, so a rebuild keeps the table in step with
    // the engine it is built against.
    i._moduleRevNumber_ = FP2_ENGINE_REV;
    i._qzlRevNumber_ = QZL_REV_NUMBER;
    return i;
}
const Fp2_MenuInfo inst_menu = makeMenuInfo();
// Runs parallel to menuHandleNumbers: opening menu i reads entry i of both. A second menu needs an
// entry in each and a higher numMenuHandles.
const Fp2_MenuInfo* const menuInfos[] = {&inst_menu};

// Made like the menu record, zeroed first and then filled. Its getRev is activeRev, which reads
// the revision back from this same record.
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

// Position matters here, not just spelling. Places 0 to 2 are handles the control module keeps
// itself, 3 to 5 are passed to the active-function handle, and from 6 on they are user handles.
// Moving a name changes where its value is stored. The comparison is case-sensitive, so the last
// two names are separate slots.
const char* const handleNames[] = {"afhandle", "hapreporter", "mcat",      "semeval",   "scum",
                                   "scpi",     "menuHandle",  "fp2Handle", "Fp2_Handle"};
// Numbers count user handles, not places in handleNames. Slot 0 is therefore place 0 + 6, which is
// "menuHandle".
const Qzl_Int16 menuHandleNumbers[] = {0};

Fp2_ControlInfo makeControlInfo() {
    Fp2_ControlInfo i{};
    i.getRev = controlRev;
    i.control = controlRequest;
    i.handleNames = handleNames;
    // Must equal the length of handleNames, since name searches run up to this count. With 9 names
    // there are 9 - 6 = 3 user slots.
    i.numHandles = 9;
    // Both dispatchers are defined below and reached through these pointers, which fp2_openControl
    // copies into the open handle.
    i.callExec = a_dispatch_0;
    i.callRetValExec = b_dispatch_0;
    i.menuHandleNumbers = menuHandleNumbers;
    i.numMenuHandles = 1;
    // A null pointer here would make fp2_open skip the active-function handle, and key actions
    // that need one would then be refused.
    i.activeInfo = &init_active;
    i.menuInfo = menuInfos;
    // fp2_openControl asks getRev for this value and opens nothing if its major revision differs
    // from the engine's.
    i._moduleRevNumber_ = FP2_ENGINE_REV;
    i._qzlRevNumber_ = QZL_REV_NUMBER;
    return i;
}
// No hard keys are set, so their count is 0. The search in findHardkey then starts with top at -1
// and finds nothing, and codes from 0 to 255 go to the active-function handle instead.
const Fp2_ControlInfo controlInfo = makeControlInfo();

}  // namespace

// The opening code compares this address with the one an earlier handle was opened on, and only
// the same address allows that handle to be reused.
const Fp2_ControlInfo* const inst_fpanel = &controlInfo;
// A const pointer at namespace scope is private to its file unless an extern declaration comes
// before it. A new name added to this list needs such a declaration in a header before other files
// can link to it.
const Fp2_MenuData* const MENU_initial_menu = &initialMenu;
const Fp2_MenuData* const MENU_batteryWarningTerminationMenu = &warningMenu;
const Fp2_MenuData* const MENU_batteryShutdownTerminationMenu = &shutdownMenu;
const Fp2_MenuData* const MENU_presetTerminationMenu = &presetMenu;
const Fp2_MenuData* const MENU_secureBlankPasswordMenu = &passwordMenu;
const Fp2_MenuData* const MENU_secureBlankConfirmPasswordMenu = &confirmPasswordMenu;
const Fp2_MenuData* const MENU_secureBlankConfirmationMenu = &confirmationMenu;
const Fp2_MenuData* const MENU_secureBlankDeactPasswordAttemptMenu = &attemptMenu;
const Fp2_MenuData* const MENU_batteryShutdownMenu = &shutdownNoticeMenu;
// Each index from 0 to 34 is used once in this group. Giving two names the same index would make
// their menus equal by address and let them share a cargo word.
const Fp2_MenuData* const MENU_CCDF_Marker_Ctrl = &screenMenus[0];
const Fp2_MenuData* const MENU_CCDF_Full_Ctrl = &screenMenus[1];
const Fp2_MenuData* const MENU_fullTraceMenu = &screenMenus[2];
const Fp2_MenuData* const MENU_GtcsMenu = &screenMenus[3];
const Fp2_MenuData* const MENU_FullCcdfTable = &screenMenus[4];
const Fp2_MenuData* const MENU_TagsMenu = &screenMenus[5];
const Fp2_MenuData* const MENU_CcdfTable = &screenMenus[6];
const Fp2_MenuData* const MENU_SensorCalTablesMenu = &screenMenus[7];
const Fp2_MenuData* const MENU_EditCalTableMenu = &screenMenus[8];
const Fp2_MenuData* const MENU_EditCalTable_FreqTerminationMenu = &screenMenus[9];
const Fp2_MenuData* const MENU_EditCalTable_ChangeFreqTerminationMenu = &screenMenus[10];
const Fp2_MenuData* const MENU_EditCalTable_ChangeCfTerminationMenu = &screenMenus[11];
const Fp2_MenuData* const MENU_EditCalTable_ChangeNameTerminationMenu = &screenMenus[12];
const Fp2_MenuData* const MENU_FDOTablesMenu = &screenMenus[13];
const Fp2_MenuData* const MENU_USBFDOTablesChCMenu = &screenMenus[14];
const Fp2_MenuData* const MENU_USBFDOTablesChDMenu = &screenMenus[15];
const Fp2_MenuData* const MENU_EditFDOTableMenu = &screenMenus[16];
const Fp2_MenuData* const MENU_EditFDOTableMenu2 = &screenMenus[17];
const Fp2_MenuData* const MENU_EditFDOTableChCMenu = &screenMenus[18];
const Fp2_MenuData* const MENU_EditFDOTableChDMenu = &screenMenus[19];
const Fp2_MenuData* const MENU_EditFDOTable_FreqTerminationMenu = &screenMenus[20];
const Fp2_MenuData* const MENU_EditFDOTable_ChangeFreqTerminationMenu = &screenMenus[21];
const Fp2_MenuData* const MENU_EditFDOTable_ChangeOffsetTerminationMenu = &screenMenus[22];
const Fp2_MenuData* const MENU_EditFDOTable_ChangeNameTerminationMenu = &screenMenus[23];
const Fp2_MenuData* const MENU_Save_Recall = &screenMenus[24];
const Fp2_MenuData* const MENU_SaveRecall_EditFilenameTerminationMenu = &screenMenus[25];
const Fp2_MenuData* const MENU_SaveTerminationMenu = &screenMenus[26];
const Fp2_MenuData* const MENU_RecallTerminationMenu = &screenMenus[27];
const Fp2_MenuData* const MENU_ErrorsMenu = &screenMenus[28];
const Fp2_MenuData* const MENU_VersionTermMenu = &screenMenus[29];
const Fp2_MenuData* const MENU_SelfTestTermMenu = &screenMenus[30];
const Fp2_MenuData* const MENU_SelfTestTermMenu2 = &screenMenus[31];
const Fp2_MenuData* const MENU_SelfTestTermMenu3 = &screenMenus[32];
const Fp2_MenuData* const MENU_SelfTestTermMenu4 = &screenMenus[33];
const Fp2_MenuData* const MENU_battery = &screenMenus[34];
const Fp2_AF* const AFUN_secureBlank = &secureBlankAf;
const Fp2_AF* const AFUN_secureBlankConfirmPasswd = &confirmPasswdAf;
const Fp2_AF* const AFUN_secureBlankDeactPasswdAttempt = &attemptAf;
// The indexes run from 0 to 43 and fill valueAfs exactly. A new entry needs a larger array first,
// as index 44 is already past its end.
const Fp2_AF* const AFUN_Offset = &valueAfs[0];
const Fp2_AF* const AFUN_OffsetOnOff = &valueAfs[1];
const Fp2_AF* const AFUN_setFilter = &valueAfs[2];
const Fp2_AF* const AFUN_dutyCycle = &valueAfs[3];
const Fp2_AF* const AFUN_dutyCycleOnOff = &valueAfs[4];
const Fp2_AF* const AFUN_displayOffset = &valueAfs[5];
const Fp2_AF* const AFUN_displayOffsetOnOff = &valueAfs[6];
const Fp2_AF* const AFUN_traceStart = &valueAfs[7];
const Fp2_AF* const AFUN_traceLength = &valueAfs[8];
const Fp2_AF* const AFUN_traceXScaleDiv = &valueAfs[9];
const Fp2_AF* const AFUN_traceYScaleDiv_dB = &valueAfs[10];
const Fp2_AF* const AFUN_traceYScaleDiv_W = &valueAfs[11];
const Fp2_AF* const AFUN_traceMin_W = &valueAfs[12];
const Fp2_AF* const AFUN_traceMax_W = &valueAfs[13];
const Fp2_AF* const AFUN_refCalFacChA = &valueAfs[14];
const Fp2_AF* const AFUN_refCalFacChB = &valueAfs[15];
const Fp2_AF* const AFUN_calFacChA = &valueAfs[16];
const Fp2_AF* const AFUN_calFacChB = &valueAfs[17];
const Fp2_AF* const AFUN_resolution = &valueAfs[18];
const Fp2_AF* const AFUN_recorderOutput = &valueAfs[19];
const Fp2_AF* const AFUN_timeGatingStart = &valueAfs[20];
const Fp2_AF* const AFUN_timeGatingLength = &valueAfs[21];
const Fp2_AF* const AFUN_sensorMode = &valueAfs[22];
const Fp2_AF* const AFUN_videoAvgCount = &valueAfs[23];
const Fp2_AF* const AFUN_videoAvgState = &valueAfs[24];
const Fp2_AF* const AFUN_trigLevel = &valueAfs[25];
const Fp2_AF* const AFUN_trigDelay = &valueAfs[26];
const Fp2_AF* const AFUN_sampleCounts = &valueAfs[27];
const Fp2_AF* const AFUN_marker1RefAutoGate1Setting = &valueAfs[28];
const Fp2_AF* const AFUN_marker1RefAutoGate2Setting = &valueAfs[29];
const Fp2_AF* const AFUN_marker1RefAutoGate3Setting = &valueAfs[30];
const Fp2_AF* const AFUN_marker1RefAutoGate4Setting = &valueAfs[31];
const Fp2_AF* const AFUN_marker2RefAutoGate1Setting = &valueAfs[32];
const Fp2_AF* const AFUN_marker2RefAutoGate2Setting = &valueAfs[33];
const Fp2_AF* const AFUN_marker2RefAutoGate3Setting = &valueAfs[34];
const Fp2_AF* const AFUN_marker2RefAutoGate4Setting = &valueAfs[35];
const Fp2_AF* const AFUN_trigHoldoff = &valueAfs[36];
const Fp2_AF* const AFUN_trigHysteresis = &valueAfs[37];
const Fp2_AF* const AFUN_anaMax = &valueAfs[38];
const Fp2_AF* const AFUN_anaMin = &valueAfs[39];
const Fp2_AF* const AFUN_calcLimMax = &valueAfs[40];
const Fp2_AF* const AFUN_calcLimMin = &valueAfs[41];
const Fp2_AF* const AFUN_recorderMax = &valueAfs[42];
const Fp2_AF* const AFUN_recorderMin = &valueAfs[43];
const Fp2_SuffixData* const SUFF_watt = &suffixes[0];
const Fp2_SuffixData* const SUFF_sec = &suffixes[1];
const Fp2_SuffixData* const SUFF_dbm = &suffixes[2];
const Fp2_SuffixData* const SUFF_db = &suffixes[3];
const Fp2_SuffixData* const SUFF_percent = &suffixes[4];
const Fp2_SuffixData* const SUFF_unitLessCounts = &suffixes[5];
const Fp2_SuffixData* const SUFF_refPercentage = &suffixes[6];

namespace {
// Gives null for a slot the panel does not have. With 9 handles, i of 0, 1 and 2 pass, as 9 is
// greater than 6, 7 and 8, while i of 3 would fail.
void* userHandle(Fp2_Handle fp, int i) { return fp->numHandles > 6 + i ? fp->userHandles[i] : nullptr; }
}  // namespace

// The user handles are looked up afresh on each call, so a handle registered after opening reaches
// the next function. A slot not yet registered arrives as null.
void a_dispatch_0(Fp2_Handle fp, Fp2_MenuHandle menu, Fp2_ExecFunction function) {
    function(fp, fp->afHandle, menu, userHandle(fp, 0), userHandle(fp, 1), userHandle(fp, 2));
}

std::ptrdiff_t b_dispatch_0(Fp2_Handle fp, Fp2_MenuHandle menu, Fp2_RetValFunction function) {
    // Zero is the answer when the function returns without storing a result.
    std::ptrdiff_t result = 0;
    function(fp, fp->afHandle, menu, &result, userHandle(fp, 0), userHandle(fp, 1), userHandle(fp, 2));
    return result;
}

void AFDisplayCallback(Fp2_AFHandle, void*) {}
// Every key passes; the log line shows that the key loop took it.
Qzl_Boolean keyPressCallback(Qzl_Int16 keyCode, void*) {
    vantor1_printf(logLevelWarning, "keyPressCallback: key %d passed\n", int(keyCode));
    // In parseInput a zero from the keyPress callout lets the key go on to its action chain;
    // nonzero would drop the key and read the next one.
    return 0;
}
void keyDisplayCallback(Qzl_Int16, Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32, const char*, void*) {}
void menuTitleCallback(const char*, Qzl_Boolean, void*) {}
void menuDoneCallback(void*) {}
void displayHIHRUpdate() {}
