/*
 * Keeps a name-ordered map of register handles and one selected entry. SetActive copies the name
 * and handle out of the map, and the Get and Set methods work on that copy, so they return false
 * until a SetActive has succeeded.
 */
#include "src/hardware/framework/latch_manager.h"

#include "src/utils/logging.h"

LatchManager* latchManager = nullptr;

bool LatchManager::Add(Latch latch) {
    managedLatches.insert(std::move(latch));
    return true;
}

bool LatchManager::List(bool showValues) {
    if (managedLatches.empty()) return false;
    for (const auto& [name, handle] : managedLatches) {
        vantor1_printf(logLevelFatal, "%s", name.c_str());
        if (!showValues) {
            vantor1_printf(logLevelFatal, "\n");
            continue;
        }
        uint64_t v = 0;
        handle->Read(v);
        // Four 16-bit groups, highest first: v = 0x0000000100020003 prints as 0x0000 0001 0002
        // 0003.
        vantor1_printf(logLevelFatal, " = 0x%04X %04X %04X %04X\n", unsigned(v >> 48) & 0xFFFF,
                       unsigned(v >> 32) & 0xFFFF, unsigned(v >> 16) & 0xFFFF, unsigned(v) & 0xFFFF);
    }
    return true;
}

bool LatchManager::SetActive(std::string name) {
    auto it = managedLatches.find(name);
    if (it == managedLatches.end()) return false;
    activeName = it->first;
    activeAH = it->second;
    return true;
}

bool LatchManager::GetActive(const char*& name) const {
    if (activeAH == nullptr) return false;
    // The pointer goes into activeName itself, so it holds only until the next successful
    // SetActive.
    name = activeName.c_str();
    return true;
}

bool LatchManager::SetValue(uint64_t value) {
    if (activeAH == nullptr) return false;
    activeAH->Write(value);
    return true;
}

bool LatchManager::GetValue(uint64_t& value) {
    if (activeAH == nullptr) return false;
    activeAH->Read(value);
    return true;
}
