// The sensor record: its instantiation for channels A/B and for the USB
// channels C/D, its removal, the conversions between the internal power
// scale, watts and dBm, the fixed power offsets, the bad-zero and bad-cal
// tests, the overload reading and the peak-zero bracket.  Ranges and
// temperature compensation are in sensor_ranges.cpp, the EEPROM read in
// sensor_eeprom_access.cpp.
#include "src/meas/sensor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "include/channel.h"
#include "qzl/core/int64.h"
#include "framework/engine/dorrit_engine.h"
#include "src/meas/flatness.h"
#include "src/meas/maths.h"
#include "src/meas/mp.h"
#include "src/meas/sensor_control.h"
#include "src/meas/sensor_families.h"
#include "src/meas/wexel_v2p.h"
#include "src/utils/logging.h"

const double overloadLevelValues_dBm[10] = {-19.0, -19.0, -19.0, -19.0, -19.0, 22.0, 22.0, 0.0, 22.0, 22.0};

double sensor_overloadLevel_dBm(sensor_type_t type) {
    if (type >= A_TYPE && type <= SOLBAN) return overloadLevelValues_dBm[type];
    return overloadLevelValues_dBm[KESTO];   // chosen: the T-Series diode level
}

namespace {

// 10*log10(2^47 - 1): the full scale of the power scale in dB.
constexpr double FULL_SCALE_DB = 141.48409796;
constexpr uint32_t PEAK_ZERO_SETTLE_US = 2000;

struct sensor* ownerOf(void* o) { return static_cast<struct sensor*>(o); }

// ---- the record as the EEPROM code sees it ---------------------------------------------
void linkClearSpike(void* o) { ownerOf(o)->rangeDependentChopperSpikeCancellation = nullptr; }

void linkRebuildV2P(void* o, Format4_V2P_table* table, bool fromFdlc) {
    if (fromFdlc)
        V2P_FDLC_correct(ownerOf(o), table);
    else
        V2P_CF_correct(ownerOf(o), table);
}

void linkPostV2PUpdate(void* o) {
    Channel* c = ownerOf(o)->channel;
    if (c != nullptr && c->pid != 0) eventSend(c->pid, DSP_UPDATE_V2P_EVENT);
}

void bindEepromLink(struct sensor* s) {
    EepromSensor& l = s->eepromLink;
    l.owner = s;
    l.tSeries = s->type.series == T_SERIES;
    l.eeprom_format = &s->type.eeprom_format;
    l.image = &s->eepromRamImage;
    l.eeprom = &s->eeprom;
    l.gain_ratio = &s->gain_ratio;
    l.cal_offset_upper_limit = s->cal_offset_upper_limit;
    l.cal_offset_lower_limit = s->cal_offset_lower_limit;
    l.cal_average_shifts = s->cal_average_shifts;
    l.zero_average_shifts = s->zero_average_shifts;
    l.convertFromDbm = [](void* o, double dBm) { return ownerOf(o)->convertFromDbm(ownerOf(o), dBm); };
    l.setMaxPowerScaling = [](void* o) { ownerOf(o)->setMaxPowerScaling(ownerOf(o)); };
    l.setRangeSwitchPoint = [](void* o, int16_t sp) { ownerOf(o)->setRangeSwitchPoint(ownerOf(o), sp); };
    l.setRangeSwitchPointWexel = [](void* o, Format4_V2P_table* t, float sp, float hyst) {
        ownerOf(o)->setRangeSwitchPointWexel(ownerOf(o), t, sp, hyst);
    };
    l.reverseV2P = [](void* o, double dBm) { return ownerOf(o)->reverseV2P(ownerOf(o), dBm); };
    l.clearSpikeCancellation = linkClearSpike;
    l.rebuildV2P = linkRebuildV2P;
    l.postV2PUpdate = linkPostV2PUpdate;
    l.channel = s->channel != nullptr ? s->channel->channel : CHANNEL_A;
}

// ---- cal-factor members ------------------------------------------------------------------
int channelMode(const struct sensor* s) { return s->channel != nullptr ? s->channel->mode : s->mode; }

Qzl_Int64 applyCFCorrection(struct sensor* s, Qzl_Int64 power) { return ApplyCorrection_CFTABLE(&s->eepromLink, power); }
int16_t updateCurrentCFTable(struct sensor* s) {
    return UpdateCurrent_CFTABLE(cfTableOf(&s->eepromLink, channelMode(s)));
}
bool setTableFreq(struct sensor* s, uint32_t kHz, uint8_t doFullUpdate) {
    return Set_TABLE_Freq(&s->eepromLink, channelMode(s), kHz, doFullUpdate != 0);
}

void setTSeriesMembers(struct sensor* s, bool tSeries) {
    s->initialise = tSeries ? sensor_TSeriesInitialise : sensor_QV622X_sensorInitialise;
    s->resetInstanceVars = tSeries ? sensor_TSeriesResetInstanceVars : sensor_QV622X_sensorResetInstanceVars;
    s->setType = sensor_setType;
    s->reverseV2P = sensor_reverseV2P;
    s->powerOffset = sensor_powerOffset;
    s->changeRange = sensor_changeRange;
    s->setThirdPathOn = sensor_setThirdPathOn;
    s->updateTCTable = sensor_updateTCTable;
    s->generateZeroTCTable = sensor_generateZeroTCTable;
    s->generateTCTable = sensor_generateTCTable;
    s->readEeprom = sensor_readEeprom;
    s->initialiseEepromRamImage = nullptr;
    s->getTCValue = sensor_getTCValue;
    s->setMaxPowerScaling = sensor_setMaxPowerScaling;
    s->convertToWatts = sensor_convertToWatts;
    s->convertFromWatts = sensor_convertFromWatts;
    s->convertToDbm = sensor_convertToDbm;
    s->convertFromDbm = sensor_convertFromDbm;
    s->applyCFCorrection = applyCFCorrection;
    s->updateCurrentCFTable = updateCurrentCFTable;
    s->setTableFreq = setTableFreq;
    s->setRangeSwitchPoint = sensor_setRangeSwitchPoint;
    s->setRangeSwitchPointWexel = sensor_setRangeSwitchPointWexel;
    s->isBadCal = sensor_isBadCal;
    s->isBadZero = sensor_isBadZero;
    s->getOverload_radc = sensor_getOverload_radc;
    s->rangeDependentChopperSpikeCancellation = nullptr;
    s->startPeakZero = sensor_startPeakZero;
    s->stopPeakZero = sensor_stopPeakZero;
    s->initialiseAutoFilterBreaksAndLengths = sensor_initialiseAutoFilterBreaksAndLengths;
    s->initialiseAutoFilterIndexTable = sensor_initialiseAutoFilterIndexTable;
    s->initialiseStepDetectIgnoreLevel = sensor_initialiseStepDetectIgnoreLevel;
    s->getVForPowerByRange = sensor_getVForPowerByRange;
}

// The members a USB sensor has: the others are null (the step-detection
// member is left as it is).
void setUsbMembers(struct sensor* s) {
    auto keep = s->initialiseStepDetectIgnoreLevel;
    setTSeriesMembers(s, true);
    s->initialise = sensor_YSeriesInitialise;
    s->resetInstanceVars = nullptr;
    s->reverseV2P = nullptr;
    s->powerOffset = nullptr;
    s->changeRange = nullptr;
    s->setThirdPathOn = nullptr;
    s->updateTCTable = nullptr;
    s->generateZeroTCTable = nullptr;
    s->generateTCTable = nullptr;
    s->readEeprom = nullptr;
    s->getTCValue = nullptr;
    s->setMaxPowerScaling = nullptr;
    s->convertToWatts = nullptr;
    s->convertFromWatts = nullptr;
    s->convertToDbm = nullptr;
    s->convertFromDbm = nullptr;
    s->applyCFCorrection = nullptr;
    s->updateCurrentCFTable = nullptr;
    s->setTableFreq = nullptr;
    s->setRangeSwitchPoint = nullptr;
    s->setRangeSwitchPointWexel = nullptr;
    s->isBadCal = nullptr;
    s->isBadZero = nullptr;
    s->getOverload_radc = nullptr;
    s->startPeakZero = nullptr;
    s->stopPeakZero = nullptr;
    s->initialiseAutoFilterBreaksAndLengths = nullptr;
    s->initialiseAutoFilterIndexTable = nullptr;
    s->initialiseStepDetectIgnoreLevel = keep;
    s->getVForPowerByRange = nullptr;
}

MeasPath* pathOf(const struct sensor* s) { return s->channel != nullptr ? s->channel->path : nullptr; }

}  // namespace

