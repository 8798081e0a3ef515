// The messages of the USB cable socket (usb_cable_socket.h): what the PC's
// client asks of the host port (usb_port.h) and what it is answered.
//
// Every message is a 32-bit length (little-endian, as every field) and that
// many bytes: a kind byte and the kind's fields.
//
//   request                 fields after the kind
//   1 attach                speed offered (0 full, 1 high)
//   2 detach, 3 reset,
//   4 suspend, 5 resume     none
//   6 control               setup packet (8 bytes), time limit (u32 ms),
//                           the OUT data stage (wLength bytes; none for IN)
//   7 bulk OUT              endpoint (1..15), time limit, the data
//   8 bulk IN,
//   9 interrupt IN          endpoint (1..15), time limit, length (u32)
//
// The answer: the request's kind, the error (u32: 0, or the errno numbers
// of usb_port.h: EPIPE, ETIMEDOUT, ENODEV, EOVERFLOW), the bytes moved
// (u32), then what came in (the bytes moved of an IN or a control read;
// for attach and reset one byte, 1 when high speed was granted).  A client
// that comes while another is served gets one attach answer with EBUSY,
// unasked, and is closed.
//
// Bounds (chosen): a transfer carries at most kUsbWireMaxTransfer bytes,
// a time limit is at most kUsbWireMaxTimeoutMs.  A message outside them, of
// an unknown kind or whose length does not fit its kind is malformed: the
// socket closes the connection on it without carrying out anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/usbdev/usb_port.h"

// 2 MiB: above a 1 MiB transfer with its 12-byte header and 511 bytes of
// room for a packet's padding, the largest a USBTMC client on a PC asks for.
constexpr uint32_t kUsbWireMaxTransfer = 1u << 21;
constexpr uint32_t kUsbWireMaxTimeoutMs = 600000;
constexpr uint32_t kUsbWireMaxMessage = 1 + 1 + 4 + kUsbWireMaxTransfer;

enum class UsbWireKind : uint8_t {
    Attach = 1,
    Detach = 2,
    Reset = 3,
    Suspend = 4,
    Resume = 5,
    Control = 6,
    BulkOut = 7,
    BulkIn = 8,
    InterruptIn = 9,
};

struct UsbWireRequest {
    UsbWireKind kind = UsbWireKind::Detach;
    UsbSpeed speed = UsbSpeed::High;   // attach
    UsbPortSetup setup{};                  // control
    uint8_t endpoint = 0;              // bulk and interrupt
    uint32_t timeoutMs = 0;            // control, bulk and interrupt
    uint32_t length = 0;               // IN: the room the client has
    std::vector<uint8_t> data;         // control OUT and bulk OUT
};

struct UsbWireReply {
    UsbWireKind kind = UsbWireKind::Detach;
    uint32_t error = 0;
    uint32_t bytes = 0;
    std::vector<uint8_t> data;
};

enum class UsbWireStep { Message, More, Malformed };

// Gathers a connection's bytes and takes complete messages out of them.
// Once a message is malformed the reader stays so.
class UsbWireReader {
public:
    void feed(const uint8_t* bytes, size_t n);
    UsbWireStep next(UsbWireRequest* out);

private:
    std::vector<uint8_t> pending_;
    size_t taken_ = 0;   // bytes of pending_ already handed out
    bool malformed_ = false;
};

// The body of a message (without its length): false when it is malformed.
bool usbWireDecodeRequest(const uint8_t* body, size_t n, UsbWireRequest* out);
bool usbWireDecodeReply(const uint8_t* body, size_t n, UsbWireReply* out);
// Whole messages, length included.
std::vector<uint8_t> usbWireEncodeRequest(const UsbWireRequest& r);
std::vector<uint8_t> usbWireEncodeReply(const UsbWireReply& r);

// Carries a request out on the host port.
UsbWireReply usbWireCarryOut(const UsbWireRequest& r);
