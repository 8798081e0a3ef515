// The server on a free loopback port with a few pages and a small file set,
// driven by curl and a raw-socket client (http_client_checks.py): the
// request handling a client sees, and the bounds a hostile client meets.
// The kernel runs on the real clock; every wait ends on an event and has
// only a guard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace
