/*
 * Supplies the code and data behind the generated test table: the functions its records call, a
 * discipline whose operations fail, the message texts, and access to the installed table. Most
 * table functions append a short text to one shared list, which a test clears, lets the engine
 * run, and then compares to see what ran and in what order. Two globals steer a run from the test:
 * the value that condition functions answer, and a semaphore that passes the CPU to another task
 * inside a chain. Fetching the table for the first time also installs its actions, and copies with
 * another revision are made from that installed table.
 */
#include "tests/qzl/fpanel/engine_table.h"

#include "platform/kernel.h"

// The end of message of the tests' function codes does nothing.
Qzl_Happening W_fpEomFunction(Is_Handle, void**, const Se_Fop*, Se_Parm**) { return hap_OK; }

namespace enginetest {

// The list is built on first use and returned by reference, so clearing or appending through any
// call changes the one list that all callers see.
std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
}
std::ptrdiff_t conditionAnswer = 1;

// ---- the table's functions ---------------------------------------------------------
#define RECORDING_EXEC(name, text)                                                      \
    void name(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {          \
        calls().push_back(text);                                                        \
    }
// The functions below differ only in the text they record and ignore every argument, so a
// comparison of the list tells which slot of the table was run.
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
RECORDING_EXEC(topAF, "top AF")
RECORDING_EXEC(ntopAF, "ntop AF")
#undef RECORDING_EXEC

void execExit(Fp2_Handle fp, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    // Recorded before the call, so the entry stands ahead of anything that exit itself causes to
    // be recorded.
    calls().push_back("exit");
    fp->exit(fp);
}
void execChanges(Fp2_Handle fp, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    fp->updateChanges(fp, FP2_AF_CHANGE);
    fp->updateChanges(fp, FP2_MENU_CHANGE);
}

namespace {
// Task arguments are plain longs, so the handle and the semaphore travel as integers. The
// semaphore is given only after signalDisplay has returned, which makes it the proof that the
// signal came back.
int signalFromAnotherTask(long fp, long done, long, long, long, long, long, long, long, long) {
    auto* h = reinterpret_cast<Fp2_Handle>(fp);
    h->signalDisplay(h);
    semGive(reinterpret_cast<SEM_ID>(done));
    return 0;
}
}  // namespace

// Another task's display signal while the key runs: it must come back at
// once and leave the changes to the key loop's own signal.
void execForeign(Fp2_Handle fp, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    fp->updateChanges(fp, FP2_AF_CHANGE);
    SEM_ID done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tOther", 100, 0, 20000, signalFromAnotherTask, reinterpret_cast<long>(fp), reinterpret_cast<long>(done));
    // Blocks the running chain until the other task's signal has returned; if that signal waited
    // for this chain, neither would go on. Taking the semaphore first also means it is deleted
    // only after its last use.
    semTake(done, WAIT_FOREVER);
    semDelete(done);
    calls().push_back("foreign returned");
}
SEM_ID handOverTo = nullptr;
void handOver(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, void*, void*, void*) {
    // The global is cleared before the semaphore is given, because the woken task may run at once
    // and the tests read null as "handed over". A later call in the same chain then finds null and
    // does nothing.
    SEM_ID to = handOverTo;
    if (to == nullptr) return;
    handOverTo = nullptr;
    semGive(to);
    // Giving the semaphore does not make a less urgent task run. With the giver at priority 130
    // and the waiter at 140, the waiter gets the CPU only because the giver sleeps here for a
    // tick.
    taskDelay(1);
}
void condition(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* result, void*, void*, void*) {
    calls().push_back("cond");
    *result = conditionAnswer;
}
// Gives the same answer as condition but leaves no record, so its evaluations do not appear in the
// compared order.
void channelOf(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* result, void*, void*, void*) {
    *result = conditionAnswer;
}
void colour(Fp2_Handle, Fp2_AFHandle, Fp2_MenuHandle, std::ptrdiff_t* result, void*, void*, void*) {
    // The counter lives across tests: answers run 40, 41, 40 and so on, so a test can rely on two
    // successive answers differing but not on which comes first.
    static int asked = 0;
    calls().push_back("colour");
    *result = 40 + asked++ % 2;   // another colour each time
}

// ---- the discipline's operations -----------------------------------------------------
Fp2_DiscHandleRec* testOpen(const Fp2_DisciplineData*, Fp2_AFHandle, const Fp2_AF*, Qzl_IntAlign*) {
    calls().push_back("disc open");
    return nullptr;
}
Qzl_Happening testExternalFormat(Fp2_AFHandle, const Fp2_AF*, char* buffer, std::size_t size, Fp2_Formats,
                                 const Fp2_SopcType*, ...) {
    // Leaves an empty string for a caller that reads the buffer despite the failure; a size of 0
    // has no room even for the terminator.
    if (size > 0) buffer[0] = '\0';
    return hap_fail;
}
Qzl_Happening testGetCommon(Fp2_AFHandle, const Fp2_AF*, void*, std::size_t, Fp2_CommonValues, const Fp2_SopcType*,
                            ...) {
    return hap_fail;
}
Qzl_Happening testSetCommon(Fp2_AFHandle, const Fp2_AF*, const void*, Fp2_CommonValues, const Fp2_SuffixData*,
                            const Fp2_SopcType*, ...) {
    return hap_fail;
}
Qzl_Happening testGetSpecified(Fp2_AFHandle, const Fp2_AF*, Se_ParmOp*, const Fp2_SopcType*, ...) { return hap_fail; }
Qzl_Happening testSetSpecified(Fp2_AFHandle, const Fp2_AF*, Se_ParmOp*, const Fp2_SuffixData*, const Fp2_SopcType*,
                               ...) {
    return hap_fail;
}
Qzl_Happening testInternalFormat(Fp2_AFHandle, const Fp2_AF*, const Fp2_Format*, char* buffer, std::size_t size,
                                 const Fp2_SopcType*, ...) {
    if (size > 0) buffer[0] = '\0';
    return hap_fail;
}
Qzl_Happening testIncrement(Fp2_AFHandle, const Fp2_AF*, Qzl_Float64, const Fp2_SopcType*, ...) { return hap_fail; }

// ---- messages --------------------------------------------------------------------
namespace {
const Qzl_UInt8 english[] = {0};
// Makes a one-element text array and a node pointing at it. Pasting a suffix onto the name is what
// allows long and auto below, which are keywords on their own.
#define MESSAGE(name, text)                                       \
    const char* const name##_texts[] = {text};                    \
    const Mcat_MessageNode name##_node{english, 0, name##_texts};
MESSAGE(one, "One")
MESSAGE(two, "Two")
MESSAGE(title, "Title A")
MESSAGE(percent, "50%% %s")
MESSAGE(long, "123456789012345678901234567890123456789012345678901234567890123456789012345678901")
MESSAGE(power, "Power")
MESSAGE(fmtWatts, "%s%sW")
MESSAGE(fmtDbm, "%s dBm")
MESSAGE(fmtPlain, "%s")
MESSAGE(fmtHz, "%s%sHz")
MESSAGE(off, "Off")
MESSAGE(on, "On")
MESSAGE(auto, "Auto")
#undef MESSAGE
const char* firstText(Mcat_Handle*, Mcat_Message m) { return m == nullptr ? "" : m->message[0]; }
}  // namespace

// A const at namespace scope is private to its file unless declared extern earlier, so the
// header's declarations must be seen before these definitions.
const Mcat_Message MESS_one = &one_node;
const Mcat_Message MESS_two = &two_node;
const Mcat_Message MESS_title = &title_node;
const Mcat_Message MESS_percent = &percent_node;
const Mcat_Message MESS_long = &long_node;
const Mcat_Message MESS_power = &power_node;
const Mcat_Message MESS_fmtWatts = &fmtWatts_node;
const Mcat_Message MESS_fmtDbm = &fmtDbm_node;
const Mcat_Message MESS_fmtPlain = &fmtPlain_node;
const Mcat_Message MESS_fmtHz = &fmtHz_node;
const Mcat_Message MESS_off = &off_node;
const Mcat_Message MESS_on = &on_node;
const Mcat_Message MESS_auto = &auto_node;

// The cells hold the addresses of the menu pointers, and the pointer is read at each call. The
// index must lie in 0 to 19.
const Fp2_MenuData* numberedMenu(int i) {
    static const Fp2_MenuData* const* const cells[] = {
        &MENU_numbered_0,  &MENU_numbered_1,  &MENU_numbered_2,  &MENU_numbered_3,  &MENU_numbered_4,
        &MENU_numbered_5,  &MENU_numbered_6,  &MENU_numbered_7,  &MENU_numbered_8,  &MENU_numbered_9,
        &MENU_numbered_10, &MENU_numbered_11, &MENU_numbered_12, &MENU_numbered_13, &MENU_numbered_14,
        &MENU_numbered_15, &MENU_numbered_16, &MENU_numbered_17, &MENU_numbered_18, &MENU_numbered_19};
    return *cells[i];
}

// The table with its actions, handed over once as the application does at start-up.
const Fp2_ControlInfo* table() {
    // Runs on the first call only. The outcome is remembered, so a failed installation gives null
    // on every later call too.
    static const bool installed = fp2_installActions(testTable, &testTable_actions) == hap_OK;
    return installed ? testTable : nullptr;
}
Fp2_ExecId execId(Fp2_ExecFunction function) {
    // Index 0 is never matched: a function found at index 3 gets id 3, and one that is not in the
    // list gets none.
    for (Qzl_Int32 i = 1; i < testTable_actions.counts.exec; ++i)
        if (testTable_actions.exec[i] == function) return static_cast<Fp2_ExecId>(i);
    return Fp2_ExecId::none;
}
const Fp2_ControlInfo* tableWithRevision(Qzl_Int32 revision) {
    // One static copy serves all calls, so a second call changes the revision seen through a
    // pointer from the first. The table must have been installed successfully, since it is
    // dereferenced here.
    static Fp2_ControlInfo other;
    other = *table();
    other._moduleRevNumber_ = revision;
    return &other;
}

// Built once with all other members zeroed; only getMessage can be called through it. A null
// message gives an empty text.
Mcat_Handle* catalogue() {
    static Mcat_Handle handle = [] {
        Mcat_Handle h{};
        h.getMessage = firstText;
        return h;
    }();
    return &handle;
}

}  // namespace enginetest
