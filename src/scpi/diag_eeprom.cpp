// DIAGnostic EEPROM and calibration-image commands: raw bytes of the sensor
// and measurement-board EEPROMs, re-reading and testing a sensor EEPROM, the
// corrections and cal-factor table the firmware derives from the sensor's
// image, and the point-by-point entry of a format 1-3 voltage-to-power table.
#include <cstdio>

#include "src/meas/flatness.h"
#include "src/meas/mp.h"
#include "src/scpi/diag_support.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr int EEPROM_READ_MAX = 128;
constexpr int V2P_POINTS = V2P_SEGMENTS * V2P_SEGMENT_POINTS;   // 325

MeasPath* pathOf(const Qzl_IntAlignStruct* subop) {
    Channel* c = diag_channel(subop);
    return c != nullptr ? c->path : nullptr;
}

// Writes one byte per numeric parameter after the start address.
template <class Write>
Qzl_Happening writeBytes(const Se_Fop* fop, Write write) {
    if (fop == nullptr || fop->nparms < 1) return hap_illegalParmValue;
    int address = se_parm(fop->parmPtr[0])->u16.value;
    for (int i = 1; i < fop->nparms; ++i)
        if (diag_parmType(fop, i) == SE_DATA_NUMERIC) write(address++, Qzl_UInt8(se_parm(fop->parmPtr[i])->u8.value));
    return hap_OK;
}

// Reads count bytes (at most 128) and prints them in decimal, each followed
// by a comma (board) or separated by commas (sensor).
template <class Read>
Qzl_Happening readBytes(Qzl_UInt16 start, Qzl_UInt16 count, bool trailingComma, Qzl_Block* answer, Read read) {
    int n = count > EEPROM_READ_MAX ? EEPROM_READ_MAX : count;
    uint8_t bytes[EEPROM_READ_MAX] = {};
    read(int(start), n, bytes);
    char* out = standard_tmp_scpi_buff;
    int length = 0;
    for (int i = 0; i < n; ++i) {
        length += std::snprintf(out + length, STANDARD_TMP_SCPI_BUFF_SIZE - size_t(length), "%d", bytes[i]);
        if (trailingComma || i + 1 < n) out[length++] = ',';
    }
    return diag_textAnswer(answer, length);
}

Qzl_Happening textAnswer(const char* text, size_t capacity, Qzl_Block* answer) {
    int n = std::snprintf(standard_tmp_scpi_buff, STANDARD_TMP_SCPI_BUFF_SIZE, "%.*s", int(strnlen(text, capacity)), text);
    return diag_textAnswer(answer, n);
}

// The correction queries name their channel by parameter (1 = A).
ChannelAB* channelOfParameter(const Qzl_UInt16* number) {
    int index = number != nullptr ? int(*number) - 1 : -1;
    return scpi_isChannel(index) ? dynamic_cast<ChannelAB*>(channels[index]) : nullptr;
}
template <class T>
T fieldOf(const Qzl_UInt16* number, T ChannelAB::*field) {
    ChannelAB* c = channelOfParameter(number);
    return c != nullptr ? c->*field : T{};
}
double fixed14(const Qzl_Int64& v) {
    return (double(v.msh) * 4294967296.0 + double(v.lsh)) / 16384.0;
}

// The zero-TC correction of a range in the CW (0) or peak (1) table; 0
// without a wexel-format record (chosen).
Qzl_Int32 zeroTc(const Qzl_UInt16* number, int mode, int range) {
    ChannelAB* c = channelOfParameter(number);
    struct sensor* s = c != nullptr ? c->sensor : nullptr;
    if (!diag_isTSeries(s) || s->type.eeprom_format != 4) return 0;
    return s->eepromRamImage.formatDependent.format4.V2P_table[mode].ZTC_table.correction[range];
}

// The cal-factor commands act on channel A's sensor.
struct sensor* sensorA() { return channels[CHANNEL_A] != nullptr ? channels[CHANNEL_A]->sensor : nullptr; }
CF_TABLE_t* cfTableA() {
    struct sensor* s = sensorA();
    return s != nullptr ? cfTableOf(&s->eepromLink, s->mode == PEAK_MODE ? 1 : 0) : nullptr;
}

uint32_t (*formatOneToThreeV2P(struct sensor* s))[V2P_SEGMENT_POINTS] {
    return s->eepromRamImage.formatDependent.format123.V2P_table.V2P;
}

}  // namespace

// ---- raw EEPROM bytes ------------------------------------------------------------------
Qzl_Happening det_eeprom(Qzl_IntAlignStruct* subop, Se_Fop* fop) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    return writeBytes(fop, [path](int a, uint8_t b) { path->WriteSensorEeprom(a, b); });
}

