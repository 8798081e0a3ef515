// A USB cable with no meter behind it, the baseline of the benchmarks over
// the USB port (bench/e2e/usb_pyvisa_bench.py, BM_UsbDevicePortIdn of
// bench/e2e/raw_socket_bench.cpp): it answers
// each message of the cable socket (platform/usbdev/usb_wire.h) at once,
// from a recording of a session on the meter's own cable.
//
//   usb_bare_cable RECORDING SOCKET
//
// RECORDING holds the bytes that went over the meter's cable, each request
// followed by its answer.  A request made there (its time limit aside) is
// answered as the meter answered it, its answers in the order they came
// and the last one again after them; a Bulk-OUT is taken whole, and a
// Bulk-IN answer carries the bTag of the Bulk-OUT before it (the USBTMC
// request it answers), in its header's bytes 1 and 2 as the meter's does.
// Anything else: a control request is stalled, an IN transfer times out
// at once, the rest is done.
//
// Serves SOCKET one client at a time, prints "ready" and ends when its
// standard input does (between clients).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/unix_listener.h"
#include "platform/usbdev/usb_wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The answers the meter gave one request, in their order.
struct Answers {
    std::vector<UsbWireReply> replies;
    size_t next = 0;
};

// A request as the table knows it: its message without the time limit.
Bytes keyOf(UsbWireRequest r) {
    r.timeoutMs = 0;
    return usbWireEncodeRequest(r);
}

// One message of the recording at `*at`: its body, moving past it.
bool takeMessage(const Bytes& tape, size_t* at, const uint8_t** body, uint32_t* n) {
    if (tape.size() - *at < 4) return false;
    const uint8_t* p = tape.data() + *at;
    *n = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (tape.size() - *at - 4 < *n) return false;
    *body = p + 4;
    *at += 4 + *n;
    return true;
}

class Recording {
public:
    bool load(const char* path) {
        std::ifstream in(path, std::ios::binary);
        Bytes tape((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0;
        while (at < tape.size()) {
            const uint8_t* body = nullptr;
            uint32_t n = 0;
            UsbWireRequest request;
            UsbWireReply reply;
            if (!takeMessage(tape, &at, &body, &n) || !usbWireDecodeRequest(body, n, &request) ||
                !takeMessage(tape, &at, &body, &n) || !usbWireDecodeReply(body, n, &reply))
                return false;
            if (request.kind != UsbWireKind::BulkOut) table_[keyOf(request)].replies.push_back(std::move(reply));
        }
        return !table_.empty();
    }

    UsbWireReply answer(const UsbWireRequest& r) {
        if (r.kind == UsbWireKind::BulkOut) {
            if (r.data.size() >= 3) tag_ = r.data[1];
            return {r.kind, 0, uint32_t(r.data.size()), {}};
        }
        auto found = table_.find(keyOf(r));
        if (found == table_.end()) return unrecorded(r);
        Answers& a = found->second;
        UsbWireReply reply = a.replies[a.next < a.replies.size() ? a.next++ : a.replies.size() - 1];
        if (r.kind == UsbWireKind::BulkIn && reply.data.size() >= 3 && tag_) {
            reply.data[1] = *tag_;
            reply.data[2] = uint8_t(~*tag_);
        }
        return reply;
    }

private:
    static UsbWireReply unrecorded(const UsbWireRequest& r) {
        std::fprintf(stderr, "usb_bare_cable: a request of kind %d not in the recording\n", int(r.kind));
        switch (r.kind) {
        case UsbWireKind::Control: return {r.kind, uint32_t(EPIPE), 0, {}};
        case UsbWireKind::BulkIn:
        case UsbWireKind::InterruptIn: return {r.kind, uint32_t(ETIMEDOUT), 0, {}};
        default: return {r.kind, 0, 0, {}};
        }
    }

    std::map<Bytes, Answers> table_;
    std::optional<uint8_t> tag_;   // the last Bulk-OUT's bTag
};

bool sendAll(int fd, const Bytes& bytes) {
    for (size_t off = 0; off < bytes.size();) {
        ssize_t k = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (k <= 0) return false;
        off += size_t(k);
    }
    return true;
}

// Answers one client's requests until it goes or sends a malformed message.
void serve(int client, Recording& recording) {
    UsbWireReader reader;
    Bytes buf(1 << 16);
    for (;;) {
        ssize_t k = ::recv(client, buf.data(), buf.size(), 0);
        if (k <= 0) return;
        reader.feed(buf.data(), size_t(k));
        UsbWireRequest request;
        UsbWireStep step;
        while ((step = reader.next(&request)) == UsbWireStep::Message)
            if (!sendAll(client, usbWireEncodeReply(recording.answer(request)))) return;
        if (step == UsbWireStep::Malformed) return;
    }
}

// The next client, or -1 once standard input has ended.
int nextClient(int listener) {
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (fds[1].revents) {
            char c[256];
            if (::read(STDIN_FILENO, c, sizeof c) <= 0) return -1;
        }
        if (fds[0].revents & POLLIN) {
            int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) return client;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: usb_bare_cable RECORDING SOCKET\n");
        return 2;
    }
    Recording recording;
    if (!recording.load(argv[1])) {
        std::fprintf(stderr, "usb_bare_cable: %s is no recording of a cable\n", argv[1]);
        return 1;
    }
    int listener = unixListenerMake(argv[2], "bare USB cable");
    if (listener < 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int client; (client = nextClient(listener)) >= 0;) {
        serve(client, recording);
        ::close(client);
    }
    ::close(listener);
    ::unlink(argv[2]);
    return 0;
}
