#include "src/common/lan_subject.h"

LanSubject::LanSubject() : m_event(EVENT_MASK), m_guardSem(semBCreate(SEM_Q_FIFO, SEM_FULL)) {
    for (uint32_t bit = 0x1; bit <= EVENT_LAN_FAULT_IP; bit <<= 1) m_eventMap[bit] = new std::set<LanObserver*>;
}

LanSubject::~LanSubject() {
    for (auto& entry : m_eventMap) delete entry.second;
    if (m_guardSem != nullptr) semDelete(m_guardSem);
}

bool LanSubject::Attach(uint32_t mask, LanObserver* observer) {
    mask &= EVENT_MASK;
    if (mask == 0) return false;
    bool allNew = true;
    Lock();
    for (auto& [bit, observers] : m_eventMap)
        if ((mask & bit) != 0 && !observers->insert(observer).second) allNew = false;
    Unlock();
    return allNew;
}

bool LanSubject::Detach(LanObserver*) {
    Lock();
    Unlock();
    return false;
}

void LanSubject::Notify(uint32_t event) {
    Lock();
    SetEvent(event);
    auto found = m_eventMap.find(event);
    if (found != m_eventMap.end())
        for (LanObserver* observer : *found->second) observer->Update(this);
    Unlock();
}

void LanSubject::Lock() const { semTake(m_guardSem, WAIT_FOREVER); }
void LanSubject::Unlock() const { semGive(m_guardSem); }