Qzl_Happening det_eeprom_q(Qzl_IntAlignStruct* subop, Qzl_UInt16* par1data, Qzl_UInt16* par2data,
                           Qzl_Block* resp1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    return readBytes(*par1data, *par2data, false, resp1data,
                     [path](int a, int n, uint8_t* out) { path->ReadSensorEeprom(a, n, out); });
}

Qzl_Happening diag_met_boar_eepr_c(Qzl_IntAlignStruct* subop, Se_Fop* fop) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    return writeBytes(fop, [path](int a, uint8_t b) { path->WriteBoardEeprom(a, b); });
}

Qzl_Happening diag_met_boar_eepr_q(Qzl_IntAlignStruct* subop, Qzl_UInt16* par1data, Qzl_UInt16* par2data,
                                   Qzl_Block* resp1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    return readBytes(*par1data, *par2data, true, resp1data,
                     [path](int a, int n, uint8_t* out) { path->ReadBoardEeprom(a, n, out); });
}

Qzl_Happening diag_met_boar_cdate_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    return textAnswer(path->boardEeprom().header.calDate, sizeof path->boardEeprom().header.calDate, resp1data);
}

Qzl_Happening diag_met_boar_cplace_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    return textAnswer(path->boardEeprom().header.calPlace, sizeof path->boardEeprom().header.calPlace, resp1data);
}

// ---- re-reading and testing the sensor EEPROM --------------------------------------------
Qzl_Happening det_ReadEeprom_q(Qzl_IntAlignStruct* subop, Qzl_UInt16* resp1data) {
    struct sensor* s = diag_sensor(subop);
    if (s == nullptr || s->channel == nullptr || s->channel->path == nullptr) return HAP_HARDWARE_MISSING;
    *resp1data = sensor_readEeprom(s);
    return hap_OK;
}

Qzl_Happening det_eepromTest(Qzl_IntAlignStruct* subop) {
    struct sensor* s = diag_sensor(subop);
    if (!diag_isTSeries(s)) return HAP_HARDWARE_MISSING;
    sensor_testEeprom(s);
    return hap_OK;
}

Qzl_Happening det_eepromTest_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data) {
    struct sensor* s = diag_sensor(subop);
    if (!diag_isTSeries(s)) return HAP_HARDWARE_MISSING;
    *resp1data = sensor_testEeprom(s);
    return hap_OK;
}

// Without a sensor record the header answers an empty text (chosen).
Qzl_Happening det_ImageHeader_q(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    struct sensor* s = diag_sensor(subop);
    if (s == nullptr) return diag_textAnswer(resp1data, 0);
    const headerBlock_t& h = s->eepromRamImage.header;
    int n = std::snprintf(standard_tmp_scpi_buff, STANDARD_TMP_SCPI_BUFF_SIZE,
                          "model number : '%.*s', serial number : '%.*s', place : '%.*s', date : '%.*s', "
                          "kesto rev : %d.%d",
                          int(strnlen(h.modelNumber, sizeof h.modelNumber)), h.modelNumber,
                          int(strnlen(h.serialNumber, sizeof h.serialNumber)), h.serialNumber,
                          int(strnlen(h.calPlace, sizeof h.calPlace)), h.calPlace,
                          int(strnlen(h.calDate, sizeof h.calDate)), h.calDate, h.revMajor, h.revMinor);
    return diag_textAnswer(resp1data, n);
}

// ---- the format 1-3 voltage-to-power table ------------------------------------------------
// The running index past the table's 325 points is refused; nothing is stored.
Qzl_Happening image_V2P_entry(Qzl_IntAlignStruct* subop, Is_Handle handle_istate, Qzl_UInt32* par1data) {
    struct sensor* s = diag_sensor(subop);
    if (s == nullptr || handle_istate == nullptr) return HAP_HARDWARE_MISSING;
    const int channel = scpi_suffixIndex(subop);
    Qzl_UInt16 index = 0;
    handle_istate->safeRead(handle_istate, IST_V2P_currIndex, &index, channel, QZL_TYPE_U16);
    if (index >= V2P_POINTS) return hap_argOutOfRange;
    formatOneToThreeV2P(s)[index / V2P_SEGMENT_POINTS][index % V2P_SEGMENT_POINTS] = *par1data;
    ++index;
    handle_istate->safeWrite(handle_istate, IST_V2P_currIndex, &index, channel, QZL_TYPE_U16);
    return hap_OK;
}

