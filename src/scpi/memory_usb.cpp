// The MEMory:USB[1-2] handlers: the catalogues, state registers and offset
// tables of the USB power sensor on channel C (USB1) or D (USB2), reached by
// passing each command on to the sensor as text.  The meter's mirror of the
// sensor's tables follows only what the sensor took.
//
// Names put between quotes in the text sent are checked first (letters,
// digits and "_", at most 12): a quote or a semicolon in a name would
// otherwise add commands of the user's choosing.  A refused name sends nothing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/meas/usb_sensor_link.h"
#include "src/meas/utils.h"
#include "src/saveRecall/save_recall.h"
#include "src/scpi/memory_lists.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/task_buffers.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr uint32_t USB_TIMEOUT = 8000;   // ms
constexpr Qzl_Float64 NO_TABLE_COUNT = 9.91e37;
constexpr uint16_t FREQUENCY_SLOTS = FdoTable::EDIT_SLOTS;   // 80
constexpr uint16_t VALUE_SLOTS = FdoTable::SLOTS;            // 81

// USB and USB1 name channel C, USB2 channel D.
channel_t channelOf(const Qzl_IntAlignStruct* subop) {
    return subop != nullptr && subop->levelValues[0] == 2 ? CHANNEL_D : CHANNEL_C;
}

bool missing(channel_t channel) { return !scpi_channelHasSensor(channel); }

FdoSet mirror(channel_t channel) { return FdoTable::usbSet(channel); }

uint16_t selectedMirror(channel_t channel) {
    return fdoTable != nullptr ? fdoTable->getSelectedTable(mirror(channel)) : INVALID_TABLE_NUM;
}

bool mirrorName(char* name, channel_t channel, uint16_t* index) {
    return fdoTable != nullptr && fdoTable->isUsbChCDTableName(name, index, channel);
}

Qzl_Happening send(channel_t channel, const std::string& command) {
    return scpi_usb_sensor_send(channel, command.c_str(), 0);
}

std::string quoted(const char* name) { return std::string("'") + name + "'"; }

// The sensor's text answer as the response.  A failed exchange (already
// reported by the link) answers an empty text.
void askText(channel_t channel, const char* query, Qzl_Block* resp) {
    scpi_resp_str[0] = '\0';
    static_assert(STANDARD_TMP_SCPI_BUFF_SIZE >= std::size_t(USB_SCPI_ANSWER_SIZE));
    if (scpi_usb_sensor_send(channel, query, 1, USB_TIMEOUT, USB_QZL_BLOCK, scpi_resp_str) != hap_OK)
        scpi_resp_str[0] = '\0';
    scpi_resp_str[USB_SCPI_ANSWER_SIZE - 1] = '\0';
    resp->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    resp->count = Qzl_Int32(std::strlen(scpi_resp_str));
}

void emptyText(Qzl_Block* resp) {
    scpi_resp_str[0] = '\0';
    resp->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    resp->count = 0;
}

Qzl_Happening forwardText(const Qzl_IntAlignStruct* subop, const char* query, Qzl_Block* resp) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    askText(channel, query, resp);
    return hap_OK;
}

// A list query of the selected mirror table.
Qzl_Happening forwardList(const Qzl_IntAlignStruct* subop, const char* query, Qzl_Block* resp) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    if (selectedMirror(channel) == INVALID_TABLE_NUM) {
        emptyText(resp);
        return HAP_SETTINGS_CONFLICT;
    }
    askText(channel, query, resp);
    return hap_OK;
}

Qzl_Happening forwardCount(const Qzl_IntAlignStruct* subop, const char* query, Qzl_Float64* resp) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    *resp = NO_TABLE_COUNT;
    if (selectedMirror(channel) == INVALID_TABLE_NUM) return hap_OK;
    double count = NO_TABLE_COUNT;
    if (scpi_usb_sensor_send(channel, query, 1, USB_TIMEOUT, USB_QZL_FLOAT64, &count) == hap_OK) *resp = count;
    return hap_OK;
}

