// The key loop, the key-action chains and the display signal of the engine,
// run on the tests' own table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/fpanel/fp2.h"
#include "tests/qzl/fpanel/engine_table.h"
#include "tests/support/key_stream.h"

using namespace enginetest;

namespace {

std::vector<Qzl_Happening>& reported() {
    static std::vector<Qzl_Happening> r;
    return r;
}
Qzl_Boolean recordHap(HrHandle*, Qzl_Happening hap) {
    reported().push_back(hap);
    return 0;
}

void afDisplay(Fp2_AFHandle, void*) { calls().push_back("AFDisplay"); }
void menuDone(void*) { calls().push_back("MenuDone"); }
LEX_CHAR consumedKey = -2;
Qzl_Boolean keyPress(Qzl_Int16 code, void*) {
    calls().push_back("keyPress " + std::to_string(code));
    return code == consumedKey;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mm_ = os_memMgrOpen(nullptr, nullptr, 0, 0);
        fp_ = fp2_open(mm_, table(), 1, nullptr);
        ASSERT_NE(fp_, nullptr);
        reporter_.write = recordHap;
        fp_->registerHandle(fp_, "mcat", catalogue());
        fp_->registerHandle(fp_, "hapreporter", &reporter_);
        fp_->registerFunction(fp_, "AFDisplay", afDisplay, nullptr);
        fp_->registerFunction(fp_, "MenuDone", menuDone, nullptr);
        menu_ = static_cast<Fp2_MenuHandle>(fp_->getHandle(fp_, "menuHandle"));
        ASSERT_NE(menu_, nullptr);
        calls().clear();
        reported().clear();
        conditionAnswer = 1;
        consumedKey = -2;
    }
    void TearDown() override {
        if (fp_ != nullptr) fp_->close(fp_);
        mm_->close(mm_);
        kernelShutdown();
    }
    Qzl_Happening run(std::initializer_list<LEX_CHAR> codes) {
        return fp_->parseInput(fp_, keys_.with(codes));
    }
    // The calls after the drawing that every key's display signal may add.
    std::vector<std::string> actions() {
        std::vector<std::string> out;
        for (const std::string& c : calls())
            if (c != "MenuDone" && c != "AFDisplay") out.push_back(c);
        return out;
    }
    int count(const std::string& what) { return static_cast<int>(std::count(calls().begin(), calls().end(), what)); }

    MemoryHandle mm_ = nullptr;
    Fp2_Handle fp_ = nullptr;
    KeyStream keys_;
    Fp2_MenuHandle menu_ = nullptr;
    HrHandle reporter_{};
};

using Calls = std::vector<std::string>;

TEST_F(EngineTest, TheStreamsEndEndsTheLoop) {
    for (LEX_CHAR end : {-1, 262}) {
        SCOPED_TRACE(end);
        calls().clear();
        EXPECT_EQ(run({KEY_EXEC, end, KEY_EXEC}), hap_EOF);
        EXPECT_EQ(actions(), Calls{"b"});
    }
}

TEST_F(EngineTest, ExitEndsTheLoopAfterTheKey) {
    EXPECT_EQ(run({KEY_EXIT, KEY_EXEC}), hap_languageSwitch);
    EXPECT_EQ(actions(), Calls{"exit"});
}

TEST_F(EngineTest, AKeyTheCalloutConsumesRunsNothing) {
    fp_->registerFunction(fp_, "keyPress", keyPress, nullptr);
    consumedKey = KEY_CHANGES;
    fp_->updateChanges(fp_, FP2_AF_CHANGE);
    run({KEY_CHANGES});
    EXPECT_EQ(calls(), Calls{"keyPress 72"});   // no chain, no display signal
    run({KEY_EXEC});
    EXPECT_EQ(actions(), (Calls{"keyPress 72", "keyPress 66", "b"}));
    EXPECT_EQ(count("AFDisplay"), 1);   // the next key's signal draws
}

// Help: single help runs one key's help chain only; continuous help runs
// the help chain and then the pressed chain of every key, also when the
// help chain fails (reported).
TEST_F(EngineTest, HelpModes) {
    struct Case {
        std::initializer_list<LEX_CHAR> keys;
        Calls expected;
        std::vector<Qzl_Happening> reports;
    };
    const Case cases[] = {
        {{KEY_SINGLE_HELP, KEY_HELPED, KEY_HELPED}, {"help C", "pressed C"}, {}},
        {{KEY_SINGLE_HELP, KEY_NO_CHAIN, KEY_HELPED}, {"pressed C"}, {}},   // a key without help still ends it
        {{KEY_CONT_HELP, KEY_HELPED, KEY_HELP_FAILS, KEY_CONT_HELP, KEY_HELPED},
         {"help C", "pressed C", "pressed D", "pressed C"},
         {hap_FPBadKeyAction}},
    };
    for (const Case& c : cases) {
        calls().clear();
        reported().clear();
        fp_->helpMode(fp_, 0);
        run(c.keys);
        EXPECT_EQ(actions(), c.expected);
        EXPECT_EQ(reported(), c.reports);
    }
}

