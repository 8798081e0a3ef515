// Where the SYSTem:COMMunicate:LAN queries take their answers from: the LAN
// manager (lan_query_source.cpp).  Without a source, or for an entry left
// empty, the queries answer as for a LAN that is not running: zero
// addresses, empty names, and a restart that is ignored.
#pragma once

#include <cstddef>
#include <cstdint>

struct LanQuerySource {
    uint32_t (*getNvIPAddress)();
    uint32_t (*getNvSubnetMask)();
    uint32_t (*getNvDefaultGateway)();
    uint32_t (*getCurIPAddress)();
    uint32_t (*getCurSubnetMask)();
    uint32_t (*getCurDefaultGateway)();
    // The texts are copied into `text` (room `size`, always NUL-terminated).
    void (*getCurMACAddress)(char* text, size_t size);
    bool (*hostnameExists)();
    void (*getCurHostname)(char* text, size_t size);
    void (*getCurDomainName)(char* text, size_t size);
    bool (*restartNetwork)();
};

// Null: no LAN at all.
extern const LanQuerySource* lanQuerySource;

// Room of the answers, the terminator included: a dotted quad, the MAC text,
// and the longest host and domain names the LAN manager keeps.
inline constexpr size_t LANQ_ADDRESS_TEXT = 16;
inline constexpr size_t LANQ_MAC_TEXT = 18;
inline constexpr size_t LANQ_HOSTNAME_TEXT = 128;
inline constexpr size_t LANQ_DOMAINNAME_TEXT = 256;
