// The motherboard's trigger routing: internal trigger source, trigger output,
// MAD trigger input, input termination, edge, DAC routing, CW trigger
// synchronisation and status.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"
#include "src/hardware/framework/address_handle.h"

// The rear Trig Out selections of trigOutSelect: the 10 MHz time base, held
// low, held high, the trigger source.
constexpr Qzl_UInt16 TRIG_OUT_TIME_BASE = 0, TRIG_OUT_LOW = 1, TRIG_OUT_HIGH = 2, TRIG_OUT_SOURCE = 3;

class MotherboardTriggerControl {
public:
    enum trig_out_select_t { EXT_IN = 0, INT1_ANALOG = 1, INT2_ANALOG = 2, INT1_DIGITAL = 3, INT2_DIGITAL = 4 };
    enum trigger_source_t { INTernal1 = 0, INTernal2 = 1, EXTernal = 2 };

    explicit MotherboardTriggerControl(uint32_t baseAddress);
    void calDacTrigDacSel(Qzl_GenericEnum selectDT);
    void trigSelect(Qzl_GenericEnum select);
    // A code trigSelect never writes (3, 4, 7) reads as EXT_IN (chosen).
    Qzl_GenericEnum getTrigSelect();
    void trigOutSelect(Qzl_UInt16 selectTrigOut);
    Qzl_UInt16 getTrigOutSelect();
    void MADTrigInSelect(Qzl_GenericEnum select);
    Qzl_GenericEnum getMADTrigInSelect();
    void enable50OhmTrigInputImpedence(bool enable);
    Qzl_UInt16 get50OhmTrigInputImpedence();
    Qzl_UInt16 getCWTrigStatus();
    void toggleTrigOut();
    void trigChSyncSelect(Qzl_UInt16 channel);
    void enableChopSync(Qzl_Boolean enable);
    void setEdge(Qzl_Boolean negEdge);

private:
    Address *trigControlAddr, *trigInStatusAddr, *trigCwTrigCtrlAddr;
    AddressHandle *trigRangeAH, *trigOutAH, *trigSelectAH, *fetDriveAH, *MADTrigInSelectAH, *tarnwickTrigAH,
        *trigInStatusAH, *edgeSelectAH, *trigChSyncSelAH, *outputTriggerAH, *chopSyncEnableAH;
};
