// A host board on the virtual clock with the in-memory network, the message
// log written to a file of the state directory, and a boot line with the FTP
// login.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bsp/board_support.h"
#include "bsp/lan/lan_config.h"
#include "bsp/lan/net_start.h"
#include "bsp/nv_store.h"
#include "platform/board_host.h"
#include "platform/host_config.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/net/net_memory.h"
#include "src/lan/lan_manager.h"
#include "tests/support/free_ports.h"
#include "tests/support/lan_board.h"

class LanManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_lanmgr_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        hostSetStateDir(dir_.string());
        // Tests run side by side: the FTP, telnet, web and SCPI ports must be free.
        hostSetPortOffset(freePortOffset({21, 23, 80, 5024, 5025}));
        kernelInit(KernelClock::Virtual);
        logPath_ = (dir_ / "messages.log").string();
        logFd_ = ::open(logPath_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0600);
        logFdSet(logFd_);
        net_ = lanBoardUp();
        setBootLine("emac(0,0)host:vxWorks e=10.1.2.3:ffffff00 g=10.1.2.254 u=meter pw=Secret9 tn=lab-meter1");
        setFlags(NETFLAG_STATIC);
        kmcbSetDNSServer(0);
        kmcbSetDNSServer2(0);
        kmcbSetDNSServer3(0);
        lanManager = nullptr;
    }
    void TearDown() override {
        kernelShutdown();
        delete lanManager;   // its tasks and kernel objects went with the kernel
        lanManager = nullptr;
        lanBoardDown(net_);
        logFdSet(2);
        ::close(logFd_);
        std::filesystem::remove_all(dir_);
    }

    void setBootLine(const std::string& line) { storeBootLine(line); }
    void setFlags(unsigned char flags) { storeNetworkFlags(flags); }

    std::string messages() {
        kernelRunUntilIdle();
        std::ifstream in(logPath_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
    std::string logPath_;
    int logFd_ = -1;
    MemoryNetStack* net_ = nullptr;
};

// Records the events it is told of.
class RecordingObserver : public LanObserver {
public:
    void Update(LanSubject* subject) override { events.push_back(subject->GetEvent()); }
    std::vector<uint32_t> events;
};