std::string frequencyText(double hz) {
    char text[32];
    if (hz >= 1e9) std::snprintf(text, sizeof text, "%.3fGHz", hz / 1e9);
    else if (hz >= 1e6) std::snprintf(text, sizeof text, "%.3fMHz", hz / 1e6);
    else std::snprintf(text, sizeof text, "%.3fkHz", hz / 1e3);
    return text;
}

std::string percentText(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ratio * 100);
    return text;
}

// "<header> v1,v2,...".
std::string listCommand(const char* header, const double* values, uint16_t n, std::string (*format)(double)) {
    std::string command = std::string(header) + " ";
    for (uint16_t i = 0; i < n; ++i) command += (i == 0 ? "" : ",") + format(values[i]);
    return command;
}

}  // namespace

// ---- catalogues, room and state registers: passed on ----------------------------------------------

Qzl_Happening mem_usb_cat_all_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return forwardText(subop, "MEM:CAT:ALL?", resp1data);
}

Qzl_Happening mem_usb_cat_tbl_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return forwardText(subop, "MEM:CAT:TABLE?", resp1data);
}

Qzl_Happening mem_usb_cat_stat_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return forwardText(subop, "MEM:CAT:STAT?", resp1data);
}

Qzl_Happening mem_usb_free_all_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return forwardText(subop, "MEM:FREE:ALL?", resp1data);
}

Qzl_Happening mem_usb_free_stat_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return forwardText(subop, "MEM:FREE:STAT?", resp1data);
}

Qzl_Happening mem_usb_free_tabl_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return forwardText(subop, "MEM:FREE:TABL?", resp1data);
}

Qzl_Happening mem_usb_stat_cat_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return forwardText(subop, "MEM:STAT:CAT?", resp1data);
}

Qzl_Happening mem_usb_free_nst_q(Qzl_IntAlignStruct* subop, Qzl_UInt16* resp1data) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    scpi_usb_sensor_send(channel, "MEM:NST?", 1, USB_TIMEOUT, USB_QZL_UINT16, resp1data);
    return hap_OK;
}

Qzl_Happening mem_usb_stat_def(Qzl_IntAlignStruct* subop, char* par1data, Qzl_UInt16 par2data) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    if (!validName(par1data)) return hap_illegalParmValue;
    send(channel, "MEM:STAT:DEF " + quoted(par1data) + "," + std::to_string(par2data));
    return hap_OK;
}

Qzl_Happening mem_usb_stat_def_q(Qzl_IntAlignStruct* subop, char* par1data, Qzl_UInt16* resp1data) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    if (!validName(par1data)) return hap_illegalParmValue;
    const std::string query = "MEM:STAT:DEF? " + quoted(par1data);
    scpi_usb_sensor_send(channel, query.c_str(), 1, USB_TIMEOUT, USB_QZL_UINT16, resp1data);
    return hap_OK;
}

// ---- clearing ------------------------------------------------------------------------------------------

Qzl_Happening mem_usb_cle_name(Qzl_IntAlignStruct* subop, char* par1data) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    if (!validName(par1data)) return hap_illegalParmValue;
    const Qzl_Happening sent = send(channel, "MEM:CLE:NAME " + quoted(par1data));
    if (sent != hap_OK) return sent;
    uint16_t index = 0;
    if (mirrorName(par1data, channel, &index)) fdoTable->clearTable(mirror(channel), index);
    return hap_OK;
}

Qzl_Happening mem_usb_cle_tabl(Qzl_IntAlignStruct* subop) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    if (send(channel, "MEM:CLE:TABL") != hap_OK) return HAP_SETTINGS_CONFLICT;
    if (fdoTable != nullptr) fdoTable->clearSelectedTable(mirror(channel));
    return hap_OK;
}

// ---- the sensor's offset tables -----------------------------------------------------------------------

