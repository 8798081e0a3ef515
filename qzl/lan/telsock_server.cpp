// The raw-socket and telnet servers: listening socket and accept thread, the
// building of a connection for each client, its two-phase close, and the
// disconnect, reset and device-clear hooks of the driver core.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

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

constexpr int ACCEPT_STACK = 20000;
constexpr int READER_STACK = 30000;
constexpr int READER_PRIORITY_OFFSET = 3;
constexpr int LISTEN_BACKLOG = 5;
constexpr char DEFAULT_PROMPT[] = "SCPI> ";
constexpr int ROOM_POLL_MS = 100;

int setOption(int sock, int level, int name, int value) {
    return ::setsockopt(sock, level, name, &value, sizeof value);
}

// Keep-alive on an accepted client, noticing a lost one within a minute.
bool keepAlive(int sock) {
    return setOption(sock, SOL_SOCKET, SO_KEEPALIVE, 1) == 0 &&
           setOption(sock, IPPROTO_TCP, TCP_KEEPIDLE, TELSOCK_KEEPALIVE_IDLE_S) == 0 &&
           setOption(sock, IPPROTO_TCP, TCP_KEEPINTVL, TELSOCK_KEEPALIVE_INTERVAL_S) == 0 &&
           setOption(sock, IPPROTO_TCP, TCP_KEEPCNT, TELSOCK_KEEPALIVE_PROBES) == 0 &&
           setOption(sock, IPPROTO_TCP, TCP_USER_TIMEOUT, TELSOCK_USER_TIMEOUT_MS) == 0;
}

void freeServer(Inet_Telnet_Sockets_Server_Handle* server) {
    if (server->aliveMutex) semDelete(server->aliveMutex);
    if (server->connectionGone) semDelete(server->connectionGone);
    drvr_memFree(server->memMgrHandle, server);
}

int aliveConnections(Inet_Telnet_Sockets_Server_Handle* server) {
    semTake(server->aliveMutex, WAIT_FOREVER);
    int n = server->aliveConnections;
    semGive(server->aliveMutex);
    return n;
}

// Waits until the server may take one more connection; false when it is
// being closed.
bool waitForRoom(Inet_Telnet_Sockets_Server_Handle* server) {
    while (!server->kill) {
        if (aliveConnections(server) < TELSOCK_MAX_ALIVE_CONNECTIONS) return true;
        semTake(server->connectionGone, calculateTicks(ROOM_POLL_MS));
    }
    return false;
}

void inet_telnet_sockets_server(void* arg) {
    auto* server = static_cast<Inet_Telnet_Sockets_Server_Handle*>(arg);
    for (;;) {
        if (!waitForRoom(server)) break;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;  // 16
        int sock;
        {
            KernelBlockingScope hostIo;
            sock = ::accept4(server->listenSocket, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        }
        if (sock < 0) {
            if (server->kill) break;
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        if (server->kill) {
            closeSocket(sock);
            break;
        }
        char address[18];
        if (!::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address)) address[0] = '\0';
        if (setOption(sock, IPPROTO_TCP, TCP_NODELAY, 1) != 0 || (server->chk_clients_alive && !keepAlive(sock))) {
            ::shutdown(sock, SHUT_RDWR);
            closeSocket(sock);
            continue;
        }
        std::int32_t status = 0;
        telsock_open_connection(server->memMgrHandle, server->connectClbk, server->connectPtr, server->isTelnet, sock,
                                address, address, server->maxBufSize, server, &status);
    }
    server->acceptThread = 0;
}

char* copyText(MemoryHandle mem, const char* text) {
    std::size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(drvr_memAlloc(mem, n));
    if (p) std::memcpy(p, text, n);
    return p;
}

void shutdownSocket(Telsock_Handle* t, int sock, const char* routine, std::int32_t* first, bool ebadfToo) {
    if (::shutdown(sock, SHUT_RDWR) == 0) return;
    int e = errno;
    if (e == ENOTSOCK || e == EINVAL || e == ENOTCONN || (ebadfToo && e == EBADF)) return;
    TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + e, DRVROP_CLOSE, first, routine);
}

