// The front panel's driver against the model of the panel's processor, on
// the virtual clock: tRoot (priority 0) calls the driver, whose receive task
// and the model run whenever tRoot waits.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/panel_sim.h"
#include "src/fpanel/keyboard/fpanelDrv.h"
#include "src/utils/logging.h"

class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_panel_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        sysClkRateSet(100);
        SetV1PrintfLogThresholdLevel(getenv("PANEL_DEBUG") ? logLevelInfo : logLevelFault);
        events().clear();
        ASSERT_TRUE(panelSimStart());
        drv = fpanelDrv_create();
        ASSERT_NE(drv, nullptr);
        drv->initialise(drv, onEvent, 55);
        panelSimTakeReceived();
    }
    void TearDown() override {
        fpanelDrv_delete();
        kernelShutdown();
        std::filesystem::remove_all(dir_);
    }

    static std::vector<std::pair<int, int>>& events() {
        static std::vector<std::pair<int, int>> e;
        return e;
    }
    static void onEvent(int event, int value) { events().push_back({event, value}); }

    // Lets the model and the receive task deliver what is on its way.
    static void settle() { kernelAdvance(1); }

    static std::string line(std::initializer_list<int> bytes, const std::string& text = {}) {
        std::string s;
        for (int b : bytes) s.push_back(char(b));
        return s + text;
    }

    std::filesystem::path dir_;
    FPanelDrvInst_t* drv = nullptr;
};