// ---- instantiation ------------------------------------------------------------------------

struct sensor* sensor_ofChannel(channel_t channel) {
    Channel* c = channels[channel];
    return c != nullptr ? c->sensor : nullptr;
}

struct sensor* sensorInstantiate(ChannelAB* channel, sensor_t identity, sensor_pos_t position) {
    struct sensor* s = channel->permanent_sensor_inst;
    s->channel = channel;
    if (s->sensorControl == nullptr) s->sensorControl = new SensorControl;
    s->sensorControl->initialise(s);
    if (s->dorritV2PEngine == nullptr) s->dorritV2PEngine = new dorritEngine;
    s->dorritV2PEngine->initialise(sensor_ofChannel(channel->channel));
    s->position = position;
    s->type = identity;
    s->mode = CW_MODE;
    s->wexelModel = WEXEL_UNKNOWN;
    s->full_scale_power = DEFAULT_FULL_SCALE_POWER;
    s->full_scale_scaling_dBm = DEFAULT_FULL_SCALE_SCALING_DBM;
    s->scaling_watts = DEFAULT_SCALING_WATTS;
    s->overloadLevel_scw = sensor_convertFromDbm(s, sensor_overloadLevel_dBm(identity.type));
    s->overload = false;
    s->lastAutoAverageIndex = 0;
    setTSeriesMembers(s, identity.series == T_SERIES);
    for (auto& row : s->peak_zero)
        for (int32_t& z : row) z = PEAK_ZERO_DEFAULT;
    std::strcpy(s->eepromRamImage.header.modelNumber, "---");
    bindEepromLink(s);
    return s;
}