void closeReported(Telsock_Handle* t, int sock, std::int32_t* first) {
    if (closeSocket(sock) != 0) TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + errno, DRVROP_CLOSE, first, "telsock_closeDriver::close");
}

// Open connections of a server, for telling a returning client from a second one.
void registerOpen(Telsock_Handle* t) {
    Inet_Telnet_Sockets_Server_Handle* server = t->serverHandle;
    if (!server) return;
    semTake(server->aliveMutex, WAIT_FOREVER);
    for (Telsock_Handle*& slot : server->openConnections) {
        if (slot) continue;
        slot = t;
        break;
    }
    semGive(server->aliveMutex);
}

void unregisterOpen(Telsock_Handle* t) {
    Inet_Telnet_Sockets_Server_Handle* server = t->serverHandle;
    if (!server) return;
    semTake(server->aliveMutex, WAIT_FOREVER);
    for (Telsock_Handle*& slot : server->openConnections)
        if (slot == t) slot = nullptr;
    semGive(server->aliveMutex);
}

// Whether another open connection of the server has a client that has closed
// its end (or reset) and is yet to be seen gone.  The sockets are looked at
// under aliveMutex, which a close takes before it closes them.
bool predecessorLeaving(Telsock_Handle* t) {
    Inet_Telnet_Sockets_Server_Handle* server = t->serverHandle;
    if (!server) return false;
    bool leaving = false;
    semTake(server->aliveMutex, WAIT_FOREVER);
    for (Telsock_Handle* other : server->openConnections) {
        if (!other || other == t) continue;
        pollfd p{other->dataSocket, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) leaving = true;
    }
    semGive(server->aliveMutex);
    return leaving;
}

// Closes every other open connection of a raw-socket server whose client
// has ended no message for TELSOCK_IDLE_CLIENT_MS, for the client `t` that
// asks for the port; true when one was closed.  Its reader thread sees the
// shutdown as the client's leaving, and `t` waits for it as for a returning
// client's predecessor.
bool closeIdleClient(Telsock_Handle* t) {
    Inet_Telnet_Sockets_Server_Handle* server = t->serverHandle;
    if (!server || server->isTelnet) return false;
    const std::uint64_t idle = static_cast<std::uint64_t>(TELSOCK_IDLE_CLIENT_MS) * sysClkRateGet() / 1000;
    const std::uint64_t now = tickGet64();
    bool closed = false;
    semTake(server->aliveMutex, WAIT_FOREVER);
    for (Telsock_Handle* other : server->openConnections) {
        if (!other || other == t || other->clientDisconnected) continue;
        // A message its reader took after `now` was read is no idleness:
        // the difference would wrap round to a huge one.
        const std::uint64_t last = other->lastMessageTick.load();
        if (last >= now || now - last < idle) continue;
        vantor1_printf(logLevelWarning, "raw socket client %s closed: no message for %d s while %s waits\n",
                       other->ipAddress, TELSOCK_IDLE_CLIENT_MS / 1000, t->ipAddress);
        ::shutdown(other->dataSocket, SHUT_RDWR);
        other->lastMessageTick = now;   // closed once
        closed = true;
    }
    semGive(server->aliveMutex);
    return closed;
}

// The framework's connect callback, which refuses a client beyond its limit.
// Refused while a predecessor's client has closed its end, the client is one
// returning: it is asked again as that connection is seen gone.  A client
// refused while the raw-socket client served has long been idle closes that
// one (closeIdleClient) and is asked again the same way.
std::int32_t connectCallout(Telsock_Handle* t, Drvr_ConnectNotify notify, void* notifyPtr) {
    std::int32_t status = telsock_coreConnectCallout(t, notify, notifyPtr);
    Inet_Telnet_Sockets_Server_Handle* server = t->serverHandle;
    if (!status || !server) return status;
    closeIdleClient(t);
    const std::uint64_t end = tickGet64() + static_cast<std::uint64_t>(calculateTicks(TELSOCK_RETURNING_CLIENT_WAIT_MS));
    while (status && !server->kill && tickGet64() < end && predecessorLeaving(t)) {
        semTake(server->connectionGone, calculateTicks(ROOM_POLL_MS));
        status = telsock_coreConnectCallout(t, notify, notifyPtr);
    }
    return status;
}

