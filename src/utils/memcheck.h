// Memory set-up and the heap check.
//
// memoryInit seeds a few globals at power-up.  The heap check walks a memory
// partition of the kernel (the system partition unless another is given) and
// verifies its free list and block chain; memCheck halts the calling task when
// it finds errors.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

// Seeded by memoryInit.
struct PowerUpSeeds {
    int32_t firstTimePowerUp = 0;   // overwritten from the NV RAM at power-up
    int32_t powerUpAfterDownload = 0;
    char pell_date[12] = "";
    char pell_time[9] = "";
    uint32_t first_word_in_data_segment = 0;
    int32_t backlight_duty_cycle = 0;
    int32_t contrast_duty_cycle = 0;
    char serv_vers_syst_copy[21] = "";
    char serv_vers_proc_copy[21] = "";
    char serv_snum_copy[21] = "";
    char serv_opt_copy[21] = "";
    uint16_t QVIB_address_copy = 0;
    uint32_t _batteryCheckValue = 0;
};
PowerUpSeeds& powerUpSeeds();

void memoryInit();

// The partition to walk (nullptr: the system partition) and the address range
// every pointer must lie in.
void memCheckSetup(PART_ID partition, char* low, char* high);
void memCheck(const char* file, int line);
void memCheckTest();

// Result of the last memCheck.
struct MemCheckCounters {
    uint32_t errors;
    uint32_t totalAlloc, totalFree;
    uint32_t totalAllocNodes, totalFreeNodes;
    uint32_t largestAlloc, largestFree;
};
MemCheckCounters memCheckCounters();
