// Getters and setters from 8 threads while requests run: every text read
// is one that was written whole (run under ThreadSanitizer by the CI).
#include "tests/src/web/web_fixture.h"

#include <atomic>
#include <thread>
#include <vector>

#include "src/web/lxi_identification.h"

namespace {

const std::string nameA(40, 'A'), nameB(40, 'B');
const std::string hostA = "host-aaaaaaaaaaaaaa", hostB = "host-bbbbbbbbbbbbbb";

bool whole(const std::string& text, const std::string& a, const std::string& b) { return text == a || text == b; }

TEST_F(WebTest, ConcurrentGettersAndSettersNeverTearATextWhileRequestsRun) {
    registerHttpFunction("/lxi/identification", corvaneExtensions_xml_get, HTTP_GET, nullptr);
    setNVFriendlyName(nameA);
    setHostname(hostA);
    setInstDescription(nameA);
    serve();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, rounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const bool a = t % 2 == 0;
            while (!stop) {
                setWebNv_FriendlyName(a ? nameA : nameB);
                setInstDescription(a ? nameA : nameB);
                setHostname(a ? hostA : hostB);
                setWebPassword("Secret12");   // a new salt each time
                if (!whole(getWebNv_FriendlyName(), nameA, nameB)) ++torn;
                if (!whole(getInstDescription(), nameA, nameB)) ++torn;
                if (!whole(getWebNvHostname(), hostA, hostB)) ++torn;
                if (!webPasswordMatches("Secret12")) ++torn;   // salt and digest always of one write
                if (getWebNvMACAddress().size() != 17 || getWebNvIPAddress().empty()) ++torn;
                ++rounds;
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        const std::string document = body(get("/lxi/identification"));
        const bool a = document.find(" <UserDescription>" + nameA + "</UserDescription>\n") != std::string::npos;
        const bool b = document.find(" <UserDescription>" + nameB + "</UserDescription>\n") != std::string::npos;
        EXPECT_TRUE(a || b) << document;
        EXPECT_NE(document.find("</LXIDevice>\n"), std::string::npos);
    }
    {
        KernelBlockingScope hostIo;   // the threads take the CPU in turn meanwhile
        while (rounds < 64) std::this_thread::yield();
    }
    stop = true;
    {
        KernelBlockingScope hostIo;
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(torn, 0);
}

}  // namespace
