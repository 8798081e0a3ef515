// Registry of named register handles (latches) for diagnostics: every
// assembly registers its registers and fields by name while it is built; the
// diagnostic latch commands list them, select one by name and read or write
// it.  The manager does not own the handles.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "src/hardware/framework/address_handle.h"

class LatchManager {
public:
    using Latch = std::pair<std::string, AddressHandle*>;
    using LatchMap = std::map<std::string, AddressHandle*>;  // by name, case-sensitive

    // A name already registered keeps its first handle.
    bool Add(Latch latch);
    // Every name in order, with its value read through the handle when
    // showValues; false when nothing is registered.
    bool List(bool showValues);
    // False (selection unchanged) for a name not registered.
    bool SetActive(std::string name);
    bool GetActive(const char*& name) const;
    bool SetValue(uint64_t value);
    bool GetValue(uint64_t& value);

private:
    LatchMap managedLatches;
    std::string activeName;
    AddressHandle* activeAH = nullptr;
};

extern LatchManager* latchManager;
