// The command language chosen on the front panel: the language menu notes
// the language in force (saveLastLang), writes the new one to IST_lang_mode
// and calls a switch, which stops the running parser the way the target
// language needs; the SCPI task then starts the new one.  Task FPAN.
#pragma once

#include "qzl/core/qzl_types.h"

// Values of IST_lang_mode.
enum language_t {
    LANG_SCPI = 0, LANG_QV651A = 1, LANG_QV652 = 2, LANG_QV652B = 3, LANG_QV653 = 4, LANG_QV653A = 5
};

// What the switch uses of the command-language subsystem, handed down by
// src/main at start-up (nothing is done before): the GPIB remote's stop, the
// end of the 651 parser, the 652/653 parser's switch to the 651 language,
// and a program message queued to the running 652/653 parser.
struct DisplayLanguageServices {
    void (*gpibRemoteStop)();
    void (*close651)();
    void (*close652)();
    void (*queueMessage)(const char* text);
};
extern DisplayLanguageServices display_languageServices;

void saveLastLang(Qzl_GenericEnum requested);
void switchTo65X_Lang();
void switchBackToSCPI_Lang();
void switchToSCPI_Lang();
