// The front panel's redraw and preset as the rest of the instrument asks for
// them, on the engine opened on the instrument's table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/fpanel/fp2.h"
#include "src/fpanel/fpanel_refresh.h"

namespace {

std::vector<std::string>& drawn() {
    static std::vector<std::string> d;
    return d;
}
void afDisplay(Fp2_AFHandle, void*) { drawn().push_back("AFDisplay"); }
void menuDone(void*) { drawn().push_back("MenuDone"); }

class PanelRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        mm_ = os_memMgrOpen(nullptr, nullptr, 0, 0);
        fp_ = fp2_open(mm_, inst_fpanel, 1, nullptr);
        ASSERT_NE(fp_, nullptr);
        fp_->registerFunction(fp_, "AFDisplay", reinterpret_cast<Qzl_Function>(afDisplay), nullptr);
        fp_->registerFunction(fp_, "MenuDone", reinterpret_cast<Qzl_Function>(menuDone), nullptr);
        fp_->updateChanges(fp_, FP2_CLEAR_CHANGES);
        drawn().clear();
    }
    void TearDown() override {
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
    EXPECT_EQ(fp_->updateChanges(fp_, FP2_CLEAR_CHANGES), FP2_NO_CHANGES);
}

TEST_F(PanelRefresh, ChangesAreDrawnAtTheSignal) {
    fp2Handle = fp_;
    fpanel_updateChanges(FP2_AF_CHANGE);
    EXPECT_TRUE(drawn().empty());
    fpanel_signalDisplay();
    EXPECT_EQ(drawn(), Drawn{"AFDisplay"});
    for (void (*all)() : {fp2_updateAllChanges, fp_updateAllChanges}) {
        drawn().clear();
        all();
        EXPECT_EQ(drawn(), (Drawn{"AFDisplay", "MenuDone"}));
    }
}

TEST_F(PanelRefresh, ThePresetEmptiesTheMenuStackAndRedrawsTheMenus) {
    fp2Handle = fp_;
    menuHandle = static_cast<Fp2_MenuHandle>(fp_->getHandle(fp_, "menuHandle"));
    menuHandle->menu(menuHandle, MENU_presetTerminationMenu);
    drawn().clear();
    fp_instPresetInitialize();
    EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_initial_menu);
    EXPECT_EQ(drawn(), Drawn{"MenuDone"});
    menuHandle = nullptr;
}

}  // namespace
