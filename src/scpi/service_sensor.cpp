// SERVice:SENSor[n]: the sensor's identity and specification data from its
// EEPROM image, its range switch points, its raw ADC reading, the state of
// its V2P corrections, and the programming of new cal-factor blocks into its
// EEPROM.  Channels C and D hold USB sensors: their queries are passed on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "include/channel.h"
#include "include/ist_safe_write.h"
#include "qzl/core/scpi_status.h"
#include "src/drivers/dsp_driver/DSP_driver.h"
#include "src/meas/eeprom.h"
#include "src/meas/mp.h"
#include "src/meas/sensor.h"
#include "src/meas/usb_sensor_link.h"
#include "src/qzl/qzl_manager.h"
#include "src/meas/meas_state.h"
#include "src/scpi/handler_support.h"
#include "src/scpi/measure_sequence.h"
#include "src/scpi/measure_support.h"
#include "src/scpi/task_buffers.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/status_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr Qzl_UInt8 CAL_FACTOR_BLOCK = 3;
constexpr Qzl_UInt8 MODULATION_CAL_FACTOR_BLOCK = 11;
// The calibration date counts thousands of seconds from this day number.
constexpr long long CAL_DATE_EPOCH = 62135766;

// The channel of the sensor node's suffix, 1..maxSuffix.
bool channelOf(const Qzl_IntAlignStruct* subop, int maxSuffix, int* c) {
    *c = scpi_suffixIndex(subop);
    return *c >= CHANNEL_A && *c < maxSuffix;
}

struct sensor* sensorOf(int c) {
    Channel* ch = scpi_channel(c);
    return ch != nullptr ? ch->sensor : nullptr;
}

bool present(const struct sensor* s) { return s != nullptr && s->type.series != NO_SENSOR; }
bool isUsb(int c) { return c == CHANNEL_C || c == CHANNEL_D || sensorOf(c)->type.series == Y_SERIES; }

// The detail goes to the error queue; the command answers that it is reported.
Qzl_Happening report(Qzl_Happening hap, const char* text) {
    if (hrScpiHandle != nullptr) hrScpiHandle->writeString(hrScpiHandle, hap, "%s", text);
    return HAP_DUMMY_HAPPENING;
}

Qzl_Happening textAnswer(Qzl_Block* resp, const char* text, size_t limit) {
    const size_t n = strnlen(text, limit);
    std::memcpy(scpi_resp_str, text, n);
    scpi_resp_str[n] = '\0';
    resp->count = Qzl_Int32(n);
    resp->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    return hap_OK;
}

Qzl_Happening usbText(int c, const char* query, Qzl_Block* resp) {
    scpi_resp_str[0] = '\0';
    const Qzl_Happening hap = scpi_usb_sensor_send(c, query, 1, SCPI_USB_SETTING_MS, USB_QZL_BLOCK, scpi_resp_str);
    if (hap != hap_OK) return hap;
    return textAnswer(resp, scpi_resp_str, USB_SCPI_ANSWER_SIZE - 1);
}

enum IdentityField { ID_TYPE, ID_SNUM, ID_TNUM, ID_CDAT, ID_CPL };

const char* letterOf(sensor_type_t type) {
    switch (type) {
        case A_TYPE: return "A";
        case B_TYPE: return "B";
        case D_TYPE: return "D";
        case H_TYPE: return "H";
        default: return "";
    }
}

// "%Y,%m,%d" of the day the stored calibration date names.
void calDateText(const headerBlock_t& header, char* out, size_t size) {
    char digits[sizeof header.calDate + 1] = {};
    std::memcpy(digits, header.calDate, sizeof header.calDate);
    const long long d = std::strtoll(digits, nullptr, 10);
    const std::time_t t = std::time_t((d - CAL_DATE_EPOCH) * 1000);
    std::tm day{};
    gmtime_r(&t, &day);   // the meter's time of day is UTC, as its clock holds it
    std::strftime(out, size, "%Y,%m,%d", &day);
}

