// The LAN manager's host board (virtual clock, in-memory network, NV store
// in a test folder) with the web settings handed to the LAN manager, and a
// plain socket client for the web server when a test starts it.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "qzl/webserver/http_registry.h"
#include "qzl/webserver/http_server.h"
#include "src/web/config/web_identity.h"
#include "src/web/config/web_nv_store.h"
#include "src/web/config/web_settings.h"
#include "tests/src/lan/lan_manager_fixture.h"

class WebTest : public LanManagerTest {
protected:
    void SetUp() override {
        LanManagerTest::SetUp();
        webConfigInstall();
        setApplyRequired(0);
    }
    void TearDown() override {
        if (serving_) {
            httpShutdown();
            EXPECT_TRUE(kernelRunUntil([] { return httpPortServed() == 0 && httpRequestTasks() == 0; }, 30000));
        }
        LanManagerTest::TearDown();
        lanManagerServices = LanManagerServices{};
        httpRegistryReset();
        setInstDescription(getInstDescriptionTitle());   // the description outlives a test
    }

    // Starts the LAN manager and lets the network come up.
    void startLan() {
        lanManager = new LanManager;
        kernelAdvance(600);
        ASSERT_EQ(lanManager->LanStatus(), LanManager::lan_running);
        lanManager->ProcessStoredEvents();
    }

    // Lets the clock run until `done` holds (the NetBIOS name claimed, say);
    // false after the guard.
    template <class F>
    bool advanceUntil(F done, int guardTicks = 6000) {
        for (int t = 0; t < guardTicks && !done(); t += 10) kernelAdvance(10);
        return done();
    }

    static int daemonTask(long, long, long, long, long, long, long, long, long, long) { return httpDaemon(80); }

    void serve() {
        ASSERT_NE(taskSpawn("tWebTest", 200, 0, 20000, daemonTask), TASK_ID(ERROR));
        ASSERT_TRUE(kernelRunUntil([] { return httpPortServed() != 0; }));
        serving_ = true;
    }

    // What the server answers a GET of `url`, head and body.
    static std::string get(const std::string& url) {
        KernelBlockingScope hostIo;
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(hostPort(80)));
        std::string reply;
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            const std::string request = "GET " + url + " HTTP/1.0\r\n\r\n";
            ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
            char buffer[4096];
            for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, std::size_t(n));
        }
        ::close(s);
        return reply;
    }

    static std::string body(const std::string& reply) {
        const std::size_t end = reply.find("\r\n\r\n");
        return end == std::string::npos ? "" : reply.substr(end + 4);
    }

    std::string nvImage() {
        std::ifstream in(dir_ / "eeprom.bin", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void setMac(uint8_t m4, uint8_t m5) {
        const char mac[6] = {0x02, 0, 0, 0, char(m4), char(m5)};
        sysNvRamSet(mac, 6, NV_MAC_ADDRESS);
    }

    bool serving_ = false;
};
