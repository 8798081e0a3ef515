// Module model: revision texts, the same-hundred check when a module opens a
// table, and the name registries.
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/qzl_module.h"
#include "qzl/core/rlock.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/rlock_table.h"

namespace {

TEST(Revision, TextToInteger) {
    const struct {
        const char* text;
        Qzl_Int32 rev;
    } cases[] = {{"3.20", 320}, {"4.05", 405}, {"3.10", 310}, {"4.00", 400}, {"3.12", 312}, {nullptr, 0}};
    for (const auto& c : cases) EXPECT_EQ(qzl_revisionFromText(c.text), c.rev) << (c.text ? c.text : "null");
}

TEST(Revision, SameHundredOnly) {
    EXPECT_TRUE(qzl_sameMajorRevision(320, 310));
    EXPECT_TRUE(qzl_sameMajorRevision(300, 399));
    EXPECT_FALSE(qzl_sameMajorRevision(400, 320));
    EXPECT_FALSE(qzl_sameMajorRevision(411, 312));
}

// Copies of the generated tables that claim another revision.
Qzl_Int32 rev320(const Is_Info*) { return 320; }
Qzl_Int32 rev400(const Is_Info*) { return 400; }
Qzl_Int32 rlRev400(const Rlock_InfoData*) { return 400; }

class OpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mm = os_memMgrOpen(nullptr, nullptr, 0, 0);
    }
    void TearDown() override {
        mm->close(mm);
        kernelShutdown();
    }
    MemoryHandle mm = nullptr;
};

TEST_F(OpenTest, StateVectorOpensTablesOfItsHundred) {
    Is_Info table = inst_istate;
    table.getRev = rev320;
    Is_Handle h = is_open(mm, &table);  // a "3.10" library opens a 320 table
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getRev(h), 310);
    h->close(h);
    table.getRev = rev400;
    EXPECT_EQ(is_open(mm, &table), nullptr);
    EXPECT_EQ(is_open(nullptr, &inst_istate), nullptr);
    EXPECT_EQ(is_open(mm, nullptr), nullptr);
}

TEST_F(OpenTest, LocksOpenTablesOfTheirHundred) {
    Rlock_InfoData table = *inst_rl;
    table.getRev = rlRev400;
    EXPECT_EQ(rl_open(mm, &table), nullptr);
    Rlock_Handle r = rl_open(mm, inst_rl);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getRev(r), 310);
    EXPECT_EQ(r->_pOlYsPaRe2_(r), hap_systemError);
    r->close(r);
}

TEST(Registry, GeneratedHandleList) {
    const char* const names[] = {"istate", "rlock", "memmgr", ""};
    void* slots[3] = {};
    int a = 0, b = 0;
    EXPECT_EQ(qzl_registerHandle(names, 3, slots, "rlock", &a), hap_OK);
    EXPECT_EQ(qzl_registerHandle(names, 3, slots, "rlock", &b), hap_OK);  // the second one stays
    EXPECT_EQ(qzl_registerHandle(names, 3, slots, "scpi", &a), hap_fail);
    void* out = &a;
    EXPECT_EQ(qzl_getHandle(names, 3, slots, "rlock", &out), hap_OK);
    EXPECT_EQ(out, &b);
    EXPECT_EQ(qzl_getHandle(names, 3, slots, "memmgr", &out), hap_OK);
    EXPECT_EQ(out, nullptr);  // listed, never registered
    EXPECT_EQ(qzl_getHandle(names, 3, slots, "scpi", &out), hap_fail);
    EXPECT_EQ(qzl_handleIndex(names, 3, "istate"), 0);
    EXPECT_EQ(qzl_handleIndex(names, 3, "Istate"), 3);
}

void callbackA(void*) {}
int callbackB(int, void*) { return 0; }

