// Class-based notification: a notifier announces single-bit events, described
// by an EventBase, to the listeners attached to each bit.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "platform/kernel.h"

enum EventType {
    SYSTEM_EVENTS_TYPE = 0,
    BATTERY_EVENTS_TYPE = 1,
    FAN_EVENTS_TYPE = 2,
};

class EventBase {
public:
    EventBase() = default;
    virtual ~EventBase() = default;

    uint32_t GetEvent() const { return m_event; }
    void SetEvent(uint32_t event) { m_event = event; }
    EventType GetEventType() const { return m_eventType; }
    void SetEventType(EventType type) { m_eventType = type; }
    void UpdateEventMasks(uint32_t bits) { event_masks |= bits; }

    uint32_t event_masks = 0;  // the bits this source can raise

protected:
    uint32_t m_event = 0;
    EventType m_eventType = SYSTEM_EVENTS_TYPE;
};

class NotifierBase;

class ListenerBase {
public:
    ListenerBase() = default;
    virtual ~ListenerBase() = default;
    virtual void eventOccurred(NotifierBase* notifier) = 0;
};

class NotifierBase {
public:
    explicit NotifierBase(EventBase* events);
    virtual ~NotifierBase();
    NotifierBase(const NotifierBase&) = delete;
    NotifierBase& operator=(const NotifierBase&) = delete;

    bool attach(uint32_t mask, ListenerBase* listener);
    bool detach(ListenerBase* listener);
    virtual void notify(uint32_t event);

    uint32_t GetEvent() const { return Events->GetEvent(); }
    EventType GetEventType() const { return Events->GetEventType(); }
    void Lock();
    void Unlock();

protected:
    EventBase* Events;  // not owned
    std::map<uint32_t, std::set<ListenerBase*>*> m_eventMap;
    SEM_ID m_guardSem;   // m_eventMap (Lock, Unlock; a binary semaphore used as a lock)
};
