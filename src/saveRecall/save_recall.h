// The keepers of saved data under "/save": the state registers, the
// cal-factor tables and the frequency-dependent offset tables.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"

// The state registers: 11 in SCPI (0 to 10), each with a name of at most 14
// characters and a used flag.  The MEMory figures and name look-ups concern
// registers 0 to 10 only.
class SaveRecall {
public:
    static constexpr uint16_t NUM_REGISTERS = 11;
    static constexpr uint32_t NAME_LENGTH = 14;

    SaveRecall();

    // Marks the register empty.
    void clearRegister(uint16_t reg);
    // 0 when the register took the name, -1 when a register 0 to 10 already has it.
    int16_t changeName(uint16_t reg, char* name);
    // The register's name (reg at most 10) into a buffer of NAME_LENGTH + 1 bytes.
    void getName(uint16_t reg, uint8_t* name);
    // 0 and the first register 0 to 10 whose name equals `name`, else -1.
    int16_t getRegisterNumber(char* name, uint16_t* reg);
    Qzl_Boolean isRegisterName(char* name, uint16_t* reg);
    Qzl_Boolean isUsed(uint16_t reg);
    // The size of one saved state for a used register, else 0.
    uint16_t getSize(uint16_t reg);
    uint16_t getMemoryAvailable();
    uint16_t getMemoryUsed();
};

// The one register object, made by start-up.
extern SaveRecall* saveRecall;
