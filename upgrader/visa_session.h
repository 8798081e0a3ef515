// One open session of the I/O library: what each kind of resource does for
// the library's operations (visa.cpp keeps the sessions and the attributes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "upgrader/resource_string.h"
#include "upgrader/visa.h"

namespace visa {

// The attributes a session's reads and writes follow.
struct IoSettings {
    ViUInt32 timeout_ms = DEFAULT_TIMEOUT_MS;
    bool send_end = true;
    bool termchar_enabled = false;
    uint8_t termchar = '\n';
};

class Session {
public:
    virtual ~Session() = default;
    virtual uint16_t interface_type() const = 0;
    virtual ViStatus lock(ViUInt32 timeout_ms) = 0;
    virtual ViStatus unlock() = 0;
    // Writes `count` bytes; END (where the interface has one) goes with the
    // last byte when `io.send_end` is set.
    virtual ViStatus write(const uint8_t* data, std::size_t count, std::size_t* written) = 0;
    // Reads at most `count` bytes: VI_SUCCESS on END, VI_SUCCESS_TERM_CHAR,
    // VI_SUCCESS_MAX_CNT, or an error with what came so far in `got`.
    virtual ViStatus read(uint8_t* data, std::size_t count, std::size_t* got) = 0;

    IoSettings io;
};

// Opens the session of `resource`; an error status when it cannot be had.
ViStatus open_socket_session(const Resource& resource, const Configuration& config, std::unique_ptr<Session>* out);
ViStatus open_vxi11_session(const Resource& resource, std::unique_ptr<Session>* out);
ViStatus open_gpib_session(const Resource& resource, const Configuration& config, std::unique_ptr<Session>* out);
ViStatus open_usb_session(const Resource& resource, const Configuration& config, std::unique_ptr<Session>* out);

// The poll(2) time-out of a wait of `ms` (the infinite time-out waits on).
int poll_timeout(ViUInt32 ms);

// The addresses at which the GPIB controller endpoint `path` finds a
// listening interface (empty when it cannot be asked).
std::vector<int> gpib_listeners(const std::string& path);

// The resource of the device on a USB port's cable (none when no device
// answers or the cable serves another client).
std::vector<std::string> usb_devices(const UsbPort& port);

}  // namespace visa