TEST(Registry, FixedFunctionNames) {
    struct {
        void (*verbose)(void*) = nullptr;
        int (*startFcode)(int, void*) = nullptr;
        void* verbosePar = nullptr;
        void* startPar = nullptr;
    } module;
    const Qzl_FunctionEntry entries[] = {{"verbose", {&module.verbose, &module.verbosePar}},
                                         {"startFcode", {&module.startFcode, &module.startPar}}};
    int par = 0;
    EXPECT_EQ(qzl_registerFunction(entries, "startFcode", callbackB, &par, hap_systemError), hap_OK);
    EXPECT_EQ(module.startFcode, callbackB);
    EXPECT_EQ(qzl_registerFunction(entries, "endFcode", callbackA, &par, hap_systemError), hap_systemError);
    EXPECT_EQ(qzl_registerFunction(entries, "endFcode", callbackA, &par, hap_fail), hap_fail);
    void* p = nullptr;
    EXPECT_EQ(qzl_getFunction(entries, "startFcode", &p), callbackB);
    EXPECT_EQ(qzl_getFunction(entries, "startFcode", &p).get<int (*)(int, void*)>(), callbackB);
    EXPECT_EQ(qzl_getFunction(entries, "startFcode", &p).get<void (*)(void*)>(), nullptr);
    EXPECT_EQ(p, &par);
    EXPECT_EQ(qzl_getFunction(entries, "endFcode", &p), nullptr);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(qzl_spareSlot(nullptr), hap_systemError);
}

// A registry that names its set of types takes no function of another type
// at compile time, and what a slot hands back keeps only the set's types.
using Limited = Qzl_CallbackOf<void (*)(void*), int (*)(int, void*)>;
static_assert(std::is_convertible_v<decltype(&callbackA), Limited>);
static_assert(std::is_convertible_v<decltype(&callbackB), Limited>);
static_assert(!std::is_convertible_v<void (*)(const void*), Limited>);
static_assert(!std::is_convertible_v<int (*)(long, void*), Limited>);

TEST(Registry, ALimitedCallbackKeepsOnlyItsTypes) {
    EXPECT_EQ(Limited::of(Qzl_Callback(callbackB)).get<int (*)(int, void*)>(), callbackB);
    EXPECT_EQ(Limited::of(Qzl_Callback(+[](const void*) {})), nullptr);
    EXPECT_EQ(Limited(nullptr), nullptr);
}

// A name takes a callback of its own type, or none, and nothing else: a
// callback of another type is refused as an unknown name is and leaves the
// name's callback and parameter as they were.
TEST(Registry, ANameTakesOnlyItsOwnType) {
    struct {
        void (*verbose)(void*) = nullptr;
        void* par = nullptr;
        Qzl_Callback kept;
        void* keptPar = nullptr;
    } module;
    const Qzl_FunctionEntry entries[] = {{"verbose", {&module.verbose, &module.par}},
                                         {"kept", {&module.kept, &module.keptPar}}};
    int a = 0, b = 0;
    ASSERT_EQ(qzl_registerFunction(entries, "verbose", callbackA, &a, hap_fail), hap_OK);
    EXPECT_EQ(qzl_registerFunction(entries, "verbose", callbackB, &b, hap_systemError), hap_systemError);
    EXPECT_EQ(qzl_registerFunction(entries, "verbose", +[](const void*) {}, &b, hap_fail), hap_fail);
    EXPECT_EQ(module.verbose, callbackA);
    EXPECT_EQ(module.par, &a);
    EXPECT_EQ(qzl_registerFunction(entries, "verbose", nullptr, &b, hap_fail), hap_OK);  // none
    EXPECT_EQ(module.verbose, nullptr);
    // A name that only keeps its callback hands back the type it came with.
    ASSERT_EQ(qzl_registerFunction(entries, "kept", callbackB, &b, hap_fail), hap_OK);
    void* p = nullptr;
    Qzl_Callback back = qzl_getFunction(entries, "kept", &p);
    EXPECT_EQ(back.get<int (*)(int, void*)>(), callbackB);
    EXPECT_EQ(back.get<void (*)(void*)>(), nullptr);
    EXPECT_EQ(p, &b);
}

}  // namespace