// A connection of the server has freed everything: room for one more.
void connectionClosed(Inet_Telnet_Sockets_Server_Handle* server) {
    if (!server) return;
    semTake(server->aliveMutex, WAIT_FOREVER);
    server->aliveConnections--;
    bool last = server->released && server->aliveConnections == 0;
    semGive(server->aliveMutex);
    if (last) {
        freeServer(server);
        return;
    }
    semGive(server->connectionGone);
}

}  // namespace

int closeSocket(int sock) { return ::close(sock); }

int ioctlSocket(int sock, int cmd, int* argp) { return ::ioctl(sock, static_cast<unsigned long>(cmd), argp); }

// ---- servers -------------------------------------------------------------------------------------

Inet_Telnet_Sockets_Server_Handle* inet_open_telent_sockets_server(Qzl_Int32 isTelnet, Qzl_Int32 portNumber,
                                                                  Qzl_Int32 maxBufSize, Qzl_Int32 chk_clients_alive,
                                                                  MemoryHandle memMgrHandle,
                                                                  Drvr_ConnectNotify connectClbk, void* connectPtr,
                                                                  Qzl_Int32* start_error) {
    if (portNumber == -1) portNumber = isTelnet ? TELSOCK_TELNET_PORT : TELSOCK_RAW_PORT;
    if (maxBufSize == -1) maxBufSize = TELSOCK_DEFAULT_BUFSIZE;
    *start_error = DRVR_ERR_NONE;
    if (maxBufSize < 16 || !connectClbk) {
        *start_error = DRVR_ERR_PARAMETER;
        return nullptr;
    }
    auto* server = static_cast<Inet_Telnet_Sockets_Server_Handle*>(drvr_memAlloc(memMgrHandle, sizeof(Inet_Telnet_Sockets_Server_Handle)));
    if (!server) {
        *start_error = DRVR_ERR_OUT_OF_RESOURCES;
        return nullptr;
    }
    std::memset(server, 0, sizeof(Inet_Telnet_Sockets_Server_Handle));
    server->isTelnet = isTelnet ? 1 : 0;
    server->portNumber = portNumber;
    server->maxBufSize = maxBufSize;
    server->chk_clients_alive = chk_clients_alive;
    server->memMgrHandle = memMgrHandle;
    server->connectClbk = connectClbk;
    server->connectPtr = connectPtr;
    server->kill = 0;
    auto fail = [&](std::int32_t err, int sock) {
        if (sock >= 0) closeSocket(sock);
        freeServer(server);
        *start_error = err;
        return nullptr;
    };
    server->aliveMutex = semMCreate(SEM_Q_PRIORITY);
    server->connectionGone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    if (!server->aliveMutex || !server->connectionGone) return fail(DRVR_ERR_OUT_OF_RESOURCES, -1);
    int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return fail(DRVR_ERR_OUT_OF_RESOURCES, -1);
    if (setOption(sock, SOL_SOCKET, SO_REUSEADDR, 1) != 0) return fail(DRVR_ERR_SYSTEM, sock);
    setOption(sock, IPPROTO_TCP, TCP_NODELAY, 1);
    setOption(sock, SOL_SOCKET, SO_SNDBUF, maxBufSize);
    setOption(sock, SOL_SOCKET, SO_RCVBUF, maxBufSize);
    if (sysBindPort(sock, static_cast<std::uint16_t>(portNumber)) != 0)
        return fail(DRVR_ERR_CHANNEL_ESTABLISHED, sock);
    if (::listen(sock, LISTEN_BACKLOG) != 0) return fail(DRVR_ERR_SYSTEM, sock);
    server->listenSocket = sock;
    server->acceptThread = -1;  // running, until the thread clears it
    long tid = inet_createThread(inet_telnet_sockets_server, server, 0, ACCEPT_STACK);
    if (!tid) return fail(DRVR_ERR_OUT_OF_RESOURCES, sock);
    if (server->acceptThread) server->acceptThread = tid;
    return server;
}

