// The listening task and the pool of request tasks: at most
// HTTP_MAX_REQUEST_TASKS connections are served at once, by as many tasks
// at most; when all are busy, a new connection takes the place of the one
// that has waited longest for its request head, which is closed.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <ctime>
#include <condition_variable>
#include <mutex>

#include "platform/kernel.h"
#include "platform/sys_lib.h"
#include "qzl/webserver/http_internal.h"
#include "qzl/webserver/http_registry.h"

std::atomic<int> debugHttp{0};

namespace {

constexpr int HTTP_TASK_PRIORITY = 200;
constexpr int HTTP_TASK_STACK = 15000;
constexpr int LISTEN_BACKLOG = 5;
constexpr int REUSE_PORT_OPTION = SO_REUSEADDR;   // the port's option 0x200
constexpr int KEEP_ALIVE_OPTION = SO_KEEPALIVE;   // option 8

std::atomic<int> httpSock{-1};
std::atomic<int> httpPort{0};
std::atomic<int> httpTerminate{0};

void defaultDebugLogger(HttpLogWhere, const char* text, HttpRequestInfo*) { std::fputs(text, stdout); }
void defaultErrorLogger(HttpLogWhere, const char* text, HttpRequestInfo*) { std::fputs(text, stderr); }
std::atomic<HttpLogFunction> httpDebugLog{defaultDebugLogger};
std::atomic<HttpLogFunction> httpErrorLog{defaultErrorLogger};

// The connections being served; a slot is free while its `connection` is null.
struct Pool {
    std::mutex lock;   // guards every slot, `used` and the sockets' shutdown by the daemon
    std::array<HttpConnection*, HTTP_MAX_REQUEST_TASKS> slots{};
    std::array<bool, HTTP_MAX_REQUEST_TASKS> givenUp{};
    int used = 0;
    std::condition_variable slotFreed;   // notified when a slot is freed (the daemon waits for it)
    // The request tasks: each serves one connection at a time and then
    // waits for the next, so a request costs no task creation; they end
    // with the daemon.
    std::deque<HttpConnection*> jobs;
    std::condition_variable work;        // notified when a job comes or the tasks are to end
    int tasks = 0, idle = 0;
    bool tasksEnd = false;
};
Pool pool;

void logVia(std::atomic<HttpLogFunction>& hook, HttpLogWhere where, HttpRequestInfo* request, const char* format,
            va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    hook.load()(where, text, request);
}

std::string nowText() { return std::to_string(static_cast<long long>(os_clockGetTime(nullptr))); }

// Gives the oldest connection still waiting for its head up; false when
// every connection is past its head.
bool giveUpOldestWaiting() {
    std::lock_guard<std::mutex> guard(pool.lock);
    int oldest = -1;
    for (int i = 0; i < HTTP_MAX_REQUEST_TASKS; ++i) {
        const HttpConnection* c = pool.slots[i];
        if (c == nullptr || c->headDone || pool.givenUp[i]) continue;
        if (oldest < 0 || c->headDeadline < pool.slots[oldest]->headDeadline) oldest = i;
    }
    if (oldest < 0) return false;
    pool.givenUp[oldest] = true;
    ::shutdown(pool.slots[oldest]->sock, SHUT_RDWR);   // its task reads the end and closes
    return true;
}

int claimSlot(HttpConnection* connection) {
    std::lock_guard<std::mutex> guard(pool.lock);
    for (int i = 0; i < HTTP_MAX_REQUEST_TASKS; ++i) {
        if (pool.slots[i] != nullptr) continue;
        pool.slots[i] = connection;
        pool.givenUp[i] = false;
        ++pool.used;
        connection->slot = i;
        return i;
    }
    return -1;
}

void waitForFreedSlot() {
    KernelBlockingScope hostIo;
    std::unique_lock<std::mutex> guard(pool.lock);
    if (pool.used < HTTP_MAX_REQUEST_TASKS) return;
    pool.slotFreed.wait_for(guard, std::chrono::milliseconds(100));
}

// Waits until a slot takes the connection; false when the server stops.
bool placeConnection(HttpConnection* connection) {
    bool askedOne = false;   // one connection given up makes room: never a second for the same place
    while (!httpTerminate) {
        if (claimSlot(connection) >= 0) return true;
        if (!askedOne) askedOne = giveUpOldestWaiting();
        waitForFreedSlot();
    }
    return false;
}

// The next connection for a request task; null when the tasks are to end.
HttpConnection* nextJob() {
    KernelBlockingScope hostIo;
    std::unique_lock<std::mutex> guard(pool.lock);
    ++pool.idle;
    pool.work.wait(guard, [] { return !pool.jobs.empty() || pool.tasksEnd; });
    --pool.idle;
    if (pool.jobs.empty()) {
        --pool.tasks;
        return nullptr;
    }
    HttpConnection* job = pool.jobs.front();
    pool.jobs.pop_front();
    return job;
}

int requestTask(long, long, long, long, long, long, long, long, long, long) {
    while (HttpConnection* connection = nextJob()) handleHttpRequest(connection);
    return 0;
}

// Queues the connection for an idle request task, or a new one while
// fewer than HTTP_MAX_REQUEST_TASKS run.
void dispatchConnection(HttpConnection* connection) {
    bool spawn = false;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.jobs.push_back(connection);
        if (pool.idle == 0 && pool.tasks < HTTP_MAX_REQUEST_TASKS) {
            ++pool.tasks;
            spawn = true;
        }
    }
    pool.work.notify_one();
    if (!spawn) return;
    if (taskSpawn("httpreq", HTTP_TASK_PRIORITY, VX_FP_TASK, HTTP_TASK_STACK, requestTask) != TASK_ID(ERROR)) return;
    HttpConnection* unserved = nullptr;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        --pool.tasks;
        if (pool.tasks == 0 && !pool.jobs.empty()) {   // no task will come for it
            unserved = pool.jobs.front();
            pool.jobs.pop_front();
        }
    }
    if (unserved) httpConnectionEnd(unserved);
}

