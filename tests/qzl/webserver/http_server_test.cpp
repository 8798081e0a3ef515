// The server on a free loopback port with a few pages and a small file set,
// driven by curl and a raw-socket client (http_client_checks.py): the
// request handling a client sees, and the bounds a hostile client meets.
// The kernel runs on the real clock; every wait ends on an event and has
// only a guard.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_config.h"
#include "platform/kernel.h"
#include "qzl/webserver/http_registry.h"
#include "qzl/webserver/http_server.h"
#include "tests/support/free_ports.h"
#include "tests/support/source_dir.h"

namespace {

int entries(const char* folder) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

void indexPage(const char*, HttpRequestInfo* r, void*) { httpPrintf(r, "index page\n"); }
void helpPage(const char*, HttpRequestInfo* r, void*) { httpPrintf(r, "help page\n"); }

// What the server made of the request, escaped like any inserted value.
void echoPage(const char*, HttpRequestInfo* r, void*) {
    const std::string args = httpEscapeHtml(r->urlArgs ? r->urlArgs : "(none)");
    const std::string user = httpEscapeHtml(r->userid ? r->userid : "(none)");
    const std::string password = httpEscapeHtml(r->password ? r->password : "(none)");
    httpPrintf(r, "method=%u length=%ld args=[%s] user=[%s] password=[%s]\n", unsigned(r->request), r->length,
               args.c_str(), user.c_str(), password.c_str());
}

// A careless page: the request's values through its format, unescaped.
void rawPage(const char*, HttpRequestInfo* r, void*) {
    char value[256];
    extractValue(r->urlArgs, "v", value, sizeof value);
    httpPrintf(r, "v=[%s] <!--#httpVersion-->\n", value);
}

// A page that runs until the test lets it end: its connection holds its
// place with no client keeping it waiting.
std::atomic<bool> holdPages{false};
void holdPage(const char*, HttpRequestInfo* r, void*) {
    while (holdPages) taskDelay(1);
    httpPrintf(r, "held page\n");
}

// A client that has sent `request`, connected as the PC's own socket; its
// reads give up after a guard of 30 s.
int requestClient(const std::string& request) {
    KernelBlockingScope hostIo;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval guard{30, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(hostPort(80)));
    if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    return s;
}

// Everything the server answers until it closes, with "<reset>" after it
// when the connection was reset ("<guard>" when nothing more came within
// the guard); the socket is closed.
std::string answerOf(int s) {
    KernelBlockingScope hostIo;
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
        if (n > 0) {
            reply.append(buffer, std::size_t(n));
            continue;
        }
        if (n < 0) reply += errno == ECONNRESET ? "<reset>" : "<guard>";
        break;
    }
    ::close(s);
    return reply;
}

void sumPage(const char*, HttpRequestInfo* r, void*) {
    unsigned long sum = 0;
    for (long i = 0; i < r->length; ++i) sum += static_cast<unsigned char>(r->urlArgs[i]);
    httpPrintf(r, "length=%ld sum=%lu\n", r->length, sum);
}

const unsigned char dataBin[] = {0, 1, 2, 3, 0xFF};
const unsigned dataBinLength = sizeof dataBin;
const unsigned char schema[] = "<schema/>\n";
const unsigned schemaLength = sizeof schema - 1;
const unsigned char dirPage[] = "dir page\n";
const unsigned dirPageLength = sizeof dirPage - 1;
const WebFileInfo files[] = {
    {"/data.bin", dataBin, &dataBinLength, 0},
    {"/x.xsd", schema, &schemaLength, 0},
    {"/dir/index.html", dirPage, &dirPageLength, 0},
    {nullptr, nullptr, nullptr, 0},
};

// Lets the tasks run until `done` holds; false after the guard.
template <class F>
bool waitUntil(F done, int guardMs = 30000) {
    const uint64_t end = tickGet64() + uint64_t(guardMs) * sysClkRateGet() / 1000;
    while (!done()) {
        if (tickGet64() >= end) return done();
        taskDelay(1);
    }
    return true;
}

