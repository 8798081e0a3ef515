/*
 * Keeps the cal-factor tables in one array and mirrors each in its own file, as a checksum
 * followed by a fixed 672-byte record. Construction fills the array from the files, or from the
 * defaults where a file is absent or bad. A change edits the array in place and then rewrites that
 * table's whole file through SaveChange, so after a failed save memory is ahead of the file. The
 * SCPI list calls work on the table picked with select(), sorting and on/off switching on
 * screenTabPt, the rest on a table number. Which channel uses a table is held in the IST_ state
 * items, which switchTable brings into line.
 */
#include "src/saveRecall/cf_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "src/meas/neighbour_services.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/utils.h"
#include "src/saveRecall/register_store.h"
#include "src/saveRecall/cf_table_defaults.h"
#include "src/saveRecall/table_file.h"
#include "src/saveRecall/table_state.h"
#include "src/utils/assert_error.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/status_haps.h"

CfTable* cfTable = nullptr;
TableServices tables_services;

namespace {

using table_file::get16;
using table_file::get32;
using table_file::put16;
using table_file::put32;

// The name takes 15 bytes and a pad byte, the three 16-bit fields and two more pad bytes follow,
// which makes 24. With 81 points of 8 bytes (648) that gives the 672 of RECORD_BYTES.
constexpr uint32_t POINTS_OFFSET = 24;
constexpr uint32_t POINT_BYTES = 8;

// The record as it stands in the file; pad bytes are written as zero.
void encode(const CfTable::cfTable_t& t, uint8_t* out) {
    std::memset(out, 0, CfTable::RECORD_BYTES);
    std::memcpy(out, t.name, sizeof t.name);
    put16(out + 16, t.freqPts);
    put16(out + 18, t.cfPts);
    put16(out + 20, t.rcf);
    for (uint32_t i = 0; i < CfTable::SLOTS; ++i) {
        uint8_t* p = out + POINTS_OFFSET + i * POINT_BYTES;
        put32(p, t.cfPoints[i].freq);
        put16(p + 4, t.cfPoints[i].cf);
    }
}

void decode(const uint8_t* in, CfTable::cfTable_t& t) {
    std::memcpy(t.name, in, sizeof t.name);
    // The terminator is forced because the file's bytes are not yet checked, and later string
    // calls on the name run until they meet it.
    t.name[CfTable::NAME_LENGTH] = '\0';
    t.freqPts = get16(in + 16);
    t.cfPts = get16(in + 18);
    t.rcf = get16(in + 20);
    for (uint32_t i = 0; i < CfTable::SLOTS; ++i) {
        const uint8_t* p = in + POINTS_OFFSET + i * POINT_BYTES;
        t.cfPoints[i].freq = get32(p);
        t.cfPoints[i].cf = get16(p + 4);
    }
}

// Whatever is not CHANNEL_A gets channel B's flags, so callers rule out other channels first.
const Is_IdStruct* onOffFlags(channel_t channel) {
    return channel == CHANNEL_A ? IST_cf_tableOnOffChA : IST_cf_tableOnOffChB;
}

}  // namespace

// Recall called from here resolves to CfTable's own version, even when a derived class is being
// built.
CfTable::CfTable() : SavRcl("/save/cfTables") { Initialise(); }

CfTable::~CfTable() = default;

bool CfTable::Save() { return true; }
bool CfTable::Recall() { return true; }

void CfTable::Initialise() {
    // A second call reuses the array, so references into it stay good; only the contents are
    // loaded again.
    if (cfTables == nullptr) cfTables.reset(new (std::nothrow) cfTable_t[TABLES]);
    if (cfTables == nullptr) {
        handle_assert_error("cfTables != NULL", "src/saveRecall/cf_table", __LINE__);
        return;
    }
    selectedTable = INVALID_TABLE_NUM;
    for (uint16_t t = 0; t < TABLES; ++t) {
        char path[PATH_SIZE];
        PathFromReg(static_cast<int16_t>(t), path);
        // Recall may leave a half-trusted record in the table when it fails, so loadDefault must
        // follow each failure and overwrite the table completely.
        if (io != nullptr && io->Exists(path) && Recall(path, t)) continue;
        loadDefault(t);
    }
}

