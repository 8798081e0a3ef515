// The log device: console, null device or one TCP client on port 1234.
//
// tLogCtrl listens on every local address; each client it accepts replaces
// the one before, whose connection is closed.  The log carries no login: it
// is the instrument's service output, and nothing logs a password.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host_config.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "src/utils/logging.h"

namespace {

constexpr int logPort = 1234;
std::atomic<int> listenFd{-1};
std::atomic<bool> stopping{false};

constexpr int STD_OUT = 1, STD_ERR = 2;

// The console: the descriptors the log task and standard I/O had at start.
struct Console {
    int log, out, err;
};
const Console& console() {
    static const Console c{logFdGet(), ioGlobalStdGet(STD_OUT), ioGlobalStdGet(STD_ERR)};
    return c;
}

void printError(const char* what) { stdPrintf(STD_ERR, "%s: %s\n", what, std::strerror(errno)); }

int serverEntry(long, long, long, long, long, long, long, long, long, long) {
    LogCtrl::WaitForConnection();
    return 0;
}

}  // namespace

int LogCtrl::activeFd = -1;
int LogCtrl::lanLogFd = -1;
int LogCtrl::nullLogFd = -1;

void LogCtrl::Init() {
    console();
    if (nullLogFd == -1) nullLogFd = ioOpen(NULL_DEVICE_NAME, O_WRONLY);
    stopping = false;
    if (taskSpawn("tLogCtrl", 255, 0, 4096, serverEntry) == ERROR) {
        printError("taskSpawn");
        stdPrintf(STD_ERR, "LogCtrl::LogCtrl - taskSpawn failed\n");
    }
}

void LogCtrl::SwitchTo(int fd) {
    bool toConsole = fd == console().log;
    logFdSet(fd);
    ioGlobalStdSet(STD_OUT, toConsole ? console().out : fd);
    ioGlobalStdSet(STD_ERR, toConsole ? console().err : fd);
    activeFd = fd;
}

void LogCtrl::LogToLan() {
    if (lanLogFd == -1) {
        stdPrintf(STD_ERR, "ERROR - TCP/IP connection is not open.\n");
        return;
    }
    SwitchTo(lanLogFd);
    FixLogColours();
}

void LogCtrl::LogToConsole() {
    SwitchTo(console().log);
    FixLogColours();
}

void LogCtrl::LogToNull() {
    if (nullLogFd == -1) {
        stdPrintf(STD_ERR, "ERROR - null device is not open.\n");
        return;
    }
    SwitchTo(nullLogFd);
}

bool LogCtrl::LoggingToConsole() { return activeFd == -1 || activeFd == console().log; }
int LogCtrl::GetLanLogFd() { return lanLogFd; }
void LogCtrl::SetLanLogFd(int fd) { lanLogFd = fd; }
int LogCtrl::GetActiveFd() { return activeFd == -1 ? console().log : activeFd; }

void LogCtrl::WaitForConnection() {
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) {
        printError("socket");
        return;
    }
    int on = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(hostPort(logPort)));
    if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        printError("bind");
        ::close(server);
        return;
    }
    if (::listen(server, 1) < 0) {
        printError("listen");
        ::close(server);
        return;
    }
    listenFd = server;
    for (;;) {
        int client;
        {
            KernelBlockingScope hostIo;
            client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (client < 0 && (errno == EINTR || errno == ECONNABORTED) && !stopping) continue;
        if (client < 0) {
            listenFd = -1;
            ::close(server);
            if (stopping) {
                LogToConsole();
                if (lanLogFd != -1) ::close(lanLogFd);
                lanLogFd = -1;
                return;
            }
            printError("accept");
            LogToNull();
            return;
        }
        // The new client takes over; the old connection is closed once
        // logging no longer goes to it.
        int previous = lanLogFd;
        lanLogFd = client;
        LogToLan();
        if (previous != -1) ::close(previous);
    }
}

void LogCtrl::Stop() {
    stopping = true;
    int server = listenFd.load();
    if (server != -1) ::shutdown(server, SHUT_RDWR);
}

void LogToSerial() { LogCtrl::LogToConsole(); }
bool CLoggingToConsole() { return LogCtrl::LoggingToConsole(); }
