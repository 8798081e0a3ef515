// The sensor families' initialisation: the T-Series diode families (family
// from the EEPROM header, latch, chop rate and stored zero and calibration
// values), the 622X sensors with their built-in tables, the USB sensors of
// channels C and D, the defaults that stand in for EEPROM blocks that are
// missing, and the reset members run by a preset.
#include "src/meas/sensor_families.h"

#include <cmath>
#include <cstring>

#include "include/channel.h"
#include "qzl/core/int64.h"
#include "qzl/core/os_wrap.h"
#include "src/display/display.h"
#include "src/drivers/PhilipsPCF8574I2CDrv.h"
#include "framework/engine/dorrit_engine.h"
#include "src/meas/sensor_change_services.h"
#include "src/meas/meas_state.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/meas/mp.h"
#include "src/meas/neighbour_services.h"
#include "src/meas/qv622x_tables.h"
#include "src/meas/sensor.h"
#include "src/meas/sensor_control.h"
#include "src/meas/usb_sensor_link.h"
#include "src/utils/logging.h"
#include "include/ist_safe_write.h"

namespace {

constexpr uint16_t T_SERIES_CHOP_FREQ = 0x1B4;
constexpr uint16_t QV622X_CHOP_FREQ = 218;
constexpr int MISC_BLOCK = 5, BASIC_PARAMS_BLOCK = 6, AUTO_FILTER_BLOCK = 8;
constexpr uint8_t BLOCK_PARSED = 6;
constexpr int READ_FAILED = 2, UNKNOWN_FORMAT = 3;

MeasPath* pathOf(const struct sensor* s) { return s->channel != nullptr ? s->channel->path : nullptr; }
int channelOf(const struct sensor* s) { return s->channel != nullptr ? s->channel->channel : 0; }
bool channelB(const struct sensor* s) { return channelOf(s) == CHANNEL_B; }

bool pending(const struct sensor* s) {
    MeasPath* p = pathOf(s);
    return p != nullptr && p->PendingSensorChange();
}

bool blockParsed(const struct sensor* s, int type) { return s->eeprom.rgBlockType[type].status == BLOCK_PARSED; }
bool miscLaterFormat(const struct sensor* s) {
    return blockParsed(s, MISC_BLOCK) && s->eeprom.rgBlockType[MISC_BLOCK].formatParsed > 2;
}

// ---- the channel's stored zero and calibration items --------------------------------------
uint32_t calOffsetItem(const struct sensor* s) {
    return istRead<Qzl_UInt32>(channelB(s) ? IST_sensor_cal_offset_ChB : IST_sensor_cal_offset_ChA, s->type.type,
                               QZL_TYPE_U32, 0);
}
uint32_t peakCalOffsetItem(const struct sensor* s, int i) {
    return istRead<Qzl_UInt32>(channelB(s) ? IST_sensor_cal_offset_peak_ChB : IST_sensor_cal_offset_peak_ChA, i,
                               QZL_TYPE_U32, 0);
}
int32_t zeroItem(const struct sensor* s, bool upper) {
    const Is_IdStruct* d = upper ? (channelB(s) ? IST_sensor_zero_upper_ChB : IST_sensor_zero_upper_ChA)
                                 : (channelB(s) ? IST_sensor_zero_lower_ChB : IST_sensor_zero_lower_ChA);
    return istReadI32(d, s->type.type);
}
int32_t peakZeroItem(const struct sensor* s, int range, int meterRange) {
    const Is_IdStruct* d = channelB(s) ? IST_sensor_zero_peak_ChB : IST_sensor_zero_peak_ChA;
    Is_Index i = istateHandle != nullptr ? istateHandle->calcFlatIndex(istateHandle, d, 2, range, meterRange)
                                         : range * 2 + meterRange;
    return istReadI32(d, i);
}

void loadZeroRanges(struct sensor* s) {
    s->zero_lower_range = zeroItem(s, false);
    s->zero_upper_range = zeroItem(s, true);
}
void loadPeakZeros(struct sensor* s) {
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) s->peak_zero[i][j] = peakZeroItem(s, i, j);
}
void setZeroShifts(struct sensor* s, uint8_t upper, uint8_t lower) {
    s->zero_average_shifts[0] = upper;
    s->zero_average_shifts[1] = lower;
}