// Fills memory only. No file is written until the table is first changed.
void CfTable::loadDefault(uint16_t table) {
    const CfDefaultTable& d = cfTables_default[table];
    cfTable_t& t = at(table);
    std::memset(&t, 0, sizeof t);
    // At most 14 characters are copied; the 15th byte stays zero from the memset and ends the
    // name.
    std::strncpy(t.name, d.name, NAME_LENGTH);
    t.rcf = d.rcf;
    t.freqPts = d.points;
    // Three default points give freqPts 3 and cfPts 4. An empty table keeps 0, not 1, so that the
    // reference is not counted either.
    t.cfPts = d.points == 0 ? 0 : static_cast<uint16_t>(d.points + 1);
    for (uint16_t i = 0; i < d.points; ++i) t.cfPoints[i] = {d.point[i].freq, d.point[i].cf, {}};
}

void CfTable::ReportHappening(int16_t hap, const char* text) {
    HrScpiHandle* shr = saveRecall_reporter();
    // The text goes through "%s" so that a percent sign in it is not taken as a format.
    if (shr != nullptr) shr->writeString(shr, hap, "%s", text);
}

// ---- files ----------------------------------------------------------------------------------

bool CfTable::Save(uint16_t table) {
    char path[PATH_SIZE];
    // The path comes from the same call Initialise uses, so what is saved here is what the next
    // start reads. The table number is not checked; at() needs it below TABLES.
    PathFromReg(static_cast<int16_t>(table), path);
    if (io == nullptr || !io->Open(path, SavRclFileIo::IO_WRITE)) {
        vantor1_printf(logLevelFault, "CfTable:Save: Open(%s) failed.\n", path);
        return false;
    }
    // The result is kept until after Close, so the file is closed even when a write fails. A
    // failed close makes the whole save fail too.
    bool saved = Save(path, table);
    if (!io->Close()) {
        vantor1_printf(logLevelFault, "CfTable:Save: Close(%s) failed.\n", path);
        return false;
    }
    return saved;
}

// Writes to the file the caller has already opened; the name is not used. The checksum goes first
// and the record second, the order in which Recall(uint16_t) reads them.
bool CfTable::Save(const char*, uint16_t table) {
    uint8_t record[RECORD_BYTES];
    encode(at(table), record);
    uint8_t sum[table_file::CHECKSUM_BYTES];
    put16(sum, table_file::checksum(record, RECORD_BYTES));
    return io->Write(sum, sizeof sum) && io->Write(record, RECORD_BYTES);
}

bool CfTable::Recall(const char* file, uint16_t table) {
    if (io == nullptr || !io->Open(file, SavRclFileIo::IO_READ)) {
        ReportHappening(hap_calMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "CfTable:Recall: Open(%s) failed.\n", file);
        return false;
    }
    // As in Save, the file is closed whatever the outcome of the read, and a failed close turns a
    // good recall into a failure.
    bool recalled = Recall(table);
    if (!io->Close()) {
        vantor1_printf(logLevelFault, "CfTable:Recall: Close(%s) failed.\n", file);
        return false;
    }
    return recalled;
}