Qzl_Happening mem_usb_tabl_sel(Qzl_IntAlignStruct* subop, char* par1data) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    uint16_t index = 0;
    // A mirror name came from the sensor: it is checked like a user's.
    if (!validName(par1data) || !mirrorName(par1data, channel, &index)) return hap_illegalParmValue;
    if (send(channel, "MEM:TABL:SEL " + quoted(par1data)) == hap_OK) fdoTable->select(mirror(channel), index);
    return hap_OK;
}

Qzl_Happening mem_usb_tabl_sel_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    if (selectedMirror(channel) == INVALID_TABLE_NUM) emptyText(resp1data);
    else askText(channel, "MEM:TABL:SEL?", resp1data);
    return hap_OK;
}

Qzl_Happening mem_usb_tabl_move(Qzl_IntAlignStruct* subop, char* par1data, char* par2data) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    // An empty new name would leave a table that no name selects.
    if (!validName(par1data) || !validName(par2data) || par2data[0] == '\0') return hap_illegalParmValue;
    uint16_t index = 0;
    if ((saveRecall != nullptr && saveRecall->isRegisterName(par2data, &index)) || mirrorName(par2data, channel, &index))
        return HAP_FILE_NAME_ERROR;
    if (!mirrorName(par1data, channel, &index)) return HAP_FILE_NAME_NOT_FOUND;
    if (send(channel, "MEM:TABL:MOVE " + quoted(par1data) + "," + quoted(par2data)) == hap_OK)
        fdoTable->changeName(mirror(channel), index, reinterpret_cast<uint8_t*>(par2data));
    return hap_OK;
}

Qzl_Happening mem_usb_tabl_freq(Qzl_IntAlignStruct* subop, Se_Fop* fop, Is_Handle) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    if (selectedMirror(channel) == INVALID_TABLE_NUM) return HAP_SETTINGS_CONFLICT;
    double hz[FREQUENCY_SLOTS];
    const uint16_t n = memoryListValues(fop, FREQUENCY_SLOTS, hz);
    const MemoryListCheck checked = memoryCheckFrequencies(hz, n);
    if (!checked.store) return checked.answer;
    if (send(channel, listCommand("MEM:TABL:FREQ", hz, n, frequencyText)) == hap_OK)
        fdoTable->newFrequencies(mirror(channel), hz, n);
    return hap_OK;
}

// Gains are checked against the cal-factor gain limits whatever the unit of
// the meter's own offset tables: the sensor takes percentages.
Qzl_Happening mem_usb_tabl_gain_magn(Qzl_IntAlignStruct* subop, Se_Fop* fop, Is_Handle) {
    const channel_t channel = channelOf(subop);
    if (missing(channel)) return HAP_HARDWARE_MISSING;
    if (selectedMirror(channel) == INVALID_TABLE_NUM) return HAP_SETTINGS_CONFLICT;
    double v[VALUE_SLOTS];
    const uint16_t n = memoryListValues(fop, VALUE_SLOTS, v);
    const MemoryListCheck checked = memoryCheckValues(v, n, IST_sense_corr_gain1_mag_min, IST_sense_corr_gain1_mag_max);
    if (!checked.store) return checked.answer;
    if (send(channel, listCommand("MEM:TABL:GAIN", v, n, percentText)) == hap_OK)
        fdoTable->newOffsets(mirror(channel), v, n);
    return hap_OK;
}

Qzl_Happening mem_usb_tabl_freq_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return forwardList(subop, "MEM:TABL:FREQ?", resp1data);
}

Qzl_Happening mem_usb_tabl_gain_magn_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return forwardList(subop, "MEM:TABL:GAIN?", resp1data);
}

Qzl_Happening mem_usb_tabl_freq_poin_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    return forwardCount(subop, "MEM:TABL:FREQ:POIN?", resp1data);
}

Qzl_Happening mem_usb_tabl_gain_magn_poin_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    return forwardCount(subop, "MEM:TABL:GAIN:POIN?", resp1data);
}
