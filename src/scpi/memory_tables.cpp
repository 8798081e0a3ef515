// The MEMory:TABLe handlers of the meter's own tables: choose the cal-factor
// or offset table to edit by name, rename a table, and write or read its
// frequency list and its value list as gains or losses.  The edit selection
// is the tables' own: at most one cal-factor or one offset table at a time.
// Every list is checked whole before the first change, so a refused list
// leaves the table as it was.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/meas/meas_state.h"
#include "src/fpanel/fpanel.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/utils.h"
#include "src/qzl/qzl_manager.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/save_recall.h"
#include "src/scpi/memory_lists.h"
#include "src/scpi/task_buffers.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr Qzl_Float64 NO_TABLE_COUNT = 9.91e37;
constexpr uint16_t FREQUENCY_SLOTS = CfTable::EDIT_SLOTS;  // 80
constexpr uint16_t VALUE_SLOTS = CfTable::SLOTS;           // 81
constexpr std::size_t SELECTED_NAME_SIZE = 16;

enum class Target { NONE, CF, FDO };

Target target() {
    if (cfTable != nullptr && cfTable->getSelectedTable() != INVALID_TABLE_NUM) return Target::CF;
    if (fdoTable != nullptr && fdoTable->getSelectedTable(FDO_SET_OWN) != INVALID_TABLE_NUM) return Target::FDO;
    return Target::NONE;
}

bool fdoInDb() { return fpanel_getFdoOffsetUnit() == FDO_DB; }

// The list as text: "%e" numbers joined by ",".
void listAnswer(Qzl_Block* resp, const double* values, uint16_t n, double (*shown)(double)) {
    std::size_t length = 0;
    scpi_resp_str[0] = '\0';
    for (uint16_t i = 0; i < n && length < STANDARD_TMP_SCPI_BUFF_SIZE; ++i) {
        int w = std::snprintf(scpi_resp_str + length, STANDARD_TMP_SCPI_BUFF_SIZE - length, i == 0 ? "%e" : ",%e",
                              shown(values[i]));
        if (w < 0) break;
        length = std::min(length + std::size_t(w), STANDARD_TMP_SCPI_BUFF_SIZE - 1);
    }
    resp->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    resp->count = Qzl_Int32(length);
}

double asGiven(double v) { return v; }
double asLoss(double v) { return 100 - v; }

// The target's values as percentages (or dB for an offset table shown in dB).
uint16_t targetValues(Target t, double* values) {
    return t == Target::CF ? cfTable->getCfs(values) : fdoTable->getOffsets(FDO_SET_OWN, values);
}

Qzl_Happening valueListQuery(Qzl_Block* resp, double (*shown)(double)) {
    double values[VALUE_SLOTS] = {};
    const Target t = target();
    if (t == Target::NONE) {
        listAnswer(resp, values, 0, shown);
        return HAP_SETTINGS_CONFLICT;
    }
    listAnswer(resp, values, targetValues(t, values), shown);
    return hap_OK;
}

// The channels whose cal-factor correction is on take the table's
// reference cal factor.
void followReferenceCalFactor(uint16_t table) {
    for (int c = CHANNEL_A; c <= CHANNEL_B; ++c) {
        if (!istReadBool(IST_sense_corr_cset_state, c)) continue;
        uint16_t rcf = 0;
        if (cfTable->getRcf(table, &rcf) != 0) continue;
        const Qzl_Float64 ratio = rcf / 1000.0;
        if (auto* channel = static_cast<ChannelAB*>(channels[c])) channel->refCalFactor = ratio;
        IstSafeWriteFloat64(IST_cal_rcf, ratio, c);
    }
}

// The list replaces the old one in one save.
void storeValues(Target t, double* values, uint16_t n) {
    if (t == Target::CF) cfTable->newCfs(values, n);
    else fdoTable->newOffsets(FDO_SET_OWN, values, n);
}

}  // namespace

// ---- selection and names ---------------------------------------------------------------------------------

Qzl_Happening mem_tabl_sel(char* par1data) {
    uint16_t index = 0;
    if (cfTable != nullptr && cfTable->isTableName(par1data, &index)) {
        if (fdoTable != nullptr) fdoTable->select(FDO_SET_OWN, INVALID_TABLE_NUM);
        cfTable->select(index);
        return hap_OK;
    }
    if (fdoTable != nullptr && fdoTable->isTableName(par1data, &index)) {
        if (cfTable != nullptr) cfTable->select(INVALID_TABLE_NUM);
        fdoTable->select(FDO_SET_OWN, index);
        return hap_OK;
    }
    return hap_illegalParmValue;
}

Qzl_Happening mem_tabl_sel_q(Qzl_Block* resp1data) {
    uint8_t name[SELECTED_NAME_SIZE] = {};
    switch (target()) {
        case Target::CF: cfTable->getName(cfTable->getSelectedTable(), name); break;
        case Target::FDO: fdoTable->getName(fdoTable->getSelectedTable(FDO_SET_OWN), name); break;
        case Target::NONE: break;
    }
    name[SELECTED_NAME_SIZE - 1] = 0;
    const std::size_t n = std::strlen(reinterpret_cast<char*>(name));
    std::memcpy(scpi_resp_str, name, n + 1);
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    resp1data->count = Qzl_Int32(n);
    return hap_OK;
}