TEST_F(EngineTest, BothChangeBitsGiveOneSignalToBothModules) {
    run({KEY_CHANGES});
    EXPECT_EQ(count("AFDisplay"), 1);
    EXPECT_EQ(count("MenuDone"), 1);
    calls().clear();
    fp_->signalDisplay(fp_);   // nothing pending: nothing drawn
    EXPECT_TRUE(calls().empty());
}

TEST_F(EngineTest, ASignalFromAnotherTaskDuringAKeyReturnsAtOnce) {
    run({KEY_FOREIGN});
    // The other task's signal drew nothing; the loop's own signal drew once.
    EXPECT_EQ(calls(), (Calls{"foreign returned", "AFDisplay"}));
}

TEST_F(EngineTest, TablesOfAnotherRevisionAreRefused) {
    for (Qzl_Int32 revision : {299, 400})
        EXPECT_EQ(fp2_open(mm_, tableWithRevision(revision), 1, nullptr), nullptr) << revision;
    Fp2_Handle same = fp2_open(mm_, tableWithRevision(399), 1, nullptr);
    ASSERT_NE(same, nullptr);
    same->close(same);
}

// The records name their actions by id: a table opens only once the list of
// what its ids stand for is handed over, and only a list of its own lengths.
TEST_F(EngineTest, ATableOpensOnlyWithItsActionsInstalled) {
    const Fp2_Actions* installed = nullptr;
    Fp2_ControlInfo fresh = *table();
    fresh.actions = &installed;
    EXPECT_EQ(fp2_open(mm_, &fresh, 1, nullptr), nullptr);
    Fp2_Actions another = testTable_actions;
    another.counts.exec += 1;
    EXPECT_EQ(fp2_installActions(&fresh, &another), hap_fail);
    EXPECT_EQ(fp2_installActions(&fresh, nullptr), hap_fail);
    EXPECT_EQ(installed, nullptr);
    ASSERT_EQ(fp2_installActions(&fresh, &testTable_actions), hap_OK);
    EXPECT_EQ(installed, &testTable_actions);
    Fp2_Handle h = fp2_open(mm_, &fresh, 1, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->actions, &testTable_actions);
    EXPECT_EQ(h->afHandle->actions, &testTable_actions);
    h->close(h);
}

// An id names nothing outside its list: the engine calls nothing for it.
TEST_F(EngineTest, AnIdOutsideTheActionsNamesNothing) {
    const Fp2_KeyActionExec outside{{nullptr, FP2_KEY_EXEC}, static_cast<Fp2_ExecId>(testTable_actions.counts.exec)};
    const Fp2_KeyActionExec none{{&outside.head, FP2_KEY_EXEC}, Fp2_ExecId::none};
    const Fp2_KeyActionExec after{{&none.head, FP2_KEY_EXEC}, execId(execAfter)};
    EXPECT_EQ(fp_->keyAction(fp_, &after.head, nullptr), hap_OK);
    EXPECT_EQ(calls(), (Calls{"after"}));
    EXPECT_EQ(fp2_retValOf(&testTable_actions, static_cast<Fp2_RetValId>(-1)), nullptr);
    EXPECT_EQ(fp2_fcodeOf(nullptr, static_cast<Fp2_FcodId>(1)), nullptr);
}

TEST_F(EngineTest, ReopeningWithoutInitReturnsTheOpenHandle) {
    EXPECT_EQ(fp2_openControl(mm_, table(), 0, fp_), fp_);
}

TEST_F(EngineTest, Registries) {
    int user = 0;
    EXPECT_EQ(fp_->registerHandle(fp_, "Fp2_Handle", &user), hap_OK);
    EXPECT_EQ(fp_->getHandle(fp_, "Fp2_Handle"), &user);
    EXPECT_EQ(fp_->registerHandle(fp_, "nothing", &user), hap_systemError);
    EXPECT_EQ(fp_->getHandle(fp_, "nothing"), nullptr);
    EXPECT_EQ(fp_->registerFunction(fp_, "nothing", nullptr, nullptr), hap_systemError);
    EXPECT_EQ(fp_->getHandle(fp_, "mcat"), catalogue());
    void* parm = &user;
    EXPECT_EQ(fp_->getFunction(fp_, "MenuDone", &parm), menuDone);
    EXPECT_EQ(parm, nullptr);
    // Forwarded names need the active-function handle.
    Fp2_Handle bare = fp2_openControl(mm_, table(), 1, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->registerHandle(bare, "semeval", &user), hap_systemError);
    bare->closeControl(bare);
}

