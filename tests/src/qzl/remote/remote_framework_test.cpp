// The remote interfaces on the whole framework: socket and telnet clients on
// loopback, each served by its own connection task and parser, one status
// reporter behind all of them; the USB and GPIB interfaces on a loop driver.  The kernel runs on the real clock (the
// servers wait on host sockets); every wait ends on an event and has only a guard.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bsp/board_support.h"
#include "bsp/nv_store.h"
#include "qzl/core/istate.h"
#include "qzl/core/semeval.h"
#include "platform/host_config.h"
#include "platform/kernel.h"
#include "qzl/drivers/drvr_errors.h"
#include "platform/board_host.h"
#include "src/hardware/hardware_init.h"
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"
#include "src/lan/lan_manager.h"
#include "qzl/core/scpi_status.h"
#include "src/qzl/qzl_manager.h"
#include "src/qzl/qzl_remote.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/qzl/remote_drivers.h"
#include "src/utils/logging.h"
#include "qzl/core/scum.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "tests/src/qzl/remote/loop_driver.h"
#include "src/vrex_tabs/semeval_table.h"
#include "src/vrex_tabs/sud_table.h"
#include "tests/support/free_ports.h"
#include "tests/support/host_assembly.h"
#include "tests/support/os_layers.h"
#include "tests/support/scoped_global.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string noError = "+0,\"No error\"\n";

int freePortOffset() { return ::freePortOffset({5000, 5001, 5002, 5024, 5025}); }

const Remote_GpibOpen defaultGpibOpen = remote_driverOpens.gpib;

class RemoteOnFramework : public ::testing::Test {
protected:
    static HostProcessorAssembly* host() { return remote_hostAssembly(); }
    void SetUp() override {
        stateDir = makeTempDir("duo-remote");
        hostSetStateDir(stateDir);
        logPath = stateDir + "/log.txt";
        logFd = ::open(logPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        SetLogFd(logFd);
        SetV1PrintfLogThresholdLevel(logLevelFatal);
        kernelInit(KernelClock::Real, 100);
        sysHwInitReset();
        // A board of revision 2 with its USB device port: the host assembly
        // reports USB present.
        HostBoardSettings board;
        board.configWord = 0x4522;
        boardHostReset(board);
        sysHwInit();
        sysHwInit2();
        HardwareInit();
        ASSERT_NE(registerHostAssembly(), nullptr);
        ASSERT_TRUE(QzlInit());
        control = QzlRemoteControlOpen(qzlManager, &inst_semeval, inst_scum, inst_scpi, inst_ieee_common);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->LanRemoteStart());
    }
    void TearDown() override {
        delete control;  // waits for every connection task to end
        for (int c : clients) ::close(c);
        remote_driverOpens.usb = usb_Open;
        remote_driverOpens.gpib = defaultGpibOpen;
        LoopDriver::release();
        qzlRemoteControl = nullptr;
        delete qzlManager;
        qzlManager = nullptr;
        istateHandle = nullptr;
        hrScpiHandle = nullptr;
        semevalHandle = nullptr;
        kernelShutdown();
        resetOsLayers();
        os_nvRamWindowClose();
        SetLogFd(-1);
        ::close(logFd);
        std::filesystem::remove_all(stateDir);
    }

    // Waits for `done`, looking only while no task computes: at a priority
    // below every task's, a tick never demotes a connection task for the test
    // to read what that task is still building beside it.  The guard only
    // stops a broken test from hanging.
    template <class F>
    bool waitFor(F done) {
        int own = 0;
        taskPriorityGet(0, &own);
        taskPrioritySet(0, kBelowEveryTask);
        bool met = done();
        for (int i = 0; i < 2000 && !met; ++i) {
            taskDelay(1);
            met = done();
        }
        taskPrioritySet(0, own);
        return met;
    }
    static constexpr int kBelowEveryTask = 250;

