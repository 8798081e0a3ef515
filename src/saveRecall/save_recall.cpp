/*
 * Keeps the table of register names and used flags in memory, writes it back to its file when a
 * register is saved, cleared or renamed, and runs the saving and recalling of whole states. The
 * states themselves pass through the callbacks in saveRecall_store, while this code handles only
 * the table file. The Save and Recall that take a file name open and close the file, and the ones
 * without arguments move the data in between. Construction loads the table and measures the size
 * of a state once, so the store's stream callback and the state handle must be in place by then
 * for the size to be other than zero.
 */
#include "src/saveRecall/save_recall.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/kernel.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "qzl/core/savrcl.h"
#include "qzl/core/scpi_status.h"
#include "src/saveRecall/register_store.h"
#include "src/saveRecall/table_file.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/utils/version.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_haps.h"

SaveRecall* saveRecall = nullptr;

const char* const SaveRecall::stateCfgName = "StateConfiguration";

namespace {

constexpr const char* ASSERT_FILE = "src/saveRecall/save_recall";
// Compared directly with the value read from IST_lang_mode, so it must stay equal to the number
// stored there for SCPI.
constexpr int LANG_SCPI = 0;
constexpr int VERSION_SIZE = 32;

// Register n is "State" followed by n.
void defaultName(uint16_t reg, char* name) { std::snprintf(name, SaveRecall::NAME_LENGTH + 1, "State%u", reg); }

// One's complement of the 16-bit byte sum over the version text and the raw table. For the version
// "A1" (65 + 49 = 114) and table bytes adding up to 1000, the sum is 1114 or 0x045A and the result
// 0xFBA5. The registers are summed as raw memory, so any change to Register_t's layout changes the
// file format too.
uint16_t tableChecksum(const char* version, const SaveRecall::Register_t* registers) {
    uint16_t sum = 0;
    for (const char* c = version; *c != '\0'; ++c) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(*c));
    const auto* bytes = reinterpret_cast<const uint8_t*>(registers);
    for (uint32_t i = 0; i < SaveRecall::TABLE_BYTES; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
    return static_cast<uint16_t>(~sum);
}

// Without a state handle the answer is SCPI, which gives the narrower register range in
// validRegister.
Qzl_GenericEnum language() {
    Qzl_GenericEnum lang = LANG_SCPI;
    if (Is_Handle is = istateHandle; is != nullptr) is->safeRead(is, IST_lang_mode, &lang, 0, QZL_TYPE_ENUM);
    return lang;
}

// A register name copied in, cut to the name's room and terminated.
void copyName(char (&to)[SaveRecall::NAME_LENGTH + 1], const char* name) {
    // The whole field is cleared, not just terminated, because the bytes behind a short name are
    // also summed and written to the file. A name of 20 characters keeps its first 14, and the
    // last byte stays zero.
    std::memset(to, 0, sizeof to);
    std::memcpy(to, name, strnlen(name, SaveRecall::NAME_LENGTH));
}

}  // namespace

SaveRecall::SaveRecall() : SavRcl("/save/state") { Initialise(); }

SaveRecall::~SaveRecall() { delete[] registers; }

// Ends in one of three ways: no table file gives defaults with nothing used, a good file gives its
// contents, and a refused file gives default names with the used flags rebuilt. A repeated call
// reuses the array. If the allocation fails, registers stays null and the register methods refuse
// or report nothing used.
void SaveRecall::Initialise() {
    if (registers == nullptr) registers = new (std::nothrow) Register_t[TABLE_REGISTERS];
    if (registers == nullptr) {
        handle_assert_error("registers != NULL", ASSERT_FILE, __LINE__);
        return;
    }
    char path[PATH_SIZE];
    PathFromFile(stateCfgName, path);
    if (io == nullptr || !io->Exists(path)) {
        setDefaults();
    } else if (!Recall(stateCfgName)) {
        // The defaults come first because the failed Recall may already have overwritten part of
        // the array, and because they clear the used flags that keepSavedRegisters then sets.
        setDefaults();
        keepSavedRegisters();
    }
    saveSize_bytes = computeSaveSize();
}

