// Diagnostic handlers that live with the command tables: a few diagnostic
// state values, free memory, the battery and the fan, the range calibrator,
// the auto-zero switch and zero averaging of a channel, the DSP status text,
// sensor detection, and the measurement-driver diagnostics that this
// instrument does not carry (they accept their parameters and change nothing;
// the memory peeks and pokes among them answer an execution error, since a
// read or a write that did not happen must not look like one that did).
#include "include/channel.h"
#include "include/rangeCalibratorCoord.h"
#include "platform/kernel.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"
#include "src/scpi/channel_events.h"
#include "src/scpi/diag_support.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {
constexpr Qzl_Type TYPE_BOOLEAN = 13;
constexpr Qzl_Type TYPE_UINT16 = 5;

void notImplemented(const char* name) { vantor1_printf(2, "DIAG NOT IMPLEMENTED %s\n", name); }

// A memory access this instrument does not make.
Qzl_Happening accessNotMade(const char* name) {
    notImplemented(name);
    return hap_execGenError;
}

MotherboardAssembly* motherboard() {
    return hwManager != nullptr
               ? dynamic_cast<MotherboardAssembly*>(hwManager->GetHardware(HardwareManager::HW_MOTHERBOARD_ASSEMBLY))
               : nullptr;
}

BatteryDriver* batteryDriver() {
    MotherboardAssembly* mb = motherboard();
    MotherboardBatteryCtrl* ctrl = mb != nullptr ? mb->GetBatteryCtrlHandle() : nullptr;
    return ctrl != nullptr ? ctrl->driver : nullptr;
}

// One reading of the battery or its charger into the answer.  A read that
// fails (no battery, a bus error) answers nothing: a system error, never a
// value that was not read.
template <typename Value, typename Answer>
Qzl_Happening batteryRead(bool (BatteryDriver::*get)(Value&), Answer* answer) {
    BatteryDriver* driver = batteryDriver();
    Value v{};
    if (driver == nullptr || !(driver->*get)(v)) return hap_systemError;
    *answer = static_cast<Answer>(v);
    return hap_OK;
}

// Zero-averaging ranges of DIAGnostic:ZERO:AVER.
constexpr Qzl_GenericEnum RANGE_UPPER_KEYWORD = 2;
// The largest shift a zero can average over (chosen): 2^15 results at the
// zero's 50 ms are 27 minutes; a shift of the integer's width or more would
// not be a sample count at all.
constexpr Qzl_UInt8 ZERO_AVERAGE_SHIFT_MAX = 15;

// The zero-averaging shift the range keyword selects: UPPer element 0,
// AUTo and LOWer element 1; null without a sensor.
uint8_t* zeroAverageShift(const Qzl_IntAlignStruct* subop, Qzl_GenericEnum range) {
    struct sensor* s = diag_sensor(subop);
    if (!diag_hasSensor(s)) return nullptr;
    return &s->zero_average_shifts[range == RANGE_UPPER_KEYWORD ? 0 : 1];
}

// Suffixes beyond the channels these handlers reach are refused.
Qzl_Happening zeroAverageAccess(const Qzl_IntAlignStruct* subop, Qzl_GenericEnum range, uint8_t** shift) {
    if (!scpi_isChannel(scpi_suffixIndex(subop))) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *shift = zeroAverageShift(subop, range);
    return *shift != nullptr ? hap_OK : HAP_HARDWARE_MISSING;
}

Qzl_Happening autoZeroSwitchChannel(const Qzl_IntAlignStruct* subop, ChannelAB** channel) {
    const int index = scpi_suffixIndex(subop);
    if (index != CHANNEL_A && index != CHANNEL_B) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    *channel = diag_channelAB(subop);
    return *channel != nullptr ? hap_OK : HAP_HARDWARE_MISSING;
}
}  // namespace

// ---- state values --------------------------------------------------------------------
void diag_met_boar_dac_upd_c(Qzl_Boolean par1data) {
    if (istateHandle) istateHandle->safeWrite(istateHandle, IST_diag_zero_dtd, &par1data, 0, TYPE_BOOLEAN);
}

void diag_met_boar_dac_upd_q(Qzl_Boolean* resp1data) {
    if (istateHandle) istateHandle->safeRead(istateHandle, IST_diag_zero_dtd, resp1data, 0, TYPE_BOOLEAN);
}