    int client(int instrumentPort) {
        KernelBlockingScope hostIo;
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval guard{20, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        a.sin_port = htons(static_cast<uint16_t>(hostPort(instrumentPort)));
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            return -1;
        }
        clients.push_back(s);
        return s;
    }
    void send(int s, const std::string& text) {
        KernelBlockingScope hostIo;
        ASSERT_EQ(::send(s, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    // Everything up to and including `end`, or what came before the peer
    // closed ("<closed>") or the guard ran out ("<timeout>").
    std::string readUntil(int s, const std::string& end) {
        KernelBlockingScope hostIo;
        std::string& pending = buffers[s];
        char chunk[1024];
        for (;;) {
            size_t at = pending.find(end);
            if (at != std::string::npos) {
                std::string out = pending.substr(0, at + end.size());
                pending.erase(0, at + end.size());
                return out;
            }
            ssize_t got = ::recv(s, chunk, sizeof chunk, 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return pending + "<timeout>";
            if (got <= 0) return pending + "<closed>";
            pending.append(chunk, size_t(got));
        }
    }
    std::string query(int s, const std::string& text, const std::string& end = "\n") {
        send(s, text);
        return readUntil(s, end);
    }
    void drop(int s) {
        ::close(s);
        std::erase(clients, s);
    }
    std::string log() {
        std::ifstream f(logPath);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    std::string stateDir;
    std::string logPath;
    int logFd = -1;
    ScopedGlobal<int> portOffset_{hostPortOffset, hostSetPortOffset, freePortOffset()};
    QzlRemoteControl* control = nullptr;
    std::vector<int> clients;
    std::map<int, std::string> buffers;
};

TEST_F(RemoteOnFramework, EachClientIsAnsweredByItsOwnParserAndErrorsAreShared) {
    int raw = client(5025);
    ASSERT_GE(raw, 0);
    EXPECT_EQ(query(raw, "SYST:ERR?\n"), noError);
    EXPECT_EQ(control->OpenModuleSets(), 2u);  // the socket's and the VXI-11 link's

    send(raw, "FOO:BAR\n");  // an undefined header on the socket...
    HrScpiHandle* shr = qzlManager->GetGlobalHrScpiHandle();
    EXPECT_TRUE(waitFor([&] {
        Qzl_UInt16 n = 0;
        shr->getErrorCount(shr, &n);
        return n > 0;
    }));
    int tel = client(5024);
    ASSERT_GE(tel, 0);
    std::string greeting = readUntil(tel, "SCPI> ");
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    const char* product = nullptr;
    std::string named = remote_hostAssembly()->GetProductName(product) ? std::string(product) + " " : "";
    EXPECT_NE(greeting.find("Welcome to " + std::string(host) + " - " + named + "SCPI parser."), std::string::npos)
        << greeting;
    EXPECT_EQ(control->OpenModuleSets(), 3u);
    send(tel, "SYST:ERR?\r\n");  // ...is read on the telnet connection
    std::string error = readUntil(tel, "SCPI> ");
    EXPECT_NE(error.find("-113"), std::string::npos) << error;
}

TEST_F(RemoteOnFramework, SocketClientLeavesTheInstrumentRemoteUntilGoToLocal) {
    EXPECT_FALSE(control->isRemote());
    int raw = client(5025);
    ASSERT_GE(raw, 0);
    EXPECT_EQ(query(raw, "SYST:ERR?\n"), noError);
    EXPECT_TRUE(control->isRemote());
    drop(raw);
    EXPECT_TRUE(waitFor([&] { return control->Remotes().socketsRemote->Connections() == 0; }));
    EXPECT_TRUE(waitFor([&] { return control->OpenModuleSets() == 1; }));  // the VXI-11 link's
    EXPECT_TRUE(control->isRemote());
    control->returnToLocal();
    EXPECT_FALSE(control->isRemote());
}

TEST_F(RemoteOnFramework, LanRestartStopsAndRestartsTheServersOnTheSameObjects) {
    RemoteObjects before = control->Remotes();
    int raw = client(5025);
    ASSERT_GE(raw, 0);
    EXPECT_EQ(query(raw, "SYST:ERR?\n"), noError);
    LanSubject subject;
    subject.Attach(LanSubject::EVENT_MASK, control);
    subject.Notify(LanSubject::EVENT_NETWORK_RESTARTING);
    // Stop returned: every connection task has closed its module set and driver.
    EXPECT_EQ(control->OpenModuleSets(), 0u);
    EXPECT_FALSE(before.socketsRemote->Running());
    EXPECT_FALSE(before.telnetRemote->Running());
    EXPECT_FALSE(before.vxi11Remote->Running());
    EXPECT_EQ(readUntil(raw, "\n"), "<closed>");
    EXPECT_LT(client(5025), 0);

    subject.Notify(LanSubject::EVENT_NETWORK_RESTARTED);
    RemoteObjects after = control->Remotes();
    EXPECT_EQ(after.socketsRemote, before.socketsRemote);
    EXPECT_EQ(after.telnetRemote, before.telnetRemote);
    EXPECT_EQ(after.vxi11Remote, before.vxi11Remote);
    EXPECT_TRUE(after.socketsRemote->Running());
    EXPECT_TRUE(after.telnetRemote->Running());
    EXPECT_TRUE(after.vxi11Remote->Running());
    int again = client(5025);
    ASSERT_GE(again, 0);
    EXPECT_EQ(query(again, "SYST:ERR?\n"), noError);
}

TEST_F(RemoteOnFramework, DebugSwitchGivesNewConnectionsTheDebugger) {
    control->ScpiDebugCtrl(true);
    control->ScpiDebugCtrl(true);  // no change the second time
    EXPECT_EQ(control->ScpiDebugState(), SDBG_STATE_ON);
    int raw = client(5025);
    ASSERT_GE(raw, 0);
    EXPECT_EQ(query(raw, "SYST:ERR?\n"), noError);
    send(raw, "DIAG:BOOT:PAR:PASS \"hunter2\"\n");
    EXPECT_TRUE(waitFor([&] { return log().find("> DIAG:BOOT:PAR:PASS") != std::string::npos; })) << log();
    std::string text = log();
    EXPECT_NE(text.find("> SYST:ERR?"), std::string::npos) << text;
    EXPECT_NE(text.find("< +0,\"No error\""), std::string::npos) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_NE(text.find("> DIAG:BOOT:PAR:PASS *********"), std::string::npos) << text;
    control->ScpiDebugCtrl(false);
    EXPECT_EQ(control->ScpiDebugState(), SDBG_STATE_SCPI_ONLY);
    // The command text that goes with an error into the queue is masked too.
    query(raw, "SYST:ERR?\n");
    send(raw, "DIAG:BOOT:PAR:PASS \"hunter3\",1,2\n");
    std::string error = query(raw, "SYST:ERR?\n");
    EXPECT_NE(error.rfind("-1", 0), std::string::npos) << error;  // a command error
    EXPECT_EQ(error.find("hunter3"), std::string::npos) << error;
}

TEST_F(RemoteOnFramework, UsbSerialWithIllegalCharactersFallsBack) {
    ASSERT_EQ(kmcbNvProductSerialNumberWrite("12:34", 5), 0);
    remote_driverOpens.usb = LoopDriver::usbOpen;
    ASSERT_TRUE(control->UsbRemoteStart());
    EXPECT_STREQ(QzlUsbRemote::ms_usbProductData.iSerialNumberString, "1234567890");
    EXPECT_STREQ(QzlUsbRemote::ms_usbProductData.iProductString, "K2204A");
    char address[64] = "";
    ASSERT_TRUE(getUsbAddress(address, sizeof address));
    EXPECT_STREQ(address, "11390::27426::1234567890");
    EXPECT_TRUE(waitFor([&] { return control->OpenModuleSets() == 2; }));  // USB and VXI-11

    QzlUsbRemote* usb = control->GetUsbRemoteHandle();
    USB_Info info;
    ASSERT_TRUE(usb->GetInfo(&info));
    EXPECT_STREQ(info.connectionStatusString, "Not connected");  // the host has not configured it yet
    EXPECT_STREQ(info.manufacturer, "Corvane Technologies");
    QzlUsbRemoteConnection::SuspendResume_Notify(false, usb->Connection());
    ASSERT_TRUE(usb->GetInfo(&info));
    EXPECT_STREQ(info.connectionStatusString, "Connected");
    // The driver answers 1 at high speed, 0 at full speed.
    for (auto [answer, speed] : {std::pair{1, "High"}, std::pair{0, "Full"}}) {
        LoopDriver::speedStatus = answer;
        ASSERT_TRUE(usb->GetInfo(&info));
        EXPECT_STREQ(info.speedStatusString, speed) << answer;
    }
    char text[32] = "";
    Is_Handle is = qzlManager->GetIStateHandle();
    ASSERT_EQ(is->safeRead(is, IST_usbConnectionStatusStr, text, 0, QZL_TYPE_STRING), hap_OK);
    EXPECT_STREQ(text, "Connected");
    QzlUsbRemoteConnection::SuspendResume_Notify(true, usb->Connection());
    ASSERT_EQ(is->safeRead(is, IST_usbConnectionStatusStr, text, 0, QZL_TYPE_STRING), hap_OK);
    EXPECT_STREQ(text, "Not connected");
    ASSERT_TRUE(usb->GetInfo(&info));
    EXPECT_STREQ(info.speedStatusString, "Unknown");   // no speed while not connected
    LoopDriver::speedStatus = 0;

    control->UsbRemoteStop();
    EXPECT_EQ(control->OpenModuleSets(), 1u);
    EXPECT_TRUE(LoopDriver::last->closed);
    EXPECT_FALSE(getUsbAddress(address, sizeof address));
    EXPECT_STREQ(address, "11390::27426::1234567890");
}

TEST_F(RemoteOnFramework, GpibConnectionServesTheAddressAndStopsWithItsTask) {
    remote_driverOpens.gpib = LoopDriver::gpibOpen;
    host()->WriteGPIBAddress(9);
    ASSERT_TRUE(control->GpibRemoteStart());
    EXPECT_TRUE(waitFor([&] { return control->OpenModuleSets() == 2; }));  // GPIB and VXI-11
    // The address is served once the connection task has opened its stream.
    Qzl_Int32 address = 0;
    ASSERT_TRUE(waitFor([&] { return control->GetGpibAddress(&address); }));
    EXPECT_EQ(address, 9);
    ASSERT_TRUE(control->SetGpibAddress(21));
    ASSERT_TRUE(control->GetGpibAddress(&address));
    EXPECT_EQ(address, 21);
    uint8_t stored = 0;
    host()->ReadGPIBAddress(&stored);
    EXPECT_EQ(stored, 21);

    QzlRemoteConnection* c = control->Remotes().gpibRemote->GetGpibRemoteConnection();
    QzlRemoteConnection::RLC_Notify(0x80, c);  // remote enable from the controller
    EXPECT_TRUE(control->isRemote());
    control->returnToLocal();
    EXPECT_FALSE(control->isRemote());

    control->GpibRemoteStop();
    EXPECT_EQ(control->OpenModuleSets(), 1u);
    EXPECT_TRUE(LoopDriver::last->closed);
    EXPECT_FALSE(control->GetGpibAddress(&address));
}

TEST_F(RemoteOnFramework, GpibWithoutDriverEndsItsTask) {
    remote_driverOpens.gpib = nullptr;  // the driver cannot be opened
    ASSERT_TRUE(control->GpibRemoteStart());
    EXPECT_TRUE(waitFor([&] { return taskNameToId("Gpib") == ERROR; }));
    EXPECT_EQ(control->Remotes().gpibRemote->GetGpibRemoteConnection(), nullptr);
    EXPECT_FALSE(control->isRemote());
    control->GpibRemoteStop();
}

// A stop that comes before the driverless connection's task ran lets that
// task end and free the connection (the sanitizer run sees a leak otherwise)
// and returns without a driver to terminate.
TEST_F(RemoteOnFramework, GpibWithoutDriverStoppedBeforeItsTaskRanLeavesNothing) {
    remote_driverOpens.gpib = nullptr;
    SetV1PrintfLogThresholdLevel(logLevelFault);
    int priority = 0;
    ASSERT_EQ(taskPriorityGet(0, &priority), OK);
    ASSERT_EQ(taskPrioritySet(0, REMOTE_TASK_PRIORITY - 10), OK);  // the connection task runs only when this one waits
    ASSERT_TRUE(control->GpibRemoteStart());
    EXPECT_NE(control->Remotes().gpibRemote->GetGpibRemoteConnection(), nullptr);  // its task has not run
    control->GpibRemoteStop();
    ASSERT_EQ(taskPrioritySet(0, priority), OK);
    EXPECT_TRUE(waitFor([&] { return taskNameToId("Gpib") == ERROR; }));
    EXPECT_EQ(log().find("Could not stop GPIB remote connection"), std::string::npos);
}

TEST_F(RemoteOnFramework, TheRawSocketAndTelnetServeOneClientEach) {
    // As the instrument starts them: a second client is closed unanswered
    // while the first is served, and is served once the first has gone.
    struct Port {
        int number;
        QzlTelSockRemote* remote;
        std::string request, answerEnd;
        bool greets;
    };
    const Port ports[] = {
        {5025, control->Remotes().socketsRemote, "*OPC?\n", "\n", false},
        {5024, control->Remotes().telnetRemote, "*OPC?\r\n", "SCPI> ", true},
    };
    auto served = [&](int s, const Port& p) {
        if (p.greets) readUntil(s, "SCPI> ");
        std::string answer = query(s, p.request, p.answerEnd);
        EXPECT_NE(answer.find("+1"), std::string::npos) << answer;
    };
    for (const Port& p : ports) {
        SCOPED_TRACE(p.number);
        int first = client(p.number);
        ASSERT_GE(first, 0);
        served(first, p);
        int second = client(p.number);
        ASSERT_GE(second, 0);
        EXPECT_EQ(query(second, p.request, p.answerEnd), "<closed>");
        EXPECT_EQ(p.remote->Connections(), 1);
        std::string answer = query(first, p.request, p.answerEnd);
        EXPECT_NE(answer.find("+1"), std::string::npos) << answer;
        drop(second);
        drop(first);
        EXPECT_TRUE(waitFor([&] { return p.remote->Connections() == 0; }));
        int next = client(p.number);
        ASSERT_GE(next, 0);
        served(next, p);
        drop(next);
        EXPECT_TRUE(waitFor([&] { return p.remote->Connections() == 0; }));
    }
}

TEST_F(RemoteOnFramework, TelnetServesAtMostTwoClients) {
    QzlTelnetRemote* telnet = control->Remotes().telnetRemote;
    ASSERT_EQ(telnet->Stop(), 0);
    ASSERT_EQ(telnet->Start(-1, 5024, 5, -1), 0);  // asks for 5, gets 2
    int first = client(5024);
    int second = client(5024);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(readUntil(first, "SCPI> ").find("Welcome to "), std::string::npos);
    EXPECT_NE(readUntil(second, "SCPI> ").find("Welcome to "), std::string::npos);
    int third = client(5024);
    ASSERT_GE(third, 0);
    std::string refused = readUntil(third, "SCPI> ");
    EXPECT_EQ(refused.find("Welcome to "), std::string::npos) << refused;
    EXPECT_NE(refused.find("<closed>"), std::string::npos) << refused;
    EXPECT_EQ(telnet->Connections(), 2);
}

}  // namespace

// ---- the VXI-11 link ------------------------------------------------------------------------
// The test's task plays the RPC client thread: it links to "inst0" through
// the LAN instrument driver that the VXI-11 remote object opened, and the
// interface's parser task answers.
namespace {

struct VxiReply {
    Qzl_Int32 error = -1;
    Qzl_Int32 reason = 0;
    std::string text;
};

VxiReply vxiQuery(QzlInet_Lid* lid, const std::string& command, bool read = true) {
    VxiReply r;
    Qzl_Int32 actual = 0;
    r.error = qzlinet_write(lid, 20000, QZLINET_FLAG_END, command.data(), Qzl_Int32(command.size()), &actual);
    if (r.error != 0 || !read) return r;
    char buf[512];
    r.error = qzlinet_read(lid, 20000, QZLINET_FLAG_TERMCHR, sizeof buf, '\n', buf, &r.reason, &actual);
    r.text.assign(buf, size_t(actual > 0 ? actual : 0));
    return r;
}

QzlInet_Lid* vxiLink() {
    Qzl_Int32 id = 0, addr = 0, type = 0, err = 0;
    return qzlinet_createLink("inst0", -1, memMgrHandle, &id, &addr, &type, &err);
}

}  // namespace

TEST_F(RemoteOnFramework, Vxi11LinkIsServedByTheInterfaceParserAcrossALanRestart) {
    int raw = client(5025);
    ASSERT_GE(raw, 0);
    std::string identity = query(raw, "*IDN?\n");

    QzlInet_Lid* lid = vxiLink();
    ASSERT_NE(lid, nullptr);
    VxiReply idn = vxiQuery(lid, "*IDN?\n");
    EXPECT_EQ(idn.error, 0);
    EXPECT_EQ(idn.text, identity);
    EXPECT_EQ(idn.reason, QZLINET_REASON_CHR | QZLINET_REASON_END);
    EXPECT_EQ(vxiQuery(lid, "FOO:BAR\n", false).error, 0);
    VxiReply err = vxiQuery(lid, "SYST:ERR?\n");
    EXPECT_EQ(err.text.rfind("-113,", 0), 0u) << err.text;

    LanSubject subject;
    subject.Attach(LanSubject::EVENT_MASK, control);
    subject.Notify(LanSubject::EVENT_NETWORK_RESTARTING);  // the parser task ends through end-of-file
    EXPECT_EQ(control->OpenModuleSets(), 0u);
    EXPECT_EQ(vxiQuery(lid, "*IDN?\n").error, DRVR_ERR_NOT_ACCESSIBLE);
    EXPECT_EQ(qzlinet_destroyLink(lid), 0);
    subject.Notify(LanSubject::EVENT_NETWORK_RESTARTED);

    QzlInet_Lid* again = vxiLink();
    ASSERT_NE(again, nullptr);
    VxiReply after = vxiQuery(again, "*IDN?\n");
    EXPECT_EQ(after.error, 0);
    EXPECT_EQ(after.text, identity);
    EXPECT_EQ(qzlinet_destroyLink(again), 0);
}
