// The hardware start-up: builds the hardware model once, before anything
// uses the hardware, and publishes the motherboard's battery and temperature
// monitors.
#pragma once

class MotherboardBatteryCtrl;
class MotherboardBatteryEvents;
class MotherboardTempCtrl;
class MotherboardTempEvents;

// False only when the latch manager or the hardware manager cannot be made.
bool HardwareInit();

// Null until HardwareInit finds a registered motherboard.
extern MotherboardBatteryCtrl* battery;
extern MotherboardBatteryEvents* batteryEvents;
extern MotherboardTempCtrl* temperature;
extern MotherboardTempEvents* temperatureEvents;
