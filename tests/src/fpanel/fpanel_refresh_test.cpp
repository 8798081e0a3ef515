// The front panel's redraw and preset as the rest of the instrument asks for
// them, on the engine opened on the instrument's table.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/kernel.h"
#include "qzl/fpanel/fp2.h"
#include "src/fpanel/fpanel_refresh.h"
#include "tests/support/installed_fpanel.h"

namespace {

// The callbacks are plain functions without access to the fixture, so they share this one log. It
// outlives each test, which is why SetUp empties it.
std::vector<std::string>& drawn() {
    static std::vector<std::string> d;
    return d;
}
void afDisplay(Fp2_AFHandle, void*) { drawn().push_back("AFDisplay"); }
void menuDone(void*) { drawn().push_back("MenuDone"); }

// The engine is opened in SetUp, but the global fp2Handle is left for each test to set, so that
// the case without an engine can be tried too.
class PanelRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mm_ = os_memMgrOpen(nullptr, nullptr, 0, 0);
        fp_ = fp2_open(mm_, installedFpanel(), 1, nullptr);
        ASSERT_NE(fp_, nullptr);
        fp_->registerFunction(fp_, "AFDisplay", afDisplay, nullptr);
        fp_->registerFunction(fp_, "MenuDone", menuDone, nullptr);
        // Drops the changes still pending after the opening, so that a test sees only those it
        // asks for.
        fp_->updateChanges(fp_, FP2_CLEAR_CHANGES);
        drawn().clear();
    }
    void TearDown() override {
        // The global is cleared before the engine closes, so it never points to a closed one. The
        // engine goes before the memory manager it was opened with.
        fp2Handle = nullptr;
        fp_->close(fp_);
        mm_->close(mm_);
        kernelShutdown();
    }
    MemoryHandle mm_ = nullptr;
    Fp2_Handle fp_ = nullptr;
};

using Drawn = std::vector<std::string>;

TEST_F(PanelRefresh, NothingHappensWithoutTheEngine) {
    fp2Handle = nullptr;
    fpanel_updateChanges(FP2_ALL_CHANGES);
    fpanel_signalDisplay();
    fp2_updateAllChanges();
    fp_updateAllChanges();
    fp_instPresetInitialize();
    EXPECT_TRUE(drawn().empty());
    // The engine exists but was not handed over; its having no change pending shows that none of
    // the calls reached it.
    EXPECT_EQ(fp_->updateChanges(fp_, FP2_CLEAR_CHANGES), FP2_NO_CHANGES);
}

TEST_F(PanelRefresh, ChangesAreDrawnAtTheSignal) {
    fp2Handle = fp_;
    // This only marks the change. Drawing waits for fpanel_signalDisplay, so several changes can
    // share one redraw.
    fpanel_updateChanges(FP2_AF_CHANGE);
    EXPECT_TRUE(drawn().empty());
    fpanel_signalDisplay();
    EXPECT_EQ(drawn(), Drawn{"AFDisplay"});
    // Both functions draw at once, with no separate signal: the active function first, then the
    // menu.
    for (void (*all)() : {fp2_updateAllChanges, fp_updateAllChanges}) {
        drawn().clear();
        all();
        EXPECT_EQ(drawn(), (Drawn{"AFDisplay", "MenuDone"}));
    }
}

TEST_F(PanelRefresh, ThePresetEmptiesTheMenuStackAndRedrawsTheMenus) {
    fp2Handle = fp_;
    menuHandle = static_cast<Fp2_MenuHandle>(fp_->getHandle(fp_, "menuHandle"));
    // Puts a menu on the stack, so that the preset has something to empty. Entering it may draw,
    // hence the clearing of the log after it.
    menuHandle->menu(menuHandle, MENU_presetTerminationMenu);
    drawn().clear();
    fp_instPresetInitialize();
    EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_initial_menu);
    // Only the menus are redrawn; the preset does not ask for the active function's display.
    EXPECT_EQ(drawn(), Drawn{"MenuDone"});
    menuHandle = nullptr;
}

}  // namespace

