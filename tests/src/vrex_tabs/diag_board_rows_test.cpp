// The command-table rows of the board service headers (DIAGnostic:HW:DAP,
// DIAGnostic:FPANel with its display tests, DIAGnostic:HW:MB:SENS and :UPDate, DIAGnostic:SELFtest)
// against their handlers' descriptions: the form, the parameters (the key
// and LED lists' codes optional), the responses and the binding stub called.
#include <gtest/gtest.h>

#include <string>

#include "qzl/core/semeval.h"
#include "qzl/scpi/scpi_tree.h"
#include "src/vrex_tabs/scpitree_table.h"
#include "src/vrex_tabs/stubs_table.h"
#include "tests/support/tree_lookup.h"
#include "tests/support/command_binding.h"

namespace {

using namespace tree_lookup;
struct Row {
    const char* header;
    bool query;
    int params;
    int optionalFrom;   // the first optional parameter; params: none
    Se_NaturalCEngine stub;
};

#define Q(h, n, stub) {"DIAG*:" h, true, n, n, stub}
#define C(h, n, stub) {"DIAG*:" h, false, n, n, stub}
const Row rows[] = {
    Q("HW:DAP:PLB", 1, W_DiagHwDAPPlbQuery),
    Q("HW:DAP:SELF:RAM", 1, W_DiagHwDAPSelfTestRAMQuery),
    Q("HW:DAP:SELF:FLAS", 0, W_DiagHwDAPSelfTestFlashQuery),
    Q("HW:DAP:SELF:ECHO", 1, W_DiagHwDAPSelfTestEchoQuery),
    Q("HW:DAP:ACQ:FIF", 0, W_DiagHwDAPAcqFifoQry),
    Q("HW:DAP:ACQ:FIF:REP", 1, W_DiagHwDAPAcqFifoRepQry),
    C("HW:DAP:UPD", 2, W_DiagHwDAPUpdateCmd),
    Q("HW:DAP:TEMP", 1, W_DiagHwDAPTempSensQuery),
    C("FPAN:INIT", 0, W_diag_fpan_init_c),
    Q("FPAN:REV", 0, W_diag_fpan_revision_q),
    {"DIAG*:FPAN:KEY", false, 16, 1, W_diag_fpan_key_c},
    Q("FPAN:KEY:PON", 0, W_diag_fpan_key_power_on_q),
    C("FPAN:KEY:ALL", 1, W_diag_fpan_key_all_c),
    C("FPAN:KEY:RRAT", 1, W_diag_fpan_key_repeat_rate_c),
    C("FPAN:RDEL", 1, W_diag_fpan_key_repeat_delay_c),
    {"DIAG*:FPAN:KEY:REP", false, 16, 1, W_diag_fpan_key_repeat_c},
    C("FPAN:KEY:CLIC", 1, W_diag_fpan_key_click_c),
    C("FPAN:BEEP", 2, W_diag_fpan_beep_c),
    C("FPAN:RPG", 1, W_diag_fpan_rpg_c),
    C("FPAN:RPG:GATE", 1, W_diag_fpan_rpg_gate_c),
    C("FPAN:RPG:SWIT", 1, W_diag_fpan_rpg_switch_c),
    {"DIAG*:FPAN:LED", false, 16, 1, W_diag_fpan_led_c},
    C("FPAN:DCYC", 1, W_diag_fpan_duty_cycle_c),
    C("FPAN:DCSC", 1, W_diag_fpan_duty_cycle_scale_c),
    Q("FPAN:TVOL", 0, W_diag_fpan_therm_voltage_q),
    C("FPAN:LVDS", 1, W_diag_fpan_lvds_c),
    C("FPAN:VCC", 1, W_diag_fpan_therm_vcc_c),
    Q("FPAN:TEST", 0, W_diag_fpan_self_test_q),
    Q("FPAN:ERR", 0, W_diag_fpan_error_q),
    C("FPAN:UPD", 2, W_diag_fpan_update_c),
    C("FPAN:BACK", 1, W_diag_fpan_backlight_c),
    Q("FPAN:ONT", 0, W_diag_fpan_on_time_q),
    C("FPAN:ONT:CLE", 0, W_diag_fpan_on_time_clear_c),
    Q("FPAN:INFO", 0, W_dfcod_diag_fpan_info_q),
    C("FPAN:SN", 1, W_fcod_diag_fpan_serial_number_c),
    Q("FPAN:SEC", 0, W_diag_fpan_secure_erase_q),
    C("FPAN:AVER", 1, W_diag_fpan_averaging_c),
    Q("FPAN:TEMP", 0, W_diag_fpan_temperature_q),
    C("FPAN:MESS:SET", 1, W_DiagSelfTestFPMsgSetupCmd),
    C("FPAN:MESS:CLE", 0, W_DiagSelfTestFPMsgClearCmd),
    Q("FPAN:KEYP:LAST", 0, W_DiagSelfTestFPKeypressQuery),
    C("FPAN:DISP:TEST", 0, W_DiagSelfTestFPDisplayChangeCmd),
    C("FPAN:DISP:GRID", 0, W_DiagSelfTestFPDisplayGridCmd),
    C("FPAN:DISP:GRID:END", 0, W_DiagSelfTestFPDisplayGridEndCmd),
    C("FPAN:DISP:LUT", 4, W_DiagFPDisplayLUTCmd),
    Q("FPAN:DISP:LUT", 1, W_DiagFPDisplayLUTQuery),
    C("SELF:MODE", 0, W_DiagSelfTestModeCmd),
    C("SELF:END", 0, W_DiagSelfTestEndCmd),
    Q("SELF:KMCB", 0, W_DiagSelfTestKMCBSelfTestQuery),
    Q("HW:MB:SENS:EXPAND:READ", 0, W_DiagSensXpandReadQuery),
    C("HW:MB:SENS:EXPAND:WRITE", 1, W_DiagSensXpandWriteCmd),
    Q("HW:MB:SENS:EEPROM:READ", 1, W_DiagSensEepromReadQuery),
    C("HW:MB:SENS:EEPROM:WRITE", 2, W_DiagSensEepromWriteCmd),
    C("HW:MB:UPD", 1, W_DiagHwMBUpdate),
};
#undef Q
#undef C

TEST(DiagBoardRows, HeadersCallTheirHandlersStubs) {
    for (const Row& r : rows)
        expectRow(inst_scpi->tree, r.header, r.query, r.params, [&](int i) { return i >= r.optionalFrom; }, 1,
                  SE_NATC_ENGINE, r.stub);
}

}  // namespace
