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

// The battery monitor's accesses to the shared bus: off while a measurement
// must not be disturbed (a sensor connection, a zero, a calibration), on
// again at its end.  Without a battery control it does nothing.
void battery_setAccess(bool on);
