// DIAGnostic commands that drive a channel's measurement path by hand: meter
// mode and range, the overload latch and filter divisor, the detector mode
// and third path, peak zeroing, the sensor temperature, sensor re-detection,
// the power-to-detector conversion, the temperature-compensation update and
// the simulated attachment of a sensor.
#include <cmath>

#include "include/cwProcessing.h"
#include "include/rangeCalibratorCoord.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblySensorCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "src/meas/dorrit_temperature.h"
#include "src/meas/mp.h"
#include "src/meas/sensor_control.h"
#include "src/meas/wexel_v2p.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/diag_support.h"
#include "src/utils/logging.h"
#include "src/utils/memcheck.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

constexpr uint32_t V2P_OUTSIDE_TABLE = 0x7FFFFFFF;

Qzl_Happening notImplemented(const char* name) {
    vantor1_printf(logLevelWarning, "%s: not implemented\n", name);
    return hap_OK;
}

MeasPath* pathOf(const Qzl_IntAlignStruct* subop) {
    Channel* c = diag_channel(subop);
    return c != nullptr ? c->path : nullptr;
}

// The sensor's control when it is a T-Series sensor with one, else null.
SensorControl* tSeriesControl(const Qzl_IntAlignStruct* subop) {
    struct sensor* s = diag_sensor(subop);
    return diag_isTSeries(s) ? s->sensorControl : nullptr;
}

MotherboardAssembly* motherboard() {
    return hwManager != nullptr
               ? static_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY))
               : nullptr;
}

m_mode_t modeOf(Qzl_GenericEnum value) { return value == 1 ? PEAK_MODE : CW_MODE; }

}  // namespace

Qzl_Happening diag_int_sens_stat(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    if (par1data) {
        path->EnableSensorChangeInterrupt();
    } else {
        path->DisableSensorChangeInterrupt();
    }
    return hap_OK;
}

void clear_pup_flag() { powerUpSeeds().first_word_in_data_segment = 0; }

Qzl_Happening diag_met_mode(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    path->SetMeterMode(modeOf(par1data));
    return hap_OK;
}

Qzl_Happening diag_met_range(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    if (par1data > METER_RANGE_PKHOLD) return hap_illegalParmValue;
    path->SetMeterRange(static_cast<meter_range_t>(par1data));
    return hap_OK;
}

Qzl_Happening diag_met_range_hilo_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum* resp1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr || path->cwChanProcessing == nullptr) return HAP_HARDWARE_MISSING;
    *resp1data = path->cwChanProcessing->getCWMeterHiLoRange();
    return hap_OK;
}

Qzl_Happening diag_met_range_hi_count_c(Qzl_IntAlignStruct* subop, Qzl_UInt16 par1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr || path->cwChanProcessing == nullptr) return HAP_HARDWARE_MISSING;
    path->cwChanProcessing->setCWMeterHiRangeCntLimit(par1data);
    return hap_OK;
}

Qzl_Happening diag_met_rangeCal_gainRatio_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    *resp1data = path->cwParams().obtained_rangeCalScaleFactor;
    return hap_OK;
}

Qzl_Happening diag_fastfilter_TC(Qzl_IntAlignStruct* subop, Qzl_Float32 par1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    path->cwParams().filterTC_Divisor = par1data;
    return hap_OK;
}

Qzl_Happening diag_fastfilter_TC_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    *resp1data = path->cwParams().filterTC_Divisor;
    return hap_OK;
}

Qzl_Happening diag_det_third(Qzl_IntAlignStruct* subop) {
    ChannelAB* c = diag_channelAB(subop);
    if (c == nullptr || !diag_isTSeriesType(c->sensor, VIRNA)) return HAP_HARDWARE_MISSING;
    c->setThirdPathOn(true);
    return hap_OK;
}

Qzl_Happening diag_det_range_overload_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    *resp1data = path->isCWOverload();
    return hap_OK;
}

Qzl_Happening diag_det_range_overload_clear(Qzl_IntAlignStruct* subop) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr) return HAP_HARDWARE_MISSING;
    path->ClearOverRange();
    return hap_OK;
}

