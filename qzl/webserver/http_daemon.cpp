// The listening task, the pool of request tasks and the timer task of the
// delayed replies: at most HTTP_MAX_REQUEST_TASKS connections are served at
// once, by as many tasks at most.  A connection whose request is still
// arriving waits in the listening task, holding no slot.  When every slot
// is taken, a connection whose request has come takes at once the
// slot of the connection whose task has waited longest for its client (for
// the rest of its request, or to take its reply), which is closed; with no
// such connection it waits for the first slot to free or to wait for its
// client.  A reply the page delays waits in the timer task's list, holding
// no slot and no task.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/sys_lib.h"
#include "qzl/webserver/http_internal.h"
#include "qzl/webserver/http_registry.h"

std::atomic<int> debugHttp{0};

namespace {

constexpr int HTTP_TASK_PRIORITY = 200;
constexpr int HTTP_TASK_STACK = 15000;
// chosen: connections the system completes before the listening task takes
// them, as many as may arrive at once.  A shorter queue overflows under a
// crowd that comes at once; the system then answers with SYN cookies, and
// a client whose request it sent in two pieces, head then body, may be
// reset when the first piece is dropped with the full queue.
constexpr int LISTEN_BACKLOG = HTTP_MAX_ARRIVING;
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
    std::mutex lock;   // guards every field and the sockets' shutdown by the daemon
    std::array<HttpConnection*, HTTP_MAX_REQUEST_TASKS> slots{};
    // Accepted connections waiting for a slot (at most HTTP_MAX_WAITING),
    // while no connection served waits for its client: the first takes the
    // next slot that frees or whose connection begins to wait for its
    // client.
    std::deque<HttpConnection*> waiting;
    // The request tasks: each serves one connection at a time and then
    // waits for the next, so a request costs no task creation; they end
    // with the daemon.
    std::deque<HttpConnection*> jobs;
    std::condition_variable work;        // notified when a job comes or the tasks are to end
    int tasks = 0, idle = 0;
    bool tasksEnd = false;
    // The delayed replies (at most HTTP_MAX_DELAYED_REPLIES), the timer
    // task's wake-up (one for each run of the daemon, never deleted, since
    // a request task may still give it as the run ends) and the run's
    // number (a timer task of an earlier run ends).
    std::vector<HttpConnection*> delayed;
    SEM_ID delayWake = nullptr;
    long run = 0;
    uint64_t waits = 0;   // the waits for clients begun, numbering them
};
// Never destroyed: request tasks an instrument's shutdown leaves behind
// may still wait on it while the program exits.
Pool& pool = *new Pool;

void logVia(std::atomic<HttpLogFunction>& hook, HttpLogWhere where, HttpRequestInfo* request, const char* format,
            va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    hook.load()(where, text, request);
}

std::string nowText() { return std::to_string(static_cast<long long>(os_clockGetTime(nullptr))); }

// Queues a placed connection for an idle request task (pool.lock held);
// true when a new task is to be spawned for it, as none idle is left for
// it: each idle task takes one of the jobs queued.
bool queueJob(HttpConnection* connection) {
    pool.jobs.push_back(connection);
    if (pool.jobs.size() <= std::size_t(pool.idle) || pool.tasks >= HTTP_MAX_REQUEST_TASKS) return false;
    ++pool.tasks;
    return true;
}

