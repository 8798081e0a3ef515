// Resource strings of the I/O library: what a session opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class ResourceKind { socket, vxi11, gpib, usb };

struct Resource {
    ResourceKind kind = ResourceKind::socket;
    int board = 0;           // the n of TCPIP[n] or GPIB[n]
    std::string host;        // socket and VXI-11
    uint16_t port = 0;       // socket
    std::string device;      // VXI-11 (inst0 when not given)
    int address = 0;         // GPIB primary address, 0 to 30
    uint16_t vendor = 0;     // USB: the device's vendor and product identifiers,
    uint16_t product = 0;    //   its serial number and USBTMC interface
    std::string serial;
    int interface = 0;

    // The resource's canonical string (upper-case words, board written out).
    std::string canonical() const;
};

// Parses TCPIP[n]::host::port::SOCKET, TCPIP[n]::host[::device]::INSTR,
// GPIB[n]::addr::INSTR and USB[n]::vendor::product::serial[::interface]::INSTR
// (identifiers decimal or 0x hex; words ignore case); nullopt for anything
// else.
std::optional<Resource> parse_resource(std::string_view text);

// The resource a typed instrument text stands for: one without "::" is a
// bare network address or host name, TCPIP0::<text>::INSTR.
std::string instrument_resource(std::string_view text);

// True when `text` matches the search expression `pattern` ("?" one
// character, "*" any run), ignoring case.
bool matches_expression(std::string_view pattern, std::string_view text);