// Every name of the control handle's registry, its own and those it passes
// on to the active-function and menu handles, takes a callout of its own type
// only: one of another type is refused as an unknown name is, and the name's
// callout and parameter stay as they were.
TEST_F(EngineTest, EachNameTakesOnlyACalloutOfItsOwnType) {
    struct Case {
        const char* name;
        Qzl_Callback own;
    };
    const Case cases[] = {
        {"keyPress", Fp2_KeyPressCallout([](Qzl_Int16, void*) -> Qzl_Boolean { return 0; })},
        {"help", Fp2_HelpCallout([](const char*, void*) {})},
        {"AFDisplay", Fp2_AFEventCallout([](Fp2_AFHandle, void*) {})},
        {"MenuTitle", Fp2_MenuTitleCallout([](const char*, Qzl_Boolean, void*) {})},
        {"MenuDone", Fp2_MenuDoneCallout([](void*) {})},
        {"KeyDisplay", Fp2_KeyDisplayCallout(
                           [](Qzl_Int16, Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32, const char*, void*) {})},
        {"MenuEvent", Fp2_MenuEventCallout([](Fp2_MenuHandle, Qzl_Boolean, void*) {})},
        {"MenuChanged", Fp2_MenuChangedCallout([](Fp2_MenuHandle, Fp2_MenuChanges, void*) {})},
    };
    int parm = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(fp_->registerFunction(fp_, c.name, c.own, &parm), hap_OK);
        for (const Case& other : cases) {
            if (&other == &c) continue;
            EXPECT_EQ(fp_->registerFunction(fp_, c.name, other.own, nullptr), hap_systemError);
        }
        void* back = nullptr;
        EXPECT_EQ(fp_->getFunction(fp_, c.name, &back), c.own);
        EXPECT_EQ(back, &parm);
    }
}

// A callout is called through its own type with what it was written for: a
// key press of another type is refused and the registered one still hears
// the key; the display callout gets the active-function handle.
TEST_F(EngineTest, RefusedCalloutsLeaveTheRegisteredOnesCalled) {
    static Fp2_AFHandle shown = nullptr;
    shown = nullptr;
    fp_->registerFunction(fp_, "keyPress", keyPress, nullptr);
    EXPECT_EQ(fp_->registerFunction(fp_, "keyPress", afDisplay, nullptr), hap_systemError);
    EXPECT_EQ(fp_->registerFunction(fp_, "AFDisplay", keyPress, nullptr), hap_systemError);
    EXPECT_EQ(fp_->registerFunction(fp_, "AFDisplay", +[](Fp2_AFHandle af, void*) { shown = af; }, nullptr),
              hap_OK);
    fp_->updateChanges(fp_, FP2_AF_CHANGE);
    run({KEY_EXEC});
    EXPECT_EQ(calls().front(), "keyPress 66");
    EXPECT_NE(shown, nullptr);
}

// Chains: what runs and what the key's happening is.
TEST_F(EngineTest, Chains) {
    struct Case {
        LEX_CHAR key;
        std::ptrdiff_t condition;
        Calls expected;
        std::vector<Qzl_Happening> reports;
    };
    const Case cases[] = {
        {KEY_FIRST_FAILS, 1, {}, {hap_FPBadKeyAction}},            // EXEC_RET without a result word
        {KEY_BRANCH_NULL, 1, {"cond"}, {}},                          // branch to null ends the chain
        {KEY_BRANCH_NULL, 0, {"cond", "false"}, {}},                 // the false branch only
        {KEY_MENU_THIS, 1, {}, {hap_FPBadKeyAction}},                // MENU -1 in a hard-key chain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        calls().clear();
        reported().clear();
        conditionAnswer = c.condition;
        run({c.key});
        EXPECT_EQ(actions(), c.expected);
        EXPECT_EQ(reported(), c.reports);
    }
}

TEST_F(EngineTest, AnUnknownKindEndsTheChain) {
    const Fp2_KeyActionExec after{{nullptr, FP2_KEY_EXEC}, execId(execAfter)};
    const Fp2_KeyAction kind29{&after.head, static_cast<Fp2_KeyActionTypes>(29)};
    EXPECT_EQ(fp_->keyAction(fp_, &kind29, nullptr), hap_FPBadKeyAction);
    EXPECT_TRUE(calls().empty());
}

