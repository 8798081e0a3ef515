// [SENSe[n]]:CORRection:CSET1 and :CSET2, selection and state: the user
// cal-factor table (set 1, channels A and B) and the frequency-dependent
// offset table (set 2) a channel follows.  A table is allocated to a channel
// while its set is on with that table selected; the looked-up values change
// when the channel's frequency is applied again, which selection and state
// do through the frequency command.  A USB sensor keeps its offset tables
// itself: the meter mirrors what the sensor took.
#include <algorithm>
#include <cstring>

#include "include/ist_safe_write.h"
#include "src/meas/meas_state.h"
#include "src/meas/usb_sensor_link.h"
#include "src/meas/utils.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/scpi_settings.h"
#include "src/scpi/sense_channel.h"
#include "src/scpi/task_buffers.h"
#include "src/scpi/usb_words.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

enum CsetKind { CAL_FACTORS = 1, OFFSETS = 2 };

// The CSET suffix: 1 or 2, else 0.
int csetKind(const Qzl_IntAlignStruct* subop) {
    const int kind = subop[1].levelValues[0];
    return kind == CAL_FACTORS || kind == OFFSETS ? kind : 0;
}

// The header's channel and set: hap_OK, or the refusal (a USB sensor keeps
// offset tables only).
Qzl_Happening checkHeader(const Qzl_IntAlignStruct* subop, int* c, int* kind) {
    const Qzl_Happening check = sense_checkChannel(subop, c);
    if (check != hap_OK) return check;
    *kind = csetKind(subop);
    if (*kind == 0) {
        vantor1_printf(logLevelDebug, "INVALID !!! \n");
        return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    }
    if (sense_isUsb(*c) && *kind != OFFSETS) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    return hap_OK;
}

const Is_IdStruct* stateItem(int kind) { return kind == CAL_FACTORS ? IST_sense_corr_cset_state : IST_sense_corr_cset2_state; }
const Is_IdStruct* selectionItem(int kind) { return kind == CAL_FACTORS ? IST_sense_corr_cset_sel : IST_sense_corr_cset2_sel; }
const Is_IdStruct* oldTableItem(int kind) { return kind == CAL_FACTORS ? IST_cf_oldTable : IST_fdo_oldTable; }

bool tablesPresent() { return cfTable != nullptr && fdoTable != nullptr; }

int16_t tableSize(int kind, uint16_t table) {
    return kind == CAL_FACTORS ? cfTable->getSize(table) : fdoTable->getSize(FDO_SET_OWN, table);
}
bool listsEqual(int kind, uint16_t table) {
    return kind == CAL_FACTORS ? cfTable->listsEqual(table) != 0 : fdoTable->listsEqual(FDO_SET_OWN, table) != 0;
}
bool isTableName(int kind, char* name, uint16_t* index) {
    return kind == CAL_FACTORS ? cfTable->isTableName(name, index) != 0 : fdoTable->isTableName(name, index) != 0;
}
void allocate(int kind, channel_t channel, uint16_t table) {
    if (kind == CAL_FACTORS) cfTable->allocateChannel(channel, table);
    else fdoTable->allocateChannel(channel, table);
}
void release(int kind, channel_t channel, uint16_t table) {
    if (kind == CAL_FACTORS) cfTable->deallocateChannel(channel, table);
    else fdoTable->deallocateChannel(channel, table);
}

// The channel uses `table` in place of the one it had, and looks its value
// up at the present frequency.
void switchTo(int kind, int c, uint16_t table) {
    const channel_t channel = channel_t(c);
    release(kind, channel, istReadU16(oldTableItem(kind), c, INVALID_TABLE_NUM));
    allocate(kind, channel, table);
    IstSafeWriteUint16(oldTableItem(kind), table, c);
    scpi_sense_freq(channel, istReadF64(IST_conf_frequency, c));
}

// Offset correction off: the default offset, and a wexel or dorrit V2P table
// rebuilt without it.
void offsetsOff(int c, Qzl_Float64 defaultOffset) {
    IstSafeWriteFloat64(IST_sense_corr_gain4_mag, defaultOffset, c);
    sense_reoffsetV2P(c, DSP_UPDATE_V2P_EVENT);
}

