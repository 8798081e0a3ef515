// The PC's end of the USB device port's cable: a host controller driving
// the board's USB device chip (platform/usbdev/sx2_chip.h).
//
// Transfers go as a host controller moves them: packets of the size the
// chip's endpoint has at the granted speed, each with its data toggle; a
// refused packet (NAK) is tried again when the chip's FIFOs or answers
// change, never by polling; an IN transfer ends with a short or zero-length
// packet or when the buffer is full.  Results: error 0, EPIPE for a stall,
// ETIMEDOUT when the time limit (milliseconds) ran out, ENODEV with no
// device on the bus, EOVERFLOW for a packet larger than the room left;
// `bytes` counts what moved either way.  On the simulated clock the limit
// counts the meter's simulated time while the transfer is refused, so that
// a busy host makes a transfer slower but never cuts it short; on the real
// clock and the virtual one (tests) it counts the host's.  A control
// transfer that clears an endpoint's halt resets the host's toggle of that
// endpoint, and SET_CONFIGURATION every endpoint's, as host stacks do.
// Callable from a host thread or a task (which gives the CPU up while it
// waits).
#pragma once

#include <cstddef>
#include <cstdint>

enum class UsbSpeed { Full, High };

struct UsbPortSetup {
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;
};

struct UsbResult {
    int error = 0;
    size_t bytes = 0;
};

// The cable: attach at a speed (false while the chip keeps off the bus) and
// reset the bus; detach (the bus goes idle); suspend and resume the bus.
bool usbPortAttach(UsbSpeed speed);
void usbPortDetach();
void usbPortReset();
void usbPortSuspend();
void usbPortResume();
bool usbPortHighSpeed();

UsbResult usbPortControl(const UsbPortSetup& setup, uint8_t* data, int timeoutMs);
UsbResult usbPortBulkOut(int endpoint, const uint8_t* data, size_t n, int timeoutMs);
UsbResult usbPortBulkIn(int endpoint, uint8_t* data, size_t n, int timeoutMs);
UsbResult usbPortInterruptIn(int endpoint, uint8_t* data, size_t n, int timeoutMs);
// A host controller's handshake does not wait for the device's processor:
// the device's chip acknowledges a packet, and its interrupt reaches the
// processor after.  A caller that answers a client of its own (the cable
// socket) carries a request out inside this scope, on one thread, and
// answers; the end of the scope then lets in the interrupts that the
// request's last cable step latched.  An earlier step's are let in before
// the next step or a wait, as outside the scope.
class UsbPortLateInputs {
public:
    UsbPortLateInputs();
    ~UsbPortLateInputs();
    UsbPortLateInputs(const UsbPortLateInputs&) = delete;
    UsbPortLateInputs& operator=(const UsbPortLateInputs&) = delete;
};

// What a host does after attach: the device descriptor, address 1, the
// configuration descriptor, SET_CONFIGURATION with its value; 0 or the
// first failing transfer's error.
int usbPortEnumerate(int timeoutMs);
