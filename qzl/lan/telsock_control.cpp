// The control connection of a raw-socket connection: a second TCP port on
// which the client asks for a device clear ("DCL\n") and hears of completed
// clears ("DCL\n") and service requests ("SRQ +<stb>\n").  Only the host of
// the data connection may connect to it.  Also the connection's status hooks
// for the client's address and the control port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys_lib.h"
#include "platform/kernel.h"
#include "qzl/drivers/drvr_os.h"
#include "qzl/lan/telsock.h"
#include "qzl/lan/telsock_core.h"
#include "src/utils/logging.h"

namespace {

constexpr int CONTROL_STACK = 30000;
constexpr int CONTROL_PRIORITY_OFFSET = -3;
constexpr int CONTROL_PORT_TRIES = 100;
constexpr int CONTROL_WAIT_MS = 1000 * 1000;
// What the control client's lines are read up to before a clear they ask for runs.
constexpr int CONTROL_DRAIN_BYTES = 64 * 1024;

// The next control port tried, shared by every connection (instrument port).
int portNumber = TELSOCK_CONTROL_FIRST_PORT;

void forgetListenSocket(Telsock_Handle* t) {
    closeSocket(t->listenControlSocket);
    t->listenControlSocket = -1;
    t->controlPortNumber = 0;
}

int failPort(Telsock_Handle* t, std::int32_t err, std::int32_t op, const char* routine) {
    TELSOCK_REPORT(t, err, op, nullptr, routine);
    forgetListenSocket(t);
    return 0;
}

// The control client must come from the data connection's host.
bool samePeer(Telsock_Handle* t, const sockaddr_in& peer) {
    char address[18];
    if (!::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address)) return false;
    return t->ipAddress && std::strcmp(address, t->ipAddress) == 0;
}

bool receiveControl(Telsock_Handle* t);

// Whether the connected control client has gone, having closed its end: what
// it sent before is carried out and its socket closed.  A client that closes
// and connects again at once is thus told apart from a second one.
bool controlClientLeft(Telsock_Handle* t) {
    for (;;) {
        pollfd p{t->controlSocket, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
        // Its end is there, behind what it still sent.
        if (!receiveControl(t)) return false;
        if (t->controlSocket < 0) return true;
    }
}

void acceptControlClient(Telsock_Handle* t) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int sock = ::accept4(t->listenControlSocket, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (sock < 0) {
        int e = errno;
        if (e != EWOULDBLOCK && e != EAGAIN && e != ECONNABORTED && e != EPROTO && e != EINTR)
            TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + e, DRVROP_DRIVER_ROUTINE, nullptr,
                           "socketsControlThreadProcedure::accept");
        return;
    }
    if (t->controlSocket >= 0 && !controlClientLeft(t)) {  // one control client at a time
        closeSocket(sock);
        return;
    }
    if (!samePeer(t, peer)) {
        char address[18] = "?";
        ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        vantor1_printf(logLevelWarning, "control connection from %s refused: the data connection is from %s\n",
                       address, t->ipAddress ? t->ipAddress : "?");
        closeSocket(sock);
        return;
    }
    int on = 1;
    if (ioctlSocket(sock, FIONBIO, &on) != 0) {
        TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + errno, DRVROP_DRIVER_ROUTINE, nullptr,
                       "socketsControlThreadProcedure::ioctl(FIONBIO");
        closeSocket(sock);
        return;
    }
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    t->controlSocket = sock;
}

// Completes lines in the buffer; a "DCL" among them sets `clearWanted`.
void processControlLines(Telsock_Handle* t, bool& clearWanted) {
    while (t->controlLength > 0) {
        char* lf = static_cast<char*>(std::memchr(t->controlBuffer, '\n', static_cast<std::size_t>(t->controlLength)));
        int n;
        if (!lf) {
            if (t->controlLength < TELSOCK_CONTROL_BUFSIZE) return;  // wait for the rest
            n = 1;  // a full buffer without a line end: drop a byte
        } else {
            // The line is one word: only "DCL" itself clears the device;
            // anything else, "XDCL" as well, is answered with a line feed.
            n = static_cast<int>(lf - t->controlBuffer) + 1;
            if (n == 4 && std::memcmp(t->controlBuffer, "DCL\n", 4) == 0)
                clearWanted = true;
            else
                socket_write(t, t->controlSocket, "\n", 1, nullptr);
        }
        t->controlLength -= n;
        std::memmove(t->controlBuffer, t->controlBuffer + n, static_cast<std::size_t>(t->controlLength));
    }
}