Qzl_Happening image_V2P_entry_q(Qzl_IntAlignStruct* subop, Qzl_UInt8* par1data, Qzl_UInt8* par2data,
                                Qzl_Int32* resp1data) {
    struct sensor* s = diag_sensor(subop);
    if (s == nullptr) return HAP_HARDWARE_MISSING;
    if (*par1data >= V2P_SEGMENTS || *par2data >= V2P_SEGMENT_POINTS) return hap_argOutOfRange;
    *resp1data = Qzl_Int32(formatOneToThreeV2P(s)[*par1data][*par2data]);
    return hap_OK;
}

Qzl_Happening image_V2P_done(Qzl_IntAlignStruct* subop) {
    struct sensor* s = diag_sensor(subop);
    if (s == nullptr || s->reverseV2P == nullptr) return HAP_HARDWARE_MISSING;
    const int dBm = s->eepromRamImage.misc.calPower / 256;   // toward zero
    s->eepromRamImage.cal_char[0] = s->reverseV2P(s, double(dBm));
    return hap_OK;
}

// ---- corrections of the temperature-compensation process ----------------------------------
void image_ZTC_meas_q(Qzl_UInt16* par1data, Qzl_Int32* resp1data) {
    *resp1data = fieldOf(par1data, &ChannelAB::ZTC_corr_meas);
}
void image_ZTC_zadj_upp_q(Qzl_UInt16* par1data, Qzl_Int32* resp1data) {
    *resp1data = fieldOf(par1data, &ChannelAB::ZTC_corr_zadj_upper);
}
void image_ZTC_zadj_low_q(Qzl_UInt16* par1data, Qzl_Int32* resp1data) {
    *resp1data = fieldOf(par1data, &ChannelAB::ZTC_corr_zadj_lower);
}
void image_ZTC_peak_zadj_upp_q(Qzl_UInt16* par1data, Qzl_Int32* resp1data) {
    *resp1data = fieldOf(par1data, &ChannelAB::ZTC_corr_zadj_pk_upper);
}
void image_ZTC_peak_zadj_low_q(Qzl_UInt16* par1data, Qzl_Int32* resp1data) {
    *resp1data = fieldOf(par1data, &ChannelAB::ZTC_corr_zadj_pk_lower);
}
void image_ZTC_cw_curr_low_q(Qzl_UInt16* par1data, Qzl_Int32* resp1data) { *resp1data = zeroTc(par1data, 0, 0); }
void image_ZTC_cw_curr_upp_q(Qzl_UInt16* par1data, Qzl_Int32* resp1data) { *resp1data = zeroTc(par1data, 0, 1); }
void image_ZTC_peak_curr_low_q(Qzl_UInt16* par1data, Qzl_Int32* resp1data) { *resp1data = zeroTc(par1data, 1, 0); }
void image_ZTC_peak_curr_upp_q(Qzl_UInt16* par1data, Qzl_Int32* resp1data) { *resp1data = zeroTc(par1data, 1, 1); }
void image_TC_meas_q(Qzl_UInt16* par1data, Qzl_Float64* resp1data) {
    *resp1data = fixed14(fieldOf(par1data, &ChannelAB::TC_corr_meas));
}
void image_TC_cal_upp_q(Qzl_UInt16* par1data, Qzl_Float64* resp1data) {
    *resp1data = fixed14(fieldOf(par1data, &ChannelAB::TC_corr_cal_upper));
}
void image_TC_cal_low_q(Qzl_UInt16* par1data, Qzl_Float64* resp1data) {
    *resp1data = fixed14(fieldOf(par1data, &ChannelAB::TC_corr_cal_lower));
}

// ---- channel A's cal-factor table ------------------------------------------------------------
void diag_det_image_cf_freq_c(Qzl_UInt32 par1data) {
    struct sensor* s = sensorA();
    if (s != nullptr && s->setTableFreq != nullptr) s->setTableFreq(s, par1data, true);
}
void diag_det_image_cf_freq_q(Qzl_UInt32* resp1data) {
    CF_TABLE_t* t = cfTableA();
    *resp1data = t != nullptr ? t->currentFreq : 0;
}
Qzl_Happening det_ImageCfNpts_q(Qzl_UInt16* resp1data) {
    CF_TABLE_t* t = cfTableA();
    *resp1data = t != nullptr ? t->header.ptMac : 0;
    return hap_OK;
}
void diag_det_image_cf_correct_q(Qzl_Int64 par1data, Qzl_Int64* resp1data) {
    struct sensor* s = sensorA();
    *resp1data = s != nullptr && s->applyCFCorrection != nullptr ? s->applyCFCorrection(s, par1data) : par1data;
}
void diag_det_image_cf_makedumy_c() {
    struct sensor* s = sensorA();
    if (s != nullptr) MakeDummy_CFTABLE(&s->eepromLink, s->mode == PEAK_MODE ? 1 : 0);
}