Qzl_Happening diag_false_shutdown_event_q(Qzl_UInt16* resp1data) {
    if (istateHandle) istateHandle->safeRead(istateHandle, IST_record_shutdown_event, resp1data, 0, TYPE_UINT16);
    return hap_OK;
}

Qzl_Happening diag_memory_show_q(Qzl_UInt32* resp1data) {
    MemPartInfo info{};
    if (memPartInfoGet(memSysPartId(), &info) == OK) *resp1data = static_cast<Qzl_UInt32>(info.largestFree);
    return hap_OK;
}

// ---- battery and fan -------------------------------------------------------------------
Qzl_Happening diag_batt_fit_q(Qzl_Boolean* resp1data) { return batteryRead(&BatteryDriver::getBatteryPresent, resp1data); }
Qzl_Happening diag_batt_abs_q(Qzl_Boolean* resp1data) { return batteryRead(&BatteryDriver::getACPowerPresent, resp1data); }
Qzl_Happening diag_batt_cap_q(Qzl_UInt16* resp1data) { return batteryRead(&BatteryDriver::getCurrentCapacity, resp1data); }
Qzl_Happening diag_batt_char_q(Qzl_UInt16* resp1data) {
    return batteryRead(&BatteryDriver::getChargeInPercentage, resp1data);
}
Qzl_Happening diag_batt_time_q(Qzl_UInt16* resp1data) { return batteryRead(&BatteryDriver::getRemainingTime, resp1data); }
Qzl_Happening diag_batt_temp_q(Qzl_UInt16* resp1data) { return batteryRead(&BatteryDriver::getTemperature, resp1data); }
Qzl_Happening diag_batt_volt_q(Qzl_UInt16* resp1data) { return batteryRead(&BatteryDriver::getVoltage, resp1data); }
Qzl_Happening diag_batt_curr_q(Qzl_Int16* resp1data) { return batteryRead(&BatteryDriver::getCurrent, resp1data); }

void diag_fan_fail_q(Qzl_Boolean* resp1data) {
    MotherboardAssembly* mb = motherboard();
    MotherboardTempCtrl* temp = mb != nullptr ? mb->GetTempCtrlHandle() : nullptr;
    if (temp != nullptr) *resp1data = temp->IsFanFail();
}

// ---- range calibrator -------------------------------------------------------------------
Qzl_Happening forceRangeCalibrator_c(Qzl_IntAlignStruct* subop) {
    RangeCALCoord* coord = cwStuff != nullptr ? cwStuff->rangeCalCoord() : nullptr;
    if (coord == nullptr) return HAP_HARDWARE_MISSING;
    coord->setForceRangeCalChan(scpi_suffixIndex(subop) == CHANNEL_A ? RANG_CAL_CHAN_A : RANG_CAL_CHAN_B);
    coord->determineRangeCalConnect(false);
    return hap_OK;
}

Qzl_Happening forceRangeCalibrator_q(Qzl_UInt32* resp1data) {
    RangeCALCoord* coord = cwStuff != nullptr ? cwStuff->rangeCalCoord() : nullptr;
    if (coord == nullptr) return HAP_HARDWARE_MISSING;
    *resp1data = coord->connectedChannels();
    return hap_OK;
}

// ---- auto-zero switch and zero averaging of a channel ----------------------------------------
Qzl_Happening auto_zero_switch_disabled_c(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data) {
    ChannelAB* channel = nullptr;
    const Qzl_Happening hap = autoZeroSwitchChannel(subop, &channel);
    if (hap == hap_OK) channel->disableAutoZeroswitchForDorrit = par1data;
    return hap;
}

Qzl_Happening auto_zero_switch_disabled_q(Qzl_IntAlignStruct* subop, Qzl_Boolean* resp1data) {
    ChannelAB* channel = nullptr;
    const Qzl_Happening hap = autoZeroSwitchChannel(subop, &channel);
    if (hap == hap_OK) *resp1data = channel->disableAutoZeroswitchForDorrit;
    return hap;
}

Qzl_Happening diagZeroAverShift_c(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data, Qzl_UInt8 par2data) {
    if (par2data > ZERO_AVERAGE_SHIFT_MAX) return hap_argOutOfRange;
    uint8_t* shift = nullptr;
    const Qzl_Happening hap = zeroAverageAccess(subop, par1data, &shift);
    if (hap == hap_OK) *shift = par2data;
    return hap;
}

