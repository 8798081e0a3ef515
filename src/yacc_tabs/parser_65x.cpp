// The 652/653 parser's entry, its error hooks and the scanner's input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/yacc/language.h"
#include "src/yacc_tabs/actions_65x.h"
#include "src/yacc_tabs/grammar_65x.h"
#include "src/yacc_tabs/lexicon_65x.h"

int yy65xparse();
extern int yy65xchar;

// One input shared by the parser loop, the scanner and the error hooks. It is built at the first
// call, so it does not depend on the order in which files initialise their statics.
Grammar65xInput& grammar65x() {
    static Grammar65xInput input;
    return input;
}

namespace {
// The text as it may go to the log: a byte outside printable ASCII as \xHH.
std::string printable(const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = text; *p != 0; ++p) {
        auto c = static_cast<unsigned char>(*p);
        // The backslash is written as \x5C too, so that a "\x" in the log is always an escaped
        // byte.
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

void yyinput_function(char* buffer, int* result) {
    // At the end neither the buffer nor the position changes, so a further call answers 0 again.
    if (*grammar65x().lex_input == 0) {
        *result = 0;
        return;
    }
    *buffer = *grammar65x().lex_input++;
    *result = 1;
}

double frequencyValue(const char* text, int length) {
    double scale = 1.0;
    // The unit letter is the last character but one: "50mz" has 'm' there and gives 50,000,000 Hz.
    // Another letter leaves the number in hertz.
    switch (length >= 2 ? text[length - 2] : 0) {
    case 'k': scale = 1e3; break;
    case 'm': scale = 1e6; break;
    case 'g': scale = 1e9; break;
    default: break;
    }
    while (*text == ';') ++text;
    return std::strtod(text, nullptr) * scale;
}

void logStray(const char* text) { std::fprintf(stderr, "%s\n", printable(text).c_str()); }

int errorRecovery() {
    if (grammar65x().ErrorRecoveryReq == 0) {
        grammar65x().ErrorRecoveryReq = 1;
        return 1;
    }
    return 0;
}

void yy65xerror(const char* text) {
    if (errorRecovery() == 0) std::fprintf(stderr, "Error : %s\nLookahead token : %d\n", text, yy65xchar);
}

void syntax_error_653() {
    // On the first error yy65xerror, which the parser calls before recovery, has set the flag
    // silently, so this action then finds it set and reports.
    if (errorRecovery() != 0) return;
    std::fprintf(stderr, "ERROR\n");
    cmd_error_65x(syntax);
    std::fprintf(stderr, "Resuming parsing\n\n");
}

int yyparse_yacc() {
    // Drops what the scanner had read ahead from the previous message.
    lexicon_restart();
    return yy65xparse();
}
