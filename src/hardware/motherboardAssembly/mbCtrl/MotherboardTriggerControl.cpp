/*
 * Maps the trigger choices of callers to codes in bit fields of the motherboard's registers, and
 * maps field codes back to choices. The constructor builds three registers, then a handle for each
 * field, and then applies a starting route through the same setters that callers use later. The
 * source and MAD input selections have numbers that differ from their field codes, so a setter and
 * its getter have to change together. An unknown selection falls back to a default.
 */
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"

#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"
#include "src/utils/logging.h"

namespace {
// Passes the text as an argument of "%s", so a percent sign in a message is printed and not taken
// as a format.
void log(const char* text) { vantor1_printf(logLevelWarning, "%s", text); }
}  // namespace

// The handles take the register pointers as arguments, and members are initialised in the order of
// their declaration, so the registers must stay declared before the handles. In trigControlAddr
// the fields start at 0, 2, 4, 6, 7, 10 and 11 with widths 2, 2, 2, 1, 3, 1 and 1, which fills
// positions 0 to 11 without overlap.
MotherboardTriggerControl::MotherboardTriggerControl(uint32_t base)
    : trigControlAddr(new MemMapAddress(base + mbreg::TRIGGER_CTRL, Address::WO, 0)),
      trigInStatusAddr(new MemMapAddress(base + mbreg::TRIG_IN_STATUS, Address::RO, 0)),
      trigCwTrigCtrlAddr(new MemMapAddress(base + mbreg::CW_TRIG_CTRL, Address::WO, 0)),
      trigRangeAH(mbField(trigControlAddr, 4, 2)), trigOutAH(mbField(trigControlAddr, 2, 2)),
      trigSelectAH(mbField(trigControlAddr, 7, 3)), fetDriveAH(mbField(trigControlAddr, 6)),
      MADTrigInSelectAH(mbField(trigControlAddr, 0, 2)), tarnwickTrigAH(mbField(trigControlAddr, 10)),
      trigInStatusAH(mbField(trigInStatusAddr, 0)), edgeSelectAH(mbField(trigControlAddr, 11)),
      trigChSyncSelAH(mbField(trigCwTrigCtrlAddr, 2)), outputTriggerAH(mbField(trigCwTrigCtrlAddr, 3)),
      chopSyncEnableAH(mbField(trigCwTrigCtrlAddr, 4)) {
    trigOutSelect(TRIG_OUT_LOW);
    enable50OhmTrigInputImpedence(true);
    // A pulse: the field goes to 1 and is left at 0.
    mbWrite(tarnwickTrigAH, 1);
    mbWrite(tarnwickTrigAH, 0);
    trigSelect(INT1_DIGITAL);
    MADTrigInSelect(EXTernal);
    enableChopSync(1);
}

void MotherboardTriggerControl::calDacTrigDacSel(Qzl_GenericEnum selectDT) {
    if (selectDT == 2) {
        mbWrite(trigRangeAH, 3);
        log("CALA_OC_CALB_OC \n");
    } else {
        mbWrite(trigRangeAH, 1);
        log("CalB-Trig calA-Range \n");
    }
}

// The selection indexes the table, and the table gives the field code: INT1_DIGITAL is 3 and
// writes 5, INT2_DIGITAL is 4 and writes 6. The rows must therefore stay in the order of the
// selection numbers. A negative selection or one above 4 takes code 5.
void MotherboardTriggerControl::trigSelect(Qzl_GenericEnum select) {
    struct Code { uint16_t code; const char* line; };
    static const Code codes[] = {{0, "trigSelect EXTernal\n"},
                                 {1, "trigSelect INT1_ANALOG  \n"},
                                 {2, "trigSelect INT2_ANALOG\n"},
                                 {5, "trigSelect INT1_DIGITAL\n"},
                                 {6, "trigSelect INT2_DIGITAL\n"}};
    Code c = select >= 0 && select <= 4 ? codes[select] : Code{5, "trigSelect Default INT1_DIGITAL\n"};
    mbWrite(trigSelectAH, c.code);
    log(c.line);
}