// Reads from the file already open in io. Each failure is both reported as a happening and logged,
// and returns false.
bool CfTable::Recall(uint16_t table) {
    uint8_t sum[table_file::CHECKSUM_BYTES];
    if (!io->Read(sum, sizeof sum)) {
        ReportHappening(hap_calMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "CfTable::Recall: Read() table %d csum failed.\n", table);
        return false;
    }
    uint8_t record[RECORD_BYTES];
    if (!io->Read(record, RECORD_BYTES)) {
        ReportHappening(hap_calMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "CfTable::Recall: Read() table %d failed.\n", table);
        return false;
    }
    // The table is overwritten before the checksum is compared, so after a false return its
    // contents must not be used as they stand.
    decode(record, at(table));
    // The sum covers the raw bytes read, pad bytes included, not the decoded table.
    uint16_t computed = table_file::checksum(record, RECORD_BYTES);
    if (computed != get16(sum)) {
        ReportHappening(hap_calMemoryLost, "storage fault");
        vantor1_printf(logLevelFault, "CfTable::Recall: table %d checksum 0x%04x, saved 0x%04x.\n", table, computed,
                       get16(sum));
        return false;
    }
    return true;
}

// A failure is reported and logged but not returned: the callers still answer success, and the
// change stays in memory.
void CfTable::SaveChange(uint16_t table) {
    if (Save(table)) return;
    ReportHappening(hap_storageFault, "");
    vantor1_printf(logLevelFault, "CfTable: Save of table %d failed.\n", table);
}

// ---- queries --------------------------------------------------------------------------------

int16_t CfTable::getName(uint16_t table, uint8_t* name) {
    if (!valid(table)) return -1;
    // The caller's buffer must hold 15 bytes, terminator included.
    std::memcpy(name, at(table).name, NAME_LENGTH + 1);
    return 0;
}

int16_t CfTable::getRcf(uint16_t table, uint16_t* rcf) {
    if (!valid(table)) return -1;
    *rcf = at(table).rcf;
    return 0;
}

// Gives the length of the longer list, leaving the reference out of the cal factors. With freqPts
// 3 and cfPts 6 the size is 5; with freqPts 0 and cfPts 1 it is 0.
int16_t CfTable::getSize(uint16_t table) {
    if (!valid(table)) return -1;
    const cfTable_t& t = at(table);
    if (t.freqPts > t.cfPts) return static_cast<int16_t>(t.freqPts);
    return t.cfPts == 0 ? 0 : static_cast<int16_t>(t.cfPts - 1);
}

// An empty table (0 and 0) does not count as equal, since 0 + 1 differs from 0; one holding just a
// reference (0 and 1) does.
Qzl_Boolean CfTable::listsEqual(uint16_t table) {
    if (!valid(table)) return 0;
    return at(table).freqPts + 1 == at(table).cfPts ? 1 : 0;
}

int16_t CfTable::getSizeBytes(uint16_t table) {
    if (!valid(table)) return -1;
    // A frequency counts as two 16-bit words and a cal factor as one: 80 frequencies and 81 cal
    // factors give (160 + 81) * 2 = 482 bytes.
    return static_cast<int16_t>((2 * at(table).freqPts + at(table).cfPts) * 2);
}

uint16_t CfTable::getMemoryAvailable() { return TABLES * RECORD_BYTES; }

// Adds up the list bytes, not the record bytes: 20 tables of 80 points give 9640, against the
// 13440 that getMemoryAvailable returns.
uint16_t CfTable::getMemoryUsed() {
    uint32_t used = 0;
    for (uint16_t t = 0; t < TABLES; ++t) used += static_cast<uint32_t>(getSizeBytes(t));
    return static_cast<uint16_t>(used);
}

// Zero stands for an empty table as well as for an invalid number; callers that must tell them
// apart need getSize, which gives -1.
uint16_t CfTable::getNumFrequencies(uint16_t table) { return valid(table) ? at(table).freqPts : 0; }

uint16_t CfTable::getNumCfs(uint16_t table) { return valid(table) ? at(table).cfPts : 0; }

int16_t CfTable::fetch(uint16_t table, int16_t index, uint32_t* freq, uint16_t* cf) {
    // The limit is the slot count, not the number of points, so a slot past the end of the lists
    // is fetched without complaint. The caller keeps the index below getSize.
    if (!valid(table) || index < 0 || index >= SLOTS) return -1;
    *freq = at(table).cfPoints[index].freq;
    *cf = at(table).cfPoints[index].cf;
    return 0;
}

