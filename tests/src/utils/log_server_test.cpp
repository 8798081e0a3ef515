#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/host_config.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "src/utils/logging.h"
#include "tests/support/scoped_global.h"

namespace {

// A port offset that puts the log port on a free loopback port.
int freePortOffset() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port) - 1234;
}

int connectToLog() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(hostPort(1234)));
    timeval guard {10, 0};   // a guard against a hang, not a timing
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Reads until `text` has arrived or the connection ends.
std::string receiveUntil(int s, const std::string& text) {
    std::string got;
    char buf[1024];
    while (got.find(text) == std::string::npos) {
        KernelBlockingScope hostIo;   // the log task needs the CPU to write
        ssize_t n = ::recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, n);
    }
    return got;
}

class LogServer : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        LogCtrl::Init();
        kernelRunUntilIdle();   // tLogCtrl listens and waits in accept
    }
    void TearDown() override {
        LogCtrl::Stop();
        EXPECT_TRUE(kernelRunUntil([] { return taskNameToId("tLogCtrl") == ERROR; }));
        EXPECT_TRUE(LogCtrl::LoggingToConsole());
        kernelShutdown();
        for (int fd : consolePipe)
            if (fd != -1) ::close(fd);
    }
    static bool clientIs(int before) {
        return LogCtrl::GetLanLogFd() != before && LogCtrl::GetLanLogFd() != -1;
    }
    ScopedGlobal<int> portOffset_{hostPortOffset, hostSetPortOffset, freePortOffset()};
    int consolePipe[2] = {-1, -1};
};

TEST_F(LogServer, SecondClientTakesOverAndTheFirstIsClosed) {
    EXPECT_TRUE(LogCtrl::LoggingToConsole());
    int first = connectToLog();
    ASSERT_GE(first, 0);
    ASSERT_TRUE(kernelRunUntil([] { return clientIs(-1); }));
    EXPECT_FALSE(LogCtrl::LoggingToConsole());
    EXPECT_EQ(LogCtrl::GetActiveFd(), LogCtrl::GetLanLogFd());

    vantor1_printf(logLevelFatal, "to the first client\n");
    kernelRunUntilIdle();
    EXPECT_NE(receiveUntil(first, "to the first client\r\n").find("to the first client\r\n"), std::string::npos);

    // Standard output follows the log device.
    stdPrintf(1, "standard output\n");
    EXPECT_NE(receiveUntil(first, "standard output\n").find("standard output\n"), std::string::npos);

    int previousFd = LogCtrl::GetLanLogFd();
    int second = connectToLog();
    ASSERT_GE(second, 0);
    ASSERT_TRUE(kernelRunUntil([previousFd] { return clientIs(previousFd); }));
    EXPECT_EQ(receiveUntil(first, "never sent"), "");   // closed by the server

    vantor1_printf(logLevelFatal, "to the second client\n");
    kernelRunUntilIdle();
    EXPECT_NE(receiveUntil(second, "to the second client\r\n").find("to the second client\r\n"), std::string::npos);
    ::close(first);
    ::close(second);
}

// A client that has gone, by closing or by resetting its connection, is
// noticed when the next line is logged: that line and those after it go to
// the console.
TEST_F(LogServer, AClientThatHasGoneIsNoticedAtTheNextLineAndTheConsoleTakesOver) {
    kernelShutdown();
    ASSERT_EQ(::pipe2(consolePipe, O_CLOEXEC | O_NONBLOCK), 0);
    kernelInit(KernelClock::Virtual);
    logFdSet(consolePipe[1]);
    LogCtrl::Init();
    kernelRunUntilIdle();
    auto console = [&] {
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = ::read(consolePipe[0], buf, sizeof buf)) > 0;) got.append(buf, n);
        return got;
    };
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        int client = connectToLog();
        ASSERT_GE(client, 0);
        ASSERT_TRUE(kernelRunUntil([] { return clientIs(-1); }));
        vantor1_printf(logLevelFatal, "to the client\n");
        kernelRunUntilIdle();
        EXPECT_NE(receiveUntil(client, "to the client\r\n").find("to the client\r\n"), std::string::npos);
        console();
        if (reset) {
            linger abort{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(client);
        vantor1_printf(logLevelFatal, "after the client left\n");
        kernelRunUntilIdle();
        EXPECT_TRUE(LogCtrl::LoggingToConsole());
        EXPECT_EQ(LogCtrl::GetLanLogFd(), -1);
        EXPECT_NE(console().find("after the client left\r\n"), std::string::npos);
        // Standard output has come back as well.
        EXPECT_EQ(ioGlobalStdGet(1), 1);
    }
}

TEST_F(LogServer, DeviceSwitchesAndBoldColours) {
    // Without a client the LAN cannot be chosen.
    LogCtrl::LogToLan();
    EXPECT_TRUE(LogCtrl::LoggingToConsole());

    const long self = taskIdSelf();
    ASSERT_EQ(SetTaskColour(self, "Red", "black"), 0);
    EXPECT_EQ(GetTaskColour(self)->colour[2], '0');   // dull on the console

    int client = connectToLog();
    ASSERT_GE(client, 0);
    ASSERT_TRUE(kernelRunUntil([] { return clientIs(-1); }));
    EXPECT_EQ(GetTaskColour(self)->colour[2], '1');   // bright on the LAN client

    LogCtrl::LogToNull();
    EXPECT_FALSE(LogCtrl::LoggingToConsole());
    EXPECT_NE(LogCtrl::GetActiveFd(), LogCtrl::GetLanLogFd());
    EXPECT_EQ(GetTaskColour(self)->colour[2], '1');   // the null device leaves colours alone
    LogToSerial();
    EXPECT_TRUE(CLoggingToConsole());
    EXPECT_EQ(GetTaskColour(self)->colour[2], '0');
    UnsetTaskColour(self);
    ::close(client);
}

TEST_F(LogServer, ARestartStartsFromTheConsoleItFinds) {
    // The first session leaves logging on the null device and ends without Stop.
    LogCtrl::LogToNull();
    EXPECT_FALSE(LogCtrl::LoggingToConsole());
    kernelShutdown();

    ASSERT_EQ(::pipe2(consolePipe, O_CLOEXEC), 0);
    kernelInit(KernelClock::Virtual);
    logFdSet(consolePipe[1]);
    LogCtrl::Init();
    kernelRunUntilIdle();
    EXPECT_TRUE(LogCtrl::LoggingToConsole());
    EXPECT_EQ(LogCtrl::GetActiveFd(), consolePipe[1]);
    LogCtrl::LogToNull();
    LogCtrl::LogToConsole();
    EXPECT_EQ(logFdGet(), consolePipe[1]);
    EXPECT_EQ(ioGlobalStdGet(2), 2);

    // The first session's listening socket went with it: this one's takes clients.
    int client = connectToLog();
    ASSERT_GE(client, 0);
    ASSERT_TRUE(kernelRunUntil([] { return clientIs(-1); }));
    ::close(client);
}

}  // namespace
