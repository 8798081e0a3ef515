// Globals seeded at power-up, kept for inspection from the shell.
#include <cstring>

#include "src/utils/memcheck.h"

// Holds one set of seeds, created on the first call and shared by all callers; memoryInit
// overwrites them with fixed values.
PowerUpSeeds& powerUpSeeds() {
    static PowerUpSeeds seeds;
    return seeds;
}

void memoryInit() {
    PowerUpSeeds& s = powerUpSeeds();
    s.firstTimePowerUp = 1;
    s.powerUpAfterDownload = 1;
    // strcpy checks no bounds: these 11 characters and the terminator exactly fill the 12 bytes of
    // pell_date.
    std::strcpy(s.pell_date, "Mar  9 2010");
    std::strcpy(s.pell_time, "19:09:11");
    s.first_word_in_data_segment = 0x12345678;
    s.backlight_duty_cycle = 70;
    s.contrast_duty_cycle = 33;
    std::strcpy(s.serv_vers_syst_copy, "2");
    std::strcpy(s.serv_vers_proc_copy, "C");
    s.serv_snum_copy[0] = '\0';
    s.serv_opt_copy[0] = '\0';
    s.QVIB_address_copy = 13;
    s._batteryCheckValue = 0x12345678;
}