namespace {

// The table's cells as src/main hands them down.
void handDownCells() {
    // The cells are addresses of the table's pointers and not the pointers themselves, so whoever
    // reads them gets what the table holds at that moment.
    fpanelCells = FpanelCells{{&MENU_SelfTestTermMenu, &MENU_SelfTestTermMenu2}, &AFUN_videoAvgCount, &AFUN_anaMax,
                              {&SUFF_dbm, &SUFF_watt, &SUFF_db, &SUFF_percent}};
}

// The self-test result menus are the two that a reset ends the self test on.
TEST_F(PanelRefresh, TheSelfTestMenuIsShownOnItsTwoResultMenus) {
    EXPECT_FALSE(fp_selfTestMenuShown());
    menuHandle = static_cast<Fp2_MenuHandle>(fp_->getHandle(fp_, "menuHandle"));
    menuHandle->menu(menuHandle, MENU_SelfTestTermMenu);
    // The right menu is showing, but without the cells there is nothing to compare it with, so the
    // answer is still false.
    fpanelCells = FpanelCells{};
    EXPECT_FALSE(fp_selfTestMenuShown());
    handDownCells();
    // SelfTestTermMenu3 is listed because it looks like the other two but does not count.
    const struct {
        const Fp2_MenuData* const* menu;
        bool shown;
    } cases[] = {{&MENU_SelfTestTermMenu, true}, {&MENU_SelfTestTermMenu2, true}, {&MENU_SelfTestTermMenu3, false},
                 {&MENU_initial_menu, false}};
    for (const auto& c : cases) {
        menuHandle->menu(menuHandle, *c.menu);
        EXPECT_EQ(fp_selfTestMenuShown(), c.shown);
    }
    menuHandle = nullptr;
}

// What the active-function module is asked, recorded.
Fp2_AFPtr keypad = nullptr;
std::vector<std::pair<Fp2_AFPtr, const Fp2_SuffixData*>> suffixesSet;
// Answers for role 1 only; a query about another role gets nullptr and would fail the test.
Fp2_AFPtr keypadOf(Fp2_AFHandle, Qzl_Int8 role) { return role == 1 ? keypad : nullptr; }
Qzl_Boolean setSuffix(Fp2_AFHandle, Fp2_AFPtr af, const Fp2_SuffixData* suffix) {
    suffixesSet.emplace_back(af, suffix);
    return 1;
}

TEST_F(PanelRefresh, TheVideoAveragingCountAndTheAnalogMaximumAskTheActiveFunctions) {
    EXPECT_FALSE(fpanel_videoAvgCountActive());
    fpanel_setAnalogMaxSuffix(0);
    // Only two members are filled in and the rest stay null, so the code under test may call no
    // others on this record.
    Fp2_AFHandleRec af{};
    af.getAFPtr = keypadOf;
    af.setCurrSuffix = setSuffix;
    afHandle = &af;
    keypad = AFUN_videoAvgCount;
    fpanelCells = FpanelCells{};
    EXPECT_FALSE(fpanel_videoAvgCountActive());
    handDownCells();
    EXPECT_TRUE(fpanel_videoAvgCountActive());
    keypad = AFUN_videoAvgState;
    EXPECT_FALSE(fpanel_videoAvgCountActive());
    suffixesSet.clear();
    // Units 0 to 3 pick dBm, watt, dB and percent in the order of the cells. 4 and -1 lie outside
    // and set nothing, so six calls leave four records.
    for (int units : {0, 1, 2, 3, 4, -1}) fpanel_setAnalogMaxSuffix(units);
    using Set = std::vector<std::pair<Fp2_AFPtr, const Fp2_SuffixData*>>;
    EXPECT_EQ(suffixesSet, (Set{{AFUN_anaMax, SUFF_dbm}, {AFUN_anaMax, SUFF_watt}, {AFUN_anaMax, SUFF_db},
                                {AFUN_anaMax, SUFF_percent}}));
    // The record is on the stack, so the global must not keep pointing to it.
    afHandle = nullptr;
}

}  // namespace
