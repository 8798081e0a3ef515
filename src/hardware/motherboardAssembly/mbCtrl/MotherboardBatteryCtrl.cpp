/*
 * Polls the smart battery and its charger from a task and turns the readings into state items,
 * front-panel warnings, status reports and events. The constructor resets the cache and spawns the
 * task, which waits for a start event and then runs one pass a minute. Each pass first refreshes
 * the cached words and values; the warnings, the display handling and the empty-battery event then
 * work from that cache, not from the hardware. The prev_ flags hold what was already announced, so
 * that a pop-up or threshold event is not repeated on each pass.
 */
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardBatteryCtrl.h"

#include "qzl/core/hapreporter.h"
#include "qzl/core/scpi_status.h"
#include "qzl/core/istate.h"
#include "qzl/core/scum.h"
#include "qzl/fpanel/fp2.h"
#include "src/display/display.h"
#include "src/qzl/qzl_manager.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/istate_table.h"

TASK_ID battery_process_pid = 0;
void (*MotherboardBatteryCtrl::statusReportChannel)(Qzl_Happening, channel_t) = nullptr;
Fp2_MenuCell MotherboardBatteryCtrl::warningMenu = nullptr;
Fp2_MenuCell MotherboardBatteryCtrl::presetMenu = nullptr;

namespace {
constexpr int POLL_TICKS = 6000;
constexpr int READ_TRIES = 3;
constexpr uint32_t BATTERY_SCREEN_SIGNAL = 0x4000;
// The inline state checks in the header repeat the bits 0x8000, 0x4000, 0x1000, 0x0040, 0x0020 and
// 0x0010 as literals, so a bit changed here must be changed there too.
constexpr uint16_t CHARGER_AC = 0x8000, CHARGER_BATTERY = 0x4000;
constexpr uint16_t BATTERY_OVER_CHARGED = 0x8000, BATTERY_OVER_TEMP = 0x1000, BATTERY_DISCHARGING = 0x0040,
                   BATTERY_FULL = 0x0020, BATTERY_EMPTY_BIT = 0x0010;
const char* yesNo(bool b) { return b ? "YES" : "NO"; }
}  // namespace

MotherboardBatteryEvents::MotherboardBatteryEvents() {
    UpdateEventMasks(EVENT_BATT_OVER_CHARGED | EVENT_BATT_OVER_TEMP | EVENT_BATT_EMPTY |
                     EVENT_BATT_TEMP_HIGH_THRESHOLD | EVENT_BATT_TEMP_LOW_THRESHOLD);
    SetEventType(BATTERY_EVENTS_TYPE);
}

MotherboardBatteryCtrl::MotherboardBatteryCtrl(uint32_t base, MotherboardBatteryEvents* ev)
    : NotifierBase(ev), driver(new BatteryDriver(base)), events(ev) {
    // The cache must be in its reset state before the task exists, because the task gets this
    // object's address and works on the same fields.
    init();
    battery_process_pid = taskSpawn("tBattery", 200, 0, 10000, batteryProcess, reinterpret_cast<long>(this));
    if (battery_process_pid == ERROR)
        vantor1_printf(logLevelFatal, "assertion failed: battery_process_pid != ERROR\n");
}

void MotherboardBatteryCtrl::init() {
    ChargerNotPresentSetVars();
    BatteryNotPresentSetVars();
    charger_fault_count = 0;
    not_first_poll = prev_in_use = false;
    prev_LowBatPopUp = prev_CriBatPopUp = prev_EmpBatPopUp = prev_TmpLowPopUp = prev_TmpHighPopUp = false;
}

void MotherboardBatteryCtrl::ChargerNotPresentSetVars() {
    chargerStatus = CHARGER_BATTERY;
    chargerSelfTestResult = false;
}

void MotherboardBatteryCtrl::BatteryNotPresentSetVars() {
    batteryStatus = 0;
    capacity_inaccurate = charging = false;
    // A remaining time of 0 lies in the empty range, so the cleared self-test flag below is what
    // keeps IsEmptyBattery() false until the battery has answered.
    gas_gauge = available_capacity = remaining_time = temperature = 0;
    batterySelfTestResult = false;
}

Qzl_Boolean MotherboardBatteryCtrl::SelfTest() {
    checkStatus();
    return IsSelfTestOK();
}

bool MotherboardBatteryCtrl::read3(bool (BatteryDriver::*get)(uint16_t&), uint16_t& v) {
    // The first successful read ends the loop. A failed try clears batterySelfTestResult and a
    // later success does not set it again, so one failure among the value reads makes
    // checkStatus() drop the poll.
    for (int i = 0; i < READ_TRIES; ++i) {
        if ((driver->*get)(v)) return true;
        batterySelfTestResult = false;
    }
    return false;
}

