// DIAGnostic:BIST commands on the motherboard's trigger control: the 10 MHz
// time base on the rear Trig Out, the trigger input's 50-ohm termination,
// the internal analogue trigger routing, and the display's screen-test flag.
#include "src/scpi/diag_bist_trigger.h"

#include "include/channel.h"
#include "include/cwProcessing.h"
#include "include/ist_safe_write.h"
#include "src/display/display.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"
#include "src/scpi/handler_support.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

using Trig = MotherboardTriggerControl;

}  // namespace

void TrigIntAnalogSel(Qzl_Int16 channel, Qzl_Boolean on) {
    Trig* t = motherboardTrigger();
    if (t == nullptr) return;
    if (!on) {
        t->trigSelect(Trig::INT1_DIGITAL);
        t->MADTrigInSelect(Trig::EXTernal);
        t->trigOutSelect(TRIG_OUT_LOW);
        vantor1_printf(logLevelInfo, "TrigIntAnalogSel getTrigSelect back to default %d\n", int(t->getTrigSelect()));
        return;
    }
    bool chA = channel == CHANNEL_A;
    t->trigSelect(chA ? Trig::INT1_ANALOG : Trig::INT2_ANALOG);
    t->MADTrigInSelect(chA ? Trig::INTernal1 : Trig::INTernal2);
    t->trigOutSelect(TRIG_OUT_SOURCE);
    vantor1_printf(logLevelInfo, "TrigIntAnalogSel getTrigSelect %s %d\n", chA ? "chA" : "chB",
                   int(t->getTrigSelect()));
}

Qzl_Happening diag_bist_10MHz_on_off(Qzl_Boolean par1data) {
    Trig* t = motherboardTrigger();
    if (t == nullptr) return HAP_HARDWARE_MISSING;
    t->trigOutSelect(par1data ? TRIG_OUT_TIME_BASE : TRIG_OUT_LOW);
    IstSafeWriteBool(IST_trig_output, false, CHANNEL_A);
    vantor1_printf(logLevelInfo, "diag_bist_10MHz_on_off %d\n", int(t->getTrigOutSelect()));
    return hap_OK;
}

// chosen: constant low or high (what OFF sets) answers false, like the
// trigger source; only the time base answers true.
void diag_bist_10MHz_on_off_q(Qzl_Boolean* resp1data) {
    Trig* t = motherboardTrigger();
    *resp1data = t != nullptr && t->getTrigOutSelect() == TRIG_OUT_TIME_BASE;
}

Qzl_Happening diag_bist_50Ohm_trig_in_enable(Qzl_Boolean par1data) {
    Trig* t = motherboardTrigger();
    if (t == nullptr) return HAP_HARDWARE_MISSING;
    t->enable50OhmTrigInputImpedence(par1data != 0);
    return hap_OK;
}

void diag_bist_50Ohm_trig_in_enable_q(Qzl_Boolean* resp1data) {
    Trig* t = motherboardTrigger();
    *resp1data = t != nullptr && t->get50OhmTrigInputImpedence() != 0;
}

Qzl_Happening diag_bistTrigIntAnalogSel(Qzl_IntAlignStruct* subop, Qzl_Boolean par1data) {
    TrigIntAnalogSel(Qzl_Int16(scpi_suffixIndex(subop)), par1data);
    return hap_OK;
}

Qzl_Happening diag_screenTest_c(Qzl_Boolean ist_diag_screenTest) {
    if (display != nullptr) display->enableTraceCtrlScreenTest = ist_diag_screenTest != 0;
    return hap_OK;
}
