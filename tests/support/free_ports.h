// Finding a host port offset under which the servers' ports are free, so that
// tests running side by side do not bind one another's ports.
//
// A bind check alone is not enough: an instrument restarting its network
// leaves its ports free for a moment, and another test may pick an offset
// that lands on them. So every test process reserves all the instrument's
// ports under its offset, by holding a lock on a file per port in a folder
// shared with the Python helper (tests/support/duo_e2e/instrument.py). A lock
// goes with the process that holds it, whatever way that process ends.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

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
// ports (all below 5200) then stay below the host's ephemeral ports (32768
// and up), so that no client connection of another test can take one.
constexpr int kFirstOffset = 10000;
constexpr int kOffsets = 17000;

// Every port the instrument may listen on (TCP and UDP alike): FTP, telnet,
// HTTP, NetBIOS, the log server and the control and SCPI ports.
inline std::vector<int> instrumentPorts() {
    std::vector<int> ports{21, 23, 80, 137, 1234};
    for (int port = 5000; port <= 5100; ++port) ports.push_back(port);
    return ports;
}

inline std::string portReservationFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/duo-test-ports-" +
                         std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// The locks this process holds: on the ports of one offset at a time.
struct PortReservation {
    int offset = -1;
    std::vector<int> locks;

    void release() {
        for (int fd : locks) ::close(fd);
        locks.clear();
        offset = -1;
    }

    // Locks every instrument port under `candidate`; false (holding none of
    // them) when another process holds one.
    bool take(int candidate) {
        static const std::string folder = portReservationFolder();
        std::vector<int> taken;
        for (int port : instrumentPorts()) {
            std::string path = folder + "/" + std::to_string(port + candidate);
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (fd >= 0) ::close(fd);
                for (int t : taken) ::close(t);
                return false;
            }
            taken.push_back(fd);
        }
        release();
        locks = std::move(taken);
        offset = candidate;
        return true;
    }
};

inline PortReservation& processPortReservation() {
    static PortReservation reservation;
    return reservation;
}

// An offset reserved for this process under which every port of `ports` is
// free now. The process keeps its offset while those ports stay free.
inline int freePortOffset(std::initializer_list<int> ports) {
    PortReservation& held = processPortReservation();
    if (held.offset >= 0 && portsFreeAt(held.offset, ports)) return held.offset;
    // Every offset once, in an order of its own for each process: with many
    // instruments running a few hundred draws at random could all miss the
    // few offsets still free.
    std::vector<int> order(kOffsets);
    for (int i = 0; i < kOffsets; ++i) order[static_cast<std::size_t>(i)] = kFirstOffset + i;
    std::shuffle(order.begin(), order.end(), std::mt19937(std::random_device{}()));
    for (int candidate : order) {
        PortReservation trial;
        if (!trial.take(candidate)) continue;
        if (!portsFreeAt(candidate, ports)) {
            trial.release();
            continue;
        }
        held.release();
        held.locks = std::move(trial.locks);
        held.offset = candidate;
        trial.locks.clear();
        return candidate;
    }
    return kFirstOffset;
}
