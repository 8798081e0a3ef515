// The LAN subject: single-bit network events delivered to the observers
// attached to each bit.  The LAN manager is the one subject of the system.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "platform/kernel.h"

class LanSubject;

class LanObserver {
public:
    LanObserver() = default;
    virtual void Update(LanSubject* subject) = 0;

protected:
    ~LanObserver() = default;
};

class LanSubject {
public:
    static constexpr uint32_t EVENT_NETWORK_INITIALISED = 0x1;
    static constexpr uint32_t EVENT_NETWORK_RESTARTING = 0x2;
    static constexpr uint32_t EVENT_NETWORK_RESTARTED = 0x4;
    static constexpr uint32_t EVENT_NETWORK_DISCONNECTED = 0x8;
    static constexpr uint32_t EVENT_NETWORK_RECONNECTED = 0x10;
    static constexpr uint32_t EVENT_NETWORK_INITIALISATION_FAILED = 0x20;
    static constexpr uint32_t EVENT_DHCP_LEASE_RENEW_FAILED = 0x40;
    static constexpr uint32_t EVENT_AUTO_IP_ADDRESS_CONFLICT = 0x80;
    static constexpr uint32_t EVENT_LAN_IDENTIFY_START = 0x100;
    static constexpr uint32_t EVENT_LAN_IDENTIFY_END = 0x200;
    static constexpr uint32_t EVENT_LAN_FAULT = 0x400;
    static constexpr uint32_t EVENT_LAN_NO_FAULT = 0x800;
    static constexpr uint32_t EVENT_LAN_FAULT_DHCP = 0x1000;
    static constexpr uint32_t EVENT_LAN_FAULT_IP = 0x2000;
    static constexpr uint32_t EVENT_MASK = 0x3fff;

    LanSubject();
    virtual ~LanSubject();
    LanSubject(const LanSubject&) = delete;
    LanSubject& operator=(const LanSubject&) = delete;

    bool Attach(uint32_t mask, LanObserver* observer);
    bool Detach(LanObserver* observer);
    virtual void Notify(uint32_t event);

    uint32_t GetEvent() const { return m_event; }
    void SetEvent(uint32_t event) const { m_event = event; }
    void Lock() const;
    void Unlock() const;

private:
    mutable uint32_t m_event;
    std::map<uint32_t, std::set<LanObserver*>*> m_eventMap;
    SEM_ID m_guardSem;   // m_eventMap (Lock, Unlock; a binary semaphore used as a lock)
};