// A damaged register table loses the names only: every register whose state
// file is there stays in use (a damaged state file is refused at its recall).
void SaveRecall::keepSavedRegisters() {
    // Only the table in memory is rebuilt here; the file is replaced at the next writeTable. The
    // caller has already made sure that io and registers are not null.
    int kept = 0;
    for (uint16_t reg = 0; reg < TABLE_REGISTERS; ++reg) {
        char path[PATH_SIZE];
        PathFromReg(static_cast<int16_t>(reg), path);
        if (!io->Exists(path)) continue;
        registers[reg].used = 1;
        ++kept;
    }
    vantor1_printf(logLevelWarning,
                   "SaveRecall: %s is damaged: register names set to their defaults, %d saved registers kept.\n",
                   stateCfgName, kept);
}

RegisterStore saveRecall_store;

void SaveRecall::setDefaults() {
    // Clears the used flags and the bytes behind each name as well; register 7 then becomes
    // "State7", unused.
    std::memset(registers, 0, TABLE_BYTES);
    for (uint16_t reg = 0; reg < TABLE_REGISTERS; ++reg) defaultName(reg, registers[reg].name);
}

uint16_t SaveRecall::computeSaveSize() {
    SavRcl_Handle s = saveRecall_store.stream != nullptr ? saveRecall_store.stream() : nullptr;
    Is_Handle is = istateHandle;
    if (s == nullptr || is == nullptr) return 0;
    // A trial save: the region is written to the stream between the start and end calls so that
    // the stream can total its size, and the order of the three calls matters.
    s->startSizeCalc(s);
    is->regionSave(is, REG_nvramRegion, s, ISV_BY_GROUP);
    return static_cast<uint16_t>(s->endSizeCalc(s));
}

void SaveRecall::ReportHappening(Qzl_Happening hap, const char* text) {
    HrScpiHandle* shr = saveRecall_reporter();
    // The text is passed as an argument rather than as the format, since it can be a register name
    // containing a percent sign.
    if (shr != nullptr) shr->writeString(shr, hap, "%s", text);
}

// ---- the table file -----------------------------------------------------------------------

bool SaveRecall::Save() {
    // The file holds the checksum, the version text without its terminator, then the 320 bytes of
    // the table (20 registers of 16). Recall reads in this same order, so the two must change
    // together.
    char version[VERSION_SIZE] = {};
    version_getVersion(version);
    uint8_t sum[table_file::CHECKSUM_BYTES];
    table_file::put16(sum, tableChecksum(version, registers));
    if (!io->Write(sum, sizeof sum)) {
        vantor1_printf(logLevelFault, "SaveRecall::Save: Write() csum failed.\n");
        return false;
    }
    if (!io->Write(version, static_cast<uint32_t>(std::strlen(version)))) {
        vantor1_printf(logLevelFault, "SaveRecall::Save: Write() version failed.\n");
        return false;
    }
    if (!io->Write(registers, TABLE_BYTES)) {
        vantor1_printf(logLevelFault, "SaveRecall::Save: Write() registers failed.\n");
        return false;
    }
    return true;
}

bool SaveRecall::Recall() {
    uint8_t sum[table_file::CHECKSUM_BYTES];
    if (!io->Read(sum, sizeof sum)) {
        ReportHappening(hap_configMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "SaveRecall::Recall: Read() csum failed.\n");
        return false;
    }
    char version[VERSION_SIZE] = {};
    version_getVersion(version);
    // Zero-filled so that the text is terminated after the read, which brings in only as many
    // characters as the running version has.
    char saved[VERSION_SIZE] = {};
    if (!io->Read(saved, static_cast<uint32_t>(std::strlen(version)))) {
        ReportHappening(hap_configMemoryLost, "saved state version is not supported");
        vantor1_printf(logLevelFault, "SaveRecall::Recall: saved state version is not supported.\n");
        return false;
    }
    // A table whose version text differs is refused. At start-up this leads Initialise to fall
    // back to default names while keeping the registers that have state files.
    if (std::strcmp(saved, version) != 0) {
        ReportHappening(hap_configMemoryLost, "saved state version is not supported");
        vantor1_printf(logLevelFault, "SaveRecall::Recall: saved state version %s is not supported.\n", saved);
        return false;
    }
    if (!io->Read(registers, TABLE_BYTES)) {
        ReportHappening(hap_configMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "SaveRecall::Recall: Read() registers failed.\n");
        return false;
    }
    // Computed on the bytes exactly as read, before the loop below terminates the names, since
    // that could alter a byte the saved checksum covers.
    uint16_t computed = tableChecksum(saved, registers);
    if (computed != table_file::get16(sum)) {
        ReportHappening(hap_configMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "SaveRecall::Recall: csum (0x%02X) failed (saved=0x%02X).\n", computed,
                       table_file::get16(sum));
        return false;
    }
    // A name as read is kept within its room whatever the file held.
    for (uint16_t reg = 0; reg < TABLE_REGISTERS; ++reg) registers[reg].name[NAME_LENGTH] = '\0';
    return true;
}

