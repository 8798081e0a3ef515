#include "platform/usbdev/usb_port.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/pci.h"
#include "platform/usbdev/sx2_chip.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex toggleLock;                   // guards hostToggle
std::array<bool, 16> hostToggle{};       // the host's next toggle per endpoint

bool takeToggle(int ep) {
    std::lock_guard<std::mutex> g(toggleLock);
    return hostToggle[ep & 15];
}
void flipToggle(int ep) {
    std::lock_guard<std::mutex> g(toggleLock);
    hostToggle[ep & 15] = !hostToggle[ep & 15];
}
void resetToggles() {
    std::lock_guard<std::mutex> g(toggleLock);
    hostToggle.fill(false);
}

// Whether this thread's cable steps leave their interrupts to a
// UsbPortLateInputs scope's end.
thread_local bool lateInputs = false;

// What the cable did may have latched an interrupt: let it run (inside a
// UsbPortLateInputs scope, what the step before latched, at this one).
template <class F>
auto cable(F&& f) {
    if (lateInputs) uicDeliverInputs();
    auto r = f();
    if (!lateInputs) uicDeliverInputs();
    return r;
}

// A transfer's time limit.  On the simulated clock it is the meter's own
// time the transfer spends refused (NAK): what passes while the PC's side
// moves packets is left out, as a host controller moves them in
// microseconds, and computing takes no simulated time, so that a host that
// is loaded or slowed down makes a transfer take longer, never end sooner.
// On the real clock the two times are one and on the virtual clock (tests)
// the host's time is the guard: there the limit is the host's time since
// the start.
class TimeLimit {
public:
    explicit TimeLimit(int timeoutMs)
        : simulated_(kernelIsSimulated()),
          meterLeft_(uint64_t(timeoutMs < 0 ? 0 : timeoutMs) * kTimeBasePerMs),
          hostEnd_(Clock::now() + std::chrono::milliseconds(timeoutMs)) {}

    // Waits for a change after `seen`; false once the limit has passed.
    bool wait(uint64_t seen) {
        if (!simulated_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(hostEnd_ - Clock::now()).count();
            if (left <= 0) return false;
            block(seen, int(left) + 1);
            return true;
        }
        if (meterLeft_ == 0) return false;
        // The meter's time runs at most at the pace: look again by then.
        double hostMs = double(meterLeft_) / double(kTimeBasePerMs) / kernelSimulatedPace();
        uint64_t before = kernelTimeBase();
        block(seen, hostMs < 1 ? 1 : int(std::min(hostMs, 1e6)));
        uint64_t spent = kernelTimeBase() - before;
        meterLeft_ = spent >= meterLeft_ ? 0 : meterLeft_ - spent;
        return true;
    }

private:
    static constexpr uint64_t kTimeBasePerMs = 25000;   // the meter's 25 MHz time base
    static void block(uint64_t seen, int hostMs) {
        if (lateInputs) uicDeliverInputs();   // the refusal may end with what they do
        KernelBlockingScope scope;
        sx2cable::waitChange(seen, hostMs);
    }
    bool simulated_;
    uint64_t meterLeft_;
    Clock::time_point hostEnd_;
};

int answerError(Sx2Answer a) {
    switch (a) {
    case Sx2Answer::Stall: return EPIPE;
    case Sx2Answer::Gone: return ENODEV;
    default: return 0;
    }
}

UsbResult inTransfer(int ep, uint8_t* data, size_t n, int timeoutMs) {
    UsbResult r;
    TimeLimit limit(timeoutMs);
    size_t max = sx2cable::maxPacket(ep);
    for (;;) {
        uint64_t seen = sx2cable::generation();
        bool toggle = false;
        Sx2Packet p = cable([&] { return sx2cable::in(ep, &toggle); });
        if (p.answer == Sx2Answer::Nak) {
            if (!limit.wait(seen)) return {ETIMEDOUT, r.bytes};
            continue;
        }
        if (p.answer != Sx2Answer::Done) return {answerError(p.answer), r.bytes};
        if (toggle != takeToggle(ep)) continue;   // a repeat of the last packet
        flipToggle(ep);
        if (p.bytes.size() > n - r.bytes) return {EOVERFLOW, r.bytes};
        if (!p.bytes.empty()) std::memcpy(data + r.bytes, p.bytes.data(), p.bytes.size());
        r.bytes += p.bytes.size();
        if (p.bytes.size() < max || r.bytes == n) return r;
    }
}

}  // namespace

UsbPortLateInputs::UsbPortLateInputs() { lateInputs = true; }