TEST_F(EngineTest, ResultKindsNeedAResultWord) {
    const Fp2_KeyActionConstImm seven{{nullptr, FP2_KEY_CONST_IMM}, 7};
    const Fp2_KeyActionConstImm five{{&seven.head, FP2_KEY_CONST_IMM}, 5};
    std::ptrdiff_t word = 0;
    EXPECT_EQ(fp_->retValKeyAction(fp_, &five.head, nullptr, &word), hap_OK);
    EXPECT_EQ(word, 7);   // the last one's value stays
    EXPECT_EQ(fp_->keyAction(fp_, &five.head, nullptr), hap_FPBadKeyAction);
    EXPECT_EQ(fp_->keyAction(fp_, nullptr, nullptr), hap_keyIgnored);
}

TEST_F(EngineTest, AMenuActionOfUserHandleZeroUsesTheSoftkeyMenus) {
    run({KEY_MENU_USER});
    EXPECT_EQ(menu_->getMenu(menu_), MENU_test_a);
    // Key 0 selected, the menu's top chain, then the signal's label chains.
    EXPECT_EQ(actions(), (Calls{"soft selected", "top A", "colour"}));
    // Softkey position 0 through its hard key: pressed, and in help mode help.
    calls().clear();
    run({KEY_SOFT0, KEY_SINGLE_HELP, KEY_SOFT0});
    EXPECT_EQ(actions(), (Calls{"soft pressed", "soft help"}));
}

}  // namespace

namespace {

std::vector<Is_IdNumber>& coupled() {
    static std::vector<Is_IdNumber> c;
    return c;
}
void recordCoupling(Is_IdNumber isid) { coupled().push_back(isid); }

// The group signals ask the published engine for a full redraw and run the
// coupling of the variable, also with no engine open.
TEST_F(EngineTest, GroupSignalsAskForAFullRedraw) {
    fp2_services.istateCoupling = recordCoupling;
    Is_IdStruct variable{};
    variable.idNumber = 17;
    fp2Handle = nullptr;
    istate_ramFPGroupSignal(nullptr, &variable);
    fp2Handle = fp_;
    istate_nvramFPGroupSignal(nullptr, &variable);
    EXPECT_EQ(fp_->updateChanges(fp_, FP2_CLEAR_CHANGES), FP2_ALL_CHANGES);
    EXPECT_EQ(coupled(), (std::vector<Is_IdNumber>{17, 17}));
    fp2Handle = nullptr;
    fp2_services.istateCoupling = nullptr;
}

}  // namespace

namespace {

// A memory handle that counts the blocks it has out, over the heap's.
struct CountingMemory {
    static inline MemoryHandle heap = nullptr;
    static inline int blocks = 0;
    static void* take(MemoryHandle, std::size_t size) {
        void* p = heap->malloc(heap, size);
        blocks += p != nullptr;
        return p;
    }
    static void* takeZeroed(MemoryHandle, std::size_t count, std::size_t size) {
        void* p = heap->calloc(heap, count, size);
        blocks += p != nullptr;
        return p;
    }
    static void give(MemoryHandle, void* p) {
        blocks -= p != nullptr;
        heap->free(heap, p);
    }
};

// Opening the engine anew over an open handle (init true) reuses the
// control handle's storage and gives back what the old one held: its two
// locks, its user handles and the active-function and menu handles it did
// not reuse.
TEST_F(EngineTest, ReopeningWithInitGivesBackWhatTheOldHandleHeld) {
    CountingMemory::heap = mm_;
    CountingMemory::blocks = 0;
    _MemoryHandleRaw_ counting = *mm_;
    counting.malloc = CountingMemory::take;
    counting.calloc = CountingMemory::takeZeroed;
    counting.free = CountingMemory::give;
    Fp2_Handle first = fp2_open(&counting, table(), 1, nullptr);
    ASSERT_NE(first, nullptr);
    const int opened = CountingMemory::blocks;
    for (int again = 0; again < 3; ++again) {
        Fp2_Handle h = fp2_open(&counting, table(), 1, first);
        ASSERT_EQ(h, first);
        EXPECT_EQ(CountingMemory::blocks, opened) << again;
    }
    // The handle opened anew works: its locks, its menus, its key loop.
    first->registerHandle(first, "mcat", catalogue());
    EXPECT_NE(first->getHandle(first, "menuHandle"), nullptr);
    EXPECT_EQ(first->parseInput(first, keys_.with({KEY_EXEC})), hap_EOF);
    EXPECT_EQ(actions(), Calls{"b"});
    first->close(first);
    EXPECT_EQ(CountingMemory::blocks, 0);
}

}  // namespace