Qzl_Happening diag_det_mode(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data) {
    MeasPath* path = pathOf(subop);
    if (path == nullptr || !diag_hasSensor(diag_sensor(subop))) return HAP_HARDWARE_MISSING;
    path->SetSensorMode(modeOf(par1data));
    return hap_OK;
}

Qzl_Happening diag_det_peak_zero_start(Qzl_IntAlignStruct* subop) {
    struct sensor* s = diag_sensor(subop);
    if (!diag_isTSeriesType(s, DORRIT) && !diag_isTSeriesType(s, WEXEL)) return HAP_HARDWARE_MISSING;
    if (s->startPeakZero != nullptr) s->startPeakZero(s);
    return hap_OK;
}

Qzl_Happening diag_det_peak_zero_stop(Qzl_IntAlignStruct* subop) {
    struct sensor* s = diag_sensor(subop);
    if (!diag_isTSeriesType(s, WEXEL)) return HAP_HARDWARE_MISSING;
    if (s->stopPeakZero != nullptr) s->stopPeakZero(s);
    return hap_OK;
}

Qzl_Happening det_temperature(Qzl_IntAlignStruct* subop, Qzl_Float32 par1data) {
    SensorControl* control = tSeriesControl(subop);
    if (control == nullptr) return HAP_HARDWARE_MISSING;
    control->dummyDIAGTemp = par1data / 5.0f;
    return hap_OK;
}

Qzl_Happening det_temperature_q(Qzl_IntAlignStruct* subop, Qzl_Float32* resp1data) {
    SensorControl* control = tSeriesControl(subop);
    if (control == nullptr) return HAP_HARDWARE_MISSING;
    *resp1data = control->temperatureVolts;
    return hap_OK;
}

Qzl_Happening det_temperature_brune_q(Qzl_IntAlignStruct* subop, Qzl_UInt16* resp1data) {
    SensorControl* control = tSeriesControl(subop);
    if (control == nullptr) return HAP_HARDWARE_MISSING;
    control->readTemperature();
    *resp1data = control->temperatureBrune;
    return hap_OK;
}

void det_temperature_voltage_q(Qzl_IntAlignStruct* subop, Qzl_Float64* resp1data) {
    MeasPath* path = pathOf(subop);
    MotherboardPeakCtrl* peak = path != nullptr ? path->peakControl() : nullptr;
    *resp1data = peak != nullptr ? double(peak->readTempADC(0)) * 2.5 * std::ldexp(1.0, -14) : 0.0;
}

Qzl_Happening diag_met_dtime(Qzl_IntAlignStruct*) { return notImplemented("diag_met_dtime"); }
Qzl_Happening diag_met_boar_stopadc_c(Qzl_IntAlignStruct*, Qzl_Boolean) {
    return notImplemented("diag_met_boar_stopadc_c");
}
Qzl_Happening diag_det_mres_q(Qzl_IntAlignStruct*) { return notImplemented("diag_det_mres_q"); }

// The sensor is forgotten so that the next sensor-change interrupt detects it afresh.
Qzl_Happening det_reset(Qzl_IntAlignStruct* subop) {
    ChannelAB* c = diag_channelAB(subop);
    if (c == nullptr || c->path == nullptr) return HAP_HARDWARE_MISSING;
    c->stopMeasInterrupt();
    MotherboardAssembly* mb = motherboard();
    if (mb != nullptr) {
        MotherboardSensorCtrl* detect =
            c->channel == CHANNEL_B ? mb->GetChannelBSensorCtrlHandle() : mb->GetChannelASensorCtrlHandle();
        if (detect != nullptr) detect->resetSensorDetect();
    }
    c->path->fp_sensor_type.series = NO_SENSOR;
    c->path->rp_sensor_type.series = NO_SENSOR;
    c->path->EnableSensorChangeInterrupt();
    return hap_OK;
}

