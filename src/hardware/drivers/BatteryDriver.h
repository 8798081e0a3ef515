// The SMBus engine of the motherboard FPGA with the LTC4100 charger and the
// SBS smart battery behind it: one word read or write per transaction.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "src/hardware/framework/address_handle.h"

class BatteryDriver {
public:
    explicit BatteryDriver(uint32_t batteryBaseAddr);
    virtual ~BatteryDriver() = default;

    bool readWord(AddressHandle* reg, uint16_t& data);
    bool writeWord(AddressHandle* reg, uint16_t& data);
    bool getChargerStatus(uint16_t& v) { return readWord(chargerStat, v); }
    bool getBatteryStatus(uint16_t& v) { return readWord(batteryStat, v); }
    bool getBatteryMode(uint16_t& v) { return readWord(batteryMode, v); }
    bool getChargerID(uint16_t& v) { return readWord(chargerLctc0Data, v); }
    bool getBatterySerialNum(uint16_t& v) { return readWord(batterySerialNumber, v); }
    bool getVoltage(uint16_t& v) { return readWord(batteryVoltage, v); }
    bool getCurrent(int16_t& v);
    bool getChargeInPercentage(uint16_t& v) { return readWord(batteryRelativeStateOfCharge, v); }
    bool getCurrentCapacity(uint16_t& v) { return readWord(batteryRemainingCapacity, v); }
    bool getRemainingTime(uint16_t& v) { return readWord(batteryRunTimeToEmpty, v); }
    // Whole degrees Celsius; temperatures below 0 degrees read 0 (chosen).
    bool getTemperature(uint16_t& v);
    bool IsBatteryDischarging() { return batteryBit(6); }
    bool IsBatteryFullyCharged() { return batteryBit(5); }
    bool IsBatteryFullyDischarged() { return batteryBit(4); }
    bool IsACPowerPresent() { return chargerBit(15); }
    bool IsBatteryPresent() { return chargerBit(14); }
    // The same two charger bits with the read's success: false when the
    // charger did not answer (`v` is then left as it was).
    bool getACPowerPresent(bool& v) { return chargerBit(15, v); }
    bool getBatteryPresent(bool& v) { return chargerBit(14, v); }
    bool IsChargerPowerFailed() { return chargerBit(13); }
    bool IsChargeInhibited() { return chargerBit(0); }
    bool setInhibitCharger(uint16_t value);
    void showInfo();
    static void showChargerStatus(uint16_t status);

private:
    bool batteryBit(int bit);
    bool chargerBit(int bit);
    bool chargerBit(int bit, bool& set);
    bool pollState(uint16_t state);
    void startTransaction();

    AddressHandle *chargerSpecInfo, *chargerStat, *chargerAlertResponse, *chargerMode, *chargerChargingCurrent,
        *chargerChargingVoltage, *chargerAlarmWarning, *chargerLctc0Data, *chargerFpgaStat, *chargerMsbData,
        *chargerLsbData, *chargerTxData, *chargerProcCtrl, *chargersmbError, *chargersmbStopped,
        *chargersmbReadDataAvailable, *chargersmbReset, *chargersmbReadComplete, *batteryTemperature, *batteryVoltage,
        *batteryCurrent, *batteryRelativeStateOfCharge, *batteryRemainingCapacity, *batteryRunTimeToEmpty,
        *batteryDeviceName, *batteryMode, *batteryCycleCount, *batterySerialNumber, *batteryStat;
    uint8_t retry = 0;
    SEM_ID m_guardSem;   // the SMBus engine, for one word transfer (a binary semaphore used as a lock)
};