Qzl_Happening usbSelect(int c, char* name) {
    const Qzl_Happening sent = sense_usbSend(c, "SENS:CORR:CSET2:SEL '%s'", name);
    if (sent != hap_OK) return sent;
    const channel_t channel = channel_t(c);
    fdoTable->deallocateChannel(channel, istReadU16(IST_fdo_oldTable, c, INVALID_TABLE_NUM));
    uint16_t index = INVALID_TABLE_NUM;
    if (!fdoTable->isUsbChCDTableName(name, &index, channel)) return HAP_FILE_NAME_NOT_FOUND;
    IstSafeWriteUint16(IST_sense_corr_cset2_sel, index, c);
    if (istReadBool(IST_sense_corr_cset2_state, c)) {
        fdoTable->allocateChannel(channel, index);
        IstSafeWriteUint16(IST_fdo_oldTable, index, c);
    }
    return hap_OK;
}

Qzl_Happening usbState(int c, bool on, Qzl_Float64 defaultOffset) {
    const Qzl_Happening sent = sense_usbSend(c, "SENS:CORR:CSET2:STATE %d", on ? 1 : 0);
    if (sent != hap_OK) return sent;
    const channel_t channel = channel_t(c);
    const uint16_t selected = istReadU16(IST_sense_corr_cset2_sel, c, INVALID_TABLE_NUM);
    IstSafeWriteBool(IST_sense_corr_cset2_state, on, c);
    if (on) {
        fdoTable->deallocateChannel(channel, istReadU16(IST_fdo_oldTable, c, INVALID_TABLE_NUM));
        fdoTable->allocateChannel(channel, selected);
        IstSafeWriteUint16(IST_fdo_oldTable, selected, c);
    } else {
        IstSafeWriteFloat64(IST_sense_corr_gain4_mag, defaultOffset, c);
        fdoTable->deallocateChannel(channel, selected);
    }
    return hap_OK;
}

}  // namespace

// CSETn[:SELect] <name>: the table set n follows; in use at once when the
// set is on.
Qzl_Happening sense_corr_cset_sel_c(char* par1data, Is_Handle, Qzl_Boolean istIndexed_sense_corr_cset_state,
                                    Qzl_Boolean istIndexed_sense_corr_cset2_state, Qzl_Float64,
                                    Qzl_IntAlignStruct* subop) {
    int c = 0, kind = 0;
    const Qzl_Happening check = checkHeader(subop, &c, &kind);
    if (check != hap_OK) return check;
    if (!tablesPresent()) return hap_systemError;
    // The name goes inside quotes to a USB sensor: only a valid name is sent.
    if (par1data == nullptr || !validName(par1data)) return hap_illegalParmValue;
    if (sense_isUsb(c)) return usbSelect(c, par1data);
    if (kind == CAL_FACTORS && sense_isTSeriesStd(c)) return HAP_HARDWARE_MISSING;
    uint16_t table = INVALID_TABLE_NUM;
    if (!isTableName(kind, par1data, &table)) return HAP_FILE_NAME_NOT_FOUND;
    const bool on = (kind == CAL_FACTORS ? istIndexed_sense_corr_cset_state : istIndexed_sense_corr_cset2_state) != 0;
    if (on && tableSize(kind, table) == 0) return HAP_SETTINGS_CONFLICT;
    if (!listsEqual(kind, table)) return HAP_LISTS_NOT_SAME_LENGTH;
    if (kind == OFFSETS && !on) release(kind, channel_t(c), istReadU16(IST_fdo_oldTable, c, INVALID_TABLE_NUM));
    IstSafeWriteUint16(selectionItem(kind), table, c);
    if (on) switchTo(kind, c, table);
    return hap_OK;
}

