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
    // Each writer makes a bounded number of rounds, and the requests run
    // while they do: with writers that ran until 20 requests were served,
    // the case took from 2 s to 3 minutes of the writers' rounds under
    // ThreadSanitizer on a loaded host.
    constexpr int kRoundsEach = 16;
    std::atomic<int> torn{0}, rounds{0}, writing{8};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const bool a = t % 2 == 0;
            for (int r = 0; r < kRoundsEach; ++r) {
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
            --writing;
        });
    }
    int served = 0;
    do {
        const std::string document = body(get("/lxi/identification"));
        const bool a = document.find(" <UserDescription>" + nameA + "</UserDescription>\n") != std::string::npos;
        const bool b = document.find(" <UserDescription>" + nameB + "</UserDescription>\n") != std::string::npos;
        EXPECT_TRUE(a || b) << document;
        EXPECT_NE(document.find("</LXIDevice>\n"), std::string::npos);
    } while (++served < 20 && writing > 0);
    {
        KernelBlockingScope hostIo;   // the threads take the CPU in turn meanwhile
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(rounds, 8 * kRoundsEach);
    EXPECT_EQ(torn, 0);
}

}  // namespace
