// The command-language state that the language task, the old-model
// emulation, SYSTem:LANGuage, the GPIB remote objects and the measurement
// share.  The language task (src/scpi/scpi_task) and the emulation
// (src/yacc) write it; the others read it, so it lives here, below all of
// them.
#pragma once

#include <cstdint>

#include "qzl/core/qzl_types.h"

// The meter's configuration for the old-model languages, given before
// start-up (the program's --single-channel option, chosen): 1 the
// single-channel meter, 2 the dual-channel meter (the default).
int32_t language_configuredChannelMode();
void language_configureSingleChannel(bool single);

// The 651 language's settings that the measurement follows.
enum qv651FilterMode_t { FILT_MODE_1 = 0, FILT_MODE_2 = 1 };
inline constexpr int dB_ref_units = 2;   // the display mode of dB readings against a reference
struct Qv651Language {
    qv651FilterMode_t filter_mode = FILT_MODE_1;
    int mode = 0;
    int zero_mode = 0;   // 1 to 3 as the front panel sets it; 3: zeroing is not performed
};

struct LanguageState {
    // The language actually running on GPIB: 0 SCPI, 1 the 651 model, 2 the
    // 652 model, 4 the 653 model (3 and 5 never run).
    int32_t currentLang = 0;
    // The meter the emulation serves: 1 single channel (the 651 and 652
    // personalities), 2 dual channel (the 653).  Set by start-up from the
    // meter's configuration.
    int32_t Channel_Mode_65x = 0;
    // Set while the 651, 652 or 653 emulation runs.
    bool F651_OK = false, F652_OK = false, F653_OK = false;
    bool emulationRuns() const { return F651_OK || F652_OK || F653_OK; }

    volatile int16_t parser_exit = 0;           // 1: the running old-model parser loop ends
    volatile uint8_t stat_languageSwitch = 0;   // 1: a language switch ends the GPIB message
    volatile int32_t stat_scpi_init = 1;        // 1 until the language task runs: set_interface is ignored
    volatile uint8_t statLang = 0;              // the display's language switch is under way
    // The GPIB language last seen while GPIB was the selected interface, and 1
    // while a language change made on the front panel is pending: written by
    // the language switch and the 652/653 language commands (single words).
    int32_t lastLang = 0;
    int32_t SoftKeyEntered = 0;
    // The diagnostic codes' flags, which the 651 and the 652/653 languages
    // share: diagnostic mode on, a diagnostic query answered, and the 651's
    // enabling sequence armed.
    uint8_t statDiagMode = 0, statDiag = 0, statDiagMode1 = 0;

    // The hand-over of SCPI text from the emulation to the GPIB parser.
    volatile Qzl_Boolean FNotScpiString = 0;       // the GPIB parser reads the injected string
    volatile Qzl_Int32 FNotScpiCMDSend = 0;        // a hand-over is under way
    volatile Qzl_Int32 Gpib_Init = 0;              // the GPIB SCPI remote runs since start-up
    volatile Qzl_Boolean stat_65xInit = 0;         // an emulation is starting
    volatile Qzl_Int32 stat_65xParseComplete = 0;  // 1 the string is handed out, 2 its message parsed
    volatile Qzl_Boolean stat_enter65xParser = 0;  // the next hand-over starts the GPIB SCPI connection
    volatile uint8_t stat_ti9914_ints_off = 0;     // the chip's interrupts wait while bus buffers are copied

    // The 651 emulation's flags that the GPIB driver and the channels read.
    volatile Qzl_Int32 Flcl_to_rmt = 0;   // local-to-remote seen
    volatile uint8_t state_zeroing = 0;   // a zero started by the 651 emulation runs

    // The 651 language's settings; null unless the single-channel meter
    // made the 651 object at start-up.
    Qv651Language* qv651 = nullptr;
};
// The one language state of the instrument (this module owns it).
LanguageState& languageState();

// The end of a channel zero (the channels call it while the 651 runs).
void qv651_zeroing_clear();
