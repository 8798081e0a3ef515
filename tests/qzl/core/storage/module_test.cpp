// Module model: revision texts, the same-hundred check when a module opens a
// table, and the name registries.
#include <gtest/gtest.h>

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

void callbackA() {}

TEST(Registry, FixedFunctionNames) {
    Qzl_FunctionEntry entries[] = {{"verbose", nullptr, nullptr}, {"startFcode", nullptr, nullptr}};
    int par = 0;
    EXPECT_EQ(qzl_registerFunction(entries, 2, "startFcode", callbackA, &par, hap_systemError), hap_OK);
    EXPECT_EQ(qzl_registerFunction(entries, 2, "endFcode", callbackA, &par, hap_systemError), hap_systemError);
    EXPECT_EQ(qzl_registerFunction(entries, 2, "endFcode", callbackA, &par, hap_fail), hap_fail);
    void* p = nullptr;
    EXPECT_EQ(qzl_getFunction(entries, 2, "startFcode", &p), callbackA);
    EXPECT_EQ(p, &par);
    EXPECT_EQ(qzl_getFunction(entries, 2, "endFcode", &p), nullptr);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(qzl_spareSlot(nullptr), hap_systemError);
}

}  // namespace
