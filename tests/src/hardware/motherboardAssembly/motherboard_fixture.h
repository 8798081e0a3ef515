// The motherboard assembly built on the simulated motherboard, on the
// virtual clock and a fresh state folder, with two channels to dispatch to.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bsp/board_support.h"
#include "bsp/fpga_int.h"
#include "platform/board_host.h"
#include "platform/bus.h"
#include "platform/ext_irq.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/motherboard.h"
#include "platform/sys_lib.h"
#include "src/display/display_lock.h"
#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "include/channel.h"
#include "include/cwProcessing.h"
#include "src/meas/measureproc.h"
#include "src/meas/mp.h"
#include "src/utils/logging.h"
#include "tests/support/condition_requests.h"
#include "tests/support/dispatch_channel.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/scoped_global.h"

class MotherboardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_mbasm_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        SetV1PrintfLogThresholdLevel(logLevelFatal);
        // The host board as the operating system's start-up leaves it (its
        // time base at 25 MHz, as the firmware's busy waits count).
        boardHostReset();
        sysHwInitReset();
        sysHwInit();
        sysHwInit2();
        motherboardInstall();
        fpgaIntLibReset();
        displayLockCreate();   // the display-list lock of this kernel
        // The channels' CW processing and paths, made without a hardware
        // manager (one another test built belongs to an ended kernel).
        {
            ScopedGlobal unregistered(hwManager, nullptr);
            cwStuff = new cwProcessing;
            keptObjects().push_back(cwStuff);
            for (int c = 0; c < 2; ++c) {
                cw_[c] = cwStuff->channel(static_cast<channel_t>(c));
                path_[c] = new MeasPath(nullptr, static_cast<channel_t>(c));
                keptObjects().push_back(path_[c]);
                sensorChanges_[c] = 0;
                channel_[c].pid = taskSpawn(c == 0 ? "tChA" : "tChB", 100, 0, 4000, countSensorChanges,
                                            reinterpret_cast<long>(&sensorChanges_[c]));
                channel_[c].path = path_[c];
            }
        }
        channelA = &channel_[0];
        channelB = &channel_[1];
        measurement_connectMotherboardInterrupts();   // as start-up does
        display = conditionRecordingDisplay();
        if (buildAtSetUp_) build();
    }
    void TearDown() override {
        display = nullptr;
        channelA = channelB = nullptr;
        motherboardRemove();
        extIrqDisconnect(EXT_IRQ_MOTHERBOARD_FPGA);
        kernelShutdown();
        fpgaIntLibReset();
        os_nvRamWindowClose();
        std::filesystem::remove_all(dir_);
    }
    // The assembly lives as long as the firmware: it is never destroyed.
    void build() {
        latches_ = new LatchManager;
        mb = new MotherboardAssembly(latches_, MB_WINDOW);
        keptObjects().push_back(mb);
        keptObjects().push_back(latches_);
    }
    static uint16_t rd(uint32_t off) { return busRead16(MB_WINDOW + off); }
    // The accesses `op` makes (writes and reads) in the FPGA register block.
    template <class Op>
    static std::vector<BusAccess> trace(Op op) {
        busLogStart();
        op();
        busLogStop();
        std::vector<BusAccess> all = busLogTake(), fpga;
        for (const BusAccess& a : all)
            if (!a.dcr && a.addr >= MB_WINDOW && a.addr < MB_WINDOW + 0x200) fpga.push_back(a);
        return fpga;
    }
    static std::vector<BusAccess> writes(const std::vector<BusAccess>& t) {
        std::vector<BusAccess> w;
        for (const BusAccess& a : t)
            if (a.write) w.push_back(a);
        return w;
    }
    static BusAccess w16(uint32_t off, uint32_t v) { return {MB_WINDOW + off, 2, v, true, false}; }
    // Sensor-change events that reached channel c's task.
    unsigned sensorChanges(int c) {
        kernelRunUntilIdle();
        return sensorChanges_[c];
    }

    bool buildAtSetUp_ = true;
    std::filesystem::path dir_;
    LatchManager* latches_ = nullptr;
    MotherboardAssembly* mb = nullptr;
    cwProcessingChannel* cw_[2] = {};
    MeasPath* path_[2] = {};
    DispatchChannel channel_[2];
    unsigned sensorChanges_[2] = {};
    static int countSensorChanges(long counter, long, long, long, long, long, long, long, long, long) {
        for (;;) {
            uint32_t got = 0;
            eventReceive(SENSOR_CHANGE_EVENT, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
            ++*reinterpret_cast<unsigned*>(counter);
        }
    }
};
