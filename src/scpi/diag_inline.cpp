// Diagnostic handlers that live with the command tables: a few diagnostic
// state values, free memory, and the measurement-
// driver diagnostics that this instrument does not carry (they accept their
// parameters and change nothing; the memory peeks and pokes among them answer
// an execution error, since a read or a write that did not happen must not
// look like one that did).
#include "platform/kernel.h"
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