// Kesto and Virna: the format 1-3 table's cal offset from `c` and the third
// path's `calOffset` (the same item for Kesto).
void loadFormat123CalOffset(struct sensor* s, uint32_t c, uint32_t tableOffset) {
    V2P_TABLE_t& t = s->eepromRamImage.formatDependent.format123.V2P_table;
    t.gain_ratio_times_cal_offset = dtoint64(c * (t.V2P_adc_adjust * t.gain_ratio) + 0.5);
    t.cal_offset = static_cast<uint32_t>(tableOffset * t.V2P_adc_adjust + 0.5);
}

// The two fix-ups of the wexel and dorrit defaults.
void wexelFixUps(struct sensor* s) {
    miscBlock_t& m = s->eepromRamImage.misc;
    if (m.zeroDriftThreshold == 0.0) m.zeroDriftThresholdSpecified = false;
    if (m.stepDetectThresholdShifts[1] == 0) m.stepDetectParamsSpecified = false;
}

void commonFieldDefaults(struct sensor* s, sensor_type_t overloadEntry) {
    eepromRamImage& im = s->eepromRamImage;
    miscBlock_t& m = im.misc;
    m.calPower = 0;
    m.spikeGateWidthUpper = 7;
    m.spikeGateDelayUpper = 35;
    m.spikeGateWidthLower = 7;
    m.spikeGateDelayLower = 35;
    m.thermistorFilterAverageFactor = 1638;
    m.inputOverloadPower = static_cast<int16_t>(overloadLevelValues_dBm[overloadEntry] * 256);
    m.doDualPathCal = false;
    im.cal_char[0] = dtoint64(22655369607374.0);
    s->gain_ratio = 128;
    m.stepDetectParamsSpecified = false;
    m.zeroDriftThreshold = 0.0;
    m.zeroDriftThresholdSpecified = false;
    m.thermistor5DegreeDelta = 0;
}

void format123SwitchPoints(struct sensor* s) {
    Format123EepromRamImage_t& f = s->eepromRamImage.formatDependent.format123;
    f.switch_point_lower_range = dtoint64(64329443763.0);   // -13.5 dBm at the default scaling
    f.switch_point_upper_range = dtoint64(51098693505.0);   // -14.5 dBm
    f.switch_point_dbm = -14.0;
    f.switch_point_w = 3.9811e-05;
}

void fieldDefaultsOfType(struct sensor* s) {
    switch (s->type.type) {
        case VIRNA:
        case SOLBAN: sensor_initialiseVirnaEEPROMFields(s); break;
        case WEXEL: sensor_initialiseWexelEEPROMFields(s); break;
        case DORRIT: sensor_initialiseDorritEEPROMFields(s); break;
        default: sensor_initialiseKestoEEPROMFields(s); break;
    }
}

// ---- T-Series initialisation steps ---------------------------------------------------------
void setLatchDevice(struct sensor* s, i2c_devices_t device) {
    MeasPath* p = pathOf(s);
    if (p != nullptr && p->latchDriver() != nullptr) p->latchDriver()->setLatchDevice(device);
}

// Family (and SOLBAN subtype) from the header's revision bytes, which may
// hold the number or its ASCII digit.
int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : static_cast<unsigned char>(c); }

void decodeFamily(struct sensor* s) {
    const headerBlock_t& h = s->eepromRamImage.header;
    sensor_subtype_t subtype = STD;
    sensor_type_t type;
    switch (digit(h.revMajor)) {
        case 0: type = KESTO; break;
        case 1: type = VIRNA; break;
        case 2: type = WEXEL; break;
        case 3: type = DORRIT; break;
        case 4: {
            type = SOLBAN;
            const int minor = digit(h.revMinor);
            if (minor == 1 || minor == 3 || minor == 5) subtype = CFT;
            else if (minor != 0 && minor != 2 && minor != 4) pell_printf("ERROR: revMinor = %d\n", h.revMinor);
            break;
        }
        default:
            type = DORRIT;
            pell_printf("ERROR: revMajor = %d\n", h.revMajor);
            break;
    }
    s->setType(s, T_SERIES, type, subtype);
}