UsbPortLateInputs::~UsbPortLateInputs() {
    lateInputs = false;
    uicDeliverInputs();
}

bool usbPortAttach(UsbSpeed speed) {
    resetToggles();
    return cable([&] { return sx2cable::attach(speed == UsbSpeed::High); });
}

void usbPortDetach() {
    cable([] {
        sx2cable::detach();
        return 0;
    });
}

void usbPortReset() {
    resetToggles();
    cable([] {
        sx2cable::reset();
        return 0;
    });
}

void usbPortSuspend() {
    cable([] {
        sx2cable::suspend(true);
        return 0;
    });
}

void usbPortResume() {
    cable([] {
        sx2cable::suspend(false);
        return 0;
    });
}

bool usbPortHighSpeed() { return sx2cable::highSpeed(); }

UsbResult usbPortControl(const UsbPortSetup& s, uint8_t* data, int timeoutMs) {
    TimeLimit limit(timeoutMs);
    uint8_t packet[8] = {s.bmRequestType, s.bRequest, uint8_t(s.wValue), uint8_t(s.wValue >> 8),
                         uint8_t(s.wIndex),       uint8_t(s.wIndex >> 8), uint8_t(s.wLength),
                         uint8_t(s.wLength >> 8)};
    bool in = s.bmRequestType & 0x80;
    std::vector<uint8_t> out;
    if (!in && data != nullptr) out.assign(data, data + s.wLength);
    uint64_t seen = sx2cable::generation();
    Sx2Packet p = cable([&] { return sx2cable::setup(packet, out); });
    while (p.answer == Sx2Answer::Nak) {
        if (!limit.wait(seen)) return {ETIMEDOUT, 0};
        seen = sx2cable::generation();
        p = cable([] { return sx2cable::controlAnswer(); });
    }
    if (p.answer != Sx2Answer::Done) return {answerError(p.answer), 0};
    UsbResult r{0, in ? std::min<size_t>(p.bytes.size(), s.wLength) : out.size()};
    if (in && r.bytes > 0) std::memcpy(data, p.bytes.data(), r.bytes);
    bool clearHalt = s.bmRequestType == 0x02 && s.bRequest == 0x01 && s.wValue == 0;
    if (clearHalt) {
        std::lock_guard<std::mutex> g(toggleLock);
        hostToggle[s.wIndex & 15] = false;
    }
    if (s.bmRequestType == 0x00 && s.bRequest == 0x09) resetToggles();   // SET_CONFIGURATION: DATA0 again
    return r;
}

UsbResult usbPortBulkOut(int ep, const uint8_t* data, size_t n, int timeoutMs) {
    UsbResult r;
    TimeLimit limit(timeoutMs);
    size_t max = sx2cable::maxPacket(ep);
    for (;;) {   // an empty transfer is one zero-length packet
        size_t len = std::min(max, n - r.bytes);
        uint64_t seen = sx2cable::generation();
        Sx2Answer a = cable([&] { return sx2cable::out(ep, data + r.bytes, len, takeToggle(ep)); });
        if (a == Sx2Answer::Nak) {
            if (!limit.wait(seen)) return {ETIMEDOUT, r.bytes};
            continue;
        }
        if (a != Sx2Answer::Done) return {answerError(a), r.bytes};
        flipToggle(ep);
        r.bytes += len;
        if (r.bytes == n) return r;
    }
}

UsbResult usbPortBulkIn(int ep, uint8_t* data, size_t n, int timeoutMs) { return inTransfer(ep, data, n, timeoutMs); }

UsbResult usbPortInterruptIn(int ep, uint8_t* data, size_t n, int timeoutMs) {
    return inTransfer(ep, data, n, timeoutMs);
}

int usbPortEnumerate(int timeoutMs) {
    uint8_t buf[512];
    UsbResult r = usbPortControl({0x80, 0x06, 0x0100, 0, 18}, buf, timeoutMs);
    if (r.error) return r.error;
    if ((r = usbPortControl({0x00, 0x05, 1, 0, 0}, nullptr, timeoutMs)).error) return r.error;
    if ((r = usbPortControl({0x80, 0x06, 0x0200, 0, 9}, buf, timeoutMs)).error) return r.error;
    uint16_t total = uint16_t(buf[2] | buf[3] << 8);
    if ((r = usbPortControl({0x80, 0x06, 0x0200, 0, total}, buf, timeoutMs)).error) return r.error;
    uint8_t value = r.bytes > 5 ? buf[5] : 1;
    return usbPortControl({0x00, 0x09, value, 0, 0}, nullptr, timeoutMs).error;
}