void MotherboardBatteryCtrl::checkStatus() {
    if (!enable_battery_access) return;
    uint16_t newCharger = 0;
    for (int i = 0; i < READ_TRIES; ++i) {
        uint16_t w = 0;
        if (driver->getChargerStatus(w)) {
            chargerSelfTestResult = true;
            // Keeps bits 15 to 12, 1 and 0, and replaces the battery bit that failed tries put in.
            // Three failures leave 0x4000, so a charger that does not answer counts as battery
            // present without AC.
            newCharger = w & 0xF003;
            break;
        }
        chargerSelfTestResult = false;
        newCharger |= CHARGER_BATTERY;
    }
    uint16_t newBattery = 0;
    for (int i = 0; i < READ_TRIES; ++i) {
        uint16_t w = 0;
        if (driver->getBatteryStatus(w)) {
            batterySelfTestResult = true;
            newBattery = w & 0xDBF0;
            break;
        }
        batterySelfTestResult = false;
    }
    uint16_t charge = 0, capacity = 0, mode = 0, runTime = 0, temp = 0;
    read3(&BatteryDriver::getChargeInPercentage, charge);
    read3(&BatteryDriver::getCurrentCapacity, capacity);
    read3(&BatteryDriver::getBatteryMode, mode);
    bool inaccurate = (mode & 0x0080) != 0;
    read3(&BatteryDriver::getRemainingTime, runTime);
    read3(&BatteryDriver::getTemperature, temp);
    // An incomplete set is discarded whole: the cached values, both status words and the state
    // items keep the last complete poll, while the self-test flags already show the failure.
    if (!batterySelfTestResult) return;

    // Compares with the previous poll, so it must run before available_capacity is overwritten
    // below. With a battery present that is neither full nor empty, a move from 4000 to 4003 adds
    // a count; 4000 to 4006 sets the count back to 0.
    int moved = int(capacity) - int(available_capacity);
    if (moved >= -5 && moved <= 5 && (newCharger & CHARGER_BATTERY) && !(newBattery & (BATTERY_FULL | BATTERY_EMPTY_BIT)))
        ++charger_fault_count;
    else
        charger_fault_count = 0;
    if (newCharger & CHARGER_AC) driver->setInhibitCharger(temp > 44 ? 1 : 0);
    // Sent once at 50 degrees or more; only init() clears the flag, so cooling down does not arm
    // it again.
    if (!prev_TmpHighPopUp && temp > 49) {
        notify(events->EVENT_BATT_TEMP_HIGH_THRESHOLD);
        prev_TmpHighPopUp = true;
    }
    // The value is unsigned, so exactly 0 is the low limit. A failed read cannot cause this, since
    // it has already returned above.
    if (!prev_TmpLowPopUp && temp == 0) {
        notify(events->EVENT_BATT_TEMP_LOW_THRESHOLD);
        prev_TmpLowPopUp = true;
    }
    uint16_t alarms = BATTERY_OVER_CHARGED | BATTERY_OVER_TEMP;
    // Acts only on a change of the two alarm bits, judged with the previous charger word. From
    // 0x1000 to 0x9000 sends the over-charged event, which takes precedence; from 0x1000 to 0
    // sends nothing.
    if ((newBattery & alarms) != (batteryStatus & alarms) && (chargerStatus & CHARGER_BATTERY)) {
        if (newBattery & BATTERY_OVER_CHARGED) notify(events->EVENT_BATT_OVER_CHARGED);
        else if (newBattery & BATTERY_OVER_TEMP) notify(events->EVENT_BATT_OVER_TEMP);
    }
    chargerStatus = newCharger;
    batteryStatus = newBattery;
    gas_gauge = charge;
    available_capacity = capacity;
    remaining_time = runTime;
    temperature = temp;
    capacity_inaccurate = inaccurate;
    charging = (newBattery & BATTERY_DISCHARGING) == 0;
    SaveBatteryStates();
}

