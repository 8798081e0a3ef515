// What the GPIB driver asks of the command-language switching and the
// old-model emulation above it: their flags and their bus layer.  Start-up
// hands the table down (qvib_languageHooks); until then the driver runs SCPI
// alone: every flag reads 0 and every bus-layer call does nothing.
#pragma once

#include <cstdint>

struct Qvib_Handle;

struct Qvib_LanguageHooks {
    // Flags.
    std::int32_t (*currentLang)();          // 0 SCPI, 1 651, 2 652, 4 653
    bool (*notScpiCmdSend)();               // FNotScpiCMDSend: the bridge waits for the parser
    bool (*gpibInit)();                     // Gpib_Init: the chip already runs
    bool (*parserExit)();                   // parser_exit is 1
    bool (*f651)();                         // F651_OK
    bool (*f65x)();                         // F652_OK or F653_OK
    bool (*parseComplete)();                // stat_65xParseComplete is 2
    bool (*scpiString)();                   // FNotScpiString: an injected string is parsed
    bool (*intsOff)();                      // stat_ti9914_ints_off
    void (*clearIntsOff)();
    bool (*asciiTransfer)();                // AsciiTransfer
    bool (*receivingData)();
    std::int32_t (*channelMode)();          // Channel_Mode_65x
    void (*clearLocalToRemote)();           // Flcl_to_rmt = 0
    bool (*zeroMode651)();                  // qv651_zero_mode()
    bool (*zeroing)();                      // state_zeroing is 1
    bool (*timeout651)();                   // stat_timeout
    void (*langSwitchSem)(int data);        // wLangSwitchSem
    // The old-model bus layer (interrupt level, never blocking).
    void (*busDcas651)(Qvib_Handle* h);
    void (*busIfc651)();
    void (*busDcas65x)();
    void (*busGet65x)();
    void (*busSpas65x)();
    void (*busUnc65x)();
    void (*dacRelease)();
    void (*giveTadsReceived)();
    void (*localToRemote65x)();
    void (*rlc651ToRemote)();
    void (*rlc65xToLocal)();
    void (*byteIn651)(Qvib_Handle* h, std::uint8_t byte);
    std::uint8_t (*byteOut651)();
    bool (*byteOutEnd651)();
    void (*byteIn65x)(Qvib_Handle* h, std::uint8_t byte);
    void (*lastByteIn65x)(Qvib_Handle* h, std::uint8_t byte);   // the byte that came with END
    void (*commandReceived65x)();
    std::int32_t (*binBufLen65x)();
    std::uint8_t (*byteOut65x)();
    bool (*byteOutEmpty65x)();
    void (*outputClear651)();
    void (*outputClear65x)();
    bool (*outputLoaded651)();
    bool (*outputLoaded65x)();
    std::uint8_t* requestBuffer;            // cmd_legacy_isr_buff (150 bytes)
};

// Set by the 651 service when a device clear cancels a loaded response;
// the 651 language then only holds, and its next talk frees the trigger.
extern volatile std::uint8_t statDCLillegal;

// Never null; start-up replaces the default table.
extern const Qvib_LanguageHooks* qvib_languageHooks;
extern const Qvib_LanguageHooks qvib_scpiOnlyHooks;