// `fromEeprom`: the header was read from the sensor (else the diagnostic
// default detector set the family and its wexel model).
void setUpFamily(struct sensor* s, bool fromEeprom) {
    MeasPath* p = pathOf(s);
    miscBlock_t& m = s->eepromRamImage.misc;
    const sensor_type_t type = s->type.type;
    if (type == VIRNA || type == KESTO || type == SOLBAN) setLatchDevice(s, PCF8574A);
    switch (type) {
        case DORRIT:
            if (s->dorritV2PEngine != nullptr) s->dorritV2PEngine->initialise(sensor_ofChannel(static_cast<channel_t>(channelOf(s))));
            if (p != nullptr) p->CWSetChopRate(DORRIT_CHOP);
            m.inputOverloadPower = static_cast<int16_t>(overloadLevelValues_dBm[DORRIT] * 256);
            sensor_setDorritDefaults(s);
            break;
        case WEXEL:
            if (fromEeprom) s->wexelModel = sensor_wexelModel(s);
            s->sensorControl->initSensorLatch(SENS_LATCH_WEXEL_CW_INIT);
            s->range = RANGE_UPPER;
            sensor_setWexelDefaults(s);
            break;
        case VIRNA:
            s->sensorControl->initSensorLatch(SENS_LATCH_KESTO_INIT);
            s->range = RANGE_UPPER;
            sensor_setVirnaDefaults(s);
            break;
        case KESTO:
            s->sensorControl->initSensorLatch(SENS_LATCH_KESTO_INIT);
            s->range = RANGE_UPPER;
            if (s->eeprom.format_minor <= 1)
                m.inputOverloadPower = static_cast<int16_t>(overloadLevelValues_dBm[KESTO] * 256);
            sensor_setKestoDefaults(s);
            break;
        case SOLBAN: {
            s->sensorControl->initSensorLatch(SENS_LATCH_SOLBAN_INIT);
            if (p != nullptr) p->CWSetChopRate(SOLBAN_CHOP);
            s->range = RANGE_UPPER;
            sensor_setVirnaDefaults(s);
            const char minor = s->eepromRamImage.header.revMinor;
            if (minor == '2' || minor == '3') m.zeroDriftThreshold *= 1000;
            break;
        }
        default: break;
    }
}

void freshenTables(struct sensor* s) {
    auto fresh = [](CF_TABLE_t& t) {
        t.new_data = true;
        t.previousFreq = 0;
    };
    if (s->type.eeprom_format == 4) {
        for (Format4_V2P_table& t : s->eepromRamImage.formatDependent.format4.V2P_table) {
            t.FDLC_table.new_data = true;
            t.FDLC_table.previousFreq = 0;
            fresh(t.cf_table);
        }
    } else if (s->type.eeprom_format != 5) {
        fresh(s->eepromRamImage.formatDependent.format123.cf_table);
    }
}

void defaultMissingBlocks(struct sensor* s) {
    eepromRamImage& im = s->eepromRamImage;
    if (!blockParsed(s, AUTO_FILTER_BLOCK)) im.autoFilter.specified_in_eeprom = false;
    if (!blockParsed(s, BASIC_PARAMS_BLOCK)) im.basicParams.specified_in_eeprom = false;
    miscBlock_t& m = im.misc;
    if (!miscLaterFormat(s)) {
        m.removableAttenuatorOffset_db = 0.0;
        m.removableAttenuatorOffset_lin = 1.0;
        m.removableAttenuatorOffset_lin_int = 16;
        s->cal_average_shifts[0] = s->cal_average_shifts[1] = 5;
        m.stepDetectModeChangeLevel_dbm[0] = m.stepDetectModeChangeLevel_dbm[1] = 0.0;
        m.stepDetectThresholdShifts[0] = m.stepDetectThresholdShifts[1] = 0;
        m.stepDetectParamsSpecified = false;
        m.zeroDriftThreshold = 0.0;
        m.zeroDriftThresholdSpecified = false;
        m.thermistor5DegreeDelta = 0;
    }
    for (int i = 0; i < 2; ++i) m.stepDetectModeChangeLevel[i] = s->convertFromDbm(s, m.stepDetectModeChangeLevel_dbm[i]);
}

