// The command-language state that the language task, the old-model
// emulation, SYSTem:LANGuage, the GPIB remote objects and the measurement
// share.  The language task (src/scpi/scpi_task) and the emulation
// (src/yacc) write it; the others read it, so it lives here, below all of
// them.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"

// The language actually running on GPIB: 0 SCPI, 1 the 651 model, 2 the
// 652 model, 4 the 653 model (3 and 5 never run).
extern int32_t currentLang;
// The meter the emulation serves: 1 single channel (the 651 and 652
// personalities), 2 dual channel (the 653).  Set by start-up from the
// meter's configuration below.
extern int32_t Channel_Mode_65x;
// The meter's configuration for the old-model languages, given before
// start-up (the program's --single-channel option, chosen): 1 the
// single-channel meter, 2 the dual-channel meter (the default).
int32_t language_configuredChannelMode();
void language_configureSingleChannel(bool single);
// Set while the 651, 652 or 653 emulation runs.
extern bool F651_OK, F652_OK, F653_OK;

extern volatile int16_t parser_exit;            // 1: the running old-model parser loop ends
extern volatile uint8_t stat_languageSwitch;    // 1: a language switch ends the GPIB message
extern volatile int32_t stat_scpi_init;         // 1 until the language task runs: set_interface is ignored
extern volatile uint8_t statLang;               // the display's language switch is under way
// The GPIB language last seen while GPIB was the selected interface, and 1
// while a language change made on the front panel is pending: written by
// the language switch and the 652/653 language commands (single words).
extern int32_t lastLang;
extern int32_t SoftKeyEntered;
// The diagnostic codes' flags, which the 651 and the 652/653 languages
// share: diagnostic mode on, a diagnostic query answered, and the 651's
// enabling sequence armed.
extern uint8_t statDiagMode, statDiag, statDiagMode1;

// The hand-over of SCPI text from the emulation to the GPIB parser.
extern volatile Qzl_Boolean FNotScpiString;       // the GPIB parser reads the injected string
extern volatile Qzl_Int32 FNotScpiCMDSend;        // a hand-over is under way
extern volatile Qzl_Int32 Gpib_Init;              // the GPIB SCPI remote runs since start-up
extern volatile Qzl_Boolean stat_65xInit;         // an emulation is starting
extern volatile Qzl_Int32 stat_65xParseComplete;  // 1 the string is handed out, 2 its message parsed
extern volatile Qzl_Boolean stat_enter65xParser;  // the next hand-over starts the GPIB SCPI connection
extern volatile uint8_t stat_ti9914_ints_off;     // the chip's interrupts wait while bus buffers are copied

// The 651 emulation's flags that the GPIB driver and the channels read.
extern volatile Qzl_Int32 Flcl_to_rmt;   // local-to-remote seen
extern volatile uint8_t state_zeroing;   // a zero started by the 651 emulation runs
// The end of a channel zero (the channels call it while the 651 runs).
void qv651_zeroing_clear();

// The 651 language's settings that the measurement follows; null unless
// the single-channel meter made the 651 object at start-up.
enum qv651FilterMode_t { FILT_MODE_1 = 0, FILT_MODE_2 = 1 };
inline constexpr int dB_ref_units = 2;   // the display mode of dB readings against a reference
struct Qv651Language {
    qv651FilterMode_t filter_mode = FILT_MODE_1;
    int mode = 0;
    int zero_mode = 0;   // 1 to 3 as the front panel sets it; 3: zeroing is not performed
};
extern Qv651Language* qv651;
