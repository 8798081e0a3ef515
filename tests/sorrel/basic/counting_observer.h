// An observer that counts its updates and names the subjects that sent them.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "sorrel/basic/simple_subject.h"

class CountingObserver : public CSimpleObserver {
public:
    void update(ISubject* subject) override {
        ++updates;
        from.push_back(subject);
        if (onUpdate) onUpdate(subject);
    }
    ~CountingObserver() override { stopWatching(); }

    int updates = 0;
    std::vector<ISubject*> from;
    std::function<void(ISubject*)> onUpdate;
};

// Records the order in which observers are called.
class OrderObserver : public CSimpleObserver {
public:
    explicit OrderObserver(std::vector<const void*>* log) : log(log) {}
    void update(ISubject*) override { log->push_back(this); }

    std::vector<const void*>* log;
};