// The diagnostic default detector used when the EEPROM is not to be read.
enum diag_det_default_t {   // chosen order; the state's default (3) is "none"
    DIAG_DET_DEF_DORRIT = 0, DIAG_DET_DEF_WEXEL = 1, DIAG_DET_DEF_T_SERIES_NOT_WEXEL = 2, DIAG_DET_DEF_NONE = 3
};

void diagnosticDetector(struct sensor* s, ChannelAB* chan) {
    MeasPath* p = pathOf(s);
    headerBlock_t& h = s->eepromRamImage.header;
    switch (istReadEnum(IST_diag_det_default, 0, DIAG_DET_DEF_NONE)) {
        case DIAG_DET_DEF_DORRIT:
            h.revMajor = 3;
            s->type.eeprom_format = 5;
            if (p != nullptr) p->CWSetChopRate(DORRIT_CHOP);
            sensor_initialiseDorritEEPROMFields(s);
            IstSafeWriteEnum(IST_sense_videoBW, 0, channelOf(s));
            if (chan != nullptr) chan->disableDorritInitialZero = true;
            break;
        case DIAG_DET_DEF_WEXEL:
            h.revMajor = 2;
            s->type.eeprom_format = 4;
            sensor_initialiseWexelEEPROMFields(s);
            s->wexelModel = WEXEL_T4121A;
            IstSafeWriteEnum(IST_sense_videoBW, 0, channelOf(s));
            break;
        case DIAG_DET_DEF_T_SERIES_NOT_WEXEL:
            h.revMajor = 0;
            s->type.eeprom_format = 1;
            sensor_initialiseKestoEEPROMFields(s);
            break;
        default: s->type.type = NOT_KNOWN; break;
    }
}

// Returns the EEPROM result (0 when not read), or -1 when a sensor change
// became pending.
int readOrDefault(struct sensor* s, bool readFlag) {
    MeasPath* p = pathOf(s);
    if (!readFlag) {
        s->EEPROM_hasBeenRead = false;
        return 0;
    }
    const int result = sensor_readEeprom(s);
    s->EEPROM_hasBeenRead = true;
    if (result == UNKNOWN_FORMAT) {
        if (p != nullptr) p->CWSetChopRate(STOP_CHOP);
        s->EEPROM_hasBeenRead = false;
        if (pending(s)) return -1;
    }
    if (result == READ_FAILED || result == UNKNOWN_FORMAT) {
        s->EEPROM_hasBeenRead = false;
        pell_printf("sensor_TSeriesInitialise: READ SENSOR EEPROM FAILED\n");
        DisplaySetCondition(DUFF_KESTO, channelOf(s));
        sensor_changeRange(s, RANGE_UPPER);
        fieldDefaultsOfType(s);
    } else {
        DisplayClearCondition(DUFF_KESTO, channelOf(s));
    }
    return result;
}

void refreshPanels() {
    fp2_updateAllChanges();
    SorrelDisplays_updateScreens();
}

}  // namespace

// ---- family defaults -------------------------------------------------------------------------

void sensor_setKestoDefaults(struct sensor* s) {
    const uint32_t c = calOffsetItem(s);
    loadFormat123CalOffset(s, c, c);
    loadZeroRanges(s);
    if (!miscLaterFormat(s)) setZeroShifts(s, 5, 7);
}

void sensor_setVirnaDefaults(struct sensor* s) {
    const uint32_t third = istRead<Qzl_UInt32>(IST_Virna_cal_offset, channelOf(s), QZL_TYPE_U32, 0);
    loadFormat123CalOffset(s, calOffsetItem(s), third);
    loadZeroRanges(s);
    if (!miscLaterFormat(s)) setZeroShifts(s, 6, 8);
}

