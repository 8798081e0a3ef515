// FPAN editing an entry while another task works the softkey menus.  FPAN's
// entry takes the active-function module's lock and, under it, the menu
// module's (its terminator-key menu comes and goes); the other task's menu
// operation takes the menu module's lock and, under it, calls into the
// active-function module.  The table's "handOver" gives FPAN the CPU in the
// middle of the other task's operation; both must be done a few ticks of the
// virtual clock later, whatever comes first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "tests/qzl/fpanel/af_fixture.h"
#include "tests/support/key_stream.h"

using namespace enginetest;

namespace {

constexpr int FPAN_PRIORITY = 140;
constexpr int OTHER_PRIORITY = 130;   // a remote connection's task
constexpr int BOUND_TICKS = 20;       // the hand-over waits one

struct Race {
    const char* what;
    const Fp2_MenuData* const* below;   // the menu pushed before the entry
    bool entryStarted;                  // a digit typed before: the terminator-key menu shown
    LEX_CHAR fpanKey;                   // what FPAN presses in the middle
    void (*other)(Fp2_Handle);          // the other task's menu operation
    const Fp2_MenuData* const* top;     // the menu on top after both
    const char* entry;                  // and the level's entry
};

Fp2_MenuHandle menuOf(Fp2_Handle fp) { return static_cast<Fp2_MenuHandle>(fp->getHandle(fp, "menuHandle")); }
void pop(Fp2_Handle fp) { menuOf(fp)->popMenu(menuOf(fp)); }
void relabel(Fp2_Handle fp) { menuOf(fp)->menuUpdate(menuOf(fp), 1); }
void pushActivating(Fp2_Handle fp) { menuOf(fp)->pushMenu(menuOf(fp), MENU_lockActivating); }

struct Tasks {
    Fp2_Handle fp;
    STREAM* keys;   // FPAN's
    SEM_ID handedOver;
    SEM_ID done;
    void (*other)(Fp2_Handle);
};
int fpanTask(long tasks, long, long, long, long, long, long, long, long, long) {
    auto* t = reinterpret_cast<Tasks*>(tasks);
    semTake(t->handedOver, WAIT_FOREVER);
    t->fp->parseInput(t->fp, t->keys);
    semGive(t->done);
    return 0;
}
int otherTask(long tasks, long, long, long, long, long, long, long, long, long) {
    auto* t = reinterpret_cast<Tasks*>(tasks);
    t->other(t->fp);
    semGive(t->done);
    return 0;
}

class EngineLocks : public AFFixture {
protected:
    KeyStream fpanKeys;
};

TEST_F(EngineLocks, FpanAndAnotherTaskAtTheMenusNeverWaitForEachOther) {
    const Race races[] = {
        {"the terminator-key menu popped while FPAN terminates the entry", &MENU_lockBase, true, 'V', pop,
         &MENU_lockBase, ""},
        {"the labels rebuilt while FPAN's first digit shows the terminator-key menu", &MENU_lockLabels, false, 'U',
         relabel, &MENU_test_b, "1"},
        {"a menu that activates the level pushed while FPAN's first digit shows the terminator-key menu",
         &MENU_initial, false, 'U', pushActivating, &MENU_test_b, "1"},
    };
    for (const Race& r : races) {
        SCOPED_TRACE(r.what);
        menu->clearMenuStack(menu);
        menu->pushMenu(menu, *r.below);
        activate(AFUN_level);
        if (r.entryStarted) type("2");
        reported().clear();

        Tasks t{fp, fpanKeys.with({r.fpanKey}), semBCreate(SEM_Q_FIFO, SEM_EMPTY),
                semCCreate(SEM_Q_FIFO, 0), r.other};
        handOverTo = t.handedOver;
        TASK_ID fpan = taskSpawn("tFpan", FPAN_PRIORITY, 0, 25000, fpanTask, reinterpret_cast<long>(&t));
        TASK_ID other = taskSpawn("tOther", OTHER_PRIORITY, 0, 20000, otherTask, reinterpret_cast<long>(&t));
        bool bothDone = semTake(t.done, BOUND_TICKS) == OK && semTake(t.done, BOUND_TICKS) == OK;
        bool handedOver = handOverTo == nullptr;
        handOverTo = nullptr;
        if (!bothDone) {
            // Each holds the lock the other waits for: nothing can go on.
            ADD_FAILURE() << (handedOver ? "FPAN and the other task wait for each other"
                                         : "the other task never handed over");
            taskDelete(fpan);
            taskDelete(other);
            return;
        }
        EXPECT_EQ(menu->getMenu(menu), *r.top);
        EXPECT_EQ(entry(), r.entry);
        EXPECT_TRUE(reported().empty());
        semDelete(t.handedOver);
        semDelete(t.done);
        fp->inStream = &knob.stream;
        af->clearAFStack(af);
    }
}

// A menu update holds the locks while its label chains run, and the label
// operations those chains call take nothing again.  That holds only for the
// updating task: another task's label operation in the middle of the update
// waits for it, so the update's records never take that task's text.
std::vector<std::string>& drawnLabels() {
    static std::vector<std::string> d;
    return d;
}
void recordKey(Qzl_Int16 p, Qzl_Int32, Qzl_Int32, Qzl_Int32, Qzl_Int32, const char* label, void*) {
    if (p == 0) drawnLabels().push_back(label);
}
struct LabelRace {
    Fp2_MenuHandle menu;
    SEM_ID handedOver;
    SEM_ID done;
};
int updatingTask(long race, long, long, long, long, long, long, long, long, long) {
    auto* r = reinterpret_cast<LabelRace*>(race);
    r->menu->menuUpdate(r->menu, 0);
    semGive(r->done);
    return 0;
}
int labellingTask(long race, long, long, long, long, long, long, long, long, long) {
    auto* r = reinterpret_cast<LabelRace*>(race);
    semTake(r->handedOver, WAIT_FOREVER);
    r->menu->labelKey(r->menu, "X", 0, 0, 0, 0);
    semGive(r->done);
    return 0;
}

TEST_F(EngineLocks, AnotherTasksLabelWaitsForTheUpdateInProgress) {
    fp->registerFunction(fp, "KeyDisplay", recordKey, nullptr);
    menu->clearMenuStack(menu);
    menu->pushMenu(menu, MENU_lockLabels);
    drawnLabels().clear();
    menu->menuUpdate(menu, 0);  // alone: the label as the chain makes it
    ASSERT_EQ(drawnLabels().size(), 1u);
    const std::string alone = drawnLabels()[0];
    EXPECT_EQ(alone.find('X'), std::string::npos);

    drawnLabels().clear();
    LabelRace r{menu, semBCreate(SEM_Q_FIFO, SEM_EMPTY), semCCreate(SEM_Q_FIFO, 0)};
    handOverTo = r.handedOver;
    TASK_ID labelling = taskSpawn("tLabel", OTHER_PRIORITY, 0, 20000, labellingTask, reinterpret_cast<long>(&r));
    TASK_ID updating = taskSpawn("tUpdate", FPAN_PRIORITY, 0, 25000, updatingTask, reinterpret_cast<long>(&r));
    const bool bothDone = semTake(r.done, BOUND_TICKS) == OK && semTake(r.done, BOUND_TICKS) == OK;
    const bool handedOver = handOverTo == nullptr;
    handOverTo = nullptr;
    if (!bothDone) {
        ADD_FAILURE() << (handedOver ? "the two tasks wait for each other" : "the update never handed over");
        taskDelete(labelling);
        taskDelete(updating);
        return;
    }
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(drawnLabels(), std::vector<std::string>{alone});
    semDelete(r.handedOver);
    semDelete(r.done);
}

}  // namespace
