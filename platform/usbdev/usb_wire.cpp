#include "platform/usbdev/usb_wire.h"

#include <cerrno>
#include <utility>

namespace {

// ---- little-endian fields ----------------------------------------------------------------
class Fields {
public:
    Fields(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool u8(uint8_t* v) {
        if (left() < 1) return false;
        *v = p_[at_++];
        return true;
    }
    bool u16(uint16_t* v) {
        if (left() < 2) return false;
        *v = uint16_t(p_[at_] | p_[at_ + 1] << 8);
        at_ += 2;
        return true;
    }
    bool u32(uint32_t* v) {
        if (left() < 4) return false;
        *v = uint32_t(p_[at_]) | uint32_t(p_[at_ + 1]) << 8 | uint32_t(p_[at_ + 2]) << 16 | uint32_t(p_[at_ + 3]) << 24;
        at_ += 4;
        return true;
    }
    void rest(std::vector<uint8_t>* out) {
        out->assign(p_ + at_, p_ + n_);
        at_ = n_;
    }
    size_t left() const { return n_ - at_; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
};

void put8(std::vector<uint8_t>& v, uint8_t x) { v.push_back(x); }
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// A message is built in place: its length's four bytes first, filled in
// by `framed` once the body behind them is complete.
std::vector<uint8_t> unframed(size_t bodyBytes) {
    std::vector<uint8_t> m;
    m.reserve(4 + bodyBytes);
    put32(m, 0);
    return m;
}
std::vector<uint8_t> framed(std::vector<uint8_t> m) {
    uint32_t n = uint32_t(m.size() - 4);
    for (int i = 0; i < 4; ++i) m[size_t(i)] = uint8_t(n >> (8 * i));
    return m;
}

bool validKind(uint8_t k) { return k >= uint8_t(UsbWireKind::Attach) && k <= uint8_t(UsbWireKind::InterruptIn); }
bool validEndpoint(uint8_t ep) { return ep >= 1 && ep <= 15; }

bool decodeSetup(Fields& f, UsbPortSetup* s) {
    return f.u8(&s->bmRequestType) && f.u8(&s->bRequest) && f.u16(&s->wValue) && f.u16(&s->wIndex) &&
           f.u16(&s->wLength);
}

bool decodeControl(Fields& f, UsbWireRequest* r) {
    if (!decodeSetup(f, &r->setup) || !f.u32(&r->timeoutMs)) return false;
    bool in = r->setup.bmRequestType & 0x80;
    if (f.left() != (in ? 0 : r->setup.wLength)) return false;
    f.rest(&r->data);
    return true;
}

bool decodeFields(Fields& f, UsbWireRequest* r) {
    switch (r->kind) {
    case UsbWireKind::Attach: {
        uint8_t speed = 0;
        if (!f.u8(&speed) || speed > 1) return false;
        r->speed = speed ? UsbSpeed::High : UsbSpeed::Full;
        return f.left() == 0;
    }
    case UsbWireKind::Detach:
    case UsbWireKind::Reset:
    case UsbWireKind::Suspend:
    case UsbWireKind::Resume: return f.left() == 0;
    case UsbWireKind::Control: return decodeControl(f, r);
    case UsbWireKind::BulkOut:
        if (!f.u8(&r->endpoint) || !f.u32(&r->timeoutMs) || f.left() > kUsbWireMaxTransfer) return false;
        f.rest(&r->data);
        return true;
    case UsbWireKind::BulkIn:
    case UsbWireKind::InterruptIn:
        return f.u8(&r->endpoint) && f.u32(&r->timeoutMs) && f.u32(&r->length) && f.left() == 0 &&
               r->length <= kUsbWireMaxTransfer;
    }
    return false;
}

bool hasEndpoint(UsbWireKind k) {
    return k == UsbWireKind::BulkOut || k == UsbWireKind::BulkIn || k == UsbWireKind::InterruptIn;
}

UsbWireReply speedReply(UsbWireKind kind, bool ok) {
    return {kind, ok ? 0u : uint32_t(ENODEV), 0, {uint8_t(usbPortHighSpeed() ? 1 : 0)}};
}

// `in`: the buffer of an IN transfer, cut to what moved; empty for an OUT.
UsbWireReply resultReply(UsbWireKind kind, UsbResult r, std::vector<uint8_t> in) {
    if (!in.empty()) in.resize(r.bytes);
    return {kind, uint32_t(r.error), uint32_t(r.bytes), std::move(in)};
}

}  // namespace

bool usbWireDecodeRequest(const uint8_t* body, size_t n, UsbWireRequest* out) {
    Fields f(body, n);
    uint8_t kind = 0;
    if (!f.u8(&kind) || !validKind(kind)) return false;
    *out = UsbWireRequest{};
    out->kind = UsbWireKind(kind);
    if (!decodeFields(f, out)) return false;
    if (hasEndpoint(out->kind) && !validEndpoint(out->endpoint)) return false;
    return out->timeoutMs <= kUsbWireMaxTimeoutMs;
}

bool usbWireDecodeReply(const uint8_t* body, size_t n, UsbWireReply* out) {
    Fields f(body, n);
    uint8_t kind = 0;
    if (!f.u8(&kind) || !validKind(kind)) return false;
    out->kind = UsbWireKind(kind);
    if (!f.u32(&out->error) || !f.u32(&out->bytes) || f.left() > kUsbWireMaxTransfer) return false;
    f.rest(&out->data);
    return true;
}

std::vector<uint8_t> usbWireEncodeRequest(const UsbWireRequest& r) {
    std::vector<uint8_t> b = unframed(1 + 8 + 4 + r.data.size());
    put8(b, uint8_t(r.kind));
    switch (r.kind) {
    case UsbWireKind::Attach: put8(b, r.speed == UsbSpeed::High ? 1 : 0); break;
    case UsbWireKind::Control:
        put8(b, r.setup.bmRequestType);
        put8(b, r.setup.bRequest);
        put16(b, r.setup.wValue);
        put16(b, r.setup.wIndex);
        put16(b, r.setup.wLength);
        put32(b, r.timeoutMs);
        break;
    case UsbWireKind::BulkOut:
    case UsbWireKind::BulkIn:
    case UsbWireKind::InterruptIn:
        put8(b, r.endpoint);
        put32(b, r.timeoutMs);
        if (r.kind != UsbWireKind::BulkOut) put32(b, r.length);
        break;
    default: break;
    }
    b.insert(b.end(), r.data.begin(), r.data.end());
    return framed(std::move(b));
}

std::vector<uint8_t> usbWireEncodeReply(const UsbWireReply& r) {
    std::vector<uint8_t> b = unframed(1 + 4 + 4 + r.data.size());
    put8(b, uint8_t(r.kind));
    put32(b, r.error);
    put32(b, r.bytes);
    b.insert(b.end(), r.data.begin(), r.data.end());
    return framed(std::move(b));
}

void UsbWireReader::feed(const uint8_t* bytes, size_t n) {
    if (malformed_) return;
    pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(taken_));
    taken_ = 0;
    pending_.insert(pending_.end(), bytes, bytes + n);
}

UsbWireStep UsbWireReader::next(UsbWireRequest* out) {
    if (malformed_) return UsbWireStep::Malformed;
    Fields f(pending_.data() + taken_, pending_.size() - taken_);
    uint32_t length = 0;
    if (!f.u32(&length)) return UsbWireStep::More;
    if (length == 0 || length > kUsbWireMaxMessage) {
        malformed_ = true;
        return UsbWireStep::Malformed;
    }
    if (f.left() < length) return UsbWireStep::More;
    const uint8_t* body = pending_.data() + taken_ + 4;
    if (!usbWireDecodeRequest(body, length, out)) {
        malformed_ = true;
        pending_.clear();
        taken_ = 0;
        return UsbWireStep::Malformed;
    }
    taken_ += 4 + length;
    return UsbWireStep::Message;
}

UsbWireReply usbWireCarryOut(const UsbWireRequest& r) {
    switch (r.kind) {
    case UsbWireKind::Attach: return speedReply(r.kind, usbPortAttach(r.speed));
    case UsbWireKind::Detach: usbPortDetach(); break;
    case UsbWireKind::Reset: usbPortReset(); return speedReply(r.kind, true);
    case UsbWireKind::Suspend: usbPortSuspend(); break;
    case UsbWireKind::Resume: usbPortResume(); break;
    case UsbWireKind::Control: {
        bool in = r.setup.bmRequestType & 0x80;
        std::vector<uint8_t> buf = in ? std::vector<uint8_t>(r.setup.wLength) : r.data;
        UsbResult res = usbPortControl(r.setup, buf.data(), int(r.timeoutMs));
        return resultReply(r.kind, res, in ? std::move(buf) : std::vector<uint8_t>{});
    }
    case UsbWireKind::BulkOut:
        return resultReply(r.kind, usbPortBulkOut(r.endpoint, r.data.data(), r.data.size(), int(r.timeoutMs)), {});
    case UsbWireKind::BulkIn:
    case UsbWireKind::InterruptIn: {
        std::vector<uint8_t> buf(r.length);
        auto transfer = r.kind == UsbWireKind::BulkIn ? usbPortBulkIn : usbPortInterruptIn;
        UsbResult res = transfer(r.endpoint, buf.data(), buf.size(), int(r.timeoutMs));
        return resultReply(r.kind, res, std::move(buf));
    }
    }
    return {r.kind, 0, 0, {}};
}