void sensor_setWexelDefaults(struct sensor* s) {
    Format4_V2P_table* t = s->eepromRamImage.formatDependent.format4.V2P_table;
    t[0].cal_offset[0] = t[0].cal_offset[1] = calOffsetItem(s);
    for (int i = 0; i < 2; ++i) t[1].cal_offset[i] = peakCalOffsetItem(s, i);
    loadZeroRanges(s);
    loadPeakZeros(s);
    if (!miscLaterFormat(s)) setZeroShifts(s, 5, 7);
    t[0].mode = CW_MODE;
    t[1].mode = PEAK_MODE;
    wexelFixUps(s);
}

void sensor_setDorritDefaults(struct sensor* s) {
    pell_printf("sensor_setDorritDefaults\n");
    loadZeroRanges(s);
    loadPeakZeros(s);
    setZeroShifts(s, 5, 7);
    wexelFixUps(s);
    Format5_V2P_table& t = s->eepromRamImage.formatDependent.format5.V2P_table;
    const Spline3D_table& sp = t.Spline3D;
    t.minTableFreq = sp.freqKnots[0];
    const int last = sp.num[dorrFREQ] + sp.order[dorrFREQ] - 1;
    // Knots from a damaged block must not index outside the knot array.
    if (last >= 0 && last < SPLINE_MAX_KNOTS) t.maxTableFreq = sp.freqKnots[last];
}

// ---- EEPROM-field defaults ---------------------------------------------------------------

void sensor_initialiseKestoEEPROMFields(struct sensor* s) {
    sensor_setKestoDefaults(s);
    commonFieldDefaults(s, KESTO);
    format123SwitchPoints(s);
}
void sensor_initialiseVirnaEEPROMFields(struct sensor* s) {
    sensor_setVirnaDefaults(s);
    commonFieldDefaults(s, KESTO);
    format123SwitchPoints(s);
}
void sensor_initialiseWexelEEPROMFields(struct sensor* s) {
    sensor_setWexelDefaults(s);
    commonFieldDefaults(s, KESTO);
    for (Format4_V2P_table& t : s->eepromRamImage.formatDependent.format4.V2P_table) {
        t.switch_point_dbm = -14.0;
        t.switch_point_w = 3.9811e-05;
        t.switch_point_lower_range = std::pow(10.0, -1.35) / 1000.0;
        t.switch_point_upper_range = std::pow(10.0, -1.45) / 1000.0;
        t.no_of_sensor_ranges = 0;
        t.no_of_array_points[0] = t.no_of_array_points[1] = 0;
    }
}
void sensor_initialiseDorritEEPROMFields(struct sensor* s) {
    sensor_setDorritDefaults(s);
    commonFieldDefaults(s, DORRIT);
    pell_printf("sensor_initialiseDorritEEPROMFields\n");
    Format5_V2P_table& t = s->eepromRamImage.formatDependent.format5.V2P_table;
    t.no_of_sensor_ranges = 1;
    t.no_of_array_points[0] = t.no_of_array_points[1] = 0;
    t.minTableFreq = t.maxTableFreq = 5e7f;
}

wexelModel_t sensor_wexelModel(struct sensor* s) {
    if (s == nullptr) return WEXEL_NONE;
    static const char* const models[] = {"T4121A", "T4122A", "T4123A", "T4125A", "T4126A", "T4127A"};
    const char* m = s->eepromRamImage.header.modelNumber;
    for (int i = 0; i < 6; ++i)
        if (std::strncmp(m, models[i], sizeof s->eepromRamImage.header.modelNumber) == 0)
            return static_cast<wexelModel_t>(WEXEL_T4121A + i);
    pell_printf("Unknown wexel model = %.16s", m);
    return WEXEL_UNKNOWN;
}

// ---- initialisation -----------------------------------------------------------------------