Qzl_GenericEnum MotherboardTriggerControl::getTrigSelect() {
    switch (mbRead(trigSelectAH)) {
    case 1: log("getTrigSelect INT1_ANALOG \n"); return INT1_ANALOG;
    case 2: log("getTrigSelect INT2_ANALOG \n"); return INT2_ANALOG;
    case 5: log("getTrigSelect INT1_DIGITAL \n"); return INT1_DIGITAL;
    case 6: log("getTrigSelect INT2_DIGITAL \n"); return INT2_DIGITAL;
    default: log("getTrigSelect EXT_IN \n"); return EXT_IN;
    }
}

void MotherboardTriggerControl::trigOutSelect(Qzl_UInt16 selectTrigOut) {
    static const char* const lines[] = {"trigOutSelect 10MHz Timebase out\n", "trigOutSelect All 0's\n",
                                        "trigOutSelect All 1's\n", "trigOutSelect Trig Source\n"};
    // The selection is unsigned, so the upper bound alone keeps the index into lines within its
    // four entries.
    if (selectTrigOut <= TRIG_OUT_SOURCE) {
        mbWrite(trigOutAH, selectTrigOut);
        log(lines[selectTrigOut]);
    } else {
        mbWrite(trigOutAH, TRIG_OUT_LOW);
        log("Default trigOutSelect\n");
    }
}

Qzl_UInt16 MotherboardTriggerControl::getTrigOutSelect() {
    uint16_t code = mbRead(trigOutAH);
    vantor1_printf(logLevelWarning, "getTrigOutSelect value %d\n", int(code));
    return code;
}

// The codes are not the enum values: INTernal1 (0) writes 1, INTernal2 (1) writes 2, and EXTernal
// (2) writes 0, as does an unknown selection.
void MotherboardTriggerControl::MADTrigInSelect(Qzl_GenericEnum select) {
    switch (select) {
    case INTernal1: mbWrite(MADTrigInSelectAH, 1); log("MADTrigInSelect INTernal1  \n"); break;
    case INTernal2: mbWrite(MADTrigInSelectAH, 2); log("MADTrigInSelect INTernal2\n"); break;
    case EXTernal: mbWrite(MADTrigInSelectAH, 0); log("MADTrigInSelect EXTernal\n"); break;
    default: mbWrite(MADTrigInSelectAH, 0); log("MADTrigInSelect Default EXTernal\n"); break;
    }
}

Qzl_GenericEnum MotherboardTriggerControl::getMADTrigInSelect() {
    switch (mbRead(MADTrigInSelectAH)) {
    case 1: log("getMADTrigInSelect INTernal1 \n"); return INTernal1;
    case 2: log("getMADTrigInSelect INTernal2 \n"); return INTernal2;
    default: log("getMADTrigInSelect EXTernal \n"); return EXTernal;
    }
}

void MotherboardTriggerControl::enable50OhmTrigInputImpedence(bool enable) { mbWrite(fetDriveAH, enable ? 1 : 0); }
Qzl_UInt16 MotherboardTriggerControl::get50OhmTrigInputImpedence() { return mbRead(fetDriveAH); }
Qzl_UInt16 MotherboardTriggerControl::getCWTrigStatus() { return mbRead(trigInStatusAH); }

void MotherboardTriggerControl::toggleTrigOut() {
    // The output is high for about one microsecond and ends low, ready for the next call.
    mbWrite(outputTriggerAH, 1);
    micro_delay(1);
    mbWrite(outputTriggerAH, 0);
}

void MotherboardTriggerControl::trigChSyncSelect(Qzl_UInt16 channel) { mbWrite(trigChSyncSelAH, channel); }
void MotherboardTriggerControl::enableChopSync(Qzl_Boolean enable) { mbWrite(chopSyncEnableAH, enable ? 1 : 0); }
void MotherboardTriggerControl::setEdge(Qzl_Boolean negEdge) { mbWrite(edgeSelectAH, negEdge ? 1 : 0); }
