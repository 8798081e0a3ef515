// The framework manager's remote side: OpenRemoteInterfaces opens it and
// starts the LAN servers, a raw-socket client is served by the real parser
// and command set, DIAGnostic:SCPI:DEBug switches the traffic debugger, and
// deleting the manager stops every interface.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/host_config.h"
#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/scpi_debug.h"
#include "qzl/core/semeval.h"
#include "qzl/lan/telsock.h"
#include "src/hardware/hardware_init.h"
#include "src/qzl/qzl_manager.h"
#include "src/qzl/qzl_remote_control.h"
#include "src/utils/logging.h"
#include "tests/support/free_ports.h"
#include "tests/support/os_layers.h"
#include "tests/support/scoped_global.h"
#include "tests/support/temp_dir.h"

namespace {

// An offset whose raw-socket, telnet and first control ports are free.
int freePortOffset() { return ::freePortOffset({5000, 5001, 5024, 5025}); }

class ManagerRemoteSide : public ::testing::Test {
protected:
    void SetUp() override {
        stateDir = makeTempDir("duo-qzlremote");
        hostSetStateDir(stateDir);
        SetV1PrintfLogThresholdLevel(logLevelFatal);
        kernelInit(KernelClock::Real, 100);
        telsock_setNextControlPort(TELSOCK_CONTROL_FIRST_PORT);   // as at power-up
        HardwareInit();
        ASSERT_TRUE(QzlInit());
        ASSERT_TRUE(qzlManager->OpenRemoteInterfaces());
    }
    void TearDown() override {
        if (client >= 0) ::close(client);
        delete qzlManager;
        qzlManager = nullptr;
        istateHandle = nullptr;
        hrScpiHandle = nullptr;
        semevalHandle = nullptr;
        kernelShutdown();
        resetOsLayers();
        os_nvRamWindowClose();
        std::filesystem::remove_all(stateDir);
    }