void serveConnection(int sock) {
    auto* connection = new HttpConnection;
    connection->sock = sock;
    connection->headDeadline = std::chrono::steady_clock::now() + httpClientWait(HTTP_HEAD_LIMIT_S);
    if (!placeConnection(connection)) {
        ::close(sock);
        delete connection;
        return;
    }
    dispatchConnection(connection);
}

void startTasks() {
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.tasksEnd = false;
}

void endTasks() {
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.tasksEnd = true;
    }
    pool.work.notify_all();
}

int bindListener(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, REUSE_PORT_OPTION, &on, sizeof on);
    if (sysBindPort(sock, uint16_t(port)) != 0 || ::listen(sock, LISTEN_BACKLOG) != 0) {
        const int e = errno;
        ::close(sock);
        errno = e;
        return -1;
    }
    return sock;
}

}  // namespace

void httpLogDebug(HttpLogWhere where, HttpRequestInfo* request, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logVia(httpDebugLog, where, request, format, args);
    va_end(args);
}

void httpLogError(HttpLogWhere where, HttpRequestInfo* request, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logVia(httpErrorLog, where, request, format, args);
    va_end(args);
}

std::chrono::milliseconds httpClientWait(int seconds) {
    const double pace = kernelIsSimulated() && kernelSimulatedPace() > 1 ? kernelSimulatedPace() : 1.0;
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 / pace));
}

void httpConnectionHeadDone(HttpConnection* connection) {
    std::lock_guard<std::mutex> guard(pool.lock);
    connection->headDone = true;
}

void httpConnectionEnd(HttpConnection* connection) {
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        ::close(connection->sock);
        if (connection->slot >= 0) {
            pool.slots[connection->slot] = nullptr;
            --pool.used;
        }
    }
    delete connection;
    pool.slotFreed.notify_all();
}

int httpRequestTasks() {
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.tasks;
}

int httpDaemon(int port) {
    netstartup();
    httpPort = port == 0 ? 80 : port;
    const int sock = bindListener(httpPort);
    if (sock < 0) {
        httpLogError(HTTPL_ERROR, nullptr, "Unable to bind to port %d, %s\n", httpPort.load(), neterror(errno));
        httpPort = 0;
        httpTerminate = 0;
        return 1;
    }
    httpSock = sock;
    startTasks();
    while (!httpTerminate) {
        if (debugHttp > 0)
            httpLogDebug(HTTPL_BEFOREACCEPT, nullptr, "%s http waiting for connection on port %d\n", nowText().c_str(),
                         httpPort.load());
        int client;
        {
            KernelBlockingScope hostIo;
            client = ::accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (client < 0 && (errno == EINTR || errno == ECONNABORTED) && !httpTerminate) continue;
        if (client < 0 || httpTerminate) {
            if (client >= 0) ::close(client);
            break;
        }
        if (debugHttp > 0) httpLogDebug(HTTPL_AFTERACCEPT, nullptr, "%s http connect request\n", nowText().c_str());
        serveConnection(client);
    }
    ::close(sock);
    endTasks();
    httpSock = -1;
    httpPort = 0;
    httpTerminate = 0;
    netcleanup();
    if (debugHttp > 0) httpLogDebug(HTTPL_SHUTDOWN, nullptr, "HTTP daemon shutting down\n");
    return 0;
}

int httpShutdown() {
    httpTerminate = 1;
    const int sock = httpSock;
    if (sock >= 0) ::shutdown(sock, SHUT_RDWR);
    return 0;
}

int httpPortServed() { return httpPort; }

void registerDebugLog(HttpLogFunction fn) {
    if (fn) httpDebugLog = fn;
}
void registerErrorLog(HttpLogFunction fn) {
    if (fn) httpErrorLog = fn;
}
void enableHttpDebugging() { debugHttp = 1; }
void disableHttpDebugging() { debugHttp = 0; }
int httpDebugLevel() { return debugHttp; }

int httpKeepAlive(int sock) {
    const int on = 1;
    return ::setsockopt(sock, SOL_SOCKET, KEEP_ALIVE_OPTION, &on, sizeof on);
}

int closeSocket(int sock) {
    ::shutdown(sock, SHUT_WR);
    ::shutdown(sock, SHUT_RD);
    return ::close(sock);
}

const char* neterror(int code) { return std::strerror(code); }
int netstartup() { return 0; }
int netcleanup() { return 0; }

void genTime(time_t when, struct tm* out) { gmtime_r(&when, out); }

void os_milliDelay(int ms) {
    timespec t{ms / 1000, long(ms % 1000) * 1000000L};
    KernelBlockingScope hostIo(HostCall::Bounded);
    ::nanosleep(&t, nullptr);
}