// CSETn[:SELect]?: the selected table's name, empty when none.
Qzl_Happening sense_corr_cset_sel_q(Qzl_Block* resp1data, Qzl_IntAlignStruct* subop,
                                    Qzl_UInt16 istIndexed_sense_corr_cset_sel, Qzl_UInt16 istIndexed_sense_corr_cset2_sel) {
    int c = 0, kind = 0;
    const Qzl_Happening check = checkHeader(subop, &c, &kind);
    if (check != hap_OK) return check;
    char name[USB_SCPI_ANSWER_SIZE] = {};
    if (sense_isUsb(c)) {
        const Qzl_Happening hap = sense_usbQueryText(c, "SENS:CORR:CSET2:SEL?", name);
        if (hap != hap_OK) return hap;
    } else if (tablesPresent()) {
        const uint16_t table = kind == CAL_FACTORS ? istIndexed_sense_corr_cset_sel : istIndexed_sense_corr_cset2_sel;
        if (kind == CAL_FACTORS) cfTable->getName(table, reinterpret_cast<uint8_t*>(name));
        else fdoTable->getName(table, reinterpret_cast<uint8_t*>(name));
    }
    name[sizeof name - 1] = 0;
    const std::size_t n = std::min(std::strlen(name), std::size_t(STANDARD_TMP_SCPI_BUFF_SIZE - 1));
    std::memcpy(scpi_resp_str, name, n);
    scpi_resp_str[n] = 0;
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    resp1data->count = Qzl_Int32(n);
    return hap_OK;
}

// CSETn:STATe: the selected table in use or not.
Qzl_Happening sense_corr_cset_state_c(Qzl_Boolean par1data, Is_Handle, Qzl_UInt16 istIndexed_sense_corr_cset_sel,
                                      Qzl_UInt16 istIndexed_sense_corr_cset2_sel, Qzl_Float64,
                                      Qzl_Float64 istIndexed_sense_corr_gain4_mag_def, Qzl_IntAlignStruct* subop) {
    int c = 0, kind = 0;
    const Qzl_Happening check = checkHeader(subop, &c, &kind);
    if (check != hap_OK) return check;
    if (!tablesPresent()) return hap_systemError;
    const bool on = par1data != 0;
    Qzl_Happening result = hap_OK;
    if (sense_isUsb(c)) {
        result = usbState(c, on, istIndexed_sense_corr_gain4_mag_def);
        scpi_refreshWindowLabels();
        return result;
    }
    if (kind == CAL_FACTORS && sense_isTSeriesStd(c)) {
        IstSafeWriteBool(IST_sense_corr_cset_state, 0, c);
        return HAP_HARDWARE_MISSING;
    }
    const uint16_t table = kind == CAL_FACTORS ? istIndexed_sense_corr_cset_sel : istIndexed_sense_corr_cset2_sel;
    if (table == INVALID_TABLE_NUM) {
        IstSafeWriteBool(stateItem(kind), 0, c);
        return on ? HAP_SETTINGS_CONFLICT : hap_OK;  // nothing selected: nothing to switch off
    }
    if (tableSize(kind, table) == 0 || !listsEqual(kind, table)) {
        IstSafeWriteBool(stateItem(kind), 0, c);
        return HAP_SETTINGS_CONFLICT;
    }
    IstSafeWriteBool(stateItem(kind), on, c);
    if (on) {
        switchTo(kind, c, table);
    } else {
        release(kind, channel_t(c), table);
        if (kind == OFFSETS) offsetsOff(c, istIndexed_sense_corr_gain4_mag_def);
    }
    scpi_refreshWindowLabels();
    return result;
}

// CSETn:STATe?
Qzl_Happening sense_corr_cset_state_q(Qzl_Boolean* resp1data, Qzl_Boolean istIndexed_sense_corr_cset_state,
                                      Qzl_Boolean istIndexed_sense_corr_cset2_state, Qzl_IntAlignStruct* subop) {
    int c = 0, kind = 0;
    const Qzl_Happening check = checkHeader(subop, &c, &kind);
    if (check != hap_OK) return check;
    if (sense_isUsb(c)) return sense_usbQueryBool(c, "SENS:CORR:CSET2:STATE?", resp1data);
    *resp1data = kind == CAL_FACTORS ? istIndexed_sense_corr_cset_state : istIndexed_sense_corr_cset2_state;
    return hap_OK;
}
