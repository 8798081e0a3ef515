// The host board's I2C bus: the polled IIC0 master (one to four bytes per
// transfer), byte and sequential-read access to the serial EEPROM with acknowledge polling, and
// the LM75 temperature sensor.  Every operation returns 0, or -1 on failure.
//
// Lock order: the device lock (eepromSemMutex or lm75SemMutex) is held for a
// whole byte or register operation; iicSemMutex only inside one transfer.
// Every lock is waited for at most 160 ms.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

// The bus's locks, made by the library initialisations (tests hold them to
// stand for another task).
struct IicLocks {
    SEM_ID iicSemMutex = nullptr;      // the IIC0 controller's registers, for one transfer
    SEM_ID eepromSemMutex = nullptr;   // the serial EEPROM, for one byte operation (address, then data)
    SEM_ID lm75SemMutex = nullptr;     // the LM75, for one register operation
};
extern IicLocks iicLocks;

constexpr uint8_t LM75_ADDR = 0x90;

int sysIICInit();
STATUS iicLibInit();
STATUS eepromLibInit();

int iicRead(uint8_t devAddr, int len, uint8_t* buffer);
int iicWrite(uint8_t devAddr, int len, const uint8_t* buffer);
int iicDevCheck(uint8_t devAddr);
int iic0StsCheck();
int iic0StsClear();

// device 0 (the NV EEPROM, bus addresses 0xA0..0xA6) or 1 (0xA8..0xAE);
// address 0..0x3FF
int eepromRead(int device, int address, uint8_t* pData);
int eepromWrite(int device, int address, uint8_t data);
// len bytes from address on (within 0..0x3FF): one address write per
// 256-byte block, then reads of up to four bytes that go on where the last
// ended.  On failure -1, and *failedAt (when given) is the first address of
// the transfer that failed.
int eepromReadBlock(int device, int address, uint8_t* buffer, int len, int* failedAt);

int lm75Read(uint16_t reg, uint16_t* pValue);
int lm75Write(uint16_t reg, uint8_t value);
// Board temperature in degrees Celsius (operator command).
int readTemperature(float* pTemp);
// The temperature a raw LM75 temperature word stands for.
float lm75RawToCelsius(uint16_t raw);
