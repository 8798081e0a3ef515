#include "src/common/notifier.h"

NotifierBase::NotifierBase(EventBase* events)
    : Events(events), m_guardSem(semBCreate(SEM_Q_FIFO, SEM_FULL)) {
    // One listener set per bit, from 0x1 up to the first bit the events lack.
    for (uint32_t bit = 0x1; bit != 0 && (Events->event_masks & bit) != 0; bit <<= 1)
        m_eventMap[bit] = new std::set<ListenerBase*>;
}

NotifierBase::~NotifierBase() {
    for (auto& entry : m_eventMap) delete entry.second;
    if (m_guardSem != nullptr) semDelete(m_guardSem);
}

bool NotifierBase::attach(uint32_t mask, ListenerBase* listener) {
    mask &= Events->event_masks;
    if (mask == 0) return false;
    bool allNew = true;
    Lock();
    for (auto& [bit, listeners] : m_eventMap)
        if ((mask & bit) != 0 && !listeners->insert(listener).second) allNew = false;
    Unlock();
    return allNew;
}

bool NotifierBase::detach(ListenerBase*) {
    Lock();
    Unlock();
    return false;
}

void NotifierBase::notify(uint32_t event) {
    Lock();
    Events->SetEvent(event);
    auto found = m_eventMap.find(event);
    if (found != m_eventMap.end())
        for (ListenerBase* listener : *found->second) listener->eventOccurred(this);
    Unlock();
}

void NotifierBase::Lock() { semTake(m_guardSem, WAIT_FOREVER); }
void NotifierBase::Unlock() { semGive(m_guardSem); }
