// The instrument I/O library as the RPC server will use it, on the LAN
// instrument driver that the VXI-11 remote object opens, with the real
// framework and parser.  The kernel runs on the real clock; every wait ends
// on an event and has only a guard.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bsp/board_support.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "qzl/core/scum.h"
#include "qzl/core/semeval.h"
#include "qzl/m_kvil/kvil.h"
#include "qzl/zopha/t488.h"
#include "src/hardware/hardware_init.h"
#include "src/qzl/qzl_manager.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/sud_table.h"
#include "qzl/core/istate.h"
#include "qzl/core/scpi_status.h"
#include "tests/support/free_ports.h"
#include "tests/support/os_layers.h"
#include "tests/support/scoped_global.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test gets the whole instrument brought up from nothing on a real-time kernel and taken down
// again, so no state passes from one test to the next except through what TearDown fails to reset.
class KvilOnFramework : public ::testing::Test {
protected:
    void SetUp() override {
        stateDir = makeTempDir("duo-kvil");
        hostSetStateDir(stateDir);
        logFd = ::open((stateDir + "/log.txt").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        SetLogFd(logFd);
        SetV1PrintfLogThresholdLevel(logLevelFatal);
        kernelInit(KernelClock::Real, 100);
        // The kernel has to be running before this and the hardware bring-up; the framework
        // follows, because the remote control below is built on the manager and tables that
        // QzlInit leaves in globals.
        kvil_thread_start();
        sysHwInitReset();
        sysHwInit();
        sysHwInit2();
        HardwareInit();
        ASSERT_TRUE(QzlInit());
        control = QzlRemoteControlOpen(qzlManager, &inst_semeval, inst_scum, inst_scpi, inst_ieee_common);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->LanRemoteStart());
    }
    // GoogleTest runs this even when an ASSERT in SetUp failed, so control may still be null here,
    // which delete accepts. Sessions close first, while the library and the instrument behind them
    // still exist.
    void TearDown() override {
        for (INST id : sessions) iclose(id);
        kvil_thread_exit();
        delete control;
        // These globals outlive the fixture; they are nulled so that nothing finds a pointer to a
        // deleted object before the next SetUp.
        qzlRemoteControl = nullptr;
        delete qzlManager;
        qzlManager = nullptr;
        istateHandle = nullptr;
        hrScpiHandle = nullptr;
        semevalHandle = nullptr;
        kernelShutdown();
        kvil_libraryReset();
        t488_osLayerReset();
        resetOsLayers();
        os_nvRamWindowClose();
        // The log lets go of the descriptor before it is closed, so a late line cannot go to a
        // closed or reused one.
        SetLogFd(-1);
        ::close(logFd);
        std::filesystem::remove_all(stateDir);
    }

    // Returns 0 on failure and then records nothing; an opened session belongs to the fixture, and
    // TearDown closes it.
    INST open(const char* addr) {
        INST id = iopen(addr);
        if (id != 0) {
            sessions.push_back(id);
            itermchr(id, '\n');
            itimeout(id, 20000);
        }
        return id;
    }
    struct Reply {
        int error = -1;
        int reason = 0;
        std::string text;
    };
    // A failed write returns at once with its error and an empty text. An empty command sends no
    // bytes, so the call then just reads a response that is already waiting.
    Reply ask(INST id, const std::string& command) {
        Reply r;
        unsigned long actual = 0;
        if ((r.error = iwrite(id, command.data(), command.size(), 1, &actual)) != 0) return r;
        char buf[512];
        r.error = iread(id, buf, sizeof buf, &r.reason, &actual);
        r.text.assign(buf, actual);
        return r;
    }
    // Polls the status byte (a guard of about 20 s, not a timing).
    bool waitForStatus(INST id, unsigned char mask, bool set) {
        // A failed status read counts as no match and is retried, also when waiting for the bit to
        // clear. At 100 ticks a second, 2000 waits of one tick make the 20 s.
        for (int i = 0; i < 2000; ++i) {
            unsigned char stb = 0;
            if (ireadstb(id, &stb) == 0 && ((stb & mask) != 0) == set) return true;
            taskDelay(1);
        }
        return false;
    }

    std::string stateDir;
    int logFd = -1;
    // As a member it is initialized before SetUp runs, so the offset is in place before
    // LanRemoteStart.
    ScopedGlobal<int> portOffset_{hostPortOffset, hostSetPortOffset, freePortOffset({5000, 5001, 5002, 5024, 5025})};
    QzlRemoteControl* control = nullptr;
    std::vector<INST> sessions;
};

TEST_F(KvilOnFramework, TheMeterAnswersOnItsOwnInstrumentAndAsABusDevice) {
    for (const char* addr : {"inst0", "qvib7,13"}) {
        SCOPED_TRACE(addr);
        INST id = open(addr);
        ASSERT_NE(id, 0);
        Reply idn = ask(id, "*IDN?\n");
        EXPECT_EQ(idn.error, 0);
        EXPECT_GT(idn.text.size(), 10u);
        EXPECT_EQ(idn.text.back(), '\n');
        // The comparison is exact: both bits set and no others, 6 in all.
        EXPECT_EQ(idn.reason, 2 | 4);

        unsigned long actual = 0;
        ASSERT_EQ(iwrite(id, "*IDN?\n", 6, 1, &actual), 0);
        EXPECT_TRUE(waitForStatus(id, 0x10, true));  // a response waits
        // Fetches the response left waiting above instead of asking again, after which the status
        // bit must drop.
        Reply same = ask(id, "");
        EXPECT_EQ(same.text, idn.text);
        EXPECT_TRUE(waitForStatus(id, 0x10, false));

        ASSERT_EQ(iwrite(id, "*IDN?\n", 6, 1, &actual), 0);
        EXPECT_TRUE(waitForStatus(id, 0x10, true));
        EXPECT_EQ(iclear(id), 0);  // throws the unread response away
        Reply err = ask(id, "SYST:ERR?\n");
        EXPECT_EQ(err.error, 0);
        // rfind from position 0 is a prefix test: the reply must be the error query's own, with
        // code 0, and not the rest of the discarded identification.
        EXPECT_EQ(err.text.rfind("+0,", 0), 0u) << err.text;

        // The state is checked without polling, so each call must have taken effect by the time it
        // returns.
        EXPECT_EQ(iremote(id), 0);
        EXPECT_TRUE(control->isRemote());
        EXPECT_EQ(ilocal(id), 0);
        EXPECT_FALSE(control->isRemote());
    }
}

}  // namespace