void MotherboardBatteryCtrl::SaveBatteryStates() {
    Is_Handle is = istateHandle;
    if (is == nullptr) return;
    const Is_IdStruct* words[] = {IST_batteryRemainingTime, IST_batteryCurrentCapacity, IST_batteryCurrentTemperature,
                                  IST_batteryCurrentCharge};
    const uint16_t values[] = {remaining_time, available_capacity, temperature, gas_gauge};
    for (int i = 0; i < 4; ++i) {
        auto v = static_cast<Qzl_Int16>(values[i]);
        is->safeWrite(is, words[i], &v, 0, QZL_TYPE_I16);
    }
    const Is_IdStruct* flags[] = {IST_batteryCapacityInaccurate, IST_batteryInUse, IST_batteryCharging,
                                  IST_batteryOverTemperature, IST_batteryAcPresent, IST_batteryBatteryPresent};
    const bool bits[] = {capacity_inaccurate, (batteryStatus & BATTERY_DISCHARGING) != 0, charging,
                         (batteryStatus & BATTERY_OVER_TEMP) != 0, (chargerStatus & CHARGER_AC) != 0,
                         (chargerStatus & CHARGER_BATTERY) != 0};
    for (int i = 0; i < 6; ++i) {
        Qzl_Boolean b = bits[i] ? 1 : 0;
        is->safeWrite(is, flags[i], &b, 0, QZL_TYPE_BOOLEAN);
    }
}

void MotherboardBatteryCtrl::removeWarningMenu() {
    // Pops only when the warning menu is the current one, so a different menu on the panel stays.
    // The decrement matches the increment made in showWarningMenu().
    if (menuHandle != nullptr && warningMenu != nullptr && menuHandle->getMenu(menuHandle) == *warningMenu) {
        menuHandle->popMenu(menuHandle);
        if (display != nullptr) --display->backlight_mode_override;
    }
}

void MotherboardBatteryCtrl::showWarningMenu() {
    if (display != nullptr) ++display->backlight_mode_override;
    if (menuHandle != nullptr && warningMenu != nullptr) menuHandle->menu(menuHandle, *warningMenu);
}

void MotherboardBatteryCtrl::doWarnings() {
    if (!(chargerStatus & CHARGER_BATTERY) || !batterySelfTestResult) {
        clearWarnings();
        return;
    }
    // Ten counted polls with no reset between them are needed, about ten minutes. Setting the
    // count to 0 makes a lasting fault report again after ten more.
    if (charger_fault_count > 9) {
        if (hrScpiHandle != nullptr)
            hrScpiHandle->writeString(hrScpiHandle, hap_systemError, "Option 001 Battery charger fault");
        charger_fault_count = 0;
    }
    if (!IsDischargingBattery()) {
        clearWarnings();
        return;
    }
    if (!prev_in_use) {
        if (menuHandle != nullptr && presetMenu != nullptr && menuHandle->getMenu(menuHandle) == *presetMenu)
            menuHandle->popMenu(menuHandle);
        showWarningMenu();
        requestPopUp(BATTERY_WARNING_ATTENTION_TITLE, " Running under \n battery power ");
        prev_in_use = true;
    }
    // The levels are minutes left: 3 to 10 low, 2 critical, 0 or 1 empty. With 12, 10, 2, 3, 11
    // the level pop-ups come at 10 and 2 only; 3 finds its flag still set, and 11 clears the flags
    // so that a later 10 warns again.
    if (IsLowBattery()) {
        if (!prev_LowBatPopUp) {
            removeWarningMenu();
            DisplaySetCondition(BATTERY_LOW, 0);
            showWarningMenu();
            requestPopUp(BATTERY_WARNING_ATTENTION_TITLE, " Battery power low ");
            prev_LowBatPopUp = true;
        }
    } else if (IsCriticalBattery()) {
        if (!prev_CriBatPopUp) {
            removeWarningMenu();
            DisplaySetCondition(BATTERY_CRITICAL, 0);
            if (statusReportChannel != nullptr) statusReportChannel(BATTERY_WARNING_SET, CHANNEL_A);
            showWarningMenu();
            requestPopUp(BATTERY_WARNING_ATTENTION_TITLE, " Battery power critical");
            prev_CriBatPopUp = true;
        }
    } else if (IsEmptyBattery()) {
        if (!prev_EmpBatPopUp) {
            removeWarningMenu();
            DisplaySetCondition(BATTERY_EMPTY, 0);
            prev_EmpBatPopUp = true;
        }
    } else {
        clearWarnings();
    }
}

void MotherboardBatteryCtrl::clearWarnings() {
    DisplayClearCondition(BATTERY_LOW, 0);
    DisplayClearCondition(BATTERY_CRITICAL, 0);
    if (statusReportChannel != nullptr) statusReportChannel(BATTERY_WARNING_CLEARED, CHANNEL_A);
    DisplayClearCondition(BATTERY_EMPTY, 0);
    prev_LowBatPopUp = prev_CriBatPopUp = prev_EmpBatPopUp = false;
    // Stays true when called on battery with plenty of run time, so the notice about battery power
    // is not repeated; on AC it becomes false, and the next loss of AC is announced again.
    prev_in_use = IsDischargingBattery();
}