// Compares the given name, as it is, with a copy of each stored name after removeSpaces, so the
// stored name keeps its spaces. The lowest matching table wins; without a match index is not
// written.
Qzl_Boolean CfTable::isTableName(char* name, uint16_t* index) {
    for (uint16_t t = 0; t < TABLES; ++t) {
        char stored[NAME_LENGTH + 1];
        std::memcpy(stored, at(t).name, sizeof stored);
        removeSpaces(stored);
        if (std::strcmp(stored, name) == 0) {
            *index = t;
            return 1;
        }
    }
    return 0;
}

int16_t CfTable::getCf(uint16_t table, uint32_t f, uint16_t* cf) {
    if (!valid(table)) return -1;
    const cfTable_t& t = at(table);
    // Only points that have both a frequency and a cal factor count: freqPts 5 with cfPts 4 leaves
    // 3 usable points.
    uint16_t n = t.cfPts == 0 ? 0 : std::min<uint16_t>(t.freqPts, static_cast<uint16_t>(t.cfPts - 1));
    n = std::min(n, SLOTS);
    const cfPoint_t* p = t.cfPoints;
    // Without a usable point the answer is 100.0 %. Outside the range of the frequencies the
    // nearest end point's factor holds; nothing is extrapolated.
    if (n == 0) *cf = DEFAULT_CF;
    else if (f <= p[0].freq) *cf = p[0].cf;
    else if (f >= p[n - 1].freq) *cf = p[n - 1].cf;
    else {
        // f lies strictly between the first and last frequency here, so the search stops inside
        // the list, and p[i - 1].freq < f <= p[i].freq keeps the divisor above zero.
        uint16_t i = 1;
        while (p[i].freq < f) ++i;
        // Doubles allow a falling cal factor, where the difference is negative. Between 1000 kHz
        // at 980 and 2000 kHz at 960, f = 1500 gives 500 * -20 / 1000 + 980 + 0.5 = 970.5, stored
        // as 970.
        double fLo = p[i - 1].freq, fHi = p[i].freq, cfLo = p[i - 1].cf, cfHi = p[i].cf;
        *cf = static_cast<uint16_t>((f - fLo) * (cfHi - cfLo) / (fHi - fLo) + cfLo + 0.5);
    }
    return 0;
}

// ---- changes through SCPI ---------------------------------------------------------------------

CfTable::cfTable_t& CfTable::selected() {
    if (selectedTable >= TABLES) handle_assert_error("selectedTable != INVALID_TABLE_NUM", "src/saveRecall/cf_table", __LINE__);
    // Table 0 stands in when the selection is invalid, which keeps the index in range;
    // newFrequencies and newCfs test the selection again before they save.
    return at(valid(selectedTable) ? selectedTable : 0);
}

int16_t CfTable::changeName(uint16_t table, uint8_t* name) {
    if (!valid(table) || std::strlen(reinterpret_cast<char*>(name)) > NAME_LENGTH) return -1;
    // Clearing the whole field first removes the tail of a longer old name and supplies the
    // terminator.
    std::memset(at(table).name, 0, sizeof at(table).name);
    std::memcpy(at(table).name, name, std::strlen(reinterpret_cast<char*>(name)));
    SaveChange(table);
    return 0;
}

void CfTable::eraseFreqPts(cfTable_t& t) {
    // The zeros matter beyond tidiness: setFreq and insertTableCfDone take a zero frequency as an
    // unused slot.
    for (uint16_t i = 0; i < EDIT_SLOTS; ++i) t.cfPoints[i].freq = 0;
    t.freqPts = 0;
}

void CfTable::eraseCfPts(cfTable_t& t) {
    t.rcf = DEFAULT_CF;
    for (uint16_t i = 0; i < EDIT_SLOTS; ++i) t.cfPoints[i].cf = 0;
    t.cfPts = 0;
}