Qzl_Happening diagZeroAverShift_q(Qzl_IntAlignStruct* subop, Qzl_GenericEnum par1data, Qzl_UInt8* resp1data) {
    uint8_t* shift = nullptr;
    const Qzl_Happening hap = zeroAverageAccess(subop, par1data, &shift);
    if (hap == hap_OK) *resp1data = *shift;
    return hap;
}

// ---- DSP status and sensor detection -------------------------------------------------------
// The measurement handlers' shared response text, as it stands.
Qzl_Happening dsp_status_c(Qzl_IntAlignStruct* subop, Qzl_Block* resp1data) {
    const int index = scpi_suffixIndex(subop);
    if (index != CHANNEL_A && index != CHANNEL_B) return HAP_HEADER_SUFFIX_OUT_OF_RANGE;
    return diag_textAnswer(resp1data, int(strnlen(scpi_resp_str, STANDARD_TMP_SCPI_BUFF_SIZE)));
}

// Channels A and B detect their sensors again, each reading the setting
// the command has stored; A first, each answering before the next.
Qzl_Happening diag_sens_det_enable_c(Qzl_Boolean) {
    for (channel_t c : {CHANNEL_A, CHANNEL_B})
        if (channels[c] != nullptr) scpi_sendEventToChannelAndWait(channels[c], SENSOR_CHANGE_EVENT);
    return hap_OK;
}