void forgetControlClient(Telsock_Handle* t) {
    closeSocket(t->controlSocket);
    t->controlSocket = -1;
    t->controlLength = 0;
}

// Takes what the client has sent, up to CONTROL_DRAIN_BYTES at once, and
// then runs one device clear for every "DCL" among it: the lines that came
// while the last clear ran are one clear, however many there are.  Returns
// false when the loop is to end.
bool receiveControl(Telsock_Handle* t) {
    bool clearWanted = false;
    bool more = true;
    for (int taken = 0; more && taken < CONTROL_DRAIN_BYTES;) {
        ssize_t n;
        char bytes[TELSOCK_CONTROL_BUFSIZE];
        do {
            n = ::recv(t->controlSocket, bytes, static_cast<std::size_t>(TELSOCK_CONTROL_BUFSIZE - t->controlLength),
                       0);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            taken += telsock_controlReceived(t, bytes, static_cast<int>(n), clearWanted);
            continue;
        }
        more = false;
        int e = n == 0 ? 0 : errno;
        if (e == ESHUTDOWN) return false;
        if (n == 0 || e == ECONNABORTED || e == ECONNRESET) {
            forgetControlClient(t);
        } else if (e != EWOULDBLOCK && e != EAGAIN) {
            TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + e, DRVROP_DRIVER_ROUTINE, nullptr,
                           "socketsControlThreadProcedure::recv(control)");
        }
    }
    if (clearWanted) telsock_coreDevclrReport(t, true);
    return true;
}

}  // namespace

void telsock_setNextControlPort(int port) { portNumber = port; }