    bool connectRaw() {
        client = connectTo(hostPort(5025));
        return client >= 0;
    }
    // A plain TCP client of the loopback port; -1 when refused.
    static int connectTo(int port) {
        KernelBlockingScope hostIo;
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval guard{20, 0};  // only stops a broken test from hanging
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        ::close(fd);
        return -1;
    }
    // Bytes from `fd` up to and including the first LF.
    static std::string readLine(int fd) {
        KernelBlockingScope hostIo;
        std::string line;
        char c;
        while (::recv(fd, &c, 1, 0) == 1) {
            line += c;
            if (c == '\n') break;
        }
        return line;
    }
    // Sends `text` and returns the first line back (without its LF).
    std::string query(const std::string& text) {
        std::string line = exchange(text);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    // Sends `text` and returns what comes back up to and including the first
    // LF; without the LF when none came (the guard ran out or the peer left).
    std::string exchange(const std::string& text) {
        send(text);
        return readLine(client);
    }
    void send(const std::string& text) {
        KernelBlockingScope hostIo;
        ::send(client, text.data(), text.size(), MSG_NOSIGNAL);
    }

    std::string stateDir;
    ScopedGlobal<int> portOffset_{hostPortOffset, hostSetPortOffset, freePortOffset()};
    int client = -1;
};

TEST_F(ManagerRemoteSide, ServesTheRawSocketWithTheCommandSetAndSwitchesDebug) {
    ASSERT_NE(qzlRemoteControl, nullptr);
    EXPECT_NE(qzlManager->GetSocketRemoteHandle(), nullptr);
    EXPECT_NE(qzlManager->GetTelnetRemoteHandle(), nullptr);
    ASSERT_TRUE(connectRaw());

    // A handler that writes its response gets a slot for it: the answer, not -310.
    EXPECT_EQ(query("SYST:COMM:TCP:CONT?\n"), "+" + std::to_string(hostPort(5000)));
    EXPECT_EQ(query("SYST:ERR?\n"), "+0,\"No error\"");

    EXPECT_EQ(qzlRemoteControl->ScpiDebugState(), SDBG_STATE_SCPI_ONLY);
    EXPECT_EQ(query("DIAG:SCPI:DEB ON;*OPC?\n"), "+1");
    EXPECT_EQ(qzlRemoteControl->ScpiDebugState(), SDBG_STATE_ON);
    EXPECT_EQ(query("DIAG:SCPI:DEB OFF;*OPC?\n"), "+1");
    EXPECT_EQ(qzlRemoteControl->ScpiDebugState(), SDBG_STATE_SCPI_ONLY);
}

// A response message ends with its LF at once, whatever error ends the
// program message: the client sends nothing more while it waits for the line.
TEST_F(ManagerRemoteSide, EveryResponseMessageEndsWithItsLineFeedAtOnce) {
    ASSERT_TRUE(connectRaw());
    // -113 from the parser (no CALibration3): the rest of the message is dropped.
    EXPECT_EQ(exchange("*ESE?;CAL3:RCF 1;*ESE?\n"), "+0\n");
    // -211 from the bus trigger that no channel waits for: an execution
    // error, so the message goes on, and the failed unit adds nothing to the
    // response.
    EXPECT_EQ(exchange("*ESE?;*TRG;*ESE?\n"), "+0;+0\n");
    // -113 from the parser: the response cut by it is still one line.
    EXPECT_EQ(exchange("STAT:OPER:ENAB?;BADHDR\n"), "+0\n");
    EXPECT_EQ(exchange("*ESE 8;*ESE?\n"), "+8\n");  // the next answer is a line of its own
    EXPECT_EQ(query("SYST:ERR?\n").substr(0, 5), "-113,");
    EXPECT_EQ(query("SYST:ERR?\n").substr(0, 5), "-211,");
    EXPECT_EQ(query("SYST:ERR?\n").substr(0, 5), "-113,");
}

// The status byte over the raw socket, as an IEEE 488.2 user reads it: the
// summary bits of the instrument's status registers and error queue, the
// connection's own message-available bit, its own service-request enable and
// the master summary; an enabled event sends "SRQ +<status byte>" on the
// connection's control connection.
TEST_F(ManagerRemoteSide, TheStatusByteAndServiceRequestWorkOverTheRawSocket) {
    ASSERT_TRUE(connectRaw());
    EXPECT_EQ(query("*SRE 48;*SRE?\n"), "+48");
    EXPECT_EQ(query("*SRE 255;*SRE?\n"), "+191");  // bit 6 is never enabled
    EXPECT_EQ(query("*SRE 0;*CLS;*ESE 32;*STB?\n"), "+0");
    send("NOSUCH:HEADer\n");
    // ESB (bit 5) and the error queue (bit 2); with nothing enabled no master summary
    EXPECT_EQ(query("*STB?\n"), "+36");
    EXPECT_EQ(query("*ESE?;*STB?\n"), "+32;+52");  // the *ESE? answer waiting: MAV (bit 4)
    EXPECT_EQ(query("*SRE 4;*STB?\n"), "+100");    // an enabled bit set: master summary
    EXPECT_EQ(query("SYST:ERR?;*STB?\n").substr(0, 5), "-113,");
    EXPECT_EQ(query("*STB?\n"), "+32");  // the queue is empty
    EXPECT_EQ(query("*CLS;*STB?\n"), "+0");

    std::string port = query("SYST:COMM:TCP:CONT?\n");
    ASSERT_EQ(port.substr(0, 1), "+");
    int control = connectTo(std::stoi(port.substr(1)));
    ASSERT_GE(control, 0);
    {
        KernelBlockingScope hostIo;
        ::send(control, "\n", 1, MSG_NOSIGNAL);  // an empty line comes back once the client is served
    }
    ASSERT_EQ(readLine(control), "\n");
    EXPECT_EQ(query("*CLS;*ESE 32;*SRE 32;*OPC?\n"), "+1");
    send("NOSUCH:HEADer\n");
    EXPECT_EQ(readLine(control), "SRQ +96\n");  // ESB and request service
    EXPECT_EQ(query("*STB?\n"), "+100");        // the request was polled; MSS stays
    ::close(control);
}

TEST_F(ManagerRemoteSide, DeletingTheManagerStopsTheInterfaces) {
    ASSERT_TRUE(connectRaw());
    EXPECT_EQ(query("*OPC?\n"), "+1");
    delete qzlManager;  // waits for the connection's task
    qzlManager = nullptr;
    EXPECT_EQ(qzlRemoteControl, nullptr);
    KernelBlockingScope hostIo;
    char c;
    EXPECT_EQ(::recv(client, &c, 1, 0), 0);  // the connection was closed
}

TEST_F(ManagerRemoteSide, GpibAddressIsKeptWithoutAGpibConnection) {
    Qzl_Int32 address = -1;
    ASSERT_TRUE(qzlManager->SetGpibAddress(21));
    ASSERT_TRUE(qzlManager->GetGpibAddress(&address));
    EXPECT_EQ(address, 21);
}

}  // namespace
