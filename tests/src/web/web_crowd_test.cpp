// The web server beside clients that hold it: screen streams whose client
// never reads (a receive buffer of 4096 bytes), some of them opening again
// as soon as they are dropped, and clients posting wrong passwords in a
// loop.  A normal client is served while the instrument's clock stands
// still, so no time limit of the server's is what frees it a place, and
// every wrong password gets its delayed answer.  Raw sockets on the
// loopback, the posters on host threads; the clock is the virtual one, so
// the streams reopen as the test looks after them (host threads opening
// them at once would keep the server from ever settling for the test).
#include "tests/src/web/web_fixture.h"

#include <fcntl.h>
#include <poll.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "src/web/web_page.h"
#include "src/web/web_pages.h"

namespace {

sockaddr_in crowdServer() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(hostPort(80)));
    return a;
}

// A client of the server: its request goes out as soon as the connection
// is made (looked at without waiting, or, `atOnce`, waited for), its
// answer is read without waiting, or, for a client that never reads, not
// at all.
class CrowdClient {
public:
    CrowdClient(std::string request, int receiveBuffer, bool atOnce = false)
        : request_(std::move(request)), receiveBuffer_(receiveBuffer) {
        open(atOnce);
    }
    ~CrowdClient() {
        if (sock_ >= 0) ::close(sock_);
    }
    CrowdClient(const CrowdClient&) = delete;
    CrowdClient& operator=(const CrowdClient&) = delete;

    void open(bool atOnce = false) {
        {
            KernelBlockingScope hostIo;
            if (sock_ >= 0) ::close(sock_);
            sock_ = ::socket(AF_INET, SOCK_STREAM | (atOnce ? 0 : SOCK_NONBLOCK), 0);
            if (receiveBuffer_ > 0) ::setsockopt(sock_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
            const sockaddr_in a = crowdServer();
            ::connect(sock_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
            if (atOnce) ::fcntl(sock_, F_SETFL, O_NONBLOCK);
        }
        sent_ = false;
        reply_.clear();
        if (atOnce) sent();
    }
    // True once the request has gone, sent as soon as the connection is made.
    bool sent() {
        if (sent_) return true;
        KernelBlockingScope hostIo;
        pollfd p{sock_, POLLOUT, 0};
        if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLOUT) == 0) return false;
        ::send(sock_, request_.data(), request_.size(), MSG_NOSIGNAL);   // a server that closed at once takes none
        sent_ = true;
        return true;
    }
    // Whether the server has reset or closed the connection, watched
    // without reading: a read would be the client reading again.
    bool dropped() {
        KernelBlockingScope hostIo;
        pollfd p{sock_, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
    // Reads what came; true once the server has closed or reset.
    bool ended() {
        if (!sent()) return false;
        KernelBlockingScope hostIo;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(sock_, buffer, sizeof buffer, 0);
            if (n > 0) {
                reply_.append(buffer, std::size_t(n));
                continue;
            }
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }
    const std::string& reply() const { return reply_; }

private:
    std::string request_;
    int receiveBuffer_;
    int sock_ = -1;
    bool sent_ = false;
    std::string reply_;
};

constexpr char STREAM_REQUEST[] = "GET /display.bmp?persistent=1 HTTP/1.0\r\n\r\n";

// A screen stream whose client never reads; with `reopen`, opened again
// each time it is looked after once dropped.
class StuckStream {
public:
    explicit StuckStream(bool reopen) : reopen_(reopen), client_(STREAM_REQUEST, 4096) {}
    // Looked after as its client does: its request goes out once connected,
    // and one that reopens is opened again as soon as it is dropped.
    void tend() {
        if (!client_.sent()) return;
        if (!reopen_ || !client_.dropped()) return;
        client_.open();
        ++reopened_;
    }
    bool asked() { return client_.sent(); }
    bool dropped() { return client_.sent() && client_.dropped(); }
    int reopened() const { return reopened_; }

private:
    bool reopen_;
    CrowdClient client_;
    int reopened_ = 0;
};

// A client posting a wrong password to the password page, as the
// instrument's own page does, one post after the other until stopped or
// answered anything but its delayed answer.
class WrongPoster {
public:
    explicit WrongPoster(const std::atomic<bool>& stop) {
        thread_ = std::thread([this, &stop] {
            while (!stop) {
                const std::string reply = post(stop);
                if (stop && reply.empty()) break;
                const std::size_t loaded = std::min(reply.find("function Loaded()"), reply.size());
                if (reply.find("invalidPass();", loaded) != std::string::npos) {
                    ++wrong;
                } else {
                    ++other;   // and posts no more: a busy server is not flooded further
                    break;
                }
            }
        });
    }
    ~WrongPoster() {
        KernelBlockingScope hostIo;
        thread_.join();
    }

    std::atomic<int> wrong{0};   // answered as a wrong entry
    std::atomic<int> other{0};   // answered anything else: empty, busy, refused

private:
    // The whole answer, "(empty)" for none, or "" when stopped before it came.
    static std::string post(const std::atomic<bool>& stop) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = crowdServer();
        const std::string host = "127.0.0.1:" + std::to_string(hostPort(80));
        const std::string body = "EnterPass=wrong";
        const std::string request = "POST /password.html HTTP/1.0\r\nHost: " + host + "\r\nOrigin: http://" + host +
                                    "\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        std::string reply;
        if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
            char buffer[4096];
            while (!stop) {
                pollfd p{s, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                reply.append(buffer, std::size_t(n));
            }
        }
        ::close(s);
        return stop ? "" : reply.empty() ? "(empty)" : reply;
    }

    std::thread thread_;
};

struct CrowdCase {
    const char* name;
    int streams;
    bool reopen;
    int posters;
};
void PrintTo(const CrowdCase& c, std::ostream* out) { *out << c.name; }

const CrowdCase crowdCases[] = {
    {"Streams16", 16, false, 0},
    {"Streams64", 64, false, 0},
    {"Streams16BesidePosters64", 16, false, 64},
    {"Streams64BesidePosters64", 64, false, 64},
    {"Streams33ThatReopen", 33, true, 0},
};

constexpr int CROWD_ROUNDS = 3;        // rounds of posts, each answered after the 2 s
constexpr int CROWD_GETS = 4;          // plain GETs a round
constexpr int CROWD_OPENING = 4;       // clients opened at once at the start, each batch awaited
// Host time; a guard, not a timing, wide for a busy two-processor machine.
constexpr int CROWD_GUARD_MS = 120000;

class WebCrowd : public WebTest, public ::testing::WithParamInterface<CrowdCase> {
protected:
    void SetUp() override {
        WebTest::SetUp();
        setWebPassword("Secret12");
        registerHttpFunction("/index.html", index_html_get, HTTP_GET, nullptr);
        registerHttpFunction("/display.bmp", display_bitmap_get, HTTP_GET, nullptr);
        registerHttpFunction("/password.html", password_html_post, HTTP_POST, nullptr);
        serve();
    }
    void TearDown() override {
        stop_ = true;
        posters_.clear();
        streams_.clear();
        WebTest::TearDown();
    }

