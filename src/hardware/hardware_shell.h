// Service functions of the hardware model for the target shell: versions and
// identities of the boards, the LAN settings reset, the NV RAM erase, a dump
// of the host board's EEPROM and a motherboard FPGA update from a file.
#pragma once

void HardwareManagerShowVersions();
void HardwareManagerShowInfo();
void BatteryShowInfo();
void nvResetDataToDefaults();
void nvFactoryResetDataDefaults();
void EraseNvRAM();
int dumpB9461Eeprom(unsigned start, unsigned num);
bool HwMBUpdate(const char* par1data);
