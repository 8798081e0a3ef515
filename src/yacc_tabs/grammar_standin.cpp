// The least the 652/653 parser loop and the bridge need of the grammar and
// its action routines until they are built: every call is recorded (the
// message parsed also logged), the grammar parses nothing and the device
// status has no error.
#include <string>

#include "src/common/standin_trace.h"
#include "src/utils/logging.h"
#include "src/yacc_tabs/grammar_65x.h"

char lex_buff[LEX_BUFF_SIZE] = {};
char* lex_input = lex_buff;
int32_t lastLang = 0;
int32_t SoftKeyEntered = 0;

namespace {
// The message as text, a byte outside printable ASCII as \xHH.
std::string shown(const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = text; p != nullptr && *p != 0; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
}  // namespace

int yyparse_yacc() {
    std::string text = shown(lex_input);
    standin_trace("65x parse \"" + text + "\"");
    vantor1_printf(logLevelFault, "65x grammar stand-in: parse \"%s\"\n", text.c_str());
    return 0;
}

int deviceStatus() { return 0; }
void triggerMode_65x(int mode) { standin_trace("65x trigger mode " + std::to_string(mode)); }
void checkTrigMode() { standin_trace("65x check trigger mode"); }
void checkTrigger() { standin_trace("65x check trigger"); }
void F25_65x(int value) { standin_trace("65x F25 " + std::to_string(value)); }
void F49_65x() { standin_trace("65x F49"); }
void initialiseStatusMessage() { standin_trace("65x status message reset"); }