Inet_Telnet_Sockets_Server_Handle* inet_open_sockets_server(Qzl_Int32 portNumber, Qzl_Int32 maxBufSize,
                                                            Qzl_Int32 chk_clients_alive, MemoryHandle memMgrHandle,
                                                            Drvr_ConnectNotify connectClbk, void* connectPtr,
                                                            Qzl_Int32* start_error) {
    return inet_open_telent_sockets_server(0, portNumber, maxBufSize, chk_clients_alive, memMgrHandle, connectClbk,
                                           connectPtr, start_error);
}

Inet_Telnet_Sockets_Server_Handle* inet_open_telnet_server(Qzl_Int32 portNumber, Qzl_Int32 maxBufSize,
                                                           Qzl_Int32 chk_clients_alive, MemoryHandle memMgrHandle,
                                                           Drvr_ConnectNotify connectClbk, void* connectPtr,
                                                           Qzl_Int32* start_error) {
    return inet_open_telent_sockets_server(1, portNumber, maxBufSize, chk_clients_alive, memMgrHandle, connectClbk,
                                           connectPtr, start_error);
}

Qzl_Int32 inet_close_sockets_server(Inet_Telnet_Sockets_Server_Handle* server) {
    if (!server) return DRVR_ERR_NO_CHANNEL;
    server->kill = 1;
    ::shutdown(server->listenSocket, SHUT_RDWR);
    semGive(server->connectionGone);
    // The accept thread reads `kill` until it ends; the record lives as long,
    // and as long as a connection it accepted has yet to close.
    while (server->acceptThread) inet_sleep(10);
    closeSocket(server->listenSocket);
    semTake(server->aliveMutex, WAIT_FOREVER);
    server->released = 1;
    bool last = server->aliveConnections == 0;
    semGive(server->aliveMutex);
    if (last) freeServer(server);
    return DRVR_ERR_NONE;
}

Qzl_Int32 inet_close_telnet_server(Inet_Telnet_Sockets_Server_Handle* server) {
    return inet_close_sockets_server(server);
}

// ---- connections ---------------------------------------------------------------------------------

