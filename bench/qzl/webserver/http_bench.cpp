// GETs of a 1 KB page per second over loopback, each on its own connection
// as HTTP/1.0 clients make them, through the server (listening task,
// request task, parser, page function, SSI scanner), beside a bare server
// in the same run that accepts, reads the request, writes the same reply
// and closes.  The counter "ratio" is the server's rate over the bare one.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/host_config.h"
#include "platform/kernel.h"
#include "qzl/webserver/http_registry.h"
#include "qzl/webserver/http_server.h"
#include "tests/support/free_ports.h"

namespace {

// Fetches one page in alternating batches from the kernel-hosted server and from a plain socket
// thread, and compares the summed times. The client side, get() and batchSeconds(), is the same
// for both, so its cost is in both figures. The page function must be registered and the port
// served before the first batch, and the server's tasks must be gone before the kernel is shut
// down.
const std::string page(1024, 'x');
const std::string request = "GET /page HTTP/1.0\r\n\r\n";
constexpr int BATCH = 200;

void pageFunction(const char*, HttpRequestInfo* r, void*) { httpWrite(r, page.data(), int(page.size())); }

int daemonTask(long, long, long, long, long, long, long, long, long, long) { return httpDaemon(80); }

// On success the caller owns the socket and must close it; on failure it is closed here and -1 is
// returned.
int connectTo(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// One GET; false when the reply is not the page.
bool get(int port) {
    const int s = connectTo(port);
    if (s < 0) return false;
    ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    // The reply has no length to go by: it is read until the server closes the connection, so a
    // server that kept it open would hold the client here.
    for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, std::size_t(n));
    ::close(s);
    // The reply must be longer than the 1024-byte page and end with it, so a page without a head
    // in front fails too.
    return reply.size() > page.size() && reply.compare(reply.size() - page.size(), page.size(), page) == 0;
}

// The baseline: accept, read the request head, write the reply, close.
class BareServer {
public:
    BareServer() {
        sock_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(sock_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(sock_, 5);
        // The address was bound with port 0, which lets the system choose a free port; the chosen
        // one is read back here.
        socklen_t length = sizeof a;
        ::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        // Started last, when the socket is already listening, since serve() accepts on it at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~BareServer() {
        // The flag is set before the shutdown wakes the blocked accept, so serve() sees it on its
        // next test and ends. The socket is closed only after the join, while no thread uses it.
        stop_ = true;
        ::shutdown(sock_, SHUT_RDWR);
        thread_.join();
        ::close(sock_);
    }
    int port() const { return port_; }

private:
    void serve() {
        const std::string reply = "HTTP/1.0 200 OK\r\nContent-type: text/html\r\n\r\n" + page;
        while (!stop_) {
            const int c = ::accept(sock_, nullptr, nullptr);
            if (c < 0) continue;
            std::string head;
            char buffer[2048];
            // The blank line is looked for before each read: once the head is complete another
            // recv would block, as the client is itself waiting for the reply.
            for (ssize_t n; head.find("\r\n\r\n") == std::string::npos && (n = ::recv(c, buffer, sizeof buffer, 0)) > 0;)
                head.append(buffer, std::size_t(n));
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    int sock_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double batchSeconds(int port, bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    // A failed GET ends the batch, and with ok still false a later batch makes no requests at all.
    for (int i = 0; i < BATCH && *ok; ++i) *ok = get(port);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PageGetsBesideBareServer(benchmark::State& state) {
    const int savedOffset = hostPortOffset();
    hostSetPortOffset(freePortOffset({80}));
    kernelInit(KernelClock::Real, 150);
    httpRegistryReset();
    registerHttpFunction("/page", pageFunction, HTTP_GET, nullptr);
    taskSpawn("tWebBench", 200, 0, 20000, daemonTask);
    while (httpPortServed() == 0) taskDelay(1);
    BareServer bare;
    double server = 0, baseline = 0;
    bool ok = true;
    {
        // Covers just the client's blocking socket calls; it ends before the shutdown and the
        // taskDelay polling below.
        KernelBlockingScope hostIo;
        for (auto _ : state) {
            server += batchSeconds(hostPort(80), &ok);
            baseline += batchSeconds(bare.port(), &ok);
            if (!ok) {
                state.SkipWithError("a GET did not get the page");
                break;
            }
        }
    }
    httpShutdown();
    while (httpPortServed() != 0 || httpRequestTasks() != 0) taskDelay(1);
    const double gets = double(state.iterations()) * BATCH;
    state.counters["server GETs/s"] = server > 0 ? gets / server : 0;
    state.counters["bare GETs/s"] = baseline > 0 ? gets / baseline : 0;
    // Both sides made the same number of GETs, so the ratio of rates is the inverse ratio of
    // times: 1 s bare against 2 s for the server gives 0.5.
    state.counters["ratio"] = server > 0 && baseline > 0 ? baseline / server : 0;
    kernelShutdown();
    httpRegistryReset();
    hostSetPortOffset(savedOffset);
}
// Real time is used because much of the work is done outside the benchmark's own thread, whose CPU
// time would miss it.
BENCHMARK(BM_PageGetsBesideBareServer)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