bool SaveRecall::Save(const char* file) {
    char path[PATH_SIZE];
    PathFromFile(file, path);
    if (io == nullptr || !io->Open(path, SavRclFileIo::IO_WRITE)) {
        vantor1_printf(logLevelFault, "SaveRecall::Save: Open(%s) failed.\n", path);
        return false;
    }
    // The result is held until after Close, so the file is closed even when writing failed. A
    // failed Close counts as a failed save.
    bool saved = Save();
    if (!io->Close()) {
        vantor1_printf(logLevelFault, "SaveRecall::Save: Close(%s) failed.\n", path);
        return false;
    }
    return saved;
}

bool SaveRecall::Recall(const char* file) {
    char path[PATH_SIZE];
    PathFromFile(file, path);
    if (io == nullptr || !io->Open(path, SavRclFileIo::IO_READ)) {
        ReportHappening(hap_configMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "SaveRecall: Open(%s) failed.\n", path);
        return false;
    }
    // As in Save, Close runs whatever the outcome, and its failure makes the recall fail even if
    // the table was loaded.
    bool recalled = Recall();
    if (!io->Close()) {
        vantor1_printf(logLevelFault, "SaveRecall: Close(%s) failed.\n", path);
        return false;
    }
    return recalled;
}

// The format must contain exactly one %s, which receives the table file's name. When the write
// fails, the change in memory stays in force and a storage fault is reported.
void SaveRecall::writeTable(const char* failureFormat) {
    if (Save(stateCfgName)) return;
    ReportHappening(hap_storageFault, "");
    vantor1_printf(logLevelFault, failureFormat, stateCfgName);
}

// ---- saving and recalling the state -------------------------------------------------------

bool SaveRecall::validRegister(uint16_t reg) {
    // The limit follows the language at the time of the call: register 15 passes under another
    // language but is refused while SCPI is active.
    if (language() == LANG_SCPI) {
        if (reg < NUM_REGISTERS) return true;
        handle_assert_error("reg < NUM_REGISTERS", ASSERT_FILE, __LINE__);
        return false;
    }
    if (reg < TABLE_REGISTERS) return true;
    handle_assert_error("reg < NUM_REGISTERS+9", ASSERT_FILE, __LINE__);
    return false;
}

// The register is marked used only once its state file is written, so a
// failed save never leaves a used register without a state behind it.  The
// saved state holds, as the last wexel mode of channels A and B, the sensor
// mode in force.
Qzl_Happening SaveRecall::saveState(uint16_t reg) {
    if (registers == nullptr || !validRegister(reg)) return hap_systemError;
    Is_Handle is = istateHandle;
    Qzl_GenericEnum lastWexel[2] = {};
    // The original last mode is set aside before the sensor mode replaces it, because the save
    // callback takes its values from the live state.
    for (int i = 0; i < 2 && is != nullptr; ++i) {
        Qzl_GenericEnum mode = 0;
        is->safeRead(is, IST_sense_lastWexelMode, &lastWexel[i], i, QZL_TYPE_ENUM);
        is->safeRead(is, IST_sense_sensorMode, &mode, i, QZL_TYPE_ENUM);
        is->safeWrite(is, IST_sense_lastWexelMode, &mode, i, QZL_TYPE_ENUM);
    }
    bool saved = saveRecall_store.save != nullptr && saveRecall_store.save(static_cast<short>(reg));
    // Put back before the result is examined, so the live state is restored after a failed save as
    // well.
    for (int i = 0; i < 2 && is != nullptr; ++i)
        is->safeWrite(is, IST_sense_lastWexelMode, &lastWexel[i], i, QZL_TYPE_ENUM);
    // A storage failure is reported as a happening; the return value is an error only when the
    // register was refused at the top.
    if (!saved) {
        ReportHappening(hap_storageFault, registers[reg].name);
        vantor1_printf(logLevelFault, "SaveRecall: Save of reg %d failed.\n", reg);
        return hap_OK;
    }
    registers[reg].used = 1;
    writeTable("SaveRecall: Save of %s failed.\n");
    return hap_OK;
}

