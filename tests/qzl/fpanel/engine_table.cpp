#include "tests/qzl/fpanel/engine_table.h"

#include "platform/kernel.h"

#include "qzl/core/mcat.h"

namespace enginetest {

std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
}
std::ptrdiff_t conditionAnswer = 1;

namespace {

#define RECORDING_EXEC(name, text)                                                      \
    void name(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {          \
        calls().push_back(text);                                                        \
    }
RECORDING_EXEC(execB, "b")
RECORDING_EXEC(helpC, "help C")
RECORDING_EXEC(pressedC, "pressed C")
RECORDING_EXEC(pressedD, "pressed D")
RECORDING_EXEC(execAfter, "after")
RECORDING_EXEC(execFalse, "false")
RECORDING_EXEC(softPressed, "soft pressed")
RECORDING_EXEC(softHelp, "soft help")
RECORDING_EXEC(softSelected, "soft selected")
RECORDING_EXEC(topA, "top A")
RECORDING_EXEC(ntopA, "ntop A")
#undef RECORDING_EXEC

void execExit(Fp2_Handle fp, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    calls().push_back("exit");
    fp->exit(fp);
}
void execChanges(Fp2_Handle fp, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    fp->updateChanges(fp, FP2_AF_CHANGE);
    fp->updateChanges(fp, FP2_MENU_CHANGE);
}
int signalFromAnotherTask(long fp, long done, long, long, long, long, long, long, long, long) {
    auto* h = reinterpret_cast<Fp2_Handle>(fp);
    h->signalDisplay(h);
    semGive(reinterpret_cast<SEM_ID>(done));
    return 0;
}
// Another task's display signal while the key runs: it must come back at
// once and leave the changes to the key loop's own signal.
void execForeign(Fp2_Handle fp, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    fp->updateChanges(fp, FP2_AF_CHANGE);
    SEM_ID done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tOther", 100, 0, 20000, signalFromAnotherTask, reinterpret_cast<long>(fp), reinterpret_cast<long>(done));
    semTake(done, WAIT_FOREVER);
    semDelete(done);
    calls().push_back("foreign returned");
}
void condition(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* result, void*, void*, void*) {
    calls().push_back("cond");
    *result = conditionAnswer;
}
void colour(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* result, void*, void*, void*) {
    static int asked = 0;
    calls().push_back("colour");
    *result = 40 + asked++ % 2;   // another colour each time
}

// ---- messages --------------------------------------------------------------------
const Qzl_UInt8 english[] = {0};
#define MESSAGE(name, text)                                       \
    const char* const name##_texts[] = {text};                    \
    const Mcat_MessageNode name##_node{english, 0, name##_texts}; \
    const Mcat_Message name = &name##_node;
MESSAGE(MESS_one, "One")
MESSAGE(MESS_two, "Two")
MESSAGE(MESS_title, "Title A")
MESSAGE(MESS_percent, "50%% %s")
MESSAGE(MESS_long, "123456789012345678901234567890123456789012345678901234567890123456789012345678901")
#undef MESSAGE

// ---- chains ----------------------------------------------------------------------
#define KA(type) Fp2_KeyAction{nullptr, type}
const Fp2_KeyActionExec aExecB{KA(FP2_KEY_EXEC), execB};
const Fp2_KeyActionExec aHelpC{KA(FP2_KEY_EXEC), helpC};
const Fp2_KeyActionExec aPressedC{KA(FP2_KEY_EXEC), pressedC};
const Fp2_KeyActionExec aPressedD{KA(FP2_KEY_EXEC), pressedD};
const Fp2_KeyActionConstImm aConstNoResult{KA(FP2_KEY_CONST_IMM), 5};
const Fp2_KeyAction aSingleHelp = KA(FP2_KEY_HELP_SINGLE);
const Fp2_KeyAction aContHelp = KA(FP2_KEY_HELP_CONTINUOUS);
const Fp2_KeyActionExec aExit{KA(FP2_KEY_EXEC), execExit};
const Fp2_KeyActionExec aChanges{KA(FP2_KEY_EXEC), execChanges};
const Fp2_KeyActionExec aForeign{KA(FP2_KEY_EXEC), execForeign};
const Fp2_KeyActionExec aAfter{KA(FP2_KEY_EXEC), execAfter};
const Fp2_KeyActionExecRet aExecRetFirst{{&aAfter.head, FP2_KEY_EXEC_RET}, condition};
const Fp2_KeyActionExec aFalse{KA(FP2_KEY_EXEC), execFalse};
const Fp2_KeyActionBranch aBranchNull{{&aAfter.head, FP2_KEY_BRANCH}, condition, nullptr, &aFalse.head};
const Fp2_KeyAction aBadKind{&aAfter.head, static_cast<Fp2_KeyActionTypes>(29)};
const Fp2_KeyActionMenu aMenuThis{KA(FP2_KEY_MENU), &MENU_test_b, -1};
const Fp2_KeyActionMenu aMenuUser{KA(FP2_KEY_MENU), &MENU_test_a, 0};
const Fp2_KeyActionMenuKey aSoft0{KA(FP2_KEY_MENU_KEY), 0, 0};
const Fp2_KeyActionMenuKey aSoft0Help{KA(FP2_KEY_MENU_KEY_HELP), 0, 0};

const Fp2_Hardkey hardkeys[] = {
    {KEY_EXEC, nullptr, &aExecB.head},
    {KEY_HELPED, &aHelpC.head, &aPressedC.head},
    {KEY_HELP_FAILS, &aConstNoResult.head, &aPressedD.head},
    {KEY_SINGLE_HELP, nullptr, &aSingleHelp},
    {KEY_CONT_HELP, nullptr, &aContHelp},
    {KEY_EXIT, nullptr, &aExit.head},
    {KEY_CHANGES, nullptr, &aChanges.head},
    {KEY_FOREIGN, nullptr, &aForeign.head},
    {KEY_FIRST_FAILS, nullptr, &aExecRetFirst.head},
    {KEY_BRANCH_NULL, nullptr, &aBranchNull.head},
    {KEY_BAD_KIND, nullptr, &aBadKind},
    {KEY_MENU_THIS, nullptr, &aMenuThis.head},
    {KEY_MENU_USER, nullptr, &aMenuUser.head},
    {KEY_SOFT0, &aSoft0Help.head, &aSoft0.head},
    {KEY_NO_CHAIN, nullptr, nullptr},
};

// ---- menus -------------------------------------------------------------------------
const Fp2_KeyActionLabelSimpleNoFCD lTitle{KA(FP2_KEY_LABEL_SIMPLE_NFCD), &MESS_title};
const Fp2_KeyActionLabelSimpleNoFCD lOne{KA(FP2_KEY_LABEL_SIMPLE_NFCD), &MESS_one};
// Colours from functions (fieldTypes 12), display and font constant.
const Fp2_KeyActionLabelSimple lTwoColoured{KA(FP2_KEY_LABEL_SIMPLE), &MESS_two, FP2_FIELD_COLOR1 | FP2_FIELD_COLOR2, 3,
                                            7, reinterpret_cast<std::ptrdiff_t>(colour)};
const Fp2_KeyActionLabelSimple lTwoPlain{KA(FP2_KEY_LABEL_SIMPLE), &MESS_two, 0, 3, 7, 12};
const Fp2_KeyActionLabelSimpleNoFCD lPercent{KA(FP2_KEY_LABEL_SIMPLE_NFCD), &MESS_percent};
const Fp2_KeyActionLabelSimpleNoFCD lLong{KA(FP2_KEY_LABEL_SIMPLE_NFCD), &MESS_long};
const Fp2_KeyActionExec aTopA{KA(FP2_KEY_EXEC), topA};
const Fp2_KeyActionExec aNtopA{KA(FP2_KEY_EXEC), ntopA};
const Fp2_KeyActionExec aSoftPressed{KA(FP2_KEY_EXEC), softPressed};
const Fp2_KeyActionExec aSoftHelp{KA(FP2_KEY_EXEC), softHelp};
const Fp2_KeyActionExec aSoftSelected{KA(FP2_KEY_EXEC), softSelected};
const Fp2_KeyActionConstImm aNotSelectable{KA(FP2_KEY_CONST_IMM), 0};

const Fp2_Softkey kHeader{FP2_SKEY_HEADER_ONLY, nullptr, nullptr, nullptr, nullptr, nullptr};
const Fp2_Softkey kBlank{FP2_SKEY_BLANK, nullptr, nullptr, nullptr, nullptr, nullptr};
const Fp2_Softkey kOne{FP2_SKEY_LAB_PRES_HELP_SEL, &lOne.head, &aSoftPressed.head, &aSoftHelp.head,
                       &aSoftSelected.head, nullptr};
const Fp2_Softkey kTwoColoured{FP2_SKEY_LAB_PRES, &lTwoColoured.head, &aSoftPressed.head, nullptr, nullptr, nullptr};
const Fp2_Softkey kTwoPlain{FP2_SKEY_LAB_PRES_HELP, &lTwoPlain.head, &aSoftPressed.head, &aSoftHelp.head, nullptr,
                            nullptr};
const Fp2_Softkey kNeverSelectable{FP2_SKEY_LAB_PRES_HELP_SEL, &lOne.head, &aSoftPressed.head, nullptr, nullptr,
                                   &aNotSelectable.head};
const Fp2_Softkey kPercent{FP2_SKEY_LAB_PRES, &lPercent.head, nullptr, nullptr, nullptr, nullptr};
const Fp2_Softkey kUnlabelled{FP2_SKEY_LAB_PRES, nullptr, &aSoftPressed.head, nullptr, nullptr, nullptr};

#define SKEY(name) const Fp2_Softkey* const SKEY_##name = &name;
SKEY(kHeader)
SKEY(kBlank)
SKEY(kOne)
SKEY(kTwoColoured)
SKEY(kTwoPlain)
SKEY(kNeverSelectable)
SKEY(kPercent)
SKEY(kUnlabelled)
#undef SKEY

std::ptrdiff_t cargo[8 + 20];
const Fp2_SoftkeyCell keysA[] = {&SKEY_kOne, &SKEY_kTwoColoured, nullptr, &SKEY_kTwoPlain, &SKEY_kBlank, &SKEY_kHeader};
const Fp2_MenuData menuA{&lTitle.head, 6, keysA, &cargo[0], &aTopA.head, &aNtopA.head, nullptr, nullptr};
const Fp2_SoftkeyCell keysB[] = {&SKEY_kBlank, &SKEY_kTwoPlain, &SKEY_kBlank};
const Fp2_MenuData menuB{nullptr, 3, keysB, &cargo[1], nullptr, nullptr, nullptr, nullptr};
const Fp2_SoftkeyCell keysLong[] = {&SKEY_kPercent, &SKEY_kUnlabelled};
const Fp2_MenuData menuLong{&lLong.head, 2, keysLong, &cargo[2], nullptr, nullptr, nullptr, nullptr};
const Fp2_SoftkeyCell keysEmpty[] = {&SKEY_kBlank, &SKEY_kNeverSelectable, &SKEY_kUnlabelled};
const Fp2_MenuData menuEmpty{nullptr, 3, keysEmpty, &cargo[3], nullptr, nullptr, nullptr, nullptr};
const Fp2_MenuData menuInitial{nullptr, 0, nullptr, &cargo[4], nullptr, nullptr, nullptr, nullptr};

struct Numbered {
    Fp2_MenuData menus[20];
    Numbered() {
        for (int i = 0; i < 20; ++i) menus[i] = {nullptr, 0, nullptr, &cargo[8 + i], nullptr, nullptr, nullptr, nullptr};
    }
};
const Numbered numbered;
const Fp2_MenuData* const MENU_initial = &menuInitial;

#undef KA

const char enhanceOn[] = "<";
const char enhanceOff[] = ">";

Qzl_Int32 menuRev(const Fp2_MenuInfo* t) { return t->_moduleRevNumber_; }
Fp2_MenuInfo makeMenuInfo() {
    Fp2_MenuInfo i{};
    i.getRev = menuRev;
    i.initialMenu = &MENU_initial;
    i.maxSoftkeys = 28;
    i.bufferSize = 80;
    i.stackDepth = 15;
    i.allEnhanceOn = i.memEnhanceOn = enhanceOn;
    i.allEnhanceOff = i.memEnhanceOff = enhanceOff;
    i._moduleRevNumber_ = FP2_ENGINE_REV;
    return i;
}
const Fp2_MenuInfo menuInfo = makeMenuInfo();
const Fp2_MenuInfo* const menuInfos[] = {&menuInfo};

Qzl_Int32 activeRev(const Fp2_ActiveInfo* t) { return t->_moduleRevNumber_; }
Fp2_ActiveInfo makeActiveInfo() {
    Fp2_ActiveInfo i{};
    i.getRev = activeRev;
    i.stackDepth = 4;
    i.maxSubops = 10;
    i._moduleRevNumber_ = FP2_ENGINE_REV;
    return i;
}
const Fp2_ActiveInfo activeInfo = makeActiveInfo();

const char* const handleNames[] = {"afhandle", "hapreporter", "mcat",      "semeval",   "scum",
                                   "scpi",     "menuHandle",  "fp2Handle", "Fp2_Handle"};
const Qzl_Int16 menuHandleNumbers[] = {0};

Qzl_Int32 controlRev(const Fp2_ControlInfo* t) { return t->_moduleRevNumber_; }
Fp2_ControlInfo makeControlInfo(Qzl_Int32 revision) {
    Fp2_ControlInfo i{};
    i.getRev = controlRev;
    i.handleNames = handleNames;
    i.numHandles = 9;
    i.callExec = a_dispatch_0;
    i.callRetValExec = b_dispatch_0;
    i.hardkeys = hardkeys;
    i.numHardkeys = sizeof hardkeys / sizeof hardkeys[0];
    i.menuHandleNumbers = menuHandleNumbers;
    i.numMenuHandles = 1;
    i.activeInfo = &activeInfo;
    i.menuInfo = menuInfos;
    i._moduleRevNumber_ = revision;
    return i;
}
const Fp2_ControlInfo control = makeControlInfo(FP2_ENGINE_REV);

const char* firstText(Mcat_Handle*, Mcat_Message m) { return m == nullptr ? "" : m->message[0]; }

}  // namespace

const Fp2_MenuData* const MENU_test_a = &menuA;
const Fp2_MenuData* const MENU_test_b = &menuB;
const Fp2_MenuData* const MENU_test_long = &menuLong;
const Fp2_MenuData* const MENU_test_empty = &menuEmpty;
const Fp2_MenuData* numberedMenu(int i) { return &numbered.menus[i]; }

const Fp2_ControlInfo* table() { return &control; }
const Fp2_ControlInfo* tableWithRevision(Qzl_Int32 revision) {
    static Fp2_ControlInfo other;
    other = makeControlInfo(revision);
    return &other;
}

Mcat_Handle* catalogue() {
    static Mcat_Handle handle = [] {
        Mcat_Handle h{};
        h.getMessage = firstText;
        return h;
    }();
    return &handle;
}

}  // namespace enginetest