// The cal factors stay, so getSize still counts them, while getCf finds no usable point and
// returns 100.0 %.
void CfTable::clearFreqPts(uint16_t table) {
    if (!valid(table)) return;
    eraseFreqPts(at(table));
    SaveChange(table);
}

void CfTable::clearCfPts(uint16_t table) {
    if (!valid(table)) return;
    eraseCfPts(at(table));
    SaveChange(table);
}

void CfTable::clearTable(uint16_t table) {
    if (!valid(table)) return;
    // Both lists are emptied before the one save, and the name is kept.
    eraseFreqPts(at(table));
    eraseCfPts(at(table));
    SaveChange(table);
    for (channel_t channel : {CHANNEL_A, CHANNEL_B}) {
        if (istReadU16(IST_sense_corr_cset_sel, channel, INVALID_TABLE_NUM) != table) continue;
        // The flag has to be cleared first, because switchTable reads it to decide that the
        // channel is to be detached.
        tableState_writeBool(onOffFlags(channel), table, false);
        switchTable(channel, table);
    }
}

int16_t CfTable::clearSelectedTable() {
    if (!valid(selectedTable)) return -1;
    clearTable(selectedTable);
    return 0;
}

void CfTable::newFrequencies(double* hz, uint16_t n) {
    cfTable_t& t = selected();
    n = std::min(n, EDIT_SLOTS);
    eraseFreqPts(t);
    // Hz become whole kHz by truncation: 50000900 Hz is stored as 50000. The order given is kept,
    // and getCf relies on it being ascending.
    for (uint16_t i = 0; i < n; ++i) t.cfPoints[i].freq = static_cast<uint32_t>(hz[i] / 1000);
    t.freqPts = n;
    if (valid(selectedTable)) SaveChange(selectedTable);
}

void CfTable::newCfs(double* v, uint16_t n) {
    cfTable_t& t = selected();
    // The limit is 81 here because the reference comes first, followed by up to 80 points.
    n = std::min(n, SLOTS);
    // This must come before the reference is stored, since it sets rcf back to 100.0 %.
    eraseCfPts(t);
    if (n > 0) t.rcf = static_cast<uint16_t>(v[0] * 1000 + 0.5);
    // Values are ratios rounded to 0.1 %. The list 1.0, 0.98, 0.97 gives rcf 1000, points 980 and
    // 970, and cfPts 3.
    for (uint16_t i = 0; i + 1 < n; ++i) t.cfPoints[i].cf = static_cast<uint16_t>(v[i + 1] * 1000 + 0.5);
    t.cfPts = n;
    if (valid(selectedTable)) SaveChange(selectedTable);
}

uint16_t CfTable::getFrequencies(double* hz) {
    const cfTable_t& t = selected();
    uint16_t n = std::min(t.freqPts, SLOTS);
    for (uint16_t i = 0; i < n; ++i) hz[i] = t.cfPoints[i].freq * 1000.0;
    return n;
}

uint16_t CfTable::getCfs(double* pct) {
    const cfTable_t& t = selected();
    uint16_t n = std::min(t.cfPts, SLOTS);
    if (n == 0) return 0;
    // Results are in percent, whereas newCfs takes ratios: a stored 985 comes back as 98.5.
    pct[0] = t.rcf / 1000.0 * 100;
    for (uint16_t i = 1; i < n; ++i) pct[i] = t.cfPoints[i - 1].cf / 1000.0 * 100;
    return n;
}

