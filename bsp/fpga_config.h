// Configuration of the host board's FPGA from a byte stream, through three
// GPIO lines (PROGRAM, DONE, INIT) and the byte port at 0x60000000.
#pragma once

#include <cstdint>

int fpgaConfig(const uint8_t* cfgData, uint32_t nBytes);   // 0 or -1
int fpgaLoad(const char* fileName);                         // 0 or -1