Qzl_Happening identity(Qzl_IntAlignStruct* subop, IdentityField field, const char* usbQuery, Qzl_Block* resp) {
    int c = 0;
    resp->count = 0;
    resp->blockPtr = reinterpret_cast<Qzl_UInt8*>(scpi_resp_str);
    if (!channelOf(subop, 4, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const struct sensor* s = sensorOf(c);
    if (!present(s)) return HAP_HARDWARE_MISSING;
    if (isUsb(c)) return usbText(c, usbQuery, resp);
    const headerBlock_t& h = s->eepromRamImage.header;
    if (field == ID_TYPE) {
        if (s->type.series == QV622X) return textAnswer(resp, letterOf(s->type.type), 1);
        return textAnswer(resp, h.modelNumber, sizeof h.modelNumber);
    }
    if (s->type.series != T_SERIES) return HAP_HARDWARE_MISSING;
    switch (field) {
        case ID_SNUM: return textAnswer(resp, h.serialNumber, sizeof h.serialNumber);
        case ID_TNUM: return textAnswer(resp, h.trackingNumber, sizeof h.trackingNumber);
        case ID_CPL: return textAnswer(resp, h.calPlace, sizeof h.calPlace);
        default: {
            char date[32];
            calDateText(h, date, sizeof date);
            return textAnswer(resp, date, sizeof date);
        }
    }
}

// One of the specification limits of the basic-parameter block.
Qzl_Happening limit(Qzl_IntAlignStruct* subop, double basicParameterBlock_t::*value, const char* usbQuery,
                    Qzl_Float64* resp) {
    int c = 0;
    if (!channelOf(subop, 4, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const struct sensor* s = sensorOf(c);
    if (!present(s)) return report(HAP_HARDWARE_MISSING, " No sensor connected");
    if (isUsb(c)) return scpi_usb_sensor_send(c, usbQuery, 1, SCPI_USB_SETTING_MS, USB_QZL_FLOAT64, resp);
    if (s->type.series != T_SERIES) return report(HAP_HARDWARE_MISSING, " Sensor connected is not T-series");
    const basicParameterBlock_t& b = s->eepromRamImage.basicParams;
    if (!b.specified_in_eeprom)
        return report(HAP_HARDWARE_MISSING, " Sensor connected does not contain this information");
    *resp = b.*value;
    return hap_OK;
}

// The EEPROM block a cal-factor command reaches: hap_OK with its type and format.
Qzl_Happening calFactorBlock(const Qzl_IntAlignStruct* subop, Qzl_Boolean initContinuous, bool peak, bool query,
                             struct sensor** sensor, Qzl_UInt8* type, Qzl_UInt8* format) {
    int c = 0;
    if (!channelOf(subop, 2, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    struct sensor* s = sensorOf(c);
    if (!present(s)) return report(HAP_HARDWARE_MISSING, " No sensor connected");
    if (s->type.series != T_SERIES) return report(HAP_HARDWARE_MISSING, " Sensor connected is not T-series");
    if (s->type.type == DORRIT || (s->type.type == SOLBAN && s->type.subtype == CFT))
        return report(HAP_HARDWARE_MISSING, " Sensor command not supported for this sensor");
    if (peak && s->type.type != WEXEL)
        return report(HAP_HARDWARE_MISSING,
                      query ? " Sensor connected is not T4120 series" : " Sensor connected is not T4000-series");
    if (initContinuous) return HAP_SETTINGS_CONFLICT;
    *sensor = s;
    *type = peak ? MODULATION_CAL_FACTOR_BLOCK : CAL_FACTOR_BLOCK;
    *format = peak || s->type.type == WEXEL ? 3 : s->type.type == VIRNA ? 2 : 1;
    return hap_OK;
}

Qzl_Happening programBlock(struct sensor* s, Qzl_UInt8 type, Qzl_UInt8 format, const Qzl_Block* block) {
    if (block == nullptr || block->count < 0 || block->count > 0xFFFF)
        return report(HAP_SETTINGS_CONFLICT, " New data block is too large for EEPROM space allocated");
    switch (WriteEepromBlock(&s->eeprom, type, format, block->blockPtr, Qzl_UInt16(block->count))) {
        case EEPROM_WRITE_OK: return hap_OK;
        case EEPROM_WRITE_NOT_READ: return report(HAP_SETTINGS_CONFLICT, " Sensor contents not validly read");
        case EEPROM_WRITE_TOO_LONG:
            return report(HAP_SETTINGS_CONFLICT, " New data block is too large for EEPROM space allocated");
        case EEPROM_WRITE_REFUSED: return report(HAP_SETTINGS_CONFLICT, " New sensor block does not parse");
        default:   // a byte the chip did not take, or a block that does not read back
            return report(HAP_SETTINGS_CONFLICT, " Sensor contents read back failure");
    }
}

Qzl_Happening queryBlock(struct sensor* s, Qzl_UInt8 type, Qzl_UInt8 format, Qzl_Block* resp) {
    resp->count = 0;
    resp->blockPtr = reinterpret_cast<Qzl_UInt8*>(tmp_scpi_buff);
    if (s->eeprom.rgBlockType[type].rgFormat[format].status < 2)
        return report(HAP_SETTINGS_CONFLICT, " Sensor contents not validly read");
    Qzl_UInt16 length = 0;
    if (!ReadEepromBlockRaw(&s->eeprom, type, format, reinterpret_cast<Qzl_UInt8*>(tmp_scpi_buff),
                            Qzl_UInt16(TMP_SCPI_BUFF_SIZE), &length))
        return report(HAP_SETTINGS_CONFLICT, " Sensor contents read failure");
    resp->count = length;
    return hap_OK;
}

}  // namespace

Qzl_Happening serv_sens_type(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return identity(subop, ID_TYPE, "SERV:SENS:TYPE?", resp1data);
}
Qzl_Happening serv_sens_snum(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return identity(subop, ID_SNUM, "SERV:SENS:SNUM?", resp1data);
}
Qzl_Happening serv_sens_tnum(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return identity(subop, ID_TNUM, "SERV:SENS:TNUM?", resp1data);
}
Qzl_Happening serv_sens_cdat(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return identity(subop, ID_CDAT, "SERV:SENS:CDAT?", resp1data);
}
Qzl_Happening serv_sens_cpl(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    return identity(subop, ID_CPL, "SERV:SENS:CPLace?", resp1data);
}

Qzl_Happening serv_sens_freq_max_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    return limit(subop, &basicParameterBlock_t::max_frequency, "SERV:SENS:FREQ:MAX?", resp1data);
}
Qzl_Happening serv_sens_freq_min_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    return limit(subop, &basicParameterBlock_t::min_frequency, "SERV:SENS:FREQ:MIN?", resp1data);
}
Qzl_Happening serv_sens_pow_aver_max_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    return limit(subop, &basicParameterBlock_t::max_average_power, "SERV:SENS:POW:AVER:MAX?", resp1data);
}
Qzl_Happening serv_sens_pow_peak_max_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    return limit(subop, &basicParameterBlock_t::max_peak_power, "SERV:SENS:POW:PEAK:MAX?", resp1data);
}
Qzl_Happening serv_sens_pow_usab_max_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    return limit(subop, &basicParameterBlock_t::max_usable_power, "SERV:SENS:POW:USAB:MAX?", resp1data);
}
Qzl_Happening serv_sens_pow_usab_min_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    return limit(subop, &basicParameterBlock_t::min_usable_power, "SERV:SENS:POW:USAB:MIN?", resp1data);
}

