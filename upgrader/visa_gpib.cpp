// GPIB[n]::addr::INSTR through board n's controller endpoint (a Unix socket
// speaking one request a line: "write <addr> <hex> [noeoi]", "read <addr>
// <max> <ms>", "listeners").  END is EOI on the last byte.  The endpoint
// serves one controller at a time: one that is busy with another client is
// a lock that cannot be had, VI_ERROR_TMO.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "upgrader/visa_session.h"

namespace visa {
namespace {

// Bytes of data in one write request (hex: twice that in the line, which
// the endpoint takes up to 65536 characters long).
constexpr std::size_t WRITE_PIECE = 16384;
// The endpoint's largest read and longest wait of one request.
constexpr std::size_t READ_MAX = 1048576;
constexpr ViUInt32 READ_MS_MAX = 600000;
// How long an answer may take beyond the wait the request names.
constexpr int ANSWER_MARGIN_MS = 30000;
// How long a closing client waits for the endpoint to let it go.
constexpr int GOODBYE_MS = 10000;

class Endpoint {
public:
    explicit Endpoint(std::string path) : path_(std::move(path)) {}
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;
    // Goes only once the endpoint has let go of this client: a session
    // opened right after finds the endpoint free, not busy with this one.
    ~Endpoint() {
        if (fd_ < 0) return;
        ::shutdown(fd_, SHUT_WR);
        char buf[256];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, GOODBYE_MS);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
        }
        ::close(fd_);
    }

    // Connects and makes sure the endpoint serves this client.
    ViStatus connect() {
        if (fd_ >= 0) return VI_SUCCESS;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (path_.size() >= sizeof a.sun_path) return VI_ERROR_RSRC_NFOUND;
        std::memcpy(a.sun_path, path_.c_str(), path_.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return drop(VI_ERROR_RSRC_NFOUND);
        std::string answer;
        ViStatus s = request("srq", 0, 2, &answer);
        if (s != VI_SUCCESS) return drop(s);
        if (answer.rfind("ERR busy", 0) == 0) return drop(VI_ERROR_TMO);
        if (answer.rfind("OK", 0) != 0) return drop(VI_ERROR_IO);
        return VI_SUCCESS;
    }

    // Sends one request line; its answer line, at most `max_answer` bytes.
    ViStatus request(const std::string& line, int wait_ms, std::size_t max_answer, std::string* answer) {
        std::string out = line + "\n";
        for (std::size_t sent = 0; sent < out.size();) {
            ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return answerLeftBehind(max_answer, answer);
            sent += static_cast<std::size_t>(n);
        }
        return answer_line(wait_ms < 0 ? -1 : wait_ms + ANSWER_MARGIN_MS, max_answer + 64, answer);
    }

    bool connected() const { return fd_ >= 0; }

private:
    // The request could not go out: the endpoint closed.  One that turned a
    // second client away answered before it closed, perhaps before the
    // request was sent: that answer stands; without one the link is lost.
    ViStatus answerLeftBehind(std::size_t max_answer, std::string* answer) {
        if (answer_line(0, max_answer + 64, answer) == VI_SUCCESS) return VI_SUCCESS;
        return drop(VI_ERROR_CONN_LOST);
    }

    ViStatus answer_line(int wait_ms, std::size_t limit, std::string* answer) {
        for (;;) {
            auto end = pending_.find('\n');
            if (end != std::string::npos) {
                *answer = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (!answer->empty() && answer->back() == '\r') answer->pop_back();
                return VI_SUCCESS;
            }
            if (pending_.size() > limit) return drop(VI_ERROR_IO);
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, wait_ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return drop(VI_ERROR_TMO);
            char buf[65536];
            ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, limit + 1 - pending_.size()), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return drop(VI_ERROR_CONN_LOST);
            pending_.append(buf, static_cast<std::size_t>(n));
        }
    }

    ViStatus drop(ViStatus s) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        pending_.clear();
        return s;
    }

    std::string path_;
    int fd_ = -1;
    std::string pending_;  // answer bytes after the last answer line
};

