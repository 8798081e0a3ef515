// The old-model emulation's way to the meter's objects: one free function a
// call, each picking the object (channel 0 is A, 1 is B), calling it and
// returning its result unchanged.  They keep no state.
#pragma once

#include <cstdint>

#include "include/meas_types.h"
#include "qzl/core/qzl_types.h"

struct sensor_t;

// Set when the 652 greeting has reported the sensor problem, so that the
// pop-up below adds no second error.
extern uint8_t stat652OKCheck;

void wChannel_sensorQ(sensor_t* out, int channel);
bool wKesto_connected();
bool wChannel_65xSingleSensorQ();
bool wChannel_65xDualSensorQ(int channel);
// The sensor-not-supported pop-up, with its error unless the 652 greeting
// has reported the problem already.
void w65xSensorNotSupportPopUp();
// The check of a sensor newly connected while an old-model language runs:
// the pop-up above when the language cannot use the sensors now fitted.
void w65xSensorCheck(channel_t channel);
bool wSensor_Null(int channel);
bool wSensor_Connect(int channel);
bool wChannelABLockedCheck(int channel);
bool wChannelAhaveZeroedCheck();
bool wChannelBhaveZeroedCheck();
bool wChannelAhaveCalibratedCheck();
bool wChannelBhaveCalibratedCheck();
sensor_range_t wChannelASensorRangeCheck();
sensor_range_t wChannelBSensorRangeCheck();
bool wChannelACalibratorIsOnCheck();
void wChannelABCalibratorSetOn();
void wChannelABCalibratorSetOff();
bool wSelectedQvibInterfaceCheck();
void wClassCftablesSetScreenTabPt(int table);
void wClassCftablesAllDone();
Qzl_Happening wClassSaveRecallSaveState(uint16_t reg);
Qzl_Happening wClassSaveRecallRecallState(uint16_t reg);
void wZero_modes_651();
void wFilter_modes_651();
// Runs the SCPI text on the GPIB parser (the SCPI task's hand-over).
int wHandle_Connection(const char* cmd);
void wDisplay_setDisplayFormat(int display, int format);
// 1: the GPIB-only pop-up; 2: the GPIB-only error and pop-up; else nothing.
void wHappeningReporter(int kind);
void wSet_interface(int interfaceType);
// The first marked window that shows `function` other than the selected
// one; 0 when none shows it.
int wDisplay_checkMeasFuncWindows(int function);
// 1 gives LanguageSwitchSemaphore, 2 SCPIParserDataSending; else nothing.
void wLangSwitchSem(int which);
int wGetConnType();
// Shows `text` under the attention title for `us` microseconds, then
// removes it; waits `us` microseconds (the periodic timer's ticks).
void wPopUpFor(const char* text, uint32_t us);
void wWaitMicroseconds(uint32_t us);
// The size of the largest free block of the system memory pool.
unsigned long memFindMax();
void wCWSetChopRate();