// The range switch points in watts, upper first.
Qzl_Happening serv_sens_pow_switch(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data, Qzl_Float64* resp2data) {
    int c = 0;
    if (!channelOf(subop, 2, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    struct sensor* s = sensorOf(c);
    if (!present(s)) return report(HAP_HARDWARE_MISSING, " No sensor connected");
    if (s->type.series != T_SERIES) return report(HAP_HARDWARE_MISSING, " Sensor connected is not T-series");
    if (s->type.type == DORRIT) return report(HAP_HARDWARE_MISSING, " Sensor connected has only one range");
    if (s->type.type == WEXEL) {
        const Format4_V2P_table& t =
            s->eepromRamImage.formatDependent.format4.V2P_table[scpi_channel(c)->mode == PEAK_MODE ? 1 : 0];
        *resp1data = t.switch_point_upper_range;
        *resp2data = t.switch_point_lower_range;
        return hap_OK;
    }
    const Format123EepromRamImage_t& f = s->eepromRamImage.formatDependent.format123;
    *resp1data = s->convertToWatts(s, f.switch_point_upper_range);
    *resp2data = s->convertToWatts(s, f.switch_point_lower_range);
    return hap_OK;
}

// The raw ADC reading of a stopped channel A or B.
Qzl_Happening serv_sens_radc_q(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                               Qzl_Boolean istIndexed_serv_V2P_corrections_stat, Qzl_Int32* resp1data) {
    int c = 0;
    if (!channelOf(subop, 2, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const struct sensor* s = sensorOf(c);
    if (!present(s)) return HAP_HARDWARE_MISSING;
    if (s->type.series == Y_SERIES)
        return scpi_usb_sensor_send(c, "SERV:SENS:RADC?", 1, SCPI_USB_SETTING_MS, USB_QZL_INT32, resp1data);
    if (istIndexed_init_continuous) return HAP_SETTINGS_CONFLICT;
    if (s->type.series == T_SERIES && (s->type.type == WEXEL || s->type.type == DORRIT) &&
        istIndexed_serv_V2P_corrections_stat)
        return HAP_SETTINGS_CONFLICT;
    auto* ch = dynamic_cast<ChannelAB*>(scpi_channel(c));
    if (ch == nullptr || ch->path == nullptr) return HAP_HARDWARE_MISSING;
    if (ch->mode != PEAK_MODE) {
        *resp1data = ch->path->cwChanProcessing != nullptr ? ch->path->cwChanProcessing->getLastCWMeas(false) : 0;
        return hap_OK;
    }
    dspInterface* dsp = ch->path->dsp;
    if (dsp == nullptr) return HAP_HARDWARE_MISSING;
    if (!dsp->peakContinousOn) dsp->write_dspCaptureContinuousOn(true);
    dspInterface::dsp_raw_meas_t raw{};
    ch->InitAndFetchRawMeasurement(&raw);
    const bool highRange =
        ch->path->cwChanProcessing != nullptr && int(ch->path->cwChanProcessing->getCWMeterRange()) == 2;
    *resp1data = Qzl_Int32(highRange ? raw.HRangeAver : raw.LRangeAver);
    return hap_OK;
}

Qzl_Happening serv_sens_usb_radc_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    int c = 0;
    if (!channelOf(subop, 4, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    if (!present(sensorOf(c))) return HAP_HARDWARE_MISSING;
    return scpi_usb_sensor_send(c, "SERV:SENS:RADC?", 1, SCPI_USB_SETTING_MS, USB_QZL_FLOAT64, resp1data);
}

Qzl_Happening serv_sens_cal_factor_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                     Qzl_Block* par1data) {
    struct sensor* s = nullptr;
    Qzl_UInt8 type = 0, format = 0;
    const Qzl_Happening hap = calFactorBlock(subop, istIndexed_init_continuous, false, false, &s, &type, &format);
    return hap != hap_OK ? hap : programBlock(s, type, format, par1data);
}

Qzl_Happening serv_sens_cal_factor_q(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                     Qzl_Block* resp1data) {
    struct sensor* s = nullptr;
    Qzl_UInt8 type = 0, format = 0;
    const Qzl_Happening hap = calFactorBlock(subop, istIndexed_init_continuous, false, true, &s, &type, &format);
    return hap != hap_OK ? hap : queryBlock(s, type, format, resp1data);
}

Qzl_Happening serv_sens_pcal_factor_c(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                      Qzl_Block* par1data) {
    struct sensor* s = nullptr;
    Qzl_UInt8 type = 0, format = 0;
    const Qzl_Happening hap = calFactorBlock(subop, istIndexed_init_continuous, true, false, &s, &type, &format);
    return hap != hap_OK ? hap : programBlock(s, type, format, par1data);
}

Qzl_Happening serv_sens_pcal_factor_q(Qzl_IntAlignStruct* subop, Qzl_Boolean istIndexed_init_continuous,
                                      Qzl_Block* resp1data) {
    struct sensor* s = nullptr;
    Qzl_UInt8 type = 0, format = 0;
    const Qzl_Happening hap = calFactorBlock(subop, istIndexed_init_continuous, true, true, &s, &type, &format);
    return hap != hap_OK ? hap : queryBlock(s, type, format, resp1data);
}

// The V2P corrections of a wexel head on A or B, for service readings.
Qzl_Happening serv_dsp_v2p_corr_stat_c(Qzl_IntAlignStruct* subop, Is_Handle, Qzl_Boolean istIndexed_init_continuous,
                                       Qzl_Boolean par1data) {
    int c = 0;
    if (!channelOf(subop, 2, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    const struct sensor* s = sensorOf(c);
    if (!present(s)) return report(HAP_HARDWARE_MISSING, " No sensor connected");
    if (s->type.series != T_SERIES || s->type.type != WEXEL)
        return report(HAP_HARDWARE_MISSING, " Sensor connected is not T4120 series");
    if (istIndexed_init_continuous) return HAP_SETTINGS_CONFLICT;
    const Qzl_Boolean on = par1data ? 1 : 0;
    IstSafeWriteBool(IST_serv_V2P_corrections_stat, on, c);
    IstSafeWriteBool(IST_diag_TC_update, on, 0);
    auto* ch = dynamic_cast<ChannelAB*>(scpi_channel(c));
    if (ch != nullptr && ch->path != nullptr) {
        if (ch->path->dsp != nullptr) ch->path->dsp->write_dspV2PcorrectionOn(on != 0);
        if (ch->path->cwChanProcessing != nullptr) ch->path->cwChanProcessing->setV2Pcorrection(on != 0);
    }
    return hap_OK;
}

Qzl_Happening serv_dsp_v2p_corr_stat_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data) {
    int c = 0;
    if (!channelOf(subop, 2, &c)) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *resp1data = istReadBool(IST_serv_V2P_corrections_stat, c);
    return hap_OK;
}