int16_t CfTable::deleteEntry(uint16_t table, uint16_t index) {
    if (!valid(table) || index >= SLOTS) return -1;
    cfTable_t& t = at(table);
    int16_t size = getSize(table);
    if (size == 0) return 0;
    if (size > 1 && index != size - 1) {
        // Later points move down one slot. Deleting index 1 of 4 moves slots 2 and 3 to 1 and 2,
        // and leaves slot 3 with frequency 0, free again.
        for (uint16_t j = static_cast<uint16_t>(index + 1); j < size && j < SLOTS; ++j) {
            t.cfPoints[j - 1].freq = t.cfPoints[j].freq;
            t.cfPoints[j - 1].cf = t.cfPoints[j].cf;
            t.cfPoints[j].freq = 0;
        }
    } else {
        t.cfPoints[index].freq = 0;
    }
    // Each count drops only if its list reaches the index, as the lists may differ in length:
    // freqPts 2 and cfPts 6 with index 3 become 2 and 5.
    if (index < t.freqPts) --t.freqPts;
    if (index < t.cfPts) --t.cfPts;
    // With the last frequency gone the reference is no longer counted either, so 1 and 2 become 0
    // and 0.
    if (t.freqPts == 0) t.cfPts = 0;
    SaveChange(table);
    return 0;
}

int16_t CfTable::insert(uint16_t table, uint16_t index) { return valid(table) && index < SLOTS ? 0 : -1; }

// Overwrites a slot without touching the counts or the order; a new frequency must fit between its
// neighbours.
int16_t CfTable::change(uint16_t table, uint16_t index, uint32_t freqKHz, uint16_t cf) {
    if (!valid(table) || index >= SLOTS) return -1;
    at(table).cfPoints[index].freq = freqKHz;
    at(table).cfPoints[index].cf = cf;
    SaveChange(table);
    return 0;
}

// ---- changes through the old-model languages ---------------------------------------------------

void CfTable::setRcf(uint16_t table, uint16_t rcf) {
    if (!valid(table)) return;
    at(table).rcf = rcf;
    // Counts the reference of an empty table; getSize still gives 0.
    if (at(table).cfPts == 0) at(table).cfPts = 1;
    SaveChange(table);
}

uint16_t CfTable::setFreq(uint16_t table, uint16_t index, uint32_t freqKHz) {
    if (!valid(table) || index >= SLOTS) return 0xFFFF;
    cfTable_t& t = at(table);
    // A zero frequency marks a new point, which is counted with its cal factor. From an empty
    // table cfPts goes 0, 2, 3, the first step taking in the reference.
    if (t.cfPoints[index].freq == 0) {
        ++t.freqPts;
        t.cfPts = static_cast<uint16_t>(t.cfPts + (t.cfPts == 0 ? 2 : 1));
        // A new point starts at 100.0 %, so setFreq has to come before setCf for the same slot, or
        // the factor is lost.
        t.cfPoints[index].cf = DEFAULT_CF;
    }
    t.cfPoints[index].freq = freqKHz;
    SaveChange(table);
    return 0;
}

uint16_t CfTable::setCf(uint16_t table, uint16_t index, uint16_t cf) {
    if (!valid(table) || index >= SLOTS) return 0xFFFF;
    at(table).cfPoints[index].cf = cf;
    SaveChange(table);
    return 0;
}

// ---- use by channels A and B --------------------------------------------------------------------

void CfTable::allocateChannel(channel_t channel, uint16_t table) {
    if (!valid(table) || (channel != CHANNEL_A && channel != CHANNEL_B)) return;
    tableState_writeBool(onOffFlags(channel), table, true);
    // The channel's own reference factor is put aside before the table's replaces it. Swapping
    // these two writes would save the table's value instead.
    tableState_writeF64(IST_cal_rcf_save, channel, istReadF64(IST_cal_rcf, channel, 1.0));
    tableState_writeF64(IST_cal_rcf, channel, at(table).rcf / 1000.0);
    drawChannelUse(table);
}

// Gives the channel back the factor that allocateChannel put aside. An invalid table number
// returns before that, which leaves the channel as it is.
void CfTable::deallocateChannel(channel_t channel, uint16_t table) {
    if (!valid(table) || (channel != CHANNEL_A && channel != CHANNEL_B)) return;
    tableState_writeBool(onOffFlags(channel), table, false);
    tableState_writeF64(IST_cal_rcf, channel, istReadF64(IST_cal_rcf_save, channel, 1.0));
    drawChannelUse(table);
}

