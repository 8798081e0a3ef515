#include "platform/usbdev/usb_cable_socket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/unix_listener.h"
#include "platform/usbdev/usb_port.h"
#include "platform/usbdev/usb_wire.h"

namespace {

// What a running service owns; made and ended by Start and Stop alone.
struct Service {
    std::string path;
    int listener = -1;
    int stop = -1;   // an eventfd: readable once Stop was called
    std::thread thread;
};
std::mutex serviceLock;   // guards service (Start and Stop of different threads)
Service service;
// Set by Stop before it wakes the service through its eventfd, cleared by
// Start: the serving thread looks at it before each message it carries out.
std::atomic<bool> stopping{false};

bool sendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t k = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        off += size_t(k);
    }
    return true;
}

// A second client is told, unasked, that the cable is taken (an attach
// answer with EBUSY) and closed: it knows that a meter is there and serves
// another client, where a meter that restarts closes it without a word.
// The answer fits any new connection's send buffer: the send never waits.
void refuseSecond(int listener) {
    int other = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (other < 0) return;
    UsbWireReply taken;
    taken.kind = UsbWireKind::Attach;
    taken.error = EBUSY;
    const std::vector<uint8_t> bytes = usbWireEncodeReply(taken);
    (void)!::send(other, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(other);
}

// Carries out every complete message; false when the connection is to end.
// None goes once Stop was called (a stop pulls the cable, ending a transfer
// under way).
bool answer(int client, UsbWireReader& reader) {
    UsbWireRequest request;
    for (;;) {
        switch (reader.next(&request)) {
        case UsbWireStep::More: return true;
        case UsbWireStep::Malformed: return false;
        case UsbWireStep::Message: {
            if (stopping.load()) return false;
            UsbPortLateInputs late;   // the client's answer first, then the meter's interrupts
            if (!sendAll(client, usbWireEncodeReply(usbWireCarryOut(request)))) return false;
        }
        }
    }
}

// The next bytes of the client: 0 when it has gone, -1 when the service
// stops.  While the meter's interrupts ran after an answer, the client has
// often sent its next request already: that is taken without a poll.
ssize_t receive(int client, int stop, std::vector<uint8_t>& buf) {
    for (int flags = MSG_DONTWAIT;;) {
        ssize_t k = ::recv(client, buf.data(), buf.size(), flags);
        if (k >= 0) return k;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
        pollfd fds[2] = {{client, POLLIN | POLLRDHUP, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (fds[1].revents) return -1;
        flags = 0;
    }
}

// Serves one client until it goes, sends a malformed message or the service
// stops.
void serve(int client, int stop) {
    UsbWireReader reader;
    std::vector<uint8_t> buf(65536);
    for (;;) {
        ssize_t k = receive(client, stop, buf);
        if (k <= 0) return;
        reader.feed(buf.data(), size_t(k));
        if (!answer(client, reader)) return;
    }
}

// While a client is served, every further one is closed at once, also while
// a transfer of the served one takes its time.  The served one's going pulls
// the cable at once, so that a transfer it left does not run to its time
// limit; the next is then left to be served.
class Doorkeeper {
public:
    Doorkeeper(int listener, int served) : done_(::eventfd(0, EFD_CLOEXEC)) {
        if (done_ >= 0) thread_ = std::thread([this, listener, served] { keep(listener, served); });
    }
    ~Doorkeeper() {
        if (done_ < 0) return;
        uint64_t one = 1;
        (void)!::write(done_, &one, sizeof one);
        thread_.join();
        ::close(done_);
    }
    Doorkeeper(const Doorkeeper&) = delete;
    Doorkeeper& operator=(const Doorkeeper&) = delete;

private:
    static bool gone(int served) {
        pollfd p{served, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }
    void keep(int listener, int served) const {
        for (;;) {
            pollfd fds[3] = {{listener, POLLIN, 0}, {done_, POLLIN, 0}, {served, POLLRDHUP, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (fds[2].revents || gone(served)) {
                usbPortDetach();   // ends a transfer the gone client left waiting
                return;
            }
            if (fds[0].revents & POLLIN) refuseSecond(listener);
        }
    }
    int done_;   // an eventfd: readable once the served client is done with
    std::thread thread_;
};

void run(int listener, int stop) {
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        {
            Doorkeeper others(listener, client);
            serve(client, stop);
        }
        ::close(client);
        usbPortDetach();   // the cable goes with its client
    }
}

}  // namespace

bool usbCableSocketStart(const std::string& path) {
    std::lock_guard<std::mutex> g(serviceLock);
    if (service.listener >= 0) return false;
    int listener = unixListenerMake(path, "USB cable");
    if (listener < 0) return false;
    int stop = ::eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
        ::close(listener);
        ::unlink(path.c_str());
        return false;
    }
    stopping.store(false);
    service.path = path;
    service.listener = listener;
    service.stop = stop;
    service.thread = std::thread(run, listener, stop);
    return true;
}

void usbCableSocketStop() {
    std::lock_guard<std::mutex> g(serviceLock);
    if (service.listener < 0) return;
    stopping.store(true);
    uint64_t one = 1;
    (void)!::write(service.stop, &one, sizeof one);
    usbPortDetach();   // ends a transfer under way
    service.thread.join();
    ::close(service.listener);
    ::close(service.stop);
    ::unlink(service.path.c_str());
    service = Service{};
}
