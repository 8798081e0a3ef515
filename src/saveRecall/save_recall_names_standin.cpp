// The state registers until they arrive: start-up makes the object, whose
// names and used flags are kept in memory only; a new object starts with every
// register empty and named "State<n>", and no state has a size.
#include <cstdio>
#include <cstring>

#include "src/common/standin_trace.h"
#include "src/saveRecall/save_recall.h"

SaveRecall* saveRecall = nullptr;

namespace {

constexpr uint16_t TABLE_REGISTERS = 20;

struct Register {
    char name[SaveRecall::NAME_LENGTH + 1];
    bool used;
};

Register* registers() {
    static Register table[TABLE_REGISTERS] = {};
    return table;
}

bool named(uint16_t reg, const char* name) { return std::strcmp(registers()[reg].name, name) == 0; }

}  // namespace

SaveRecall::SaveRecall() {
    standin_trace("SaveRecall");
    for (uint16_t r = 0; r < TABLE_REGISTERS; ++r) {
        registers()[r] = Register{};
        std::snprintf(registers()[r].name, sizeof registers()[r].name, "State%u", unsigned(r));
    }
}

void SaveRecall::clearRegister(uint16_t reg) {
    if (reg < TABLE_REGISTERS) registers()[reg].used = false;
}

int16_t SaveRecall::changeName(uint16_t reg, char* name) {
    if (reg >= TABLE_REGISTERS || name == nullptr) return -1;
    for (uint16_t r = 0; r < NUM_REGISTERS; ++r)
        if (named(r, name)) return -1;
    Register& target = registers()[reg];
    std::memset(target.name, 0, sizeof target.name);
    std::strncpy(target.name, name, NAME_LENGTH);
    return 0;
}

void SaveRecall::getName(uint16_t reg, uint8_t* name) {
    if (reg < NUM_REGISTERS) std::memcpy(name, registers()[reg].name, NAME_LENGTH + 1);
}

int16_t SaveRecall::getRegisterNumber(char* name, uint16_t* reg) {
    for (uint16_t r = 0; r < NUM_REGISTERS; ++r) {
        if (named(r, name)) {
            *reg = r;
            return 0;
        }
    }
    return -1;
}

Qzl_Boolean SaveRecall::isRegisterName(char* name, uint16_t* reg) { return getRegisterNumber(name, reg) == 0; }

Qzl_Boolean SaveRecall::isUsed(uint16_t reg) { return reg < TABLE_REGISTERS && registers()[reg].used; }

uint16_t SaveRecall::getSize(uint16_t) { return 0; }

uint16_t SaveRecall::getMemoryAvailable() { return 0; }

uint16_t SaveRecall::getMemoryUsed() { return 0; }