struct sensor* usbSensorInstantiate(ChannelCD* channel, sensor_t identity, sensor_pos_t position) {
    struct sensor* s = channel->permanent_sensor_inst;
    s->channel = channel;
    s->sensorControl = nullptr;
    s->dorritV2PEngine = nullptr;
    s->position = position;
    s->type = identity;
    s->mode = CW_MODE;
    s->overload = false;
    setUsbMembers(s);
    bindEepromLink(s);
    return s;
}

void sensorRemoved(struct sensor* s) { s->setType(s, NO_SENSOR, NOT_KNOWN, STD); }

void sensor_setType(struct sensor* s, sensor_series_t series, sensor_type_t type, sensor_subtype_t subtype) {
    s->type.series = series;
    s->type.type = type;
    s->type.subtype = subtype;
    if (type == NOT_KNOWN) s->wexelModel = WEXEL_UNKNOWN;
    s->eepromLink.tSeries = series == T_SERIES;
}

// ---- conversions --------------------------------------------------------------------------

double sensor_convertToWatts(struct sensor* s, Qzl_Int64 power) { return int64tod(power) * s->scaling_watts; }

Qzl_Int64 sensor_convertFromWatts(struct sensor* s, double watts) { return dtoint64(watts / s->scaling_watts); }

double sensor_convertToDbm(struct sensor* s, Qzl_Int64 power) {
    if (qzl_i64(power) < 0) power = cmpr64(power, minint64) == 0 ? maxint64 : neg64(power);
    return log_lookup(power, s->full_scale_power);
}

