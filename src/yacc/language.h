// The command-language tasks, as far as start-up uses them, until the
// command-language switching and old-model emulation arrive.
#pragma once

#include <cstdint>

// Command languages: 0 SCPI, 1 the 651 model, 2 the 652 model, 4 the 653 model.
extern int32_t currentLang;
// The language the SCPI task enters at power-on, and the one it enters at the
// next language switch (LanguageSwitchSemaphore).
extern int32_t languagePowerOn;
extern int32_t languageRequested;

void scpi_process();    // task SCPI
void TADS_process();    // task TADS
void LEGACY_process();  // task "65x Management"