// Acts on the highlighted table. The caller sets the in-use flag to the wanted state beforehand.
void CfTable::tableOnOff(channel_t channel) { switchTable(channel, static_cast<uint16_t>(screenTabPt)); }

// Applies the channel's in-use flag of `cur`: attaches the table to the
// channel or detaches it.
void CfTable::switchTable(channel_t channel, uint16_t cur) {
    if (!valid(cur) || (channel != CHANNEL_A && channel != CHANNEL_B)) return;
    bool on = istReadBool(onOffFlags(channel), cur) != 0;
    tableState_writeBool(IST_sense_corr_cset_state, channel, on);
    refreshWindowFunctions();
    if (!on) {
        deallocateChannel(channel, cur);
        return;
    }
    // The previous table is detached first, so that allocateChannel puts aside the channel's own
    // factor and not that table's. If none was attached, the number is 99 and the call does
    // nothing.
    deallocateChannel(channel, istReadU16(IST_cf_oldTable, channel, INVALID_TABLE_NUM));
    allocateChannel(channel, cur);
    tableState_writeU16(IST_sense_corr_cset_sel, channel, cur);
    tableState_writeU16(IST_cf_oldTable, channel, cur);
    tableChannel_applyFrequency(channel);
}

void CfTable::reset(channel_t channel) {
    if (channel != CHANNEL_A && channel != CHANNEL_B) return;
    const bool on = istReadBool(IST_sense_corr_cset_state, channel) != 0;
    auto* ab = static_cast<ChannelAB*>(channels[channel]);
    const sensor* s = ab != nullptr ? ab->sensor : nullptr;
    // A standard T-series sensor keeps the table state off even when the stored flag is on; the
    // flag itself is not changed. With no sensor the flag decides.
    const bool standardTSeries = s != nullptr && s->type.series == T_SERIES && s->type.subtype == STD;
    tableChannel_setState(channel, CFTABLE, on && !standardTSeries);
    if (on && ab != nullptr) ab->refCalFactor = istReadF64(IST_cal_rcf, channel, 1.0);
}

void CfTable::sortTable(int16_t position) {
    const uint16_t table = static_cast<uint16_t>(screenTabPt);
    if (!valid(table) || position < 0 || position >= SLOTS) return;
    cfTable_t& t = at(table);
    // The point is followed by its frequency, not its index, which works because the editor
    // refuses duplicate frequencies.
    const uint32_t followed = t.cfPoints[position].freq;
    const int16_t size = getSize(table);
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int16_t j = 0; j + 1 < size; ++j) {
            // Equal neighbours are not swapped, otherwise the loop would never end. Frequencies
            // 100, 300, 200 with position 2 become 100, 200, 300, and the cursor goes to index 1.
            if (t.cfPoints[j].freq <= t.cfPoints[j + 1].freq) continue;
            std::swap(t.cfPoints[j], t.cfPoints[j + 1]);
            swapped = true;
        }
    }
    for (int16_t j = 0; j < SLOTS; ++j) {
        if (t.cfPoints[j].freq != followed) continue;
        followSorted(j);
        break;
    }
    // Saves even if nothing moved, as the editing methods leave their own change to be saved here.
    SaveChange(table);
}

void CfTable::updateCalFactor(uint16_t table, channel_t channel) {
    // Does nothing unless the channel has this very table selected and switched on, so callers can
    // call it for both channels after an edit.
    if (istReadU16(IST_sense_corr_cset_sel, channel, INVALID_TABLE_NUM) != table ||
        !istReadBool(IST_sense_corr_cset_state, channel))
        return;
    uint16_t cf = DEFAULT_CF;
    if (getCf(table, static_cast<uint32_t>(istReadI32(IST_meas_freq, channel)), &cf) == 0)
        tableState_writeF64(IST_sense_corr_gain1_mag, channel, cf / 1000.0);
}
