// The analogue support of one channel's measurement path: the calibration
// and sensor-temperature ADCs, the peak path's DACs, the wexel DACs, the DAC
// write status and the meter latch.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "platform/mbregs_table.h"
#include "src/hardware/framework/address_handle.h"

// Bit positions in the meter latch. CAL_CONNECT_N_BIT, ZERO_TEMP_NEN_BIT and SENS_PWR_NEN_BIT are
// active low, and their setters invert the argument.
enum pathCtrlBits_t {
    MAINS_REJECT_BIT = 0, DAC_AMPN_BIT = 1, DAC_SENS_BIT = 2, CAL_CONNECT_N_BIT = 3, SPARE_SWITCH_BIT = 4,
    ZERO_TEMP_NEN_BIT = 5, SENS_PWR_NEN_BIT = 6, ZERO_BIT = 7
};
// Read against pathCtrlBits_t, 43 (0x2B) has bits 0, 1, 3 and 5 set; 107 (0x6B) adds bit 6,
// SENS_PWR_NEN_BIT.
enum pathCtrlSensorInit_t { T_SERIES_PATH_INIT = 43, QV622X_PATH_INIT = 107, METER_PATH_INIT = 107 };
// The values index the table in setCalDACRoute, so a new route needs a row at the same position
// and a wider range check there.
enum MotherboardCALRoute { MB_DISABLE_CAL = 0, MB_DO_ZERO = 1, MB_CAL_METER = 2, MB_CAL_SENSOR_NZ = 3, MB_CAL_SENSOR_Z = 4 };
enum DAC_t { CAL_DAC = 0, INPUT_OFFSET_DAC = 1, LOW_GAIN_DAC = 2, HIGH_GAIN_DAC = 3 };

int32_t convertADCtoFixedPoint(uint16_t ADCValueL, uint16_t ADCValueH);
float fpToFloat(int32_t x);

class MotherboardPeakCtrl {
public:
    explicit MotherboardPeakCtrl(const mbreg::Channel& regs);
    float readCalADC(int avgCount);
    float readTempADC(int avgCount);
    // Sets the start bit without taking adcLock or waiting for data. readCalADC issues its own
    // starts and does not need this call first.
    void startCalADC() { calADCStartAH->Write(uint16_t(1)); }
    void startTempADC() { tempADCStartAH->Write(uint16_t(1)); }
    void restartCalADC();
    void restartTempADC();
    bool calADCDataAvailable();
    bool tempADCDataAvailable();
    void setCalDAC(uint16_t val);
    void setInputOffsetDAC(uint16_t val);
    void setLowGainDAC(uint16_t val);
    void setHighGainDAC(uint16_t val);
    uint16_t GetDACValue(DAC_t dac) const;
    // Unlike the four peak path DACs, the wexel DACs are neither remembered nor given a settling
    // delay, and GetDACValue does not cover them.
    void setWexelLowGainDAC(uint16_t val) { wexelLowGainAH->Write(val); }
    void setWexelHighGainDAC(uint16_t val) { wexelHighGainAH->Write(val); }
    void setCWIsolationDAC(uint16_t val) { wexelCWisoAH->Write(val); }
    bool readDACWriteStat();
    void setMeterLatch(int val);
    // Returns the remembered value, cut to the 16 bits that the register receives.
    uint16_t getMeterLatch() const { return static_cast<uint16_t>(meterLatch); }
    void mainsRejectLatch(bool enable) { latchBit(MAINS_REJECT_BIT, enable); }
    void setDACAmpN(bool enable) { latchBit(DAC_AMPN_BIT, enable); }
    void setDACSens(bool enable) { latchBit(DAC_SENS_BIT, enable); }
    void spareSwitchBit(bool enable) { latchBit(SPARE_SWITCH_BIT, enable); }
    void zeroMeter(bool enable) { latchBit(ZERO_BIT, enable); }
    // Connecting clears the bit: enable = true writes 0 to bit 3.
    void calDacConnect(bool enable) { latchBit(CAL_CONNECT_N_BIT, !enable); }
    void zeroTempADCMeter(bool enable) { latchBit(ZERO_TEMP_NEN_BIT, !enable); }
    void sensPwrLatch(bool enable) { latchBit(SENS_PWR_NEN_BIT, !enable); }
    void setCalDACRoute(MotherboardCALRoute route);
    void adcLock() { semTake(semAdcLock, WAIT_FOREVER); }
    void adcUnlock() { semGive(semAdcLock); }

private:
    // The register fields and log names that let readADC serve either converter. It is filled by
    // position, so the member order must match the initialisers in readCalADC and readTempADC.
    struct Adc {
        AddressHandle *low, *high, *start, *restart, *available, *debugState;
        const char* name;   // "readCalADC", "readTempADC"
        const char* bit;    // "calADCDataAvailable", "tempADCDataAvailable"
    };
    float readADC(const Adc& adc, int avgCount, bool busyWait);
    static bool available(const Adc& adc);
    static void restart(const Adc& adc);
    void latchBit(int bit, bool set);
    void setDAC(AddressHandle* h, uint16_t& remembered, uint16_t val);

    // Starts at 0 without a write to the hardware. Changes must go through setMeterLatch, or the
    // next single-bit change would write stale values for the other bits.
    int meterLatch = 0;
    // Members are initialised in declaration order, so these addresses must stay ahead of the
    // handles built from them.
    Address *calADCDataLAddr, *calADCDataHAddr, *calADCCtrlAddr, *calADCStatusAddr, *tempADCDataLAddr,
        *tempADCDataHAddr, *tempADCCtrlAddr, *tempADCStatusAddr, *calDACInputAddr, *inputOffsetDACAddr,
        *offsetLowGainDACInputAddr, *offsetHighGainDACInputAddr;
    uint16_t calDACValue = 0, inputOffsetDACValue = 0, lowGainOffsetDACValue = 0, highGainOffsetDACValue = 0;
    Address *wexelLowGainAddr, *wexelHighGainAddr, *wexelCWisoAddr, *dacWriteStatAddr, *pathCtrlAddr;
    AddressHandle *calADCAL, *calADCAH, *calADCStartAH, *calADCRestartAH, *calADCDataAvailableAH,
        *calADCDataDebugStateAH, *tempADCAL, *tempADCAH, *tempADCStartAH, *tempADCRestartAH, *tempADCDataAvailableAH,
        *tempADCDataDebugStateAH, *peakPathCalDACAH, *peakPathInputOffsetDACAH, *peakPathLowGainDACAH,
        *peakPathHighGainDACAH, *meterLatchAH, *wexelLowGainAH, *wexelHighGainAH, *wexelCWisoAH, *dacWriteStatAH;
    SEM_ID semAdcLock;   // the calibration and temperature ADCs, for one conversion (adcLock)
};