Qzl_Happening convert_power2volt(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data, Qzl_Float64 par2data,
                                 Qzl_Int32* resp1data) {
    struct sensor* s = diag_sensor(subop);
    if (!diag_isTSeriesType(s, WEXEL)) return HAP_HARDWARE_MISSING;
    // The keyword names the table: LOWer (1) the lower, UPPer (2) the upper
    // (chosen, as for the table dumps); AUTO names none.
    if (par1data != 1 && par1data != 2) return hap_illegalParmValue;
    const int range = int(par1data) - 1;
    Format4_V2P_table* t = diag_format4Table(s);
    uint32_t v = sensor_reverseV2P_Wexel(s, t->V2P, range == 0 ? RANGE_LOWER : RANGE_UPPER, par2data);
    if (v != V2P_OUTSIDE_TABLE) {
        *resp1data = Qzl_Int32(v);
        return hap_OK;
    }
    const double p1 = t->V2P[range][0][1], p2 = t->V2P[range][0][2];
    const double slope = p2 - p1, offset = p1 - slope;
    const double volts = (par2data - offset) / slope * std::ldexp(1.0, -14);
    *resp1data = Qzl_Int32(std::trunc(volts * std::ldexp(1.0, 31)));
    return hap_OK;
}

// Neither query fills an answer; they answer 0 and an empty block (chosen).
Qzl_Happening diag_zero(Qzl_IntAlignStruct* subop, Qzl_Int32* resp1data) {
    SensorControl* control = tSeriesControl(subop);
    if (control != nullptr && diag_isTSeriesType(diag_sensor(subop), SOLBAN)) control->internalZeroEnable(true);
    *resp1data = 0;
    return hap_OK;
}
Qzl_Happening diag_zero_meas_q(Qzl_IntAlignStruct*, Qzl_Block* resp1data) { return diag_textAnswer(resp1data, 0); }

Qzl_Happening diag_tc_update_now_c(Qzl_IntAlignStruct* subop) {
    struct sensor* s = diag_sensor(subop);
    if (!diag_isTSeries(s)) return hap_fail;
    if (s->sensorControl != nullptr) s->sensorControl->readTemperature();
    if (s->type.type == DORRIT) {
        generateDorritZeroTCcorrection(s, &s->eepromRamImage.formatDependent.format5.V2P_table,
                                       s->sensorControl != nullptr ? s->sensorControl->temperatureVolts : 0.0f);
        scpi_sendEventToChannel(s->channel, DSP_UPDATE_V2P_EVENT);
        return hap_OK;
    }
    if (s->updateTCTable != nullptr) s->updateTCTable(s);
    if (s->type.eeprom_format == 4) {
        V2P_TC_correct(s, diag_format4Table(s), false);
        scpi_sendEventToChannel(s->channel, DSP_UPDATE_V2P_EVENT);
    }
    return hap_OK;
}

// Simulated attachment: the channel task handles a sensor change only when
// the channel holds no real sensor.
Qzl_Happening diag_bist_sensor_attached(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data) {
    Channel* c = diag_channel(subop);
    Is_Handle is = istateHandle;
    if (c == nullptr || is == nullptr) return hap_OK;
    const int channel = scpi_suffixIndex(subop);
    Qzl_Boolean attached = 0;
    is->safeRead(is, IST_sensorAttached, &attached, channel, QZL_TYPE_BOOLEAN);
    if (bool(attached) == bool(par1data)) return hap_OK;
    Qzl_Boolean state = par1data ? 1 : 0;
    is->safeWrite(is, IST_sensorAttached, &state, channel, QZL_TYPE_BOOLEAN);
    RangeCALCoord* coordinator = cwStuff != nullptr ? cwStuff->rangeCalCoord() : nullptr;
    if (state) {
        if (diag_hasSensor(c->sensor)) return hap_OK;
        scpi_sendEventToChannelAndWait(c, SENSOR_CHANGE_EVENT);
        if (coordinator != nullptr) coordinator->CWEnableRangeCalForCAL(c);
    } else {
        if (coordinator != nullptr) coordinator->CWDisableRangeCal(c);
        scpi_sendEventToChannelAndWait(c, SENSOR_CHANGE_EVENT);
    }
    return hap_OK;
}