void MotherboardBatteryCtrl::minute() {
    if (!enable_battery_access) return;
    checkStatus();
    if (display != nullptr) {
        if (display->key_pressed_this_min) {
            display->key_pressed_this_min = false;
            display->mins_since_key_pressed = 0;
        } else if (display->mins_since_key_pressed <= 9) {
            ++display->mins_since_key_pressed;
        }
    }
    doWarnings();
    if (display != nullptr) {
        if (IsACPresent()) {
            if (display->backlightModeGet(display) != BACKLIGHT_ON) display->backlightModeSet(display, BACKLIGHT_ON);
            if (display->displayModeGet(display) == 0) display->displayModeSet(display, 1);
        }
        display->backlightUpdate(display);
        display->displayModeUpdate(display);
    }
    display_sendSignal(BATTERY_SCREEN_SIGNAL);
    if (menuHandle != nullptr && menuHandle->menuUpdate != nullptr) menuHandle->menuUpdate(menuHandle, 0);
    // Unlike the pop-ups this has no flag, so the event repeats each minute while the battery
    // stays empty.
    if (IsEmptyBattery() && IsBatteryPresent() && batterySelfTestResult) notify(events->EVENT_BATT_EMPTY);
}

int MotherboardBatteryCtrl::batteryProcess(long self, long, long, long, long, long, long, long, long, long) {
    auto* ctrl = reinterpret_cast<MotherboardBatteryCtrl*>(self);
    uint32_t got = 0;
    // The task touches the controller only after this event arrives, so the sender decides when
    // polling begins.
    eventReceive(BATTERY_QUERYSTART_EVENT, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
    pell_printf("MotherboardBatteryCtrl::batteryProcess: Received BATTERY_QUERYSTART_EVENT\n");
    pell_printf("MotherboardBatteryCtrl::batteryProcess: starting main loop\n");
    // Once a minute on the minute: the time a poll takes does not add up.
    uint64_t next = tickGet64();
    for (;;) {
        ctrl->minute();
        // The deadline moves by a fixed step: a poll of 700 ticks is followed by a delay of 5300.
        // After an overrun the delay is 0 and the deadline is kept, so late passes follow back to
        // back until they have caught up.
        next += POLL_TICKS;
        uint64_t now = tickGet64();
        taskDelay(next > now ? int(next - now) : 0);
    }
}

void MotherboardBatteryCtrl::ShowInfo() {
    vantor1_printf(logLevelFault, "Data is updated once per minute\n");
    vantor1_printf(logLevelFault, "===============================\n\n");
    uint16_t id = 0;
    if (driver->getChargerID(id)) {
        vantor1_printf(logLevelFault, "LTC4100's Version Identification = 0x%x\n", unsigned(id));
        vantor1_printf(logLevelFault, "Charger Specification\n");
        vantor1_printf(logLevelFault, "=====================\n");
        vantor1_printf(logLevelFault, "LTC4100's status\n");
        BatteryDriver::showChargerStatus(chargerStatus);
    }
    uint16_t serial = 0;
    if (driver->getBatterySerialNum(serial)) {
        vantor1_printf(logLevelFault, "Battery pack's Serial Number = %d\n", int(serial));
        vantor1_printf(logLevelFault, "Battery Specification\n");
        vantor1_printf(logLevelFault, "=====================\n");
        // One copy serves all ten rows, so they describe the same poll even if the task updates
        // the word meanwhile. The rows are the bits that the mask 0xDBF0 keeps in checkStatus().
        uint16_t s = batteryStatus;
        static const struct { int bit; const char* line; } lines[] = {
            {15, "Over charged alarm: %s\n"},      {14, "Terminate charge alarm: %s\n"},
            {12, "Over temperature alarm: %s\n"},  {11, "Terminate discharge alarm: %s\n"},
            {9, "Remaining capacity alarm: %s\n"}, {8, "Remaining time alarm: %s\n"},
            {7, "Initialized state: %s\n"},        {6, "Discharging state: %s\n"},
            {5, "Fully charged state: %s\n"},      {4, "Fully discharged state: %s\n"}};
        for (const auto& l : lines) vantor1_printf(logLevelFault, l.line, yesNo(s & (1u << l.bit)));
        vantor1_printf(logLevelFault, "Charging state: %s\n", yesNo(charging));
        vantor1_printf(logLevelFault, "new_gas_gauge = %d %%\n", int(gas_gauge));
        vantor1_printf(logLevelFault, "new_available_capacity = %d mAh\n", int(available_capacity));
        vantor1_printf(logLevelFault, "new_remaining_time   = %d minutes\n", int(remaining_time));
        vantor1_printf(logLevelFault, "new_temperature   = %2d celcius\n", int(temperature));
    }
}
