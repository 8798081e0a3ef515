// Finding a host port offset under which the servers' ports are free, so that
// tests running side by side do not bind one another's ports.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>

// Whether every port + offset can be bound now.
inline bool portsFreeAt(int offset, std::initializer_list<int> ports) {
    for (int port : ports) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(static_cast<uint16_t>(port + offset));
        bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (!bound) return false;
    }
    return true;
}

// Offsets are drawn from kFirstOffset..kFirstOffset+kOffsets-1: the servers'
// ports (all below 5800) then stay below the host's ephemeral ports (32768
// and up), so that no client connection of another test can take one.
constexpr int kFirstOffset = 10000;
constexpr int kOffsets = 17000;

// An offset with every port free, tried in a sequence drawn from the process
// id (pidStep) and the attempt (attemptStep); kFirstOffset when none is found.
inline int freePortOffset(std::initializer_list<int> ports, int pidStep, int attemptStep) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        int offset = kFirstOffset + ((getpid() * pidStep + attempt * attemptStep) % kOffsets);
        if (portsFreeAt(offset, ports)) return offset;
    }
    return kFirstOffset;
}