Qzl_Happening SaveRecall::recallState(uint16_t reg) {
    if (registers == nullptr || !validRegister(reg)) return hap_systemError;
    // Tested before saveRecall_startRecall, so asking for an empty register does not disturb the
    // running channels.
    if (registers[reg].used != 1) return HAP_SETTINGS_CONFLICT;
    saveRecall_startRecall();
    // The lock covers just the load; stopping and restarting the channels happen outside it.
    taskLock();
    bool recalled = saveRecall_store.recall != nullptr && saveRecall_store.recall(static_cast<short>(reg));
    taskUnlock();
    if (!recalled) vantor1_printf(logLevelFault, "SaveRecall: Recall of reg %d failed.\n", reg);
    // Also runs after a failed recall, otherwise the channels stopped above would stay stopped.
    saveRecall_endRecall();
    return hap_OK;
}

// ---- the register table -------------------------------------------------------------------

void SaveRecall::clearRegister(uint16_t reg) {
    if (registers == nullptr || reg >= TABLE_REGISTERS) return;
    // Only the flag is dropped; the name stays and the state file is not touched.
    registers[reg].used = 0;
    writeTable("SaveRecall: Save of %s failed.\n");
}

int16_t SaveRecall::changeName(uint16_t reg, const char* name) {
    if (registers == nullptr || reg >= TABLE_REGISTERS || name == nullptr) return -1;
    char kept[NAME_LENGTH + 1];
    // Cut before the search so that like is compared with like: two 16-character names that share
    // their first 14 count as the same name.
    copyName(kept, name);
    uint16_t found = 0;
    // The register's own present name is found too, so renaming registers 0 to 10 to the name they
    // already have returns -1.
    if (isRegisterName(kept, &found)) return -1;
    copyName(registers[reg].name, kept);
    writeTable("SaveRecall: Save of %s failed.\n");
    return 0;
}

void SaveRecall::getName(uint16_t reg, uint8_t* name) {
    // On refusal the caller's buffer is left unwritten.
    if (registers == nullptr || reg >= NUM_REGISTERS) {
        handle_assert_error("reg < NUM_REGISTERS", ASSERT_FILE, __LINE__);
        return;
    }
    std::memcpy(name, registers[reg].name, NAME_LENGTH + 1);
}

int16_t SaveRecall::getRegisterNumber(const char* name, uint16_t* reg) { return isRegisterName(name, reg) ? 0 : -1; }

// The comparison is case-sensitive and the lowest matching register wins. The number is stored
// through reg only on a match, so reg must not be null and keeps its value otherwise.
Qzl_Boolean SaveRecall::isRegisterName(const char* name, uint16_t* reg) {
    if (registers == nullptr || name == nullptr) return 0;
    for (uint16_t r = 0; r < NUM_REGISTERS; ++r)
        if (std::strcmp(registers[r].name, name) == 0) {
            *reg = r;
            return 1;
        }
    return 0;
}

Qzl_Boolean SaveRecall::isUsed(uint16_t reg) {
    return registers != nullptr && reg < TABLE_REGISTERS && registers[reg].used == 1 ? 1 : 0;
}

// Each used register reports the same size, the one measured in Initialise.
uint16_t SaveRecall::getSize(uint16_t reg) { return isUsed(reg) ? saveSize_bytes : 0; }

// Covers all 11 registers whether used or not: a state of 2000 bytes gives 22000.
uint16_t SaveRecall::getMemoryAvailable() { return static_cast<uint16_t>(NUM_REGISTERS * saveSize_bytes); }

uint16_t SaveRecall::getMemoryUsed() {
    // Counts registers first and multiplies once: 3 used registers of 2000 bytes give 6000.
    // Registers 11 to 19 are left out, matching the total above.
    uint16_t used = 0;
    for (uint16_t reg = 0; reg < NUM_REGISTERS; ++reg)
        if (isUsed(reg)) ++used;
    return static_cast<uint16_t>(used * saveSize_bytes);
}
