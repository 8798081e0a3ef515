// The housekeeping ADC (14 internal voltages) and the CW measurement ADC of
// the two motherboard channels.
#pragma once

#include "src/hardware/framework/address_handle.h"

class MotherboardADCCtrl {
public:
    enum ADCChannel {
        Plus1Pt2_VOLT = 0, Plus2Pt5_VOLT, Plus3Pt3_VOLT, Plus5_VOLT, Plus12_VOLT, FAN, Minus5_VOLT, Minus12_VOLT,
        REF_TP1, REF_TP2, BAT_MONITOR, INT_HALF_SCALE, INT_ZERO_SCALE, INT_FULL_SCALE, NUM_OF_ADC_CHANNELS
    };

    MotherboardADCCtrl(AddressHandle* const (&testHandles)[NUM_OF_ADC_CHANNELS], AddressHandle* start,
                       AddressHandle* chA, AddressHandle* chB, Address* cwAdcConfig);
    void cwEnable(bool enable);
    void cwAdcInitialise();
    float getTestADCInRawVolts(AddressHandle* testChan);
    // A channel outside the table reads 0 V (chosen).
    float getTestADC(ADCChannel channel);

private:
    AddressHandle* testADCHandles[NUM_OF_ADC_CHANNELS];
    AddressHandle* m_cwAdcCtrlStartAH;
    AddressHandle* m_cwAdcCtrlChAAH;
    AddressHandle* m_cwAdcCtrlChBAH;
    AddressHandle* cwAdcContEnable;
    AddressHandle* cwAdcCascadeEnable;
    AddressHandle* cwAdcResetChA;
    AddressHandle* cwAdcResetChB;
    AddressHandle* cwAdcCWEnable;
};