void sensor_TSeriesInitialise(struct sensor* s) {
    MeasPath* p = pathOf(s);
    auto* chan = dynamic_cast<ChannelAB*>(s->channel);
    s->EEPROM_hasBeenRead = false;
    setLatchDevice(s, PCF8574);
    if (pending(s)) return;
    if (p != nullptr) {
        p->ClearOverRange();
        p->T_Series_setup();
    }
    s->chop_freq = T_SERIES_CHOP_FREQ;
    if (pending(s)) return;
    const bool readFlag = istReadBool(IST_eepromRdi, 0) != 0;
    IstSafeWriteBool(IST_eepromRdi, 1, 0);
    const int result = readOrDefault(s, readFlag);
    if (result < 0 || pending(s)) return;
    if (!readFlag) diagnosticDetector(s, chan);
    else if (chan != nullptr) chan->disableDorritInitialZero = false;
    if (result != READ_FAILED && result != UNKNOWN_FORMAT) {
        decodeFamily(s);
        setUpFamily(s, readFlag);
        s->overloadLevel_scw = s->convertFromDbm(s, s->eepromRamImage.misc.inputOverloadPower / 256.0);
        freshenTables(s);
        defaultMissingBlocks(s);
    }
    if (readFlag && s->type.eeprom_format != 4 && s->type.eeprom_format != 5)
        s->eepromRamImage.cal_char[0] = s->reverseV2P(s, s->eepromRamImage.misc.calPower / 256);
    if (s->type.eeprom_format != 5)
        s->setTableFreq(s, static_cast<uint32_t>(istReadI32(IST_meas_freq, channelOf(s))), 0);
    refreshPanels();
}

void sensor_QV622X_sensorInitialise(struct sensor* s) {
    MeasPath* p = pathOf(s);
    const sensor_type_t type = s->type.type;
    const int t = type >= A_TYPE && type <= X_TYPE ? type - A_TYPE : 0;
    s->QV622X_sensor.V2P = s->type.series == QV622X && type == D_TYPE ? D_type_V2P : A_type_V2P;
    for (int i = 0; i < 5; ++i) s->QV622X_sensor.cal_char[i] = dtoint64(static_cast<double>(QV622X_cal_char[i]));
    s->chop_freq = QV622X_CHOP_FREQ;
    s->eepromRamImage.formatDependent.qv622x.cal_offset = calOffsetItem(s);
    loadZeroRanges(s);
    s->zero_average_shifts[0] = 0;
    s->zero_average_shifts[1] = QV622X_sensor_zero_average_shifts[t];
    s->cal_average_shifts[0] = 0;
    s->cal_average_shifts[1] = QV622X_sensor_cal_average_shifts[t];
    s->range = RANGE_LOWER;
    if (p != nullptr) {
        p->ClearOverRange();
        p->QV622X_setup();
    }
    s->chop_freq = QV622X_CHOP_FREQ;
    if (sense_pow_ac_range_auto_c(channelOf(s) + 1, istateHandle, 1) != hap_OK)
        pell_printf("ERROR, QV622X_sensorInitialise: can't set to auto range\n");
    fp2_updateAllChanges();
}

void sensor_YSeriesInitialise(struct sensor* s) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %s", "UNIT:POW", "W");
    scpi_usb_sensor_send(channelOf(s), text, 0);
    if (istateHandle == nullptr) return;
    for (const Is_IdStruct* d : {IST_init_continuous, IST_trig_source, IST_acquisitionMode, IST_sense_speed})
        istateHandle->initialize(istateHandle, d, channelOf(s));
}

void sensor_TSeriesResetInstanceVars(struct sensor* s) {
    s->setTableFreq(s, static_cast<uint32_t>(istReadI32(IST_meas_freq, channelOf(s))), 0);
    // Only the peak-capable families have a trace time limit of their own;
    // the others leave it as it is (chosen).
    if (s->type.type == WEXEL) IstSafeWriteFloat64(IST_sens_traceXScaleDivMin, 1e-8, channelOf(s));
    else if (s->type.type == DORRIT) IstSafeWriteFloat64(IST_sens_traceXScaleDivMin, 2e-9, channelOf(s));
    if (s->channel != nullptr && s->channel->pid != 0) eventSend(s->channel->pid, RANGE_CHANGE_EVENT);
    os_delay(1);
}

void sensor_QV622X_sensorResetInstanceVars(struct sensor* s) {
    IstSafeWriteEnum(IST_range_setting, RANGE_AUTO, channelOf(s));
}
