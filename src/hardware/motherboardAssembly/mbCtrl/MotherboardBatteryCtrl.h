// The smart battery and its charger, watched once a minute by task
// tBattery: cached readings published as state items, charge inhibit when
// hot, run-time warnings, the charger-fault report and the battery events.
#pragma once

#include <cstdint>

#include "include/meas_types.h"
#include "qzl/core/qzl_types.h"
#include "qzl/fpanel/fp2_table.h"
#include "src/common/notifier.h"
#include "src/hardware/drivers/BatteryDriver.h"

class MotherboardBatteryEvents : public EventBase {
public:
    MotherboardBatteryEvents();
    const uint32_t EVENT_BATT_OVER_CHARGED = 0x01;
    const uint32_t EVENT_BATT_OVER_TEMP = 0x02;
    const uint32_t EVENT_BATT_EMPTY = 0x04;
    const uint32_t EVENT_BATT_TEMP_HIGH_THRESHOLD = 0x08;
    const uint32_t EVENT_BATT_TEMP_LOW_THRESHOLD = 0x10;
};

class MotherboardBatteryCtrl : public NotifierBase {
public:
    static constexpr uint32_t BATTERY_QUERYSTART_EVENT = 0x1;
    // Status events of the device status condition 11 (battery).
    static constexpr Qzl_Happening BATTERY_WARNING_SET = 230, BATTERY_WARNING_CLEARED = 231;
    // Where they go: the status reporting of src/scpi (status_report_channel),
    // which src/main hands down at start-up; none is reported before.
    static void (*statusReportChannel)(Qzl_Happening hap, channel_t channel);
    // The front panel's menus that the warnings show and take down: the
    // cells of the battery warning's and of the preset's menu in the control
    // table (src/vrex_tabs), which src/main hands down at start-up; no menu
    // changes before.
    static Fp2_MenuCell warningMenu;
    static Fp2_MenuCell presetMenu;

    MotherboardBatteryCtrl(uint32_t batteryBaseAddr, MotherboardBatteryEvents* events);
    void init();
    void ChargerNotPresentSetVars();
    void BatteryNotPresentSetVars();
    Qzl_Boolean getRunTime(uint16_t& v) { v = remaining_time; return 1; }
    Qzl_Boolean getCurrentCapacity(uint16_t& v) { v = available_capacity; return 1; }
    Qzl_Boolean getCurrentCharge(uint16_t& v) { v = gas_gauge; return 1; }
    Qzl_Boolean getCurrentTemperature(uint16_t& v) { v = temperature; return 1; }
    Qzl_Boolean IsLowBattery() const { return remaining_time >= 3 && remaining_time <= 10 && batterySelfTestResult; }
    Qzl_Boolean IsCriticalBattery() const { return remaining_time == 2 && batterySelfTestResult; }
    Qzl_Boolean IsEmptyBattery() const { return remaining_time <= 1 && batterySelfTestResult; }
    Qzl_Boolean IsOverTemperature() const { return (batteryStatus & 0x1000) != 0 && batterySelfTestResult; }
    Qzl_Boolean IsChargingBattery() const { return charging; }
    Qzl_Boolean IsDischargingBattery() const { return (batteryStatus & 0x0040) != 0 && (chargerStatus & 0x8000) == 0; }
    Qzl_Boolean IsFullyChargedBattery() const { return (batteryStatus & 0x0020) != 0; }
    Qzl_Boolean IsFullyDischargedBattery() const { return (batteryStatus & 0x0010) != 0; }
    Qzl_Boolean IsACPresent() const { return (chargerStatus & 0x8000) != 0; }
    Qzl_Boolean IsBatteryPresent() const { return (chargerStatus & 0x4000) != 0; }
    Qzl_Boolean IsChargeInhibited() const { return (chargerStatus & 0x0001) != 0; }
    Qzl_Boolean SelfTest();
    Qzl_Boolean IsSelfTestOK() const { return batterySelfTestResult || chargerSelfTestResult; }
    Qzl_Boolean IsBatterySelfTestOK() const { return batterySelfTestResult; }   // the battery answered
    void checkStatus();
    void doWarnings();
    void clearWarnings();
    void SaveBatteryStates();
    void ShowInfo();
    // One minute of the task's main loop.
    void minute();
    uint8_t ChargerFaultCount() const { return charger_fault_count; }
    uint16_t ChargerStatusWord() const { return chargerStatus; }
    uint16_t BatteryStatusWord() const { return batteryStatus; }

    BatteryDriver* driver;
    bool enable_battery_access = true;

private:
    static int batteryProcess(long self, long, long, long, long, long, long, long, long, long);
    bool read3(bool (BatteryDriver::*get)(uint16_t&), uint16_t& v);
    void removeWarningMenu();
    void showWarningMenu();

    MotherboardBatteryEvents* events;
    uint8_t charger_fault_count = 0;
    bool batterySelfTestResult = false;
    bool chargerSelfTestResult = false;
    bool not_first_poll = false;
    bool prev_in_use = false;
    bool prev_LowBatPopUp = false, prev_CriBatPopUp = false, prev_EmpBatPopUp = false;
    bool prev_TmpLowPopUp = false, prev_TmpHighPopUp = false;
    bool capacity_inaccurate = false;
    bool charging = false;
    uint16_t gas_gauge = 0, available_capacity = 0, remaining_time = 0, temperature = 0;
    uint16_t chargerStatus = 0, batteryStatus = 0;
};

extern TASK_ID battery_process_pid;