Telsock_Handle* telsock_open_connection(MemoryHandle memMgrHandle, Drvr_ConnectNotify connectNotify,
                                        void* connectNotifyPtr, int isTelnet, int dataSocket, const char* hostName,
                                        const char* ipAddress, int maxBufSize,
                                        Inet_Telnet_Sockets_Server_Handle* serverHandle, std::int32_t* open_status) {
    Telsock_Handle* t = telsock_coreOpenInit(memMgrHandle, isTelnet ? TELSOCK_DRIVER_TELNET : TELSOCK_DRIVER_SOCKETS,
                                             open_status);
    if (!t) {
        ::shutdown(dataSocket, SHUT_RDWR);
        closeSocket(dataSocket);
        return nullptr;
    }
    // Counted from here until its close has freed everything.
    t->serverHandle = serverHandle;
    if (serverHandle) {
        semTake(serverHandle->aliveMutex, WAIT_FOREVER);
        serverHandle->aliveConnections++;
        semGive(serverHandle->aliveMutex);
    }
    t->abortInput = t->abortOutput = 0;
    t->outputBuffer = t->inputBuffer = nullptr;
    t->hostName = t->ipAddress = nullptr;
    t->handleTelsockWatchdogThread = t->handleSocketsControlThread = 0;
    t->dataSocket = dataSocket;
    t->listenControlSocket = t->controlSocket = -1;
    t->isTelnet = isTelnet ? 1 : 0;
    t->maxBufSize = maxBufSize;

    std::int32_t status = DRVR_ERR_NONE;
    const char* routine = nullptr;
    if (!telsock_prepareDataSocket(dataSocket)) {
        status = DRVR_ERR_SYSTEM;
        routine = "telsock_open_connection::setsockopt";
    }
    if (!status) {
        t->outputBuffer = static_cast<std::uint8_t*>(drvr_memAlloc(memMgrHandle, maxBufSize + 1));
        t->inputBuffer = static_cast<std::uint8_t*>(drvr_memAlloc(memMgrHandle, maxBufSize + 1));
        t->hostName = copyText(memMgrHandle, hostName);
        t->ipAddress = copyText(memMgrHandle, ipAddress);
        if (!t->outputBuffer || !t->inputBuffer || !t->hostName || !t->ipAddress) {
            status = DRVR_ERR_OUT_OF_RESOURCES;
            routine = "telsock_open_connection::malloc";
        }
    }
    if (!status) {
        t->inputSize = t->lineInputSize = 0;
        t->inputGetPosition = t->inputFillPosition = 0;
        t->inputGetBufferReleaseBufferCount = 0;
        t->inputMutex = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
        if (!t->inputMutex) {
            status = DRVR_ERR_OUT_OF_RESOURCES;
            routine = "telsock_open_connection::inet_createMutex";
        }
    }
    if (!status) {
        t->outputLength = t->controlLength = t->controlPortNumber = 0;
        t->clientDisconnected = t->stopDriverThreads = t->inputActivityCount = 0;
        t->inputEnded = 0;
        t->peerLost = t->lfSupplied = 0;
        t->peerQuick = false;
        t->lastMessageTick = tickGet64();
        telnetLineReset(t);
        t->serverHandle = serverHandle;
        if (t->isTelnet) {
            std::memcpy(t->promptBuffer, DEFAULT_PROMPT, sizeof DEFAULT_PROMPT);
            t->promptLength = static_cast<int>(sizeof DEFAULT_PROMPT - 1);
            std::memset(t->local, 0, sizeof t->local);
            std::memset(t->remote, 0, sizeof t->remote);
            t->iacMode = NO_IAC;
            t->iacVerb = 0;
            t->telnetOutputMode = NO_CR_LF;
            t->overrideLocalEcho = 0;
            t->telnetDeviceClearCount = 0;
            t->telnetClearRunning = 0;
        }
        t->handleTelsockWatchdogThread = -1;  // running, until the thread clears it
        long tid = inet_createThread(telsockWatchdogThreadProcedure, t, READER_PRIORITY_OFFSET, READER_STACK);
        if (!tid) {
            t->handleTelsockWatchdogThread = 0;
            status = DRVR_ERR_OUT_OF_RESOURCES;
            routine = "telsock_open_connection::inet_createThread(Watchdog)";
        } else {
            long starting = -1;  // unless the thread has already ended
            t->handleTelsockWatchdogThread.compare_exchange_strong(starting, tid);
        }
    }
    if (status) {
        std::int32_t first = DRVR_ERR_NONE;
        TELSOCK_REPORT(t, status, DRVROP_OPEN, &first, routine);
        *open_status = -status;
        telsock_coreOpenComplete(t, open_status);
        return nullptr;
    }
    registerOpen(t);
    *open_status = connectCallout(t, connectNotify, connectNotifyPtr);
    if (telsock_coreOpenComplete(t, open_status) != 0) return nullptr;
    if (t->isTelnet) *open_status = telnetSetEchoMode(t, true, nullptr);
    return t;
}

