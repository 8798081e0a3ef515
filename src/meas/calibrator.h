// The power reference output on the front panel ("Power Ref"): switched on
// and off through the motherboard's reference calibrator register, with its
// front-panel LED.  One object, the global calibrator, made at start-up.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"

class MotherboardAssembly;
struct FPanelDrvInst_Tag;
typedef struct FPanelDrvInst_Tag FPanelDrvInst_t;

class CalibratorInst {
public:
    // Finds the front panel (for the LED) and the motherboard, then brings
    // the output into the stored state.
    CalibratorInst();
    void on();
    void off();
    // `on` when the stored reference-output setting is on, else `off`.
    void initialise();

    Qzl_Boolean isOn = 0;

private:
    void drive(bool on);

    FPanelDrvInst_t* fpanelDrv = nullptr;
    MotherboardAssembly* motherboardAssembly = nullptr;
    uint8_t calLED = 0x41;
};

// Made by start-up (null before); zeroing and calibration switch it.
extern CalibratorInst* calibrator;
