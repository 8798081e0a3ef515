// USB[n]::vendor::product::serial[::interface]::INSTR through board n's USB
// port: the meter's cable socket `usb_port`, whose messages are a 32-bit
// little-endian length and a kind with its fields (attach, reset, control,
// bulk OUT and IN with a time limit), each answered with the kind, an errno
// value, the bytes moved and what came in.  A session plugs the cable in,
// enumerates the device as a PC does, checks its vendor, product and serial
// number, and speaks USBTMC on its bulk endpoints: DEV_DEP_MSG_OUT for a
// write (EOM with the last byte when END is sent), REQUEST_DEV_DEP_MSG_IN
// and the Bulk-IN transfer for a read.  The cable has one client: one that
// is told the cable is taken (an attach answer with EBUSY) is a lock that
// cannot be had (VI_ERROR_TMO); a cable nobody serves, closed without an
// answer or without its device is a meter not there (VI_ERROR_RSRC_NFOUND),
// as while it restarts.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "upgrader/visa_session.h"

namespace visa {
namespace {

enum Kind : uint8_t { ATTACH = 1, RESET = 3, CONTROL = 6, BULK_OUT = 7, BULK_IN = 8 };

// The cable's bounds: a time limit and a transfer's bytes.
constexpr ViUInt32 WIRE_TIMEOUT_MAX_MS = 600000;
constexpr std::size_t WIRE_TRANSFER_MAX = std::size_t(1) << 21;
// Data of one DEV_DEP_MSG_OUT or asked for by one REQUEST_DEV_DEP_MSG_IN.
constexpr std::size_t MESSAGE_PIECE = std::size_t(1) << 20;
// How long an answer may take beyond the transfer's own time limit, and
// the time limit of enumeration and class requests.
constexpr int ANSWER_MARGIN_MS = 30000;
constexpr uint32_t CONTROL_MS = 5000;
constexpr int ABORT_CHECKS = 100;

constexpr uint8_t DEV_DEP_MSG_OUT = 1, REQUEST_DEV_DEP_MSG_IN = 2;
constexpr uint8_t EOM = 0x01, TERM_CHAR_ENABLED = 0x02;
constexpr uint8_t INITIATE_ABORT_BULK_IN = 3, CHECK_ABORT_BULK_IN_STATUS = 4;
constexpr uint8_t STATUS_SUCCESS = 1, STATUS_PENDING = 2;
constexpr std::size_t HEADER = 12;

struct Reply {
    uint32_t error = 0;
    std::vector<uint8_t> data;
};

void put16(std::vector<uint8_t>& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(std::vector<uint8_t>& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

uint32_t wire_timeout(ViUInt32 ms) { return std::min(ms, WIRE_TIMEOUT_MAX_MS); }

// The bulk endpoints of the device's first interface.
struct Endpoints {
    uint8_t out = 0, in = 0;
};

Endpoints bulk_endpoints(const std::vector<uint8_t>& config) {
    Endpoints e;
    for (std::size_t at = 0; at + 1 < config.size() && config[at] >= 2; at += config[at]) {
        if (config[at + 1] != 5 || at + 4 > config.size() || (config[at + 3] & 3) != 2) continue;
        uint8_t address = config[at + 2];
        (address & 0x80 ? e.in : e.out) = address;
    }
    return e;
}

class Cable {
public:
    explicit Cable(std::string path) : path_(std::move(path)) {}
    Cable(const Cable&) = delete;
    Cable& operator=(const Cable&) = delete;
    ~Cable() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool connected() const { return fd_ >= 0; }
    void close() { drop(VI_SUCCESS); }

    ViStatus connect() {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (path_.size() >= sizeof a.sun_path) return VI_ERROR_RSRC_NFOUND;
        std::memcpy(a.sun_path, path_.c_str(), path_.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return drop(VI_ERROR_RSRC_NFOUND);
        return VI_SUCCESS;
    }

    // One message and its answer; VI_ERROR_CONN_LOST when the cable goes.
    ViStatus ask(const std::vector<uint8_t>& body, int wait_ms, Reply* reply) {
        std::vector<uint8_t> message;
        put32(message, uint32_t(body.size()));
        message.insert(message.end(), body.begin(), body.end());
        for (std::size_t sent = 0; sent < message.size();) {
            ssize_t n = ::send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            // A cable that refuses this client answers before it closes, and
            // the close may come first: its answer is still read below.
            if (n <= 0) break;
            sent += std::size_t(n);
        }
        uint8_t length[4];
        if (ViStatus s = take(length, 4, wait_ms); s != VI_SUCCESS) return s;
        std::vector<uint8_t> answer(le32(length));
        if (answer.size() < 9 || answer.size() > WIRE_TRANSFER_MAX + 9) return drop(VI_ERROR_IO);
        if (ViStatus s = take(answer.data(), answer.size(), wait_ms); s != VI_SUCCESS) return s;
        if (answer[0] != body[0]) return drop(VI_ERROR_IO);
        reply->error = le32(answer.data() + 1);
        reply->data.assign(answer.begin() + 9, answer.end());
        return VI_SUCCESS;
    }

private:
    ViStatus take(uint8_t* into, std::size_t n, int wait_ms) {
        for (std::size_t got = 0; got < n;) {
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, wait_ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return drop(VI_ERROR_TMO);
            ssize_t k = ::recv(fd_, into + got, n - got, 0);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return drop(VI_ERROR_CONN_LOST);
            got += std::size_t(k);
        }
        return VI_SUCCESS;
    }
    ViStatus drop(ViStatus s) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return s;
    }

    std::string path_;
    int fd_ = -1;
};

class UsbSession final : public Session {
public:
    // `checked`: the device must be the resource's; otherwise any device is
    // taken and found() tells what it is (the search).
    UsbSession(std::string path, const Resource& r, bool checked = true)
        : cable_(std::move(path)), resource_(r), checked_(checked) {}

    // The device the cable's session found (after a successful lock).
    const Resource& found() const { return found_; }

    uint16_t interface_type() const override { return VI_INTF_USB; }

    ViStatus lock(ViUInt32) override { return plug(); }

    ViStatus unlock() override { return cable_.connected() ? VI_SUCCESS : VI_ERROR_SESN_NLOCKED; }

    ViStatus write(const uint8_t* data, std::size_t count, std::size_t* written) override {
        *written = 0;
        if (ViStatus s = plug(); s != VI_SUCCESS) return s;
        do {
            std::size_t piece = std::min(count - *written, MESSAGE_PIECE);
            bool last = *written + piece == count;
            std::vector<uint8_t> b = header(DEV_DEP_MSG_OUT, uint32_t(piece), io.send_end && last ? EOM : 0, 0);
            b.insert(b.end(), data + *written, data + *written + piece);
            b.resize(b.size() + (4 - b.size() % 4) % 4);
            Reply r;
            if (ViStatus s = transfer(bulk(BULK_OUT, endpoints_.out, b, 0), &r); s != VI_SUCCESS) return s;
            if (r.error != 0) return r.error == ETIMEDOUT ? VI_ERROR_TMO : lost_or_io(r.error);
            *written += piece;
        } while (*written < count);
        return VI_SUCCESS;
    }

    ViStatus read(uint8_t* data, std::size_t count, std::size_t* got) override {
        *got = 0;
        if (ViStatus s = plug(); s != VI_SUCCESS) return s;
        while (*got < count) {
            std::size_t asked = std::min(count - *got, MESSAGE_PIECE);
            std::vector<uint8_t> request =
                header(REQUEST_DEV_DEP_MSG_IN, uint32_t(asked), io.termchar_enabled ? TERM_CHAR_ENABLED : 0, io.termchar);
            uint8_t tag = tag_;
            Reply r;
            if (ViStatus s = transfer(bulk(BULK_OUT, endpoints_.out, request, 0), &r); s != VI_SUCCESS) return s;
            if (r.error != 0) return r.error == ETIMEDOUT ? VI_ERROR_TMO : lost_or_io(r.error);
            uint32_t room = uint32_t((HEADER + asked + 3 + 511) / 512 * 512);
            if (ViStatus s = transfer(bulk(BULK_IN, endpoints_.in, {}, room), &r); s != VI_SUCCESS) return s;
            if (r.error == ETIMEDOUT) return abort_bulk_in(tag);
            if (r.error != 0) return lost_or_io(r.error);
            if (r.data.size() < HEADER || r.data[0] != REQUEST_DEV_DEP_MSG_IN || r.data[1] != tag) return VI_ERROR_IO;
            std::size_t n = std::min<std::size_t>(le32(r.data.data() + 4), r.data.size() - HEADER);
            n = std::min(n, count - *got);
            std::memcpy(data + *got, r.data.data() + HEADER, n);
            *got += n;
            if (r.data[8] & EOM) return VI_SUCCESS;
            if (io.termchar_enabled && n > 0 && data[*got - 1] == io.termchar) return VI_SUCCESS_TERM_CHAR;
        }
        return VI_SUCCESS_MAX_CNT;
    }

private:
    // Plugs the cable in and enumerates the device, once; a failure leaves
    // the cable out.
    ViStatus plug() {
        if (cable_.connected()) return VI_SUCCESS;
        ViStatus s = attach();
        // A meter that goes while it is enumerated (a restart) is not there.
        if (s == VI_SUCCESS) s = enumerate();
        if (s == VI_ERROR_CONN_LOST) s = VI_ERROR_RSRC_NFOUND;
        if (s != VI_SUCCESS) cable_.close();
        return s;
    }

    ViStatus attach() {
        if (ViStatus s = cable_.connect(); s != VI_SUCCESS) return s;
        Reply r;
        ViStatus s = cable_.ask({ATTACH, 1}, CONTROL_MS + ANSWER_MARGIN_MS, &r);
        if (s != VI_SUCCESS) return s;
        if (r.error == EBUSY) return VI_ERROR_TMO;   // the cable is another client's
        return r.error == 0 ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND;
    }

    ViStatus enumerate() {
        Reply device, config;
        if (ViStatus s = control_in(0x80, 6, 0x0100, 0, 18, &device); s != VI_SUCCESS) return s;
        if (device.data.size() < 18) return VI_ERROR_RSRC_NFOUND;
        found_ = resource_;
        found_.vendor = le16(device.data.data() + 8);
        found_.product = le16(device.data.data() + 10);
        uint8_t serial_index = device.data[16];
        Reply none;
        if (ViStatus s = control_out(0x00, 5, 1, 0, &none); s != VI_SUCCESS) return s;
        if (ViStatus s = control_in(0x80, 6, 0x0200, 0, 9, &config); s != VI_SUCCESS) return s;
        if (config.data.size() < 9) return VI_ERROR_IO;
        uint8_t value = config.data[5];
        if (ViStatus s = control_in(0x80, 6, 0x0200, 0, le16(config.data.data() + 2), &config); s != VI_SUCCESS)
            return s;
        endpoints_ = bulk_endpoints(config.data);
        if (endpoints_.in == 0 || endpoints_.out == 0) return VI_ERROR_RSRC_NFOUND;
        if (ViStatus s = control_out(0x00, 9, value, 0, &none); s != VI_SUCCESS) return s;
        Reply serial;
        if (ViStatus s = control_in(0x80, 6, uint16_t(0x0300 | serial_index), 0x0409, 255, &serial); s != VI_SUCCESS)
            return s;
        found_.serial.clear();
        for (std::size_t i = 2; i + 1 < serial.data.size() && i < serial.data[0]; i += 2)
            found_.serial += char(serial.data[i]);
        bool same = found_.vendor == resource_.vendor && found_.product == resource_.product &&
                    found_.serial == resource_.serial;
        return same || !checked_ ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND;
    }

    ViStatus control(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length, Reply* r) {
        std::vector<uint8_t> b{CONTROL, type, request};
        put16(b, value);
        put16(b, index);
        put16(b, length);
        put32(b, CONTROL_MS);
        if (ViStatus s = cable_.ask(b, int(CONTROL_MS) + ANSWER_MARGIN_MS, r); s != VI_SUCCESS) return s;
        return r->error == 0 ? VI_SUCCESS : lost_or_io(r->error);
    }
    ViStatus control_in(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length, Reply* r) {
        return control(type, request, value, index, length, r);
    }
    ViStatus control_out(uint8_t type, uint8_t request, uint16_t value, uint16_t index, Reply* r) {
        return control(type, request, value, index, 0, r);
    }

    std::vector<uint8_t> bulk(Kind kind, uint8_t endpoint, const std::vector<uint8_t>& data, uint32_t length) const {
        std::vector<uint8_t> b{kind, uint8_t(endpoint & 0x0F)};
        put32(b, wire_timeout(io.timeout_ms));
        if (kind == BULK_IN) put32(b, length);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }

    ViStatus transfer(const std::vector<uint8_t>& message, Reply* r) {
        int wait = io.timeout_ms == VI_TMO_INFINITE ? -1 : int(wire_timeout(io.timeout_ms)) + ANSWER_MARGIN_MS;
        return cable_.ask(message, wait, r);
    }

    // The next message's header; each takes a new bTag (1..255).
    std::vector<uint8_t> header(uint8_t id, uint32_t size, uint8_t attributes, uint8_t term) {
        tag_ = uint8_t(tag_ % 255 + 1);
        std::vector<uint8_t> b{id, tag_, uint8_t(~tag_), 0};
        put32(b, size);
        b.insert(b.end(), {attributes, term, 0, 0});
        return b;
    }

    // A read that timed out: the request is aborted, as a PC's USBTMC
    // driver does, so that the next read starts afresh.
    ViStatus abort_bulk_in(uint8_t tag) {
        Reply r;
        if (control_in(0xA2, INITIATE_ABORT_BULK_IN, tag, endpoints_.in, 2, &r) != VI_SUCCESS) return VI_ERROR_TMO;
        if (r.data.empty() || r.data[0] != STATUS_SUCCESS) return VI_ERROR_TMO;
        for (int n = 0; n < ABORT_CHECKS; ++n) {
            if (control_in(0xA2, CHECK_ABORT_BULK_IN_STATUS, 0, endpoints_.in, 8, &r) != VI_SUCCESS) break;
            if (r.data.empty() || r.data[0] != STATUS_PENDING) break;
            Reply rest;   // what the device still had on its way
            if (cable_.ask(bulk(BULK_IN, endpoints_.in, {}, 512), int(CONTROL_MS), &rest) != VI_SUCCESS) break;
        }
        return VI_ERROR_TMO;
    }

    static ViStatus lost_or_io(uint32_t error) { return error == ENODEV ? VI_ERROR_CONN_LOST : VI_ERROR_IO; }

    Cable cable_;
    Resource resource_;
    bool checked_;
    Resource found_;
    Endpoints endpoints_;
    uint8_t tag_ = 0;
};

}  // namespace

std::vector<std::string> usb_devices(const UsbPort& port) {
    Resource any;
    any.kind = ResourceKind::usb;
    any.board = port.board;
    UsbSession probe(port.path, any, false);
    if (probe.lock(0) != VI_SUCCESS || probe.found().serial.empty()) return {};
    return {probe.found().canonical()};
}

ViStatus open_usb_session(const Resource& resource, const Configuration& config, std::unique_ptr<Session>* out) {
    for (const auto& port : config.usb_ports) {
        if (port.board != resource.board) continue;
        *out = std::make_unique<UsbSession>(port.path, resource);
        return VI_SUCCESS;
    }
    return VI_ERROR_RSRC_NFOUND;
}

}  // namespace visa