    void tendStreams() {
        for (const auto& s : streams_) s->tend();
    }

    std::atomic<bool> stop_{false};
    std::vector<std::unique_ptr<StuckStream>> streams_;
    std::vector<std::unique_ptr<WrongPoster>> posters_;
};

TEST_P(WebCrowd, APlainGetIsServedWithTheClockStandingStillAndEveryWrongPasswordGetsItsAnswer) {
    const CrowdCase& c = GetParam();
    while (int(streams_.size()) < c.streams) {
        const std::size_t from = streams_.size();
        for (int k = 0; k < CROWD_OPENING && int(streams_.size()) < c.streams; ++k)
            streams_.push_back(std::make_unique<StuckStream>(c.reopen));
        ASSERT_TRUE(kernelRunUntil(
            [&] {
                for (std::size_t k = from; k < streams_.size(); ++k)
                    if (!streams_[k]->asked()) return false;
                return true;
            },
            CROWD_GUARD_MS));
    }
    // The first posts come in a few at a time, as the streams did.
    while (int(posters_.size()) < c.posters) {
        for (int k = 0; k < CROWD_OPENING && int(posters_.size()) < c.posters; ++k)
            posters_.push_back(std::make_unique<WrongPoster>(stop_));
        ASSERT_TRUE(kernelRunUntil([&] { return httpDelayedReplies() == int(posters_.size()); }, CROWD_GUARD_MS))
            << httpDelayedReplies() << " of the first " << posters_.size() << " posts wait for their answer";
    }
    for (int round = 0; round < CROWD_ROUNDS; ++round) {
        // The posts of this round come in beside the gets.
        for (int g = 0; g < CROWD_GETS; ++g) {
            CrowdClient get("GET / HTTP/1.0\r\n\r\n", 0, true);
            ASSERT_TRUE(kernelRunUntil(
                [&] {
                    tendStreams();
                    return get.ended();
                },
                CROWD_GUARD_MS))
                << "round " << round << " get " << g;
            EXPECT_EQ(get.reply().rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << "round " << round << " get " << g << ": "
                                                                      << get.reply().substr(0, 60);
            EXPECT_NE(get.reply().find("</frameset>"), std::string::npos);
        }
        if (c.posters == 0) continue;
        ASSERT_TRUE(kernelRunUntil([&] { return httpDelayedReplies() == c.posters; }, CROWD_GUARD_MS))
            << "round " << round << ": " << httpDelayedReplies() << " posts wait for their answer";
        kernelAdvance(uint32_t(WEB_WRONG_PASSWORD_S * sysClkRateGet()));
        ASSERT_TRUE(kernelRunUntil(
            [&] {
                int answered = 0;
                for (const auto& p : posters_) answered += p->wrong + p->other;
                return answered >= (round + 1) * c.posters;
            },
            CROWD_GUARD_MS));
    }
    int wrong = 0, other = 0;
    for (const auto& p : posters_) {
        wrong += p->wrong;
        other += p->other;
    }
    EXPECT_GE(wrong, CROWD_ROUNDS * c.posters);
    EXPECT_EQ(other, 0) << "posts answered with anything but their delayed answer";
    int gave = 0;
    for (const auto& s : streams_) gave += s->reopened() + (s->dropped() ? 1 : 0);
    EXPECT_GT(gave, 0) << "no stream gave its place";
}

INSTANTIATE_TEST_SUITE_P(Crowds, WebCrowd, ::testing::ValuesIn(crowdCases),
                         [](const ::testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

}  // namespace
