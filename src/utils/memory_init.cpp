// Globals seeded at power-up, kept for inspection from the shell.
#include <cstring>

#include "src/utils/memcheck.h"

int32_t firstTimePowerUp = 0;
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

void memoryInit() {
    firstTimePowerUp = 1;
    powerUpAfterDownload = 1;
    std::strcpy(pell_date, "Mar  9 2010");
    std::strcpy(pell_time, "19:09:11");
    first_word_in_data_segment = 0x12345678;
    backlight_duty_cycle = 70;
    contrast_duty_cycle = 33;
    std::strcpy(serv_vers_syst_copy, "2");
    std::strcpy(serv_vers_proc_copy, "C");
    serv_snum_copy[0] = '\0';
    serv_opt_copy[0] = '\0';
    QVIB_address_copy = 13;
    _batteryCheckValue = 0x12345678;
}
