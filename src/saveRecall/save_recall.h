// The state registers: a name and a used flag for each of the 20 registers,
// kept in "/save/state/StateConfiguration", and the steps around the saving
// and recalling of the whole instrument state into a register's own file
// (written and read by the framework manager).  While SCPI is the command
// language registers 0 to 10 are valid, under an older model's language 0
// to 19.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/savrcl.h"

class SaveRecall : public SavRcl {
public:
    static constexpr uint16_t NUM_REGISTERS = 11;
    static constexpr uint16_t TABLE_REGISTERS = NUM_REGISTERS + 9;
    static constexpr uint32_t NAME_LENGTH = 14;

    struct Register_t {
        char name[NAME_LENGTH + 1];
        Qzl_Boolean used;
    };
    static constexpr uint32_t TABLE_BYTES = TABLE_REGISTERS * sizeof(Register_t);

    SaveRecall();
    // Leaves the register screens and restores the measurement windows.
    void allDone();
    // ---- the register screen ----
    void initDisplay();
    void drawScreen();
    uint16_t GetScreenFilePt() const { return screenFilePt; }
    // The arrow keys (93 up, 97 down; others ignored) move the highlight
    // over registers 1 to 10.
    void moveCursor(char key);
    // The highlighted register's name put into the name entry, and taken
    // back from it: 1 when the register took it, else another register
    // has it.
    void editFileName();
    int16_t editFileNameDone();
    ~SaveRecall() override;

    // The table on the open file.
    bool Save() override;
    bool Recall() override;
    // The named file of "/save/state", opened, worked and closed.
    virtual bool Save(const char* file);
    virtual bool Recall(const char* file);

    // Loads the table, or gives every register its default name, empty.
    void Initialise();
    Qzl_Happening saveState(uint16_t reg);
    Qzl_Happening recallState(uint16_t reg);
    void clearRegister(uint16_t reg);
    // 0 when the register took the name (at most 14 characters are kept),
    // -1 when a register 0 to 10 already has it.
    int16_t changeName(uint16_t reg, const char* name);
    // Copies the name, terminator included, into a buffer of NAME_LENGTH+1.
    void getName(uint16_t reg, uint8_t* name);
    int16_t getRegisterNumber(const char* name, uint16_t* reg);
    Qzl_Boolean isRegisterName(const char* name, uint16_t* reg);
    Qzl_Boolean isUsed(uint16_t reg);
    uint16_t getSize(uint16_t reg);
    uint16_t getMemoryAvailable();
    uint16_t getMemoryUsed();
    void ReportHappening(Qzl_Happening hap, const char* text);

    static const char* const stateCfgName;

private:
    bool validRegister(uint16_t reg);
    void writeTable(const char* failureFormat);
    void setDefaults();
    void keepSavedRegisters();
    uint16_t computeSaveSize();

    Register_t* registers = nullptr;
    uint16_t screenFilePt = 1;   // the register highlighted on the screen, 1 to 10
    uint16_t saveSize_bytes = 0;
};

static_assert(sizeof(SaveRecall::Register_t) == 16);

// The one state-register object, made by start-up.
extern SaveRecall* saveRecall;

// The steps before and after a recall of the whole state (also around the
// writing of a learn string): the GPIB address and the command language are
// kept, the channels stopped, and afterwards the measurement objects reset,
// the channels restarted and the USB sensors told the recalled settings.
void saveRecall_startRecall();
void saveRecall_endRecall();
// Sends the channel's settings to its USB sensor, when it holds one.
void saveRecall_synchUSBSensorData(uint8_t chan);