// ---- placeholders ------------------------------------------------------------------------
Qzl_Happening diag_debug(Qzl_Boolean) { return hap_OK; }
Qzl_Happening pellam_poke(Qzl_UInt32, Qzl_UInt16) { return accessNotMade("pellam_poke"); }
Qzl_Happening pellam_peek(Qzl_UInt32, Qzl_UInt16*) { return accessNotMade("pellam_peek"); }
Qzl_Happening pellam_peek_block(Qzl_UInt32, Qzl_UInt16, Qzl_Block*) { return accessNotMade("pellam_peek_block"); }
Qzl_Happening pellam_peek_repeat(Qzl_UInt32, Qzl_UInt16, Qzl_Block*) { return accessNotMade("pellam_peek_repeat"); }
Qzl_Happening byte_peek(Qzl_UInt32, Qzl_UInt8*) { return accessNotMade("byte_peek"); }
Qzl_Happening byte_poke(Qzl_UInt32, Qzl_UInt8) { return accessNotMade("byte_poke"); }
Qzl_Happening diag_dac_load_c(Qzl_IntAlignStruct*, Qzl_GenericEnum, Qzl_UInt16) { notImplemented("diag_dac_load_c"); return hap_OK; }
Qzl_Happening diag_dac_sleep_c(Qzl_IntAlignStruct*) { notImplemented("diag_dac_sleep_c"); return hap_OK; }
Qzl_Happening diag_dac_wake_c(Qzl_IntAlignStruct*) { notImplemented("diag_dac_wake_c"); return hap_OK; }
Qzl_Happening diag_load_all_c(Qzl_IntAlignStruct*, Qzl_UInt16) { notImplemented("diag_load_all_c"); return hap_OK; }
Qzl_Happening diag_xadc_cal_self_c(Qzl_IntAlignStruct*) { notImplemented("diag_xadc_cal_self_c"); return hap_OK; }
Qzl_Happening diag_xadc_reg_c(Qzl_IntAlignStruct*, Qzl_UInt16, Qzl_UInt16) { notImplemented("diag_xadc_reg_c"); return hap_OK; }
Qzl_Happening diag_xadc_reg_q(Qzl_IntAlignStruct*, Qzl_UInt16, Qzl_UInt16*) { notImplemented("diag_xadc_reg_q"); return hap_OK; }
Qzl_Happening diag_xadc_channel_c(Qzl_IntAlignStruct*, Qzl_UInt16) { notImplemented("diag_xadc_channel_c"); return hap_OK; }
Qzl_Happening diag_xadc_data_q(Qzl_IntAlignStruct*, Qzl_UInt16*) { notImplemented("diag_xadc_data_q"); return hap_OK; }
Qzl_Happening xadc_bist_results(Qzl_IntAlignStruct*, Qzl_UInt16, Qzl_Float64*) { notImplemented("xadc_bist_results"); return hap_OK; }
Qzl_Happening diag_down_fpga_c() { vantor1_printf(2, "DIAG:DOWN:FPGA\n"); return hap_OK; }
Qzl_Happening diag_fpga_acq_buff_c(Qzl_IntAlignStruct*, Qzl_Boolean, Qzl_Boolean, Qzl_UInt32) {
    notImplemented("diag_fpga_acq_buff_c");
    return hap_OK;
}
Qzl_Happening diag_fpga_acq_stat_c(Qzl_IntAlignStruct*, Qzl_Boolean, Qzl_Boolean, Qzl_Boolean) {
    notImplemented("diag_fpga_acq_stat_c");
    return hap_OK;
}
Qzl_Happening diag_fpga_trig_c(Qzl_IntAlignStruct*, Qzl_Boolean, Qzl_Boolean, Qzl_UInt16, Qzl_GenericEnum, Qzl_Boolean,
                               Qzl_Boolean) {
    notImplemented("diag_fpga_trig_c");
    return hap_OK;
}
Qzl_Happening diag_fpga_trig_lev_c(Qzl_IntAlignStruct*, Qzl_Boolean, Qzl_Boolean, Qzl_Int16, Qzl_Int16, Qzl_Int16,
                                   Qzl_Int16, Qzl_Int16, Qzl_Int16, Qzl_Int16, Qzl_Int16) {
    notImplemented("diag_fpga_trig_lev_c");
    return hap_OK;
}
Qzl_Happening diag_fpga_trig_pos_c(Qzl_IntAlignStruct*, Qzl_Boolean, Qzl_Boolean, Qzl_UInt32, Qzl_UInt32) {
    notImplemented("diag_fpga_trig_pos_c");
    return hap_OK;
}
Qzl_Happening diag_down_fpga_configure_c(Qzl_UInt32) { notImplemented("diag_down_fpga_configure_c"); return hap_OK; }
Qzl_Happening diag_down_fpga_status_c(Qzl_Block*) { return hap_OK; }
Qzl_Happening diag_down_fpga_version_c(Qzl_UInt16*) { return hap_OK; }
void fpga_src_c(Qzl_GenericEnum) {}
Qzl_Happening chop_state_c(Qzl_IntAlignStruct*, Qzl_Boolean) { return hap_OK; }
Qzl_Happening chop_rate_c(Qzl_IntAlignStruct*, Qzl_GenericEnum) { return hap_OK; }
Qzl_Happening i2c_enable_c(Qzl_IntAlignStruct*) { return hap_OK; }
Qzl_Happening i2c_disable_c(Qzl_IntAlignStruct*) { return hap_OK; }
Qzl_Happening i2c_terminate_c(Qzl_IntAlignStruct*) { return hap_OK; }
Qzl_Happening i2c_eeprom_read_q_c(Qzl_IntAlignStruct*, Qzl_GenericEnum, Qzl_UInt16, Qzl_UInt16, Qzl_Block*) { return hap_OK; }
Qzl_Happening i2c_write_protect_eeprom_c(Qzl_IntAlignStruct*, Qzl_GenericEnum) { return hap_OK; }
Qzl_Happening i2c_write_enable_eeprom_c(Qzl_IntAlignStruct*, Qzl_GenericEnum) { return hap_OK; }
Qzl_Happening i2c_write_eeprom_c(Qzl_IntAlignStruct*, Qzl_GenericEnum, Qzl_UInt16, Qzl_UInt8) { return hap_OK; }
Qzl_Happening diag_download_c() { vantor1_printf(2, "DSP DownLoad\n"); return hap_OK; }
Qzl_Happening dsp_bist_results(Qzl_IntAlignStruct*, Qzl_UInt16, Qzl_Float64*) { return hap_OK; }
Qzl_Happening dsp_reset_c(Qzl_IntAlignStruct*) { return hap_OK; }
Qzl_Happening diag_dsp_dma_int32_q(Qzl_IntAlignStruct*, Qzl_UInt16, Qzl_Int32*) { return hap_OK; }
Qzl_Happening diag_dsp_dma_float32_q(Qzl_IntAlignStruct*, Qzl_UInt16, Qzl_Float32*) { return hap_OK; }
Qzl_Happening diag_sensor_c(Qzl_IntAlignStruct*, Qzl_Block*) { return hap_OK; }
