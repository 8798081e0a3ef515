// The command-language tasks, as far as start-up uses them, until the
// command-language switching and old-model emulation arrive.
#pragma once

#include <cstdint>

// Command languages: 0 SCPI, 1 the 651 model, 2 the 652 model, 4 the 653 model.
extern int32_t currentLang;
// Starts the GPIB SCPI connection again after a switch into a language that
// is not built: the framework manager's remote side, which src/main hands
// down at start-up (nothing is started before).
extern void (*language_gpibRemoteStart)();
// The language the SCPI task enters at power-on.  At a language switch
// (LanguageSwitchSemaphore) it reads the language from IST_lang_mode.
extern int32_t languagePowerOn;

// Shared with SYSTem:LANGuage and the remote-interface selection.
extern int32_t lastLang;                        // the language most recently requested
extern volatile int16_t parser_exit;            // 1: a running old-model parser loop ends
extern volatile uint8_t stat_languageSwitch;    // 1: a language switch ended the message
extern volatile int32_t stat_scpi_init;         // the SCPI task is starting
// The old-model emulation flags: the 651, 652 or 653 language is running.
extern bool F651_OK, F652_OK, F653_OK;
// The old-model channel mode: 1 the single-channel models (651A, 652, 652B),
// 2 the dual-channel 653.
extern int32_t Channel_Mode_65x;
// The 651 language's settings that the measurement follows: its filter
// mode and its display mode.
enum qv651FilterMode_t { FILT_MODE_1 = 0, FILT_MODE_2 = 1 };
inline constexpr int dB_ref_units = 2;   // the display mode of dB readings against a reference
struct Qv651Language {
    qv651FilterMode_t filter_mode = FILT_MODE_1;
    int mode = 0;
};
extern Qv651Language qv651;
inline constexpr int CMD_LEGACY_ISR_BUFF_SIZE = 150;
// Request to the old-model management task: byte 0 the request code 1..5
// (5 shows the GPIB-only notice), byte 1 a byte count, data from byte 2.
extern uint8_t cmd_legacy_isr_buff[CMD_LEGACY_ISR_BUFF_SIZE];
// Sends cmd_legacy_isr_buff to the old-model management task without waiting.
void vMSG_Q_Request();

// What the GPIB driver asks of the language switching (qzl/qvib/qvib_language.h),
// handed down by start-up.
struct Qvib_LanguageHooks;
extern const Qvib_LanguageHooks language_qvibHooks;

void scpi_process();    // task SCPI
void TADS_process();    // task TADS
void LEGACY_process();  // task "65x Management"