Qzl_Int64 sensor_convertFromDbm(struct sensor* s, double dBm) {
    return dtoint64(std::pow(10.0, (dBm + FULL_SCALE_DB - s->full_scale_scaling_dBm) / 10.0));
}

void sensor_setMaxPowerScaling(struct sensor* s) {
    const int16_t p = s->eepromRamImage.formatDependent.format123.V2P_table.max_power;
    const float fullScale = static_cast<float>(p) / 256.0f;
    s->full_scale_power = fullScale;
    s->full_scale_scaling_dBm = fullScale;
    const float watts = std::pow(10.0f, (fullScale - 30.0f) / 10.0f);
    s->scaling_watts = static_cast<double>(watts) / SENSOR_FULL_SCALE_UNITS;
}

// ---- fixed offsets and the zero and calibration tests -----------------------------------------

double sensor_powerOffset(struct sensor* s, units_t units) {
    double dB = 0.0, linear = 1.0;
    switch (s->type.type) {
    case A_TYPE: dB = 40.0; linear = 10000.0; break;
    case B_TYPE: dB = 70.0; linear = 1e7; break;
    case D_TYPE: break;
    case H_TYPE: dB = 60.0; linear = 1e6; break;
    case X_TYPE: dB = 50.0; linear = 1e5; break;
    case KESTO:
    case VIRNA:
    case WEXEL:
    case DORRIT:
    case SOLBAN:
        dB = s->eepromRamImage.misc.removableAttenuatorOffset_db;
        linear = s->eepromRamImage.misc.removableAttenuatorOffset_lin;
        break;
    default: break;   // NOT_KNOWN, and TUMARO (chosen): no offset
    }
    return units == DBM ? dB : linear;
}

bool sensor_isBadZero(struct sensor* s, int32_t zero) {
    const int64_t magnitude = std::llabs(static_cast<int64_t>(zero));
    if (s->type.series != T_SERIES) return magnitude > 761021;
    const sensor_type_t t = s->type.type;
    if ((t == WEXEL || t == DORRIT) && s->mode == PEAK_MODE) return zero > -50000000;
    if (t == SOLBAN) return magnitude > (s->type.subtype == CFT ? 850000 : 20000000);
    return magnitude > 764059;
}

bool sensor_isBadCal(struct sensor* s, uint32_t calOffset, uint8_t range) {
    double value, minimum, maximum;
    if (s->type.series == T_SERIES) {
        if (range > 1) {   // the limits exist for ranges 0 and 1 only
            pell_printf("sensor_isBadCal: no limits for range %u\n", range);
            return true;
        }
        value = calOffset / 65536.0;
        minimum = s->cal_offset_lower_limit[range];
        maximum = s->cal_offset_upper_limit[range];
    } else {
        value = calOffset / 16777216.0;
        minimum = 0.0032;
        maximum = 385.28;
    }
    pell_printf("sensor_isBadCal: %f, min:%f, max:%f\n", value, minimum, maximum);
    return value < minimum || value > maximum;
}

// ---- the overload reading and the peak-zero bracket ----------------------------------------

void sensor_getOverload_radc(struct sensor* s, int16_t* out) {
    auto* chan = dynamic_cast<ChannelAB*>(s->channel);
    MeasPath* path = pathOf(s);
    if (chan == nullptr || path == nullptr) return;
    int32_t dspLower = 0, dspUpper = 0;
    int16_t ll = 0, lu = 0, ul = 0;
    s->getVForPowerByRange(s, chan->wexelOffsetData.overloadLevel_w, path->gainRatio(), &dspLower, &dspUpper, &ll,
                           &lu, &ul, out);
}

// The same in either mode (chosen: CW mode is not told apart).
void sensor_startPeakZero(struct sensor* s) {
    if (MeasPath* path = pathOf(s)) path->DisableSensorChangeInterrupt();
}

void sensor_stopPeakZero(struct sensor* s) {
    micro_delay(PEAK_ZERO_SETTLE_US);
    if (MeasPath* path = pathOf(s)) path->EnableSensorChangeInterrupt();
}

void NULL_InterruptHandler() {}
