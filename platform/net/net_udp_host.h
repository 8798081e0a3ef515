// A UDP socket of the host's own stack (used by the PC and the namespace back ends).
#pragma once

#include "platform/net/net_stack.h"

#include <atomic>

class HostUdpSocket : public NetUdpSocket {
public:
    explicit HostUdpSocket(int fd);   // takes the descriptor over
    ~HostUdpSocket() override;
    int bind(uint16_t port) override;
    int allowBroadcast() override;
    int sendTo(uint32_t address, uint16_t port, const void* data, int length) override;
    int sendToInstrumentPort(uint32_t address, uint16_t port, const void* data, int length) override;
    int recvFrom(void* buffer, int length, uint32_t* address, uint16_t* port) override;
    void shutdown() override;

private:
    int fd_;
    std::atomic<bool> closed_{false};
};
