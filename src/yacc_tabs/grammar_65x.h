// What the 652/653 parser loop and the bridge use of the 652/653 grammar and
// its action routines.
#pragma once

#include <cstdint>

// The lexer's input, the message being parsed, and the grammar's error flag:
// set by the parser loop before each parse, so the parse reports every
// syntax error it meets (the error hooks below).
inline constexpr int LEX_BUFF_SIZE = 150;
struct Grammar65xInput {
    char lex_buff[LEX_BUFF_SIZE] = {};
    char* lex_input = lex_buff;
    volatile int32_t ErrorRecoveryReq = 0;
};
Grammar65xInput& grammar65x();

// Parses the message at lex_input: 0 when it was parsed to its end, 1 when
// the parse was abandoned, 2 when the parse stack overflowed.
int yyparse_yacc();
// The parser's error hooks: errorRecovery sets ErrorRecoveryReq and answers 1
// on the first error of a parse, 0 after; the error command's action reports
// a syntax error from the second one on.
int errorRecovery();
void syntax_error_653();
// The emulated device status (0: no error) that a FETCH reports.
int deviceStatus();
// Trigger handling: a trigger by mode (1 immediate, 2 with delay, 3 the
// state at going to local), the trigger mode after a response, a trigger
// pending at a talk.
void triggerMode_65x(int mode);
void checkTrigMode();
void checkTrigger();
// Emulated actions: a sensor-table report (652) and going to local.
void F25_65x(int value);
void F49_65x();
// Resets the 652/653 status message.
void initialiseStatusMessage();
