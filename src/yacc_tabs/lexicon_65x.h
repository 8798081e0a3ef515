// What the 652/653 scanner needs beyond its patterns, and what the grammar
// needs of the scanner.
#pragma once

// The scanner's input: one character of the text at lex_input per call
// (result 1), result 0 at its end.
void yyinput_function(char* buffer, int* result);
// A frequency token ("50mz", " ;1.5 kz"): its number times the unit's factor, in hertz.
double frequencyValue(const char* text, int length);
// Writes a stray character to the error output, unprintable bytes as \xHH.
void logStray(const char* text);
// The next message is scanned from its first character.
void lexicon_restart();
// The scanner, its result a token of the grammar (0 at the end of input).
int yy65xlex();