Qzl_Happening mem_tabl_move(char* par1data, char* par2data) {
    // An empty new name would leave a table that no name selects.
    if (!validName(par1data) || !validName(par2data) || par2data[0] == '\0') return hap_illegalParmValue;
    if (cfTable == nullptr || fdoTable == nullptr) return HAP_FILE_NAME_NOT_FOUND;
    uint16_t index = 0;
    if (cfTable->isTableName(par2data, &index) || (saveRecall != nullptr && saveRecall->isRegisterName(par2data, &index)) ||
        fdoTable->isTableName(par2data, &index))
        return HAP_FILE_NAME_ERROR;
    auto* name = reinterpret_cast<uint8_t*>(par2data);
    if (cfTable->isTableName(par1data, &index)) {
        cfTable->changeName(index, name);
        return hap_OK;
    }
    if (fdoTable->isTableName(par1data, &index)) {
        fdoTable->changeName(FDO_SET_OWN, index, name);
        return hap_OK;
    }
    return HAP_FILE_NAME_NOT_FOUND;
}

// ---- lists -----------------------------------------------------------------------------------------------

Qzl_Happening mem_tabl_freq(Se_Fop* fop, Is_Handle) {
    const Target t = target();
    if (t == Target::NONE) return HAP_SETTINGS_CONFLICT;
    double hz[FREQUENCY_SLOTS];
    const uint16_t n = memoryListValues(fop, FREQUENCY_SLOTS, hz);
    const MemoryListCheck checked = memoryCheckFrequencies(hz, n);
    if (!checked.store) return checked.answer;
    if (t == Target::CF) cfTable->newFrequencies(hz, n);
    else fdoTable->newFrequencies(FDO_SET_OWN, hz, n);
    return hap_OK;
}

Qzl_Happening mem_tabl_gain_magn(Se_Fop* fop, Is_Handle) {
    const Target t = target();
    if (t == Target::NONE) return HAP_SETTINGS_CONFLICT;
    double v[VALUE_SLOTS];
    const uint16_t n = memoryListValues(fop, VALUE_SLOTS, v);
    const bool dB = t == Target::FDO && fdoInDb();
    const Is_IdStruct* min = t == Target::CF ? IST_sense_corr_gain1_mag_min
                             : dB            ? IST_sense_fdo_dB_gain1_mag_min
                                             : IST_sense_fdo_pct_gain1_mag_min;
    const Is_IdStruct* max = t == Target::CF ? IST_sense_corr_gain1_mag_max
                             : dB            ? IST_sense_fdo_dB_gain1_mag_max
                                             : IST_sense_fdo_pct_gain1_mag_max;
    const MemoryListCheck checked = memoryCheckValues(v, n, min, max);
    if (!checked.store) return checked.answer;
    for (uint16_t i = 0; dB && i < n; ++i) v[i] = std::pow(10.0, v[i] * 100 / 10);
    storeValues(t, v, n);
    if (t == Target::CF) followReferenceCalFactor(cfTable->getSelectedTable());
    return hap_OK;
}

Qzl_Happening mem_tabl_loss_magn(Se_Fop* fop, Is_Handle) {
    const Target t = target();
    if (t == Target::NONE) return HAP_SETTINGS_CONFLICT;
    double v[VALUE_SLOTS];
    const uint16_t n = memoryListValues(fop, VALUE_SLOTS, v);
    const MemoryListCheck checked = memoryCheckValues(v, n, IST_sense_corr_loss1_mag_min, IST_sense_corr_loss1_mag_max);
    if (!checked.store) return checked.answer;
    for (uint16_t i = 0; i < n; ++i) v[i] = 1 - v[i];
    storeValues(t, v, n);
    return hap_OK;
}

Qzl_Happening mem_tabl_freq_q(Qzl_Block* resp1data) {
    double hz[VALUE_SLOTS] = {};
    const Target t = target();
    if (t == Target::NONE) {
        listAnswer(resp1data, hz, 0, asGiven);
        return HAP_SETTINGS_CONFLICT;
    }
    const uint16_t n = t == Target::CF ? cfTable->getFrequencies(hz) : fdoTable->getFrequencies(FDO_SET_OWN, hz);
    listAnswer(resp1data, hz, n, asGiven);
    return hap_OK;
}

Qzl_Happening mem_tabl_gain_magn_q(Qzl_Block* resp1data) { return valueListQuery(resp1data, asGiven); }

Qzl_Happening mem_tabl_loss_magn_q(Qzl_Block* resp1data) { return valueListQuery(resp1data, asLoss); }

Qzl_Happening mem_tabl_freq_poin_q(Qzl_Float64* resp1data) {
    switch (target()) {
        case Target::CF: *resp1data = cfTable->getNumFrequencies(cfTable->getSelectedTable()); break;
        case Target::FDO: *resp1data = fdoTable->getNumFrequencies(FDO_SET_OWN, fdoTable->getSelectedTable(FDO_SET_OWN)); break;
        case Target::NONE: *resp1data = NO_TABLE_COUNT; break;
    }
    return hap_OK;
}

// Answers both GAIN:POINts? and LOSS:POINts?.
Qzl_Happening mem_tabl_gain_magn_poin_q(Qzl_Float64* resp1data) {
    switch (target()) {
        case Target::CF: *resp1data = cfTable->getNumCfs(cfTable->getSelectedTable()); break;
        case Target::FDO: *resp1data = fdoTable->getNumOffsets(fdoTable->getSelectedTable(FDO_SET_OWN)); break;
        case Target::NONE: *resp1data = NO_TABLE_COUNT; break;
    }
    return hap_OK;
}
