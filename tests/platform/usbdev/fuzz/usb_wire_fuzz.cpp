// Fuzz target: the USB cable socket's reader and decoder.  The input is a
// connection's byte stream, cut into receives: each step is a length byte
// and that many bytes.  Every message taken out must be within the bounds
// and encode back to exactly the bytes it was read from; once the stream is
// malformed it stays so; a message is carried out on the host port with no
// device on it, which answers each transfer with ENODEV.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/usbdev/usb_wire.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool moves(UsbWireKind k) {
    return k == UsbWireKind::Control || k == UsbWireKind::BulkOut || k == UsbWireKind::BulkIn ||
           k == UsbWireKind::InterruptIn;
}

void carryOut(const UsbWireRequest& r) {
    UsbWireReply reply = usbWireCarryOut(r);
    check(reply.kind == r.kind);
    if (moves(r.kind)) check(reply.error == uint32_t(ENODEV) && reply.bytes == 0 && reply.data.empty());
    std::vector<uint8_t> m = usbWireEncodeReply(reply);
    UsbWireReply back;
    check(usbWireDecodeReply(m.data() + 4, m.size() - 4, &back));
    check(back.kind == reply.kind && back.error == reply.error && back.data == reply.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UsbWireReader reader;
    std::vector<uint8_t> stream;   // what was fed, for the round trip
    size_t consumed = 0;
    bool malformed = false;
    size_t at = 0;
    while (at < size) {
        size_t n = data[at++];
        if (n > size - at) n = size - at;
        reader.feed(data + at, n);
        stream.insert(stream.end(), data + at, data + at + n);
        at += n;
        UsbWireRequest r;
        for (UsbWireStep s; (s = reader.next(&r)) != UsbWireStep::More;) {
            if (s == UsbWireStep::Malformed) {
                malformed = true;
                break;
            }
            check(!malformed);
            check(r.timeoutMs <= kUsbWireMaxTimeoutMs && r.length <= kUsbWireMaxTransfer);
            check(r.data.size() <= kUsbWireMaxTransfer);
            std::vector<uint8_t> m = usbWireEncodeRequest(r);
            check(m.size() <= stream.size() - consumed);
            check(std::equal(m.begin(), m.end(), stream.begin() + ptrdiff_t(consumed)));
            consumed += m.size();
            carryOut(r);
        }
    }
    return 0;
}
