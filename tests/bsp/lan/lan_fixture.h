// A powered-up host board on the virtual clock with the in-memory network.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bsp/board_support.h"
#include "bsp/lan/lan_config.h"
#include "bsp/lan/net_start.h"
#include "bsp/nv_store.h"
#include "platform/board_host.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "platform/net/net_memory.h"
#include "tests/support/lan_board.h"

class LanTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_lan_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        hostSetPortOffset(0);
        kernelInit(KernelClock::Virtual);
        net_ = lanBoardUp();
        events().clear();
        registerNetworkEventListener([](int code) { events().push_back(code); });
    }
    void TearDown() override {
        kernelShutdown();
        lanBoardDown(net_);
        std::filesystem::remove_all(dir_);
    }

    static std::vector<int>& events() {
        static std::vector<int> e;
        return e;
    }

    void setBootLine(const std::string& line) {
        storeBootLine(line);
        registerNetworkEventListener([](int code) { events().push_back(code); });
    }
    std::string storedBootLine() {
        char line[NV_BOOT_LINE_SIZE + 1] = {};
        sysNvRamGet(line, NV_BOOT_LINE_SIZE, NV_BOOT_LINE);
        return line;
    }
    void setFlags(unsigned char flags) { storeNetworkFlags(flags); }

    // Runs f in a task of priority 100; the clock moves, tick by tick, while
    // the test waits for it to return (at most maxTicks).
    struct Job {
        std::function<int()> f;
        SEM_ID done;
        int result = 0;
    };
    int runTask(std::function<int()> f, int maxTicks = 200000) {
        Job* job = new Job{std::move(f), semBCreate(SEM_Q_FIFO, SEM_EMPTY)};
        taskSpawn("tTest", 100, 0, 20000,
                  [](long a, long, long, long, long, long, long, long, long, long) {
                      auto* j = reinterpret_cast<Job*>(a);
                      j->result = j->f();
                      semGive(j->done);
                      return 0;
                  },
                  reinterpret_cast<long>(job));
        bool done = semTake(job->done, maxTicks) == OK;
        EXPECT_TRUE(done);
        kernelRunUntilIdle();  // the task ends
        int result = job->result;
        if (done) {
            semDelete(job->done);
            delete job;
        }
        return result;
    }

    static std::vector<uint8_t> arpFrom(const uint8_t* mac, uint32_t sender, int op = 2) {
        std::vector<uint8_t> f(42, 0);
        std::memset(&f[0], 0xff, 6);
        std::memcpy(&f[6], mac, 6);
        f[12] = 0x08, f[13] = 0x06, f[15] = 1, f[16] = 0x08, f[18] = 6, f[19] = 4, f[21] = uint8_t(op);
        std::memcpy(&f[22], mac, 6);
        for (int i = 0; i < 4; ++i) f[28 + i] = uint8_t(sender >> (24 - 8 * i));
        return f;
    }
    static int arpOp(const MemoryNetStack::Frame& f) { return f.bytes[21]; }
    static uint32_t arpTarget(const MemoryNetStack::Frame& f) {
        const uint8_t* p = &f.bytes[38];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    std::filesystem::path dir_;
    MemoryNetStack* net_ = nullptr;
};

constexpr uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }
