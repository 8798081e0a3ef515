/*
 * Holds frequency and offset points in one array of tables per set: the meter's own tables, stored
 * in files with a checksum, and two in-memory mirrors of the tables in the USB sensors on channels
 * C and D. Edits change a table in place and end in SaveChange, which writes own tables to storage
 * and leaves mirrors alone. Frequencies are kept in whole kHz and offsets as ratios, with a
 * separate count for each list, so the two lists can arrive one after the other. A mirror is
 * filled in a fixed order, names, counts, then values, because each step uses what the one before
 * stored. Channels take up and give up a table through state items, written by tableOnOff and
 * switchOff.
 */
#include "src/saveRecall/fdo_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/usb_sensor_link.h"
#include "src/meas/utils.h"
#include "src/saveRecall/register_store.h"
#include "src/saveRecall/table_file.h"
#include "src/saveRecall/table_state.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/status_haps.h"

FdoTable* fdoTable = nullptr;

namespace {

using table_file::get16;
using table_file::get32;
using table_file::getDouble;
using table_file::put16;
using table_file::put32;
using table_file::putDouble;

// The name starts at byte 0, the two counts are at 16 and 18, and bytes 20 to 23 are padding.
// Point i starts at 24 + 16 * i, so point 2 is at 56, with its frequency in the first four bytes
// and its offset eight bytes in. Changing either number makes stored files unreadable.
constexpr uint32_t POINTS_OFFSET = 24;
constexpr uint32_t POINT_BYTES = 16;
constexpr uint32_t USB_TIMEOUT = 8000;   // ms
constexpr size_t CATALOGUE_SIZE = 500;

// Indexed by table number in loadDefault. If TABLES grows, names must be added too, or the new
// entries are null pointers handed to strncpy.
const char* const defaultNames[FdoTable::TABLES] = {"CUSTOM_A", "CUSTOM_B", "CUSTOM_C", "CUSTOM_D", "CUSTOM_E",
                                                    "CUSTOM_F", "CUSTOM_G", "CUSTOM_H", "CUSTOM_I", "CUSTOM_J"};
// Indexed by set in selected(), so the order has to stay own, channel C, channel D.
const char* const assertTexts[FdoTable::SETS] = {"selectedTable != INVALID_TABLE_NUM",
                                                 "selectedTableUSBChC != INVALID_TABLE_NUM",
                                                 "selectedTableUSBChD != INVALID_TABLE_NUM"};

// The record as it stands in the file; pad bytes are written as zero.
void encode(const FdoTable::fdoTable_t& t, uint8_t* out) {
    // The buffer comes in uninitialised from Save. Clearing it first keeps stray stack bytes out
    // of the file and gives equal tables equal records and checksums.
    std::memset(out, 0, FdoTable::RECORD_BYTES);
    std::memcpy(out, t.name, sizeof t.name);
    put16(out + 16, t.freqPts);
    put16(out + 18, t.offsetPts);
    for (uint32_t i = 0; i < FdoTable::SLOTS; ++i) {
        uint8_t* p = out + POINTS_OFFSET + i * POINT_BYTES;
        put32(p, t.fdoPoints[i].freq);
        putDouble(p + 8, t.fdoPoints[i].offset);
    }
}

void decode(const uint8_t* in, FdoTable::fdoTable_t& t) {
    std::memcpy(t.name, in, sizeof t.name);
    // A stored name that fills the whole field without a terminator would otherwise let later
    // string calls run past it.
    t.name[FdoTable::NAME_LENGTH] = '\0';
    t.freqPts = get16(in + 16);
    t.offsetPts = get16(in + 18);
    for (uint32_t i = 0; i < FdoTable::SLOTS; ++i) {
        const uint8_t* p = in + POINTS_OFFSET + i * POINT_BYTES;
        t.fdoPoints[i].freq = get32(p);
        t.fdoPoints[i].offset = getDouble(p + 8);
    }
}

// Each item holds one flag per table, so callers index it by table number. Any value other than A,
// B or C falls through to channel D's item, which is why tableOnOff checks the channel range
// before it asks.
const Is_IdStruct* onOffFlags(channel_t channel) {
    switch (channel) {
    case CHANNEL_A: return IST_fdo_tableOnOffChA;
    case CHANNEL_B: return IST_fdo_tableOnOffChB;
    case CHANNEL_C: return IST_fdo_tableOnOffChC;
    default: return IST_fdo_tableOnOffChD;
    }
}

// Needs the channels to count up from 0 without gaps: 2 gives 'C'.
char channelLetter(channel_t channel) { return static_cast<char>('A' + channel); }

// A count from the sensor, kept within the table's slots.
uint16_t clampPoints(double reported, const char* what, channel_t channel) {
    double points = std::trunc(reported);
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0; `points
    // < 0` would let it through to the integer cast. After the truncation above, 12.7 counts as
    // 12, while -3 ends as 0.
    if (!(points >= 0)) points = 0;
    // The limit is the size of the value array in grabUSBFdoData, and it also keeps the later cast
    // to 16 bits in range.
    if (points > FdoTable::EDIT_SLOTS) {
        vantor1_printf(logLevelFault, "FdoTable: sensor %c reports %.0f %s points; %d kept.\n", channelLetter(channel),
                       points, what, FdoTable::EDIT_SLOTS);
        points = FdoTable::EDIT_SLOTS;
    }
    return static_cast<uint16_t>(points);
}

std::string trimmed(const char* token) {
    std::string s = token;
    size_t first = s.find_first_not_of(" \t\r\n");
    // A blank token has no first character, and substr would throw if given npos. The catalogue
    // reader drops the empty result.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Initialise runs during construction, so stored tables are loaded only if `io` is already set by
// then; otherwise the own tables start as defaults.
FdoTable::FdoTable() : SavRcl("/save/fdoTables") { Initialise(); }

FdoTable::~FdoTable() {
    // delete[] accepts null, so a set whose allocation failed needs no test of its own.
    for (fdoTable_t* set : tables) delete[] set;
}

// The forms without a table number touch no storage and report success. Tables are written one at
// a time as they change, and read one at a time in Initialise.
bool FdoTable::Save() { return true; }
bool FdoTable::Recall() { return true; }

// Clearing the whole record sets both counts to 0, so getOffset answers 1.0 for a default table,
// and it supplies the terminator that strncpy leaves out when a name fills NAME_LENGTH.
void FdoTable::loadDefault(fdoTable_t& t, uint16_t table) {
    std::memset(&t, 0, sizeof t);
    std::strncpy(t.name, defaultNames[table], NAME_LENGTH);
}

// May run again: arrays that already exist are reused, while contents, selection and highlight
// start over. A failed allocation ends it at once, before any table is filled.
void FdoTable::Initialise() {
    static const char* const arrayAsserts[SETS] = {"fdoTables != NULL", "fdoTablesUSBChC != NULL",
                                                   "fdoTablesUSBChD != NULL"};
    for (int set = 0; set < SETS; ++set) {
        if (tables[set] == nullptr) tables[set] = new (std::nothrow) fdoTable_t[TABLES];
        if (tables[set] == nullptr) {
            handle_assert_error(arrayAsserts[set], "src/saveRecall/fdo_table", __LINE__);
            return;
        }
        selectedTables[set] = INVALID_TABLE_NUM;
        highlightedTable[set] = 0;
    }
    for (uint16_t t = 0; t < TABLES; ++t) {
        // Mirrors carry the default names until getUSBFdoTableNames replaces them with the
        // sensor's.
        loadDefault(at(FDO_SET_USB_C, t), t);
        loadDefault(at(FDO_SET_USB_D, t), t);
        char path[PATH_SIZE];
        PathFromReg(static_cast<int16_t>(t), path);
        // Exists is asked first because Recall reports a storage fault for a file it can't open,
        // and a table that was never saved is no fault. A failed Recall may already have
        // overwritten the table, so the defaults below must replace it entirely.
        if (io != nullptr && io->Exists(path) && Recall(path, t)) continue;
        loadDefault(own(t), t);
    }
}

void FdoTable::ReportHappening(int16_t hap, const char* text) {
    HrScpiHandle* shr = saveRecall_reporter();
    // Without a reporter the happening is dropped. The text is passed as an argument to "%s", so a
    // percent sign in it isn't read as a format.
    if (shr != nullptr) shr->writeString(shr, hap, "%s", text);
}

// Decides which set the operations on the highlighted table act on. Channel C wins if both flags
// are set, and with neither set it is the own tables.
FdoSet FdoTable::screenSet() const {
    if (USBFdoTablesScreenChCEnable) return FDO_SET_USB_C;
    if (USBFdoTablesScreenChDEnable) return FDO_SET_USB_D;
    return FDO_SET_OWN;
}

// ---- files ----------------------------------------------------------------------------------

bool FdoTable::Save(uint16_t table) {
    char path[PATH_SIZE];
    PathFromReg(static_cast<int16_t>(table), path);
    if (io == nullptr || !io->Open(path, SavRclFileIo::IO_WRITE)) {
        vantor1_printf(logLevelFault, "FdoTable:Save: Open(%s) failed.\n", path);
        return false;
    }
    // This overload writes to the file just opened. Its result is kept until after Close, so the
    // file is closed even when a write failed, and a failed Close turns a good write into a failed
    // save.
    bool saved = Save(path, table);
    if (!io->Close()) {
        vantor1_printf(logLevelFault, "FdoTable:Save: Close(%s) failed.\n", path);
        return false;
    }
    return saved;
}

// Expects the file to be open already; the unnamed path only tells this overload apart. The
// checksum goes first and covers the whole record, padding included, and Recall(table) reads in
// the same order.
bool FdoTable::Save(const char*, uint16_t table) {
    uint8_t record[RECORD_BYTES];
    encode(own(table), record);
    uint8_t sum[table_file::CHECKSUM_BYTES];
    put16(sum, table_file::checksum(record, RECORD_BYTES));
    return io->Write(sum, sizeof sum) && io->Write(record, RECORD_BYTES);
}

bool FdoTable::Recall(const char* file, uint16_t table) {
    if (io == nullptr || !io->Open(file, SavRclFileIo::IO_READ)) {
        ReportHappening(hap_calMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "FdoTable:Recall: Open(%s) failed.\n", file);
        return false;
    }
    // Reads from the file just opened. As in Save, the file is closed whether or not the read
    // succeeded.
    bool recalled = Recall(table);
    if (!io->Close()) {
        vantor1_printf(logLevelFault, "FdoTable:Recall: Close(%s) failed.\n", file);
        return false;
    }
    return recalled;
}

bool FdoTable::Recall(uint16_t table) {
    uint8_t sum[table_file::CHECKSUM_BYTES];
    if (!io->Read(sum, sizeof sum)) {
        ReportHappening(hap_calMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "FdoTable::Recall: Read() table %d csum failed.\n", table);
        return false;
    }
    uint8_t record[RECORD_BYTES];
    if (!io->Read(record, RECORD_BYTES)) {
        ReportHappening(hap_calMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "FdoTable::Recall: Read() table %d failed.\n", table);
        return false;
    }
    // Decoding comes before the checksum test, so the table in memory is overwritten even when
    // this returns false. A caller must then replace the contents, as Initialise does with the
    // defaults.
    decode(record, own(table));
    uint16_t computed = table_file::checksum(record, RECORD_BYTES);
    if (computed != get16(sum)) {
        ReportHappening(hap_calMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "FdoTable::Recall: table %d checksum 0x%04x, saved 0x%04x.\n", table, computed,
                       get16(sum));
        return false;
    }
    return true;
}

// Mirror tables live in memory only: the sensor keeps its own.
void FdoTable::SaveChange(FdoSet set, uint16_t table) {
    // Returns at once for a mirror and after a good save. If the save fails, the change stays in
    // memory and is reported, but the editing method that called still returns its normal result.
    if (set != FDO_SET_OWN || Save(table)) return;
    ReportHappening(hap_storageFault, "");
    vantor1_printf(logLevelFault, "FdoTable: Save of table %d failed.\n", table);
}

// ---- queries on the own tables ----------------------------------------------------------------

int16_t FdoTable::getName(uint16_t table, uint8_t* name) {
    // The caller's buffer must hold NAME_LENGTH + 1 bytes, as the full field with its terminator
    // is copied.
    if (!valid(table)) return -1;
    std::memcpy(name, own(table).name, NAME_LENGTH + 1);
    return 0;
}

uint16_t FdoTable::getNumOffsets(uint16_t table) { return valid(table) ? own(table).offsetPts : 0; }

// Interpolates linearly between the two points around `f`, and holds the first or last offset
// outside the table's range. `f` is compared with the stored kHz values directly. With 1000000 at
// 1.00 and 2000000 at 1.10, an `f` of 1500000 gives 500000 * 0.10 / 1000000 + 1.00 = 1.05.
int16_t FdoTable::getOffset(uint16_t table, uint32_t f, double* offset) {
    if (!valid(table)) return -1;
    const fdoTable_t& t = own(table);
    // Takes the shorter of the two lists, so a frequency whose offset has not arrived yet is left
    // out.
    uint16_t n = std::min({t.freqPts, t.offsetPts, SLOTS});
    const fdoPoint_t* p = t.fdoPoints;
    // An empty table yields the neutral ratio and still counts as success.
    if (n == 0) *offset = 1.0;
    else if (f <= p[0].freq) *offset = p[0].offset;
    else if (f >= p[n - 1].freq) *offset = p[n - 1].offset;
    else {
        // The loop needs no bound: `f` is below the last frequency here, so that point stops it at
        // the latest. It also stops with p[i - 1].freq < f <= p[i].freq, so the divisor below
        // can't be zero.
        uint16_t i = 1;
        while (p[i].freq < f) ++i;
        double fLo = p[i - 1].freq, fHi = p[i].freq;
        *offset = (f - fLo) * (p[i].offset - p[i - 1].offset) / (fHi - fLo) + p[i - 1].offset;
    }
    return 0;
}

Qzl_Boolean FdoTable::isTableName(char* name, uint16_t* index) {
    for (uint16_t t = 0; t < TABLES; ++t) {
        char stored[NAME_LENGTH + 1];
        // removeSpaces changes its argument, so it works on a copy and the stored name stays as it
        // is. `name` is compared exactly as passed in, and `index` is written only on a match.
        std::memcpy(stored, own(t).name, sizeof stored);
        removeSpaces(stored);
        if (std::strcmp(stored, name) == 0) {
            *index = t;
            return 1;
        }
    }
    return 0;
}

int16_t FdoTable::getSizeBytes(uint16_t table) {
    if (!valid(table)) return -1;
    // Counts four bytes per frequency and two per offset, so three of each give (6 + 3) * 2 = 18.
    // This is not the size of the file record, which is RECORD_BYTES however many points are in
    // use.
    return static_cast<int16_t>((2 * own(table).freqPts + own(table).offsetPts) * 2);
}

uint16_t FdoTable::getMemoryAvailable() { return TABLES * RECORD_BYTES; }

uint16_t FdoTable::getMemoryUsed() {
    uint32_t used = 0;
    for (uint16_t t = 0; t < TABLES; ++t) used += static_cast<uint32_t>(getSizeBytes(t));
    return static_cast<uint16_t>(used);
}

// The two directions take different inputs. FDO_DB turns a ratio into dB, 2.0 giving about 3.01;
// any other unit turns dB into percent, 3 giving about 199.5.
double FdoTable::convertOffsetUnit(double value, FDOUnits_t unit) {
    return unit == FDO_DB ? 10 * std::log10(value) : 100 * std::pow(10.0, value / 10);
}

// ---- queries on a mirror ----------------------------------------------------------------------

int16_t FdoTable::getUsbChCDName(uint16_t table, uint8_t* name, channel_t channel) {
    if (!valid(table)) return -1;
    // Returns 0 but leaves `name` untouched for a channel without a mirror, so the caller should
    // pass a buffer it has already cleared, as editTableName does.
    if (channel != CHANNEL_C && channel != CHANNEL_D) return 0;
    std::memcpy(name, at(usbSet(channel), table).name, NAME_LENGTH + 1);
    return 0;
}

Qzl_Boolean FdoTable::isUsbChCDTableName(char* name, uint16_t* index, channel_t channel) {
    FdoSet set = usbSet(channel);
    for (uint16_t t = 0; t < TABLES; ++t) {
        char stored[NAME_LENGTH + 1];
        std::memcpy(stored, at(set, t).name, sizeof stored);
        removeSpaces(stored);
        if (std::strcmp(stored, name) == 0) {
            *index = t;
            return 1;
        }
    }
    return 0;
}

// ---- queries and changes on a named set ---------------------------------------------------------

int16_t FdoTable::getSize(FdoSet set, uint16_t table) {
    if (!valid(table)) return -1;
    // The longer list decides, so rows that have only a frequency or only an offset are counted: 5
    // frequencies and 3 offsets give 5.
    return static_cast<int16_t>(std::max(at(set, table).freqPts, at(set, table).offsetPts));
}

Qzl_Boolean FdoTable::listsEqual(FdoSet set, uint16_t table) {
    // Two empty lists count as equal; an invalid table number does not.
    return valid(table) && at(set, table).freqPts == at(set, table).offsetPts ? 1 : 0;
}

uint16_t FdoTable::getNumFrequencies(FdoSet set, uint16_t table) { return valid(table) ? at(set, table).freqPts : 0; }

int16_t FdoTable::getPoint(FdoSet set, uint16_t table, int16_t index, uint32_t* freq, double* offset) {
    // The index is checked against the slots, not the counts, so a slot beyond the list in use
    // also returns 0. Callers limit the index by getNumFrequencies or getSize.
    if (!valid(table) || index < 0 || index >= SLOTS) return -1;
    *freq = at(set, table).fdoPoints[index].freq;
    *offset = at(set, table).fdoPoints[index].offset;
    return 0;
}

// Gives the table the set has selected, or null after raising the assert. Callers have to test for
// null, because execution goes on after handle_assert_error.
FdoTable::fdoTable_t* FdoTable::selected(FdoSet set) {
    if (valid(selectedTables[set])) return &at(set, selectedTables[set]);
    handle_assert_error(assertTexts[set], "src/saveRecall/fdo_table", __LINE__);
    return nullptr;
}

// A name that is too long is refused rather than cut. Duplicates are not looked for here;
// editTableNameDone does that before it calls.
int16_t FdoTable::changeName(FdoSet set, uint16_t table, uint8_t* name) {
    size_t length = std::strlen(reinterpret_cast<char*>(name));
    if (!valid(table) || length > NAME_LENGTH) return -1;
    // Clearing the whole field first leaves no tail of a longer old name and provides the
    // terminator.
    std::memset(at(set, table).name, 0, NAME_LENGTH + 1);
    std::memcpy(at(set, table).name, name, length);
    SaveChange(set, table);
    return 0;
}

// Touches the frequency half of each point only, so the offsets and their count survive while a
// new frequency list is loaded. Saving is left to the caller.
void FdoTable::eraseFreqPts(fdoTable_t& t) {
    for (uint16_t i = 0; i < EDIT_SLOTS; ++i) t.fdoPoints[i].freq = 0;
    t.freqPts = 0;
}

void FdoTable::eraseOffsetPts(fdoTable_t& t) {
    for (uint16_t i = 0; i < EDIT_SLOTS; ++i) t.fdoPoints[i].offset = 0;
    t.offsetPts = 0;
}

void FdoTable::clearFreqPts(FdoSet set, uint16_t table) {
    if (!valid(table)) return;
    eraseFreqPts(at(set, table));
    SaveChange(set, table);
}

void FdoTable::clearOffsetPts(FdoSet set, uint16_t table) {
    if (!valid(table)) return;
    eraseOffsetPts(at(set, table));
    SaveChange(set, table);
}

// Empties both lists but keeps the name, then takes the table out of use on the channels that have
// it selected.
void FdoTable::clearTable(FdoSet set, uint16_t table) {
    if (!valid(table)) return;
    eraseFreqPts(at(set, table));
    eraseOffsetPts(at(set, table));
    SaveChange(set, table);
    std::vector<channel_t> users;
    // Own tables serve channels A and B, while each mirror serves just the channel its sensor is
    // on.
    if (set == FDO_SET_OWN) users = {CHANNEL_A, CHANNEL_B};
    else users = {set == FDO_SET_USB_C ? CHANNEL_C : CHANNEL_D};
    for (channel_t channel : users) {
        // Table numbers repeat across sets, so this comparison is meaningful only for the channels
        // gathered above.
        if (istReadU16(IST_sense_corr_cset2_sel, channel, INVALID_TABLE_NUM) != table) continue;
        tableState_writeBool(onOffFlags(channel), table, false);
        switchOff(channel, table);
    }
}

// The channel stops using `table`: the sensor is told while its list is
// shown, the correction goes back to the channel's default.
void FdoTable::switchOff(channel_t channel, uint16_t table) {
    bool usb = channel == CHANNEL_C || channel == CHANNEL_D;
    if (usb && screenSet() == usbSet(channel)) {
        char command[USB_SCPI_COMMAND_SIZE];
        std::snprintf(command, sizeof command, "%s '%s'", "SENS:CORR:CSET2:SEL", at(usbSet(channel), table).name);
        // The state command goes out only once the sensor has accepted the selection; otherwise it
        // would act while some other table is selected. The meter's own state is switched off
        // below even if the sensor did not answer.
        if (scpi_usb_sensor_send(channel, command, 0) == hap_OK) {
            std::snprintf(command, sizeof command, "%s %i", "SENS:CORR:CSET2:STATE", 0);
            scpi_usb_sensor_send(channel, command, 0);
        }
    }
    tableState_writeBool(IST_sense_corr_cset2_state, channel, false);
    refreshWindowFunctions();
    deallocateChannel(channel, table);
    tableState_writeF64(IST_sense_corr_gain4_mag, channel, istReadF64(IST_sense_corr_gain4_mag_def, channel, 1.0));
}

int16_t FdoTable::clearSelectedTable(FdoSet set) {
    // Unlike selected(), a missing selection is answered with -1 and raises no assert.
    if (!valid(selectedTables[set])) return -1;
    clearTable(set, selectedTables[set]);
    return 0;
}

// Takes Hz and stores whole kHz, cutting the fraction: 1500999.0 becomes 1500. A table must be
// selected first, and values beyond EDIT_SLOTS are dropped. The order is kept as given; nothing is
// sorted here.
void FdoTable::newFrequencies(FdoSet set, double* hz, uint16_t n) {
    fdoTable_t* t = selected(set);
    if (t == nullptr) return;
    n = std::min(n, EDIT_SLOTS);
    eraseFreqPts(*t);
    for (uint16_t i = 0; i < n; ++i) t->fdoPoints[i].freq = static_cast<uint32_t>(hz[i] / 1000);
    t->freqPts = n;
    SaveChange(set, selectedTables[set]);
}

// Stores the values unchanged, so they must already be ratios, 1.0 meaning 100 percent. getOffsets
// answers in percent or dB, so its output can't be passed back in without conversion.
void FdoTable::newOffsets(FdoSet set, double* v, uint16_t n) {
    fdoTable_t* t = selected(set);
    if (t == nullptr) return;
    n = std::min(n, SLOTS);
    eraseOffsetPts(*t);
    for (uint16_t i = 0; i < n; ++i) t->fdoPoints[i].offset = v[i];
    t->offsetPts = n;
    SaveChange(set, selectedTables[set]);
}

// Returns Hz, the reverse of newFrequencies, so 1500 comes back as 1500000.0. `hz` must have room
// for SLOTS values.
uint16_t FdoTable::getFrequencies(FdoSet set, double* hz) {
    const fdoTable_t* t = selected(set);
    if (t == nullptr) return 0;
    uint16_t n = std::min(t->freqPts, SLOTS);
    for (uint16_t i = 0; i < n; ++i) hz[i] = t->fdoPoints[i].freq * 1000.0;
    return n;
}

// A stored 0.95 is returned as 95, or as about -0.22 when the own tables are shown in dB. Mirrors
// are always given in percent, which updateUSBOffsetValues relies on when it sends the result to
// the sensor.
uint16_t FdoTable::getOffsets(FdoSet set, double* out) {
    const fdoTable_t* t = selected(set);
    if (t == nullptr) return 0;
    uint16_t n = std::min(t->offsetPts, SLOTS);
    // The unit the front panel shows the offsets in is a state item: read
    // here, it keeps the tables below the front panel's helpers.
    bool dB = set == FDO_SET_OWN && istReadEnum(IST_FDO_OffsetUnit, 0, FDO_PERCENT) == FDO_DB;
    for (uint16_t i = 0; i < n; ++i) {
        double pct = t->fdoPoints[i].offset * 100;
        out[i] = dB ? 10 * std::log10(t->fdoPoints[i].offset) : pct;
    }
    return n;
}

int16_t FdoTable::deleteEntry(FdoSet set, uint16_t table, uint16_t index) {
    if (!valid(table) || index >= SLOTS) return -1;
    fdoTable_t& t = at(set, table);
    int16_t size = getSize(set, table);
    if (size == 0) return 0;
    if (size > 1 && index != size - 1) {
        // Closes the gap by moving each later point down one slot. With four points and index 1,
        // slots 2 and 3 move to 1 and 2. The frequency zeroed in each step is refilled by the
        // next, so only the last slot ends at 0.
        for (uint16_t j = static_cast<uint16_t>(index + 1); j < size && j < SLOTS; ++j) {
            t.fdoPoints[j - 1].freq = t.fdoPoints[j].freq;
            t.fdoPoints[j - 1].offset = t.fdoPoints[j].offset;
            t.fdoPoints[j].freq = 0;
        }
    } else {
        t.fdoPoints[index].freq = 0;
    }
    // Each count shrinks only if its own list reached the deleted row: with 4 frequencies and 2
    // offsets, deleting index 3 leaves 3 and 2.
    if (index < t.freqPts) --t.freqPts;
    if (index < t.offsetPts) --t.offsetPts;
    // Offsets without any frequency have nothing to belong to, so they go with the last one.
    if (t.freqPts == 0) t.offsetPts = 0;
    SaveChange(set, table);
    return 0;
}

// ---- use by channels ------------------------------------------------------------------------------

void FdoTable::allocateChannel(channel_t channel, uint16_t table) {
    if (valid(table)) tableState_writeBool(onOffFlags(channel), table, true);
}

void FdoTable::deallocateChannel(channel_t channel, uint16_t table) {
    // An invalid number is ignored, which lets tableOnOff pass the previous table even when there
    // was none.
    if (valid(table)) tableState_writeBool(onOffFlags(channel), table, false);
}

void FdoTable::updateOffset(uint16_t table, channel_t channel) {
    // Does nothing unless the channel has this very table selected and its correction is on, so
    // both state items must be written before the call.
    if (istReadU16(IST_sense_corr_cset2_sel, channel, INVALID_TABLE_NUM) != table ||
        !istReadBool(IST_sense_corr_cset2_state, channel))
        return;
    if (channel == CHANNEL_A || channel == CHANNEL_B) {
        double offset = 1.0;
        if (getOffset(table, static_cast<uint32_t>(istReadI32(IST_meas_freq, channel)), &offset) == 0)
            tableState_writeF64(IST_sense_corr_gain4_mag, channel, offset);
        return;
    }
    // For the other channels the sensor works out the offset and answers in percent, while the
    // gain item holds a ratio: 98.5 is stored as 0.985. If the query fails, the gain stays as it
    // was.
    double pct = 0;
    if (scpi_usb_sensor_send(channel, "SENS:CORR:FDOF?", 1, USB_TIMEOUT, USB_QZL_FLOAT64, &pct) == hap_OK)
        tableState_writeF64(IST_sense_corr_gain4_mag, channel, pct / 100);
}

namespace {

FdoSet listSet(channel_t channel) {
    return channel == CHANNEL_C || channel == CHANNEL_D ? FdoTable::usbSet(channel) : FDO_SET_OWN;
}

// Null stands for a channel out of range, one that doesn't exist and one without a sensor, so the
// caller needs a single test.
const sensor* sensorOf(channel_t channel) {
    const Channel* c = channel >= CHANNEL_A && channel <= CHANNEL_D ? channels[channel] : nullptr;
    return c != nullptr ? c->sensor : nullptr;
}

}  // namespace

// Carries out the on/off flag already stored for the highlighted table; it does not toggle it. The
// table comes from the list that belongs to the channel, whichever list is on screen.
void FdoTable::tableOnOff(channel_t channel) {
    if (channel < CHANNEL_A || channel > CHANNEL_D) return;
    const uint16_t cur = static_cast<uint16_t>(highlightedTable[listSet(channel)]);
    if (!valid(cur)) return;
    const bool on = istReadBool(onOffFlags(channel), cur) != 0;
    if (!on) {
        switchOff(channel, cur);
        return;
    }
    if (screenSet() == listSet(channel) && listSet(channel) != FDO_SET_OWN) {
        char command[USB_SCPI_COMMAND_SIZE];
        std::snprintf(command, sizeof command, "%s '%s'", "SENS:CORR:CSET2:SEL", at(usbSet(channel), cur).name);
        if (scpi_usb_sensor_send(channel, command, 0) == hap_OK) {
            std::snprintf(command, sizeof command, "%s %i", "SENS:CORR:CSET2:STATE", 1);
            scpi_usb_sensor_send(channel, command, 0);
        }
    }
    tableState_writeBool(IST_sense_corr_cset2_state, channel, true);
    refreshWindowFunctions();
    // The old table's flag is cleared before the new one is set. When both are the same table, the
    // other order would erase the flag just written.
    deallocateChannel(channel, istReadU16(IST_fdo_oldTable, channel, INVALID_TABLE_NUM));
    allocateChannel(channel, cur);
    tableState_writeU16(IST_sense_corr_cset2_sel, channel, cur);
    tableState_writeU16(IST_fdo_oldTable, channel, cur);
    const sensor* s = sensorOf(channel);
    // updateOffset relies on the state and selection written above and would return early without
    // them.
    if (s != nullptr && s->type.series == Y_SERIES) updateOffset(cur, channel);
    else tableChannel_applyFrequency(channel);
}

void FdoTable::reset(channel_t channel) {
    if (channel < CHANNEL_A || channel > CHANNEL_D) return;
    tableChannel_setState(channel, FDOTABLE, istReadBool(IST_sense_corr_cset2_state, channel) != 0);
}

// Sorts the highlighted table by frequency and moves the highlight along with the point at
// `position`. If 3000000, 1000000, 2000000 are sorted with position 0, the followed point is found
// again at index 2.
void FdoTable::sortTable(int16_t position) {
    const FdoSet set = screenSet();
    const uint16_t table = static_cast<uint16_t>(highlightedTable[set]);
    if (!valid(table) || position < 0 || position >= SLOTS) return;
    fdoTable_t& t = at(set, table);
    // Must be read before sorting, since the slot may hold a different point afterwards.
    const uint32_t followed = t.fdoPoints[position].freq;
    const int16_t size = getSize(set, table);
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int16_t j = 0; j + 1 < size; ++j) {
            // Equal frequencies are left in place; swapping them would set `swapped` on every pass
            // and the loop would never end. The swap below moves whole points, so each offset
            // stays with its frequency.
            if (t.fdoPoints[j].freq <= t.fdoPoints[j + 1].freq) continue;
            std::swap(t.fdoPoints[j], t.fdoPoints[j + 1]);
            swapped = true;
        }
    }
    for (int16_t j = 0; j < SLOTS; ++j) {
        // The point is recognised by frequency alone, so among duplicates the first one gets the
        // highlight.
        if (t.fdoPoints[j].freq != followed) continue;
        followSorted(set, j);
        break;
    }
    SaveChange(set, table);
}

// ---- the USB sensors' tables -------------------------------------------------------------------------

void FdoTable::updateUSBFdoTableContent(channel_t channel) {
    if (channel != CHANNEL_C && channel != CHANNEL_D) return;
    uint8_t count = getUSBFdoTableNames(channel);
    FdoSet set = usbSet(channel);
    for (uint8_t i = 0; i < count; ++i) {
        char name[NAME_LENGTH + 1];
        std::memcpy(name, at(set, i).name, sizeof name);
        // The counts come before the data because grabUSBFdoData asks them how many values to
        // take. A failed count is logged and the earlier count stays. A failed offset list ends
        // the loop, leaving the remaining tables with new names but their earlier points.
        getUSBFreqPoints(i, name, channel);
        getUSBOffsetPoints(i, name, channel);
        if (grabUSBFdoData(i, channel) != hap_OK) break;
    }
}

// The names of the sensor's tables into the channel's mirror, from its
// catalogue: two memory figures, then name, type and size of each table.
uint8_t FdoTable::getUSBFdoTableNames(channel_t channel) {
    char answer[USB_SCPI_ANSWER_SIZE] = "";
    if (scpi_usb_sensor_send(channel, "MEM:CAT:TABL?", 1, USB_TIMEOUT, USB_QZL_BLOCK, answer) != hap_OK) {
        vantor1_printf(logLevelFault,
                       "getUSBFdoTableNames: Failed to retrieve fdo table name list from usb sensor %c\n",
                       channelLetter(channel));
        return 0;
    }
    // Ends the text at 500 characters at the latest, so strtok_r finds a terminator.
    // USB_SCPI_ANSWER_SIZE has to be larger than that for the write to fall inside the buffer.
    answer[CATALOGUE_SIZE] = '\0';
    std::vector<std::string> tokens;
    char* save = nullptr;
    // Quotes and commas both separate, and strtok_r treats a run of them as one. An answer of
    // 100,900,"T1,TABL,40","T2,TABL,60" gives 100, 900, T1, TABL, 40, T2, TABL, 60, with the names
    // at indexes 2 and 5.
    for (char* token = strtok_r(answer, ",\"", &save); token != nullptr; token = strtok_r(nullptr, ",\"", &save)) {
        std::string text = trimmed(token);
        if (!text.empty()) tokens.push_back(text);
    }
    FdoSet set = usbSet(channel);
    uint8_t count = 0;
    for (size_t k = 2; k < tokens.size(); k += 3) {
        const std::string& name = tokens[k];
        if (count == TABLES) {
            vantor1_printf(logLevelFault, "FdoTable: sensor %c table '%s' dropped: the meter mirrors %d tables.\n",
                           channelLetter(channel), name.c_str(), TABLES);
            // Goes on instead of stopping, so each dropped table gets its own log line.
            continue;
        }
        if (name.size() > NAME_LENGTH)
            vantor1_printf(logLevelFault, "FdoTable: sensor %c table name '%s' cut to %u characters.\n",
                           channelLetter(channel), name.c_str(), NAME_LENGTH);
        // Only the name is replaced here; counts and points follow in later steps. Mirror entries
        // beyond the returned count keep what they held.
        fdoTable_t& t = at(set, count++);
        std::memset(t.name, 0, sizeof t.name);
        std::memcpy(t.name, name.data(), std::min<size_t>(name.size(), NAME_LENGTH));
    }
    return count;
}

// The sensor's MEM:TABL queries name no table and act on the selected one, so this has to precede
// them.
Qzl_Happening FdoTable::selectInSensor(const char* name, channel_t channel) {
    char command[USB_SCPI_COMMAND_SIZE];
    std::snprintf(command, sizeof command, "MEM:TABL:SEL '%s'", name);
    return scpi_usb_sensor_send(channel, command, 0);
}

// `count` is written only when both the selection and the query succeed.
Qzl_Happening FdoTable::readCount(const char* name, const char* query, channel_t channel, uint16_t* count) {
    Qzl_Happening hap = selectInSensor(name, channel);
    double reported = 0;
    if (hap == hap_OK) hap = scpi_usb_sensor_send(channel, query, 1, USB_TIMEOUT, USB_QZL_FLOAT64, &reported);
    if (hap == hap_OK) *count = clampPoints(reported, query, channel);
    return hap;
}

Qzl_Happening FdoTable::getUSBFreqPoints(uint8_t index, const char* name, channel_t channel) {
    Qzl_Happening hap = readCount(name, "MEM:TABL:FREQ:POIN?", channel, &at(usbSet(channel), index).freqPts);
    if (hap != hap_OK)
        vantor1_printf(logLevelFault, "getUSBFreqPoints: Failed to retrieve number of freq points from usb sensor %c\n",
                       channelLetter(channel));
    return hap;
}

Qzl_Happening FdoTable::getUSBOffsetPoints(uint8_t index, const char* name, channel_t channel) {
    Qzl_Happening hap = readCount(name, "MEM:TABL:GAIN:POIN?", channel, &at(usbSet(channel), index).offsetPts);
    if (hap != hap_OK)
        vantor1_printf(logLevelFault,
                       "getUSBOffsetPoints: Failed to retrieve number of offset points from usb sensor %c\n",
                       channelLetter(channel));
    return hap;
}

// The first `count` numbers of a comma-separated answer.
Qzl_Happening FdoTable::readList(const char* query, channel_t channel, uint16_t count, double* values) {
    char answer[USB_SCPI_ANSWER_SIZE] = "";
    Qzl_Happening hap = scpi_usb_sensor_send(channel, query, 1, USB_TIMEOUT, USB_QZL_BLOCK, answer);
    if (hap != hap_OK) return hap;
    char* save = nullptr;
    char* token = strtok_r(answer, ",", &save);
    // Stops at `count` or at the end of the answer, whichever comes first; elements past a short
    // answer are not written. Text that is no number reads as 0.
    for (uint16_t i = 0; i < count && token != nullptr; ++i, token = strtok_r(nullptr, ",", &save))
        values[i] = std::strtod(token, nullptr);
    return hap_OK;
}

Qzl_Happening FdoTable::grabUSBFdoData(uint8_t index, channel_t channel) {
    fdoTable_t& t = at(usbSet(channel), index);
    double values[EDIT_SLOTS] = {};
    uint16_t freqs = std::min(t.freqPts, EDIT_SLOTS), offsets = std::min(t.offsetPts, EDIT_SLOTS);
    Qzl_Happening hap = selectInSensor(t.name, channel);
    if (hap == hap_OK) hap = readList("MEM:TABL:FREQ?", channel, freqs, values);
    if (hap != hap_OK) {
        vantor1_printf(logLevelFault, "grabUSBFdoData: Failed to retrieve fdo tbl freq list from usb sensor %c\n",
                       channelLetter(channel));
    } else {
        // The sensor reports Hz: 1e9 is stored as 1000000 kHz.
        for (uint16_t i = 0; i < freqs; ++i) t.fdoPoints[i].freq = static_cast<uint32_t>(values[i] / 1000);
    }
    hap = readList("MEM:TABL:GAIN?", channel, offsets, values);
    if (hap != hap_OK) {
        vantor1_printf(logLevelFault, "grabUSBFdoData: Failed to retrieve fdo tbl offset list from usb sensor %c\n",
                       channelLetter(channel));
        return hap;
    }
    // The sensor reports percent: 98.5 is stored as 0.985.
    for (uint16_t i = 0; i < offsets; ++i) t.fdoPoints[i].offset = values[i] / 100;
    return hap_OK;
}

// ---- front-panel changes of a mirror, sent to the sensor ----------------------------------------

namespace {

// Appends " value" (after a comma from the second on) to the command.
void appendValue(std::string& command, bool first, const char* text) {
    // The text brings its own leading space, which also separates the first value from the command
    // word.
    if (!first) command += ",";
    command += text;
}

}  // namespace

Qzl_Happening FdoTable::updateUSBFreqValues(uint16_t table, channel_t channel) {
    if (!valid(table)) return hap_illegalParmValue;
    FdoSet set = usbSet(channel);
    // getFrequencies reads the set's selected table, so the table is selected in the mirror here
    // and in the sensor on the next line. The mirror's selection stays changed afterwards.
    select(set, table);
    Qzl_Happening hap = selectInSensor(at(set, table).name, channel);
    if (hap != hap_OK) return hap;
    double hz[SLOTS];
    uint16_t n = getFrequencies(set, hz);
    std::string command = "MEM:TABL:FREQ";
    for (uint16_t i = 0; i < n; ++i) {
        char text[32];
        // The unit follows the size of each value: 50e6 is sent as 50.000MHz and 1.5e9 as
        // 1.500GHz.
        if (hz[i] >= 1e9) std::snprintf(text, sizeof text, " %.3fGHz", hz[i] / 1e9);
        else if (hz[i] >= 1e6) std::snprintf(text, sizeof text, " %.3fMHz", hz[i] / 1e6);
        else std::snprintf(text, sizeof text, " %.3fkHz", hz[i] / 1000);
        appendValue(command, i == 0, text);
    }
    return scpi_usb_sensor_send(channel, command.c_str(), 0);
}