// Whether the connection's task waits for its client: for bytes of the
// request that have not come (bytes that came and wait for the task to
// read them are no wait of the client's), or for the client to take reply
// bytes.
bool keepsWaiting(const HttpConnection* c) {
    if (c->waitingOn == ClientWait::Output) return true;
    if (c->waitingOn != ClientWait::Input) return false;
    pollfd p{c->sock, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

// The slot of the connection whose task has waited longest for its
// client; -1 when no task waits for its client.
int oldestWaiting() {
    int oldest = -1;
    for (int i = 0; i < HTTP_MAX_REQUEST_TASKS; ++i) {
        const HttpConnection* c = pool.slots[i];
        if (c == nullptr || !keepsWaiting(c)) continue;
        if (oldest < 0 || c->waitOrder < pool.slots[oldest]->waitOrder) oldest = i;
    }
    return oldest;
}

// Places the connection in slot `i` (pool.lock held); true when a request
// task is to be spawned for it.
bool place(HttpConnection* connection, int i) {
    pool.slots[i] = connection;
    connection->slot = i;
    return queueJob(connection);
}

// Gives up the connection of slot `i` for `newcomer`, which takes the slot
// at once (pool.lock held): the given-up connection's task, out of the
// pool, reads or sends the end and closes.  True when a request task is to
// be spawned for the newcomer.
bool giveUpFor(HttpConnection* newcomer, int i) {
    HttpConnection* c = pool.slots[i];
    c->slot = -1;
    c->reset = c->waitingOn == ClientWait::Output;
    ::shutdown(c->sock, SHUT_RDWR);
    return place(newcomer, i);
}

// A free slot; -1 when none is.
int freeSlotIndex() {
    for (int i = 0; i < HTTP_MAX_REQUEST_TASKS; ++i)
        if (pool.slots[i] == nullptr) return i;
    return -1;
}

constexpr char busyMessage[] =
    "HTTP/1.0 503 Service Unavailable\r\nContent-type: text/html\r\n\r\n<html>The server is busy: try again "
    "later</html>";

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

// Spawns the task a job was queued for; when none can be made and none
// runs, the job is ended unserved.
void spawnRequestTask() {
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

// A connection whose request has come takes a free slot, or that of the
// connection waiting longest for its client, or waits for one, or, with as
// many waiting already, is answered busy: the accept loop never waits.
void serveConnection(HttpConnection* connection) {
    bool spawn = false, busy = false;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        const int free = freeSlotIndex();
        const int oldest = free >= 0 ? -1 : oldestWaiting();
        if (free >= 0) spawn = place(connection, free);
        else if (oldest >= 0) spawn = giveUpFor(connection, oldest);
        else if (pool.waiting.size() < std::size_t(HTTP_MAX_WAITING)) pool.waiting.push_back(connection);
        else busy = true;
    }
    if (busy) {
        ::send(connection->sock, busyMessage, sizeof busyMessage - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        // The request read away first: a close over unread bytes would
        // reset the connection, and the client would never see the answer.
        char scrap[1024];
        for (std::size_t k = 0; k < HTTP_REQUEST_AHEAD / sizeof scrap; ++k)
            if (::recv(connection->sock, scrap, sizeof scrap, MSG_DONTWAIT) <= 0) break;
        ::close(connection->sock);
        delete connection;
        return;
    }
    pool.work.notify_one();
    if (spawn) spawnRequestTask();
}

// An accepted connection whose request is still arriving, with the bytes
// of it looked at so far.
struct Arriving {
    HttpConnection* connection;
    int seen;
};

// The connections whose request is arriving, in the order they came; the
// listening task's own, so unguarded.  Each is served once its request has
// come (or its end), and closed at its deadline or when HTTP_MAX_ARRIVING
// more have come after it.
std::deque<Arriving> arriving;
// What the listening task looks at of an arriving request.
char arrivingBytes[HTTP_REQUEST_AHEAD];

void closeUnserved(HttpConnection* c) {
    ::close(c->sock);
    delete c;
}

// A newly accepted connection waits for its request among the arriving.
void admit(int sock) {
    const int sendBuffer = HTTP_SEND_BUFFER;
    ::setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    auto* connection = new HttpConnection;
    connection->sock = sock;
    connection->deadline = httpDeadline(HTTP_REQUEST_LIMIT_S);
    arriving.push_back({connection, 0});
    if (arriving.size() <= std::size_t(HTTP_MAX_ARRIVING)) return;
    closeUnserved(arriving.front().connection);
    arriving.pop_front();
}

enum class Arrival { Short, Come, Gone };

// Whether the arriving request has come (or as much of it as its client,
// having ended its side, will send), or its client went (ended or failed)
// before sending a byte: its bytes are looked at, not taken.  One still
// short is next looked at once more bytes come (the socket's low mark),
// one that has come is read from its first byte.
Arrival arrival(Arriving& a, short events) {
    const int sock = a.connection->sock;
    const ssize_t n = ::recv(sock, arrivingBytes, sizeof arrivingBytes, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Arrival::Short;
    if (n <= 0) return Arrival::Gone;
    const bool ended = (events & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    const bool come = ended || httpRequestArrived(arrivingBytes, int(n));
    if (!come || a.seen > 0) {
        const int mark = come ? 1 : int(n) + 1;
        ::setsockopt(sock, SOL_SOCKET, SO_RCVLOWAT, &mark, sizeof mark);
    }
    a.seen = come ? 0 : int(n);
    return come ? Arrival::Come : Arrival::Short;
}

// Serves the arriving connections whose request has come, and closes
// those whose client went without a byte or that are past their deadline;
// `seen` holds their poll results in their order, behind the listening
// socket's.
void tendArriving(const std::vector<pollfd>& seen) {
    std::deque<Arriving> still;
    for (std::size_t k = 0; k < arriving.size(); ++k) {
        Arriving& a = arriving[k];
        const short events = k + 1 < seen.size() ? seen[k + 1].revents : 0;
        const Arrival now = events != 0 ? arrival(a, events) : Arrival::Short;
        if (now == Arrival::Come) serveConnection(a.connection);
        else if (now == Arrival::Gone || httpTimeUp(a.connection->deadline)) closeUnserved(a.connection);
        else still.push_back(a);
    }
    arriving.swap(still);
}

// Waits for a new connection or more of an arriving request (a slice at a
// time while some arrive, for their deadlines); false when the listening
// socket failed.
bool watchListener(int sock) {
    std::vector<pollfd> seen{{sock, POLLIN, 0}};
    for (const Arriving& a : arriving) seen.push_back({a.connection->sock, POLLIN | POLLRDHUP, 0});
    const int slice = arriving.empty() ? -1 : int(httpClientWait(1000).count());
    int n;
    {
        KernelBlockingScope hostIo;
        n = ::poll(seen.data(), seen.size(), slice);
    }
    if (n < 0 && errno != EINTR) return false;
    tendArriving(n > 0 ? seen : std::vector<pollfd>{});
    return true;
}

// Sends a delayed reply whole, as far as the socket takes it without a
// wait, and ends its connection.
void sendHeld(HttpConnection* c) {
    {
        KernelBlockingScope hostIo;
        const int room = std::max(HTTP_SEND_BUFFER, int(c->held.size()));
        ::setsockopt(c->sock, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        ::send(c->sock, c->held.data(), c->held.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::close(c->sock);
    }
    delete c;
}

// The timer task of one run of the daemon: sends each delayed reply when
// its time has come on the instrument's clock.
int delayTask(long run, long, long, long, long, long, long, long, long, long) {
    for (;;) {
        const uint64_t now = tickGet64();
        std::vector<HttpConnection*> due;
        uint64_t next = 0;
        bool end = false;
        SEM_ID wake = nullptr;
        {
            std::lock_guard<std::mutex> guard(pool.lock);
            end = pool.tasksEnd || pool.run != run;
            wake = pool.delayWake;
            auto& list = pool.delayed;
            if (!end) {
                auto late = std::stable_partition(list.begin(), list.end(), [&](HttpConnection* c) { return c->replyAt > now; });
                due.assign(late, list.end());
                list.erase(late, list.end());
                for (HttpConnection* c : list) next = next == 0 ? c->replyAt : std::min(next, c->replyAt);
            }
        }
        for (HttpConnection* c : due) sendHeld(c);
        if (end) return 0;
        const uint64_t wait = next == 0 ? uint64_t(INT_MAX) : next - now;
        semTake(wake, next == 0 ? WAIT_FOREVER : int(std::min<uint64_t>(wait, INT_MAX)));
    }
}

void startTasks() {
    SEM_ID wake = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    long run;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.tasksEnd = false;
        pool.delayWake = wake;
        run = ++pool.run;
    }
    if (wake == nullptr) return;   // replies are then closed unanswered when they are to wait
    if (taskSpawn("httpdelay", HTTP_TASK_PRIORITY, VX_FP_TASK, HTTP_TASK_STACK, delayTask, run) != TASK_ID(ERROR)) return;
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.delayWake = nullptr;
}

void endTasks() {
    std::deque<HttpConnection*> unplaced;
    std::vector<HttpConnection*> delayed;
    SEM_ID wake;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.tasksEnd = true;
        unplaced.swap(pool.waiting);
        delayed.swap(pool.delayed);
        wake = pool.delayWake;
        pool.delayWake = nullptr;
    }
    pool.work.notify_all();
    if (wake != nullptr) semGive(wake);
    for (HttpConnection* c : unplaced) {
        ::close(c->sock);
        delete c;
    }
    for (HttpConnection* c : delayed) {
        ::close(c->sock);
        delete c;
    }
}

// Frees the connection's slot (one given up has none) and places the first
// waiting connection in it (pool.lock held); true when a request task is
// to be spawned for it.
bool freeSlot(HttpConnection* connection) {
    const int i = connection->slot;
    connection->slot = -1;
    if (i < 0) return false;
    pool.slots[i] = nullptr;
    if (pool.waiting.empty() || pool.tasksEnd) return false;
    HttpConnection* next = pool.waiting.front();
    pool.waiting.pop_front();
    return place(next, i);
}

// The listening socket, never waited on by its accept: its poll waits.
int bindListener(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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

std::chrono::milliseconds httpClientWait(int instrumentMs) {
    const double pace = kernelIsSimulated() && kernelSimulatedPace() > 1 ? kernelSimulatedPace() : 1.0;
    return std::chrono::milliseconds(static_cast<long long>(instrumentMs / pace));
}

uint64_t httpDeadline(int seconds) { return tickGet64() + uint64_t(seconds) * uint64_t(sysClkRateGet()); }
bool httpTimeUp(uint64_t deadline) { return tickGet64() >= deadline; }

void httpConnectionWaits(HttpConnection* connection, ClientWait on) {
    bool spawn = false;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        connection->waitingOn = on;
        if (on == ClientWait::None) return;
        connection->waitOrder = ++pool.waits;
        if (connection->slot < 0 || pool.waiting.empty() || pool.tasksEnd) return;
        const int oldest = oldestWaiting();
        if (oldest < 0) return;
        HttpConnection* next = pool.waiting.front();
        pool.waiting.pop_front();
        spawn = giveUpFor(next, oldest);
    }
    pool.work.notify_one();
    if (spawn) spawnRequestTask();
}

void httpConnectionLate(HttpConnection* connection) {
    std::lock_guard<std::mutex> guard(pool.lock);
    connection->waitingOn = ClientWait::None;
    connection->reset = true;
}

void httpConnectionEnd(HttpConnection* connection) {
    bool spawn = false;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (connection->reset) {
            const linger abort{1, 0};   // the client gets a reset, not a reply it will never read
            ::setsockopt(connection->sock, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(connection->sock);
        spawn = freeSlot(connection);
    }
    delete connection;
    pool.work.notify_one();
    if (spawn) spawnRequestTask();
}

void httpConnectionDefer(HttpConnection* connection) {
    bool spawn = false;
    SEM_ID wake = nullptr;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        spawn = freeSlot(connection);
        if (!pool.tasksEnd && pool.delayWake != nullptr && pool.delayed.size() < std::size_t(HTTP_MAX_DELAYED_REPLIES)) {
            pool.delayed.push_back(connection);
            wake = pool.delayWake;
        }
    }
    if (wake != nullptr) {
        semGive(wake);
    } else {
        httpLogError(HTTPL_ERROR, nullptr, "http: %d replies wait already, one more closed unanswered\n",
                     HTTP_MAX_DELAYED_REPLIES);
        ::close(connection->sock);
        delete connection;
    }
    pool.work.notify_one();
    if (spawn) spawnRequestTask();
}

int httpRequestTasks() {
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.tasks;
}

int httpConnectionsTaken() {
    std::lock_guard<std::mutex> guard(pool.lock);
    const auto placed = std::count_if(pool.slots.begin(), pool.slots.end(), [](const HttpConnection* c) { return c; });
    return int(placed + pool.waiting.size());
}

int httpDelayedReplies() {
    std::lock_guard<std::mutex> guard(pool.lock);
    return int(pool.delayed.size());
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
        if (!watchListener(sock) || httpTerminate) break;
        const int client = ::accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0 && (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (client < 0) break;
        if (debugHttp > 0) httpLogDebug(HTTPL_AFTERACCEPT, nullptr, "%s http connect request\n", nowText().c_str());
        admit(client);
    }
    for (const Arriving& a : arriving) closeUnserved(a.connection);
    arriving.clear();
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

int httpCloseSocket(int sock) {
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