std::int32_t telsock_closeDriver(Telsock_Handle* t, bool beginFlag, bool* handleLocked) {
    std::int32_t first = DRVR_ERR_NONE;
    if (beginFlag) {
        t->stopDriverThreads = 1;
        if (t->listenControlSocket >= 0) {
            ::shutdown(t->listenControlSocket, SHUT_RDWR);
            if (t->handleSocketsControlThread == 0) {
                if (closeSocket(t->listenControlSocket) != 0)
                    TELSOCK_REPORT(t, TELSOCK_ERRNO_BASE + errno, DRVROP_CLOSE, &first, "telsock_closeDriver::close");
                t->listenControlSocket = -1;
            }
        }
        if (t->handleSocketsControlThread && t->controlSocket >= 0)
            shutdownSocket(t, t->controlSocket, "telsock_closeDriver::shutdown", &first, true);
        return first;
    }
    if (t->handleTelsockWatchdogThread || t->handleSocketsControlThread) {
        shutdownSocket(t, t->dataSocket, "telsock_closeDriver::shutdown", &first, false);
        if (handleLocked && *handleLocked) {
            std::int32_t err = drvr_coreUnlockHndl(&t->core, *handleLocked);
            if (err) TELSOCK_REPORT(t, err, DRVROP_CLOSE, &first, "telsock_closeDriver::MODULE_UNLOCK_HANDLE");
        }
        while (t->handleTelsockWatchdogThread || t->handleSocketsControlThread) inet_sleep(10);
    }
    unregisterOpen(t);
    MemoryHandle mem = t->core.memMgrHandle;
    drvr_memFree(mem, t->outputBuffer);
    drvr_memFree(mem, t->inputBuffer);
    drvr_memFree(mem, t->hostName);
    drvr_memFree(mem, t->ipAddress);
    t->outputBuffer = t->inputBuffer = nullptr;
    t->hostName = t->ipAddress = nullptr;
    if (t->inputMutex) {
        if (semDelete(t->inputMutex) != OK)
            TELSOCK_REPORT(t, DRVR_ERR_SYSTEM, DRVROP_CLOSE, &first, "telsock_closeDriver::inet_closeMutex");
        t->inputMutex = nullptr;
    }
    if (t->listenControlSocket >= 0) {
        closeReported(t, t->listenControlSocket, &first);
        t->listenControlSocket = -1;
    }
    if (t->controlSocket >= 0) {
        ::shutdown(t->controlSocket, SHUT_RDWR);
        closeReported(t, t->controlSocket, &first);
        t->controlSocket = -1;
    }
    if (t->dataSocket >= 0) {
        closeReported(t, t->dataSocket, &first);
        t->dataSocket = -1;
    }
    connectionClosed(t->serverHandle);
    t->serverHandle = nullptr;
    return first;
}

std::int32_t telsock_disconnect(Telsock_Handle* t, bool delayProcessing, bool* handleLocked) {
    // Marked first: once the core has told the framework, the connection may
    // be closed at any moment.
    t->clientDisconnected = 1;
    std::int32_t err = telsock_coreDisconnectDrvr(t, delayProcessing, handleLocked);
    // A returning client may be waiting for this one to be gone.
    if (t->serverHandle) semGive(t->serverHandle->connectionGone);
    return err;
}

std::int32_t telsock_resetDriverExt(Telsock_Handle* t, bool beginFlag, bool*) {
    if (!beginFlag) {
        t->abortInput = t->abortOutput = 0;
        t->clientDisconnected = 0;
        t->stopDriverThreads = 0;
    }
    return DRVR_ERR_NONE;
}

std::int32_t telsock_deviceClearExt(Telsock_Handle* t, bool beginFlag, bool* handleLocked) {
    if (beginFlag) return DRVR_ERR_NONE;
    if (t->isTelnet) {
        // Interrupts typed up to here were for this clear.
        t->telnetDeviceClearCount = 0;
        t->telnetClearRunning = 0;
    }
    if (t->clientDisconnected) return DRVR_ERR_DISCONNECT;
    if (t->isTelnet) {
        static const char text[] = " <Device Clear> ";
        std::int32_t err = telsock_outputBuff(t, reinterpret_cast<const std::uint8_t*>(text), sizeof text - 1,
                                              handleLocked);
        if (!err) err = telsock_outputWord(t, 0x100, handleLocked);
        if (!err) err = telsock_outputFlush(t, true, handleLocked);
        return err;
    }
    if (t->controlSocket >= 0) return socket_write(t, t->controlSocket, "DCL\n", 4, handleLocked);
    return DRVR_ERR_NONE;
}

std::int32_t telsock_deviceClear(Telsock_Handle* t) { return telsock_coreDevclrReport(t, true); }