int telsock_controlReceived(Telsock_Handle* t, const char* bytes, int n, bool& clearWanted) {
    if (n > TELSOCK_CONTROL_BUFSIZE - t->controlLength) n = TELSOCK_CONTROL_BUFSIZE - t->controlLength;
    for (int i = 0; i < n; ++i) {
        char c = bytes[i];
        t->controlBuffer[t->controlLength + i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    t->controlLength += n;
    processControlLines(t, clearWanted);
    return n;
}

int socketsGetControlPortNumber(Telsock_Handle* t) {
    if (t->isTelnet) return 0;
    if (t->controlPortNumber) return t->controlPortNumber;
    t->listenControlSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (t->listenControlSocket < 0) {
        TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + errno, DRVROP_DRIVER_ROUTINE, nullptr,
                       "socketsGetControlPortNumber::socket");
        t->listenControlSocket = -1;
        return 0;
    }
    bool bound = false;
    for (int i = 0; i < CONTROL_PORT_TRIES && !bound; ++i) {
        bound = sysBindPort(t->listenControlSocket, static_cast<std::uint16_t>(portNumber)) == 0;
        if (++portNumber > TELSOCK_CONTROL_LAST_PORT) portNumber = TELSOCK_CONTROL_FIRST_PORT;
    }
    if (!bound)
        return failPort(t, TELSOCK_ERRNO_BASE + errno, DRVROP_DRIVER_ROUTINE, "socketsGetControlPortNumber::bind");
    sockaddr_in address{};
    socklen_t len = sizeof address;
    if (::getsockname(t->listenControlSocket, reinterpret_cast<sockaddr*>(&address), &len) != 0)
        return failPort(t, TELSOCK_ERRNO_BASE + errno, DRVROP_DRIVER_ROUTINE,
                        "socketsGetControlPortNumber::getsockname");
    t->controlPortNumber = ntohs(address.sin_port);
    int on = 1;
    if (ioctlSocket(t->listenControlSocket, FIONBIO, &on) != 0)
        return failPort(t, TELSOCK_ERRNO_BASE + errno, DRVROP_DRIVER_ROUTINE,
                        "socketsGetControlPortNumber::ioctl(FIONBIO)");
    if (::listen(t->listenControlSocket, 1) != 0)
        return failPort(t, TELSOCK_ERRNO_BASE + errno, DRVROP_DRIVER_ROUTINE, "socketsGetControlPortNumber::listen");
    if (!t->handleSocketsControlThread) {
        t->handleSocketsControlThread = -1;  // running, until the thread clears it
        long tid = inet_createThread(socketsControlThreadProcedure, t, CONTROL_PRIORITY_OFFSET, CONTROL_STACK);
        if (!tid) {
            t->handleSocketsControlThread = 0;
            return failPort(t, DRVR_ERR_OUT_OF_RESOURCES, DRVROP_OPEN, "socketsGetControlPortNumber::inet_createThread");
        }
        long starting = -1;  // unless the thread has already ended
        t->handleSocketsControlThread.compare_exchange_strong(starting, tid);
    }
    return t->controlPortNumber;
}

void socketsControlThreadProcedure(void* handle) {
    Telsock_Handle* t = static_cast<Telsock_Handle*>(handle);
    if (t->listenControlSocket < 0) {
        t->handleSocketsControlThread = 0;
        return;
    }
    while (!t->stopDriverThreads && !t->clientDisconnected) {
        pollfd fds[2] = {{t->listenControlSocket, POLLIN, 0}, {t->controlSocket, POLLIN, 0}};
        int n;
        {
            KernelBlockingScope hostIo;
            n = ::poll(fds, t->controlSocket >= 0 ? 2 : 1, CONTROL_WAIT_MS);
        }
        if (n == 0) continue;
        if (n < 0) {
            if (errno != EINTR)
                TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + errno, DRVROP_DRIVER_ROUTINE, nullptr,
                               "socketsControlThreadProcedure::select");
            continue;
        }
        if (t->stopDriverThreads) break;
        if (t->controlSocket >= 0 && fds[1].revents && !receiveControl(t)) break;
        if (fds[0].revents) acceptControlClient(t);
    }
    while (!t->stopDriverThreads) inet_sleep(10);
    inet_closeThreadHandle(t->handleSocketsControlThread);
    t->handleSocketsControlThread = 0;
}

std::int32_t telsock_getSocketsPortno(Telsock_Handle* t, std::int32_t* portno, bool*) {
    if (t->isTelnet) {
        *portno = 0;
        return DRVR_ERR_NOT_SUPPORTED;
    }
    *portno = socketsGetControlPortNumber(t);
    return DRVR_ERR_NONE;
}

std::int32_t telsock_getHostname(Telsock_Handle* t, const char** hostname, bool*) {
    *hostname = t->hostName;
    return DRVR_ERR_NONE;
}

std::int32_t telsock_getIPaddr(Telsock_Handle* t, const char** ipaddr, bool*) {
    *ipaddr = t->ipAddress;
    return DRVR_ERR_NONE;
}

std::int32_t telsock_requestSpoll(Telsock_Handle* t, std::uint8_t* spollValue, bool asyncCallFlag,
                                  bool* handleLocked) {
    return telsock_coreSpollRequest(t, spollValue, asyncCallFlag, handleLocked);
}

std::int32_t telsock_serviceRequest(Telsock_Handle* t, std::uint8_t spollValue, std::int32_t, bool* handleLocked) {
    if (t->clientDisconnected) return DRVR_ERR_DISCONNECT;
    char text[40];
    std::int32_t err = DRVR_ERR_NONE;
    if (t->isTelnet) {
        int n = std::snprintf(text, sizeof text, " <Service Request +%d> ", spollValue);
        err = telsock_outputBuff(t, reinterpret_cast<const std::uint8_t*>(text), n, handleLocked);
        if (!err) err = telsock_outputFlush(t, false, handleLocked);
    } else if (t->controlSocket >= 0) {
        int n = std::snprintf(text, sizeof text, "SRQ +%d\n", spollValue);
        err = socket_write(t, t->controlSocket, text, n, handleLocked);
    }
    std::uint8_t polled = 0;
    telsock_requestSpoll(t, &polled, false, handleLocked);
    return err;
}
