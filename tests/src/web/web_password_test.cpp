// The wrong-password wait on the virtual clock: the replies wait in the
// server's timer task, and guessing goes no faster than 16 wrong entries in
// the wait's 2 s, however many connections bring them.
#include "tests/src/web/web_fixture.h"

#include <fcntl.h>

#include <vector>

#include "src/web/web_page.h"
#include "src/web/web_pages.h"

namespace {

// A connection that has posted an entry to the password page as the
// instrument's own page does, read without waiting.
class PasswordPost {
public:
    explicit PasswordPost(const std::string& entry) {
        KernelBlockingScope hostIo;
        sock_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(hostPort(80)));
        if (::connect(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        const std::string host = "127.0.0.1:" + std::to_string(hostPort(80));
        const std::string body = "EnterPass=" + entry;
        const std::string request = "POST /password.html HTTP/1.0\r\nHost: " + host + "\r\nOrigin: http://" + host +
                                    "\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        ::send(sock_, request.data(), request.size(), MSG_NOSIGNAL);
        ::fcntl(sock_, F_SETFL, O_NONBLOCK);
    }
    ~PasswordPost() {
        KernelBlockingScope hostIo;
        ::close(sock_);
    }
    // Reads what has come; true once the server has closed.
    bool answered() {
        KernelBlockingScope hostIo;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(sock_, buffer, sizeof buffer, 0);
            if (n == 0) return true;
            if (n < 0) return false;
            reply_.append(buffer, std::size_t(n));
        }
    }
    std::string verdict() const {
        const std::string loaded = reply_.substr(std::min(reply_.find("function Loaded()"), reply_.size()));
        return loaded.find("PasswordOK();") != std::string::npos     ? "ok"
               : loaded.find("invalidPass();") != std::string::npos ? "wrong"
                                                                     : "none";
    }

private:
    int sock_ = -1;
    std::string reply_;
};

class WebPassword : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        setWebPassword("Secret12");
        registerHttpFunction("/password.html", password_html_post, HTTP_POST, nullptr);
        serve();
    }
    // Lets the server take the posts until `n` replies wait.
    static bool waiting(int n) { return kernelRunUntil([n] { return httpDelayedReplies() == n; }); }
};

TEST_F(WebPassword, WrongEntriesWaitWithoutATaskAndASeventeenthInTheirTwoSecondsIsNotCompared) {
    std::vector<std::unique_ptr<PasswordPost>> posts;
    for (int k = 0; k < WEB_WRONG_GUESSES; ++k) {
        posts.push_back(std::make_unique<PasswordPost>("wrong" + std::to_string(k)));
        ASSERT_TRUE(waiting(k + 1)) << k;   // its task is free again: the next one is taken
    }
    posts.push_back(std::make_unique<PasswordPost>("Secret12"));
    ASSERT_TRUE(waiting(WEB_WRONG_GUESSES + 1)) << "the right entry waits as a wrong one";
    kernelAdvance(uint32_t(WEB_WRONG_PASSWORD_S * sysClkRateGet() - 1));
    for (auto& p : posts) EXPECT_FALSE(p->answered());   // nothing before the 2 s
    kernelAdvance(1);
    for (auto& p : posts) {
        ASSERT_TRUE(kernelRunUntil([&] { return p->answered(); }));
        EXPECT_EQ(p->verdict(), "wrong");
    }
    EXPECT_EQ(httpDelayedReplies(), 0);
    PasswordPost later("Secret12");   // the 2 s have passed: compared again, answered at once
    ASSERT_TRUE(kernelRunUntil([&] { return later.answered(); }));
    EXPECT_EQ(later.verdict(), "ok");
}

}  // namespace