std::string hex(const uint8_t* data, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of the protocol's quoted text; false when it is malformed.
bool unquote(std::string_view text, std::string* out) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    text = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *out += text[i];
            continue;
        }
        if (++i >= text.size()) return false;
        switch (text[i]) {
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case '\\': *out += '\\'; break;
            case '"': *out += '"'; break;
            case 'x': {
                if (i + 2 >= text.size()) return false;
                int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
                if (hi < 0 || lo < 0) return false;
                *out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}

class GpibSession final : public Session {
public:
    GpibSession(std::string path, int address) : endpoint_(std::move(path)), address_(address) {}

    uint16_t interface_type() const override { return VI_INTF_GPIB; }

    ViStatus lock(ViUInt32) override { return endpoint_.connect(); }

    ViStatus unlock() override { return endpoint_.connected() ? VI_SUCCESS : VI_ERROR_SESN_NLOCKED; }

    ViStatus write(const uint8_t* data, std::size_t count, std::size_t* written) override {
        *written = 0;
        if (ViStatus s = endpoint_.connect(); s != VI_SUCCESS) return s;
        do {
            std::size_t piece = std::min(count - *written, WRITE_PIECE);
            bool eoi = io.send_end && *written + piece == count;
            std::string line = "write " + std::to_string(address_) + " " +
                               (piece ? hex(data + *written, piece) : std::string("\"\"")) + (eoi ? "" : " noeoi");
            std::string answer;
            ViStatus s = endpoint_.request(line, poll_timeout(io.timeout_ms), 0, &answer);
            if (s != VI_SUCCESS) return s;
            if (answer != "OK") return answer.find("timeout") != std::string::npos ? VI_ERROR_TMO : VI_ERROR_IO;
            *written += piece;
        } while (*written < count);
        return VI_SUCCESS;
    }

    ViStatus read(uint8_t* data, std::size_t count, std::size_t* got) override {
        *got = 0;
        if (ViStatus s = endpoint_.connect(); s != VI_SUCCESS) return s;
        while (*got < count) {
            std::size_t asked = std::min(count - *got, READ_MAX);
            ViUInt32 ms = std::min(io.timeout_ms, READ_MS_MAX);
            std::string answer;
            std::string line = "read " + std::to_string(address_) + " " + std::to_string(asked) + " " + std::to_string(ms);
            // Quoted text takes at most four characters a byte.
            ViStatus s = endpoint_.request(line, static_cast<int>(ms), 4 * asked + 16, &answer);
            if (s != VI_SUCCESS) return s;
            auto blank = answer.rfind(' ');
            std::string bytes;
            if (answer.rfind("OK ", 0) != 0 || blank == std::string::npos || blank < 3 ||
                !unquote(std::string_view(answer).substr(3, blank - 3), &bytes) || bytes.size() > asked)
                return VI_ERROR_IO;
            std::memcpy(data + *got, bytes.data(), bytes.size());
            *got += bytes.size();
            std::string end = answer.substr(blank + 1);
            if (end == "END") return VI_SUCCESS;
            if (end == "TIMEOUT") {
                if (io.timeout_ms == VI_TMO_INFINITE) continue;
                return VI_ERROR_TMO;
            }
            if (end != "COUNT") return VI_ERROR_IO;
        }
        return VI_SUCCESS_MAX_CNT;
    }

private:
    Endpoint endpoint_;
    int address_;
};

const GpibBoard* board_of(const Configuration& config, int board) {
    for (const auto& b : config.gpib_boards)
        if (b.board == board) return &b;
    return nullptr;
}

}  // namespace

ViStatus open_gpib_session(const Resource& resource, const Configuration& config, std::unique_ptr<Session>* out) {
    const GpibBoard* board = board_of(config, resource.board);
    if (board == nullptr) return VI_ERROR_RSRC_NFOUND;
    *out = std::make_unique<GpibSession>(board->path, resource.address);
    return VI_SUCCESS;
}

std::vector<int> gpib_listeners(const std::string& path) {
    Endpoint endpoint(path);
    std::string answer;
    if (endpoint.connect() != VI_SUCCESS || endpoint.request("listeners", 0, 256, &answer) != VI_SUCCESS ||
        answer.rfind("OK", 0) != 0)
        return {};
    std::istringstream words(answer.substr(2));
    std::vector<int> addresses;
    for (int a; words >> a;)
        if (a >= 0 && a <= 30) addresses.push_back(a);
    return addresses;
}

}  // namespace visa