Qzl_Happening FdoTable::updateUSBOffsetValues(uint16_t table, channel_t channel) {
    if (!valid(table)) return hap_illegalParmValue;
    FdoSet set = usbSet(channel);
    select(set, table);
    Qzl_Happening hap = selectInSensor(at(set, table).name, channel);
    if (hap != hap_OK) return hap;
    double pct[SLOTS];
    // Comes back in percent whatever unit the front panel shows, so a stored 0.985 goes out as
    // 98.5.
    uint16_t n = getOffsets(set, pct);
    std::string command = "MEM:TABL:GAIN";
    for (uint16_t i = 0; i < n; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, " %.1f", pct[i]);
        appendValue(command, i == 0, text);
    }
    return scpi_usb_sensor_send(channel, command.c_str(), 0);
}

Qzl_Happening FdoTable::updateUSBTableName(uint16_t, const char* oldName, const char* newName) {
    char command[USB_SCPI_COMMAND_SIZE];
    std::snprintf(command, sizeof command, "MEM:TABL:MOVE '%s','%s'", oldName, newName);
    // The channel follows from the screen: D is addressed whenever the channel C list is not the
    // one shown. The mirror keeps its old name here; changeName is what alters it.
    return scpi_usb_sensor_send(USBFdoTablesScreenChCEnable ? CHANNEL_C : CHANNEL_D, command, 0);
}

Qzl_Happening FdoTable::clearUSBFdoTableContent(uint16_t table, channel_t channel) {
    if (!valid(table)) return hap_illegalParmValue;
    Qzl_Happening hap = selectInSensor(at(usbSet(channel), table).name, channel);
    // The clear command names no table, so it is sent only after the selection succeeded;
    // otherwise another table could be emptied. The mirror is left as it is, and clearTable
    // empties that side.
    return hap == hap_OK ? scpi_usb_sensor_send(channel, "MEM:CLE:TABL", 0) : hap;
}