int daemonTask(long, long, long, long, long, long, long, long, long, long) { return httpDaemon(80); }

class HttpServer : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("duo_http_" + std::to_string(::getpid()));
        hostSetStateDir(dir_.string());
        hostSetPortOffset(freePortOffset({80}));
        kernelInit(KernelClock::Real, 150);
        httpRegistryReset();
        registerHttpFunction("/index.html", indexPage, HTTP_GET, nullptr);
        registerHttpFunction("/help/index.html", helpPage, HTTP_GET, nullptr);
        registerHttpFunction("/echo", echoPage, HTTP_GET | HTTP_POST, nullptr);
        registerHttpFunction("/sum", sumPage, HTTP_POST, nullptr);
        registerHttpFunction("/raw", rawPage, HTTP_GET | HTTP_POST, nullptr);
        registerHttpFunction("/hold", holdPage, HTTP_GET, nullptr);
        registerHttpFileset(files);
        threads_ = entries("/proc/self/task");
        descriptors_ = entries("/proc/self/fd");
        ASSERT_NE(taskSpawn("tWebTest", 200, 0, 20000, daemonTask), TASK_ID(ERROR));
        ASSERT_TRUE(waitUntil([] { return httpPortServed() != 0; }));
    }
    void TearDown() override {
        httpShutdown();
        EXPECT_TRUE(waitUntil([] { return httpPortServed() == 0 && httpRequestTasks() == 0; }, 30000));
        // Every request task and descriptor is gone again.
        EXPECT_TRUE(waitUntil(
            [&] { return entries("/proc/self/task") <= threads_ && entries("/proc/self/fd") <= descriptors_; },
            30000))
            << entries("/proc/self/task") << " threads, " << entries("/proc/self/fd") << " descriptors";
        kernelShutdown();
        httpRegistryReset();
        std::filesystem::remove_all(dir_);
    }

    int runClient(const char* part) {
        const std::string command = "/usr/bin/python3 " + sourceDir() + "/tests/qzl/webserver/http_client_checks.py " +
                                    std::to_string(hostPort(80)) + " " + part;
        KernelBlockingScope hostIo;
        return std::system(command.c_str());
    }

    std::filesystem::path dir_;
    int threads_ = 0;
    int descriptors_ = 0;
};

TEST_F(HttpServer, AnswersEachKindOfRequestAsAClientSeesIt) { EXPECT_EQ(runClient("requests"), 0); }

TEST_F(HttpServer, StaysBoundedUnderHostileClients) {
    EXPECT_EQ(runClient("hostile"), 0);
    EXPECT_LE(httpRequestTasks(), HTTP_MAX_REQUEST_TASKS);
}

// With every place held by a page still running (no client keeps one
// waiting) and as many waiting as may, one more is answered 503 at once,
// and its client reads that answer, not a reset; the others are served
// once the pages end.
TEST_F(HttpServer, OneBeyondThoseWaitingForAPlaceIsAnswered503) {
    holdPages = true;
    std::vector<int> held;
    for (int k = 0; k < HTTP_MAX_REQUEST_TASKS + HTTP_MAX_WAITING; ++k) {
        held.push_back(requestClient("GET /hold HTTP/1.0\r\n\r\n"));
        ASSERT_TRUE(waitUntil([&] { return httpConnectionsTaken() == k + 1; })) << k << " taken";
    }
    const std::string busy = answerOf(requestClient("GET /index.html HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(busy.rfind("HTTP/1.0 503 Service Unavailable\r\n", 0), 0u) << busy;
    EXPECT_TRUE(busy.ends_with("</html>")) << busy;
    holdPages = false;
    for (int s : held) EXPECT_TRUE(answerOf(s).ends_with("held page\n"));
}

}  // namespace
