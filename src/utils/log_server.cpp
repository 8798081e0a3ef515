// The log device: console, null device or one TCP client on port 1234.
//
// tLogCtrl listens on every local address; each client it accepts replaces
// the one before, whose connection is closed.  A client that has gone is
// noticed at the next line logged, and logging goes back to the console.  The log carries no login: it
// is the instrument's service output, and nothing logs a password.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys_lib.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "src/utils/logging.h"

namespace {

constexpr int logPort = 1234;
std::atomic<int> listenFd{-1};
std::atomic<bool> stopping{false};

constexpr int STD_OUT = 1, STD_ERR = 2;

// The log device: the console (the descriptors the log task and standard I/O
// had when the log server started), the device in use (-1: the console,
// never switched) and the LAN client.
struct Device {
    int consoleLog = 2, consoleOut = 1, consoleErr = 2;
    int activeFd = -1;
    int lanLogFd = -1;
};
Device device;
int nullLogFd = -1;   // the null device stays open for the life of the program

Device& dev() { return device; }

// The listening socket, closed however tLogCtrl ends (stopped, failed or
// deleted with the kernel).
struct Listener {
    int fd;
    ~Listener() {
        int mine = fd;
        listenFd.compare_exchange_strong(mine, -1);
        ::close(fd);
    }
};

void printError(const char* what) { stdPrintf(STD_ERR, "%s: %s\n", what, std::strerror(errno)); }

// The log task found the LAN client gone (it closed its end, reset, or a
// write failed): logging goes back to the console and the connection is
// closed.  The client only reads; the end of what it sends is its end.
void lanClientLost(int fd) {
    Device& d = dev();
    if (fd != d.lanLogFd) return;
    if (d.activeFd == fd) LogCtrl::LogToConsole();
    d.lanLogFd = -1;
    ::close(fd);
}

int serverEntry(long, long, long, long, long, long, long, long, long, long) {
    LogCtrl::WaitForConnection();
    return 0;
}

}  // namespace

// The log server starts from the console as it finds it; a client of an
// earlier start that was never stopped is let go.
void LogCtrl::Init() {
    if (device.lanLogFd != -1) ::close(device.lanLogFd);
    device = Device{logFdGet(), ioGlobalStdGet(STD_OUT), ioGlobalStdGet(STD_ERR), -1, -1};
    if (nullLogFd == -1) nullLogFd = ioOpen(NULL_DEVICE_NAME, O_WRONLY);
    logFdLostHandlerSet(lanClientLost);
    stopping = false;
    if (taskSpawn("tLogCtrl", 255, 0, 4096, serverEntry) == ERROR) {
        printError("taskSpawn");
        stdPrintf(STD_ERR, "LogCtrl::LogCtrl - taskSpawn failed\n");
    }
}

void LogCtrl::SwitchTo(int fd) {
    Device& d = dev();
    bool toConsole = fd == d.consoleLog;
    logFdSet(fd);
    ioGlobalStdSet(STD_OUT, toConsole ? d.consoleOut : fd);
    ioGlobalStdSet(STD_ERR, toConsole ? d.consoleErr : fd);
    d.activeFd = fd;
}

void LogCtrl::LogToLan() {
    if (dev().lanLogFd == -1) {
        stdPrintf(STD_ERR, "ERROR - TCP/IP connection is not open.\n");
        return;
    }
    SwitchTo(dev().lanLogFd);
    FixLogColours();
}

void LogCtrl::LogToConsole() {
    SwitchTo(dev().consoleLog);
    FixLogColours();
}

void LogCtrl::LogToNull() {
    if (nullLogFd == -1) {
        stdPrintf(STD_ERR, "ERROR - null device is not open.\n");
        return;
    }
    SwitchTo(nullLogFd);
}

bool LogCtrl::LoggingToConsole() {
    const Device& d = dev();
    return d.activeFd == -1 || d.activeFd == d.consoleLog;
}
int LogCtrl::GetLanLogFd() { return dev().lanLogFd; }
void LogCtrl::SetLanLogFd(int fd) { dev().lanLogFd = fd; }
int LogCtrl::GetActiveFd() {
    const Device& d = dev();
    return d.activeFd == -1 ? d.consoleLog : d.activeFd;
}

void LogCtrl::WaitForConnection() {
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) {
        printError("socket");
        return;
    }
    Listener listener{server};
    int on = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (sysBindPort(server, static_cast<uint16_t>(logPort)) < 0) {
        printError("bind");
        return;
    }
    if (::listen(server, 1) < 0) {
        printError("listen");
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
            if (stopping) {
                LogToConsole();
                if (dev().lanLogFd != -1) ::close(dev().lanLogFd);
                dev().lanLogFd = -1;
                return;
            }
            printError("accept");
            LogToNull();
            return;
        }
        // The new client takes over; the old connection is closed once
        // logging no longer goes to it.
        int previous = dev().lanLogFd;
        dev().lanLogFd = client;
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
