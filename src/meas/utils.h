// Small routines on NUL-terminated strings shared by the table and register
// naming, the math expression parser and the trigger string parser.
#pragma once

// The first n characters to lower / upper case (n at most the length).
void downCase(char* string, int n);
void upCase(char* string, int n);
// Removes every blank (0x20; tabs stay).
void removeSpaces(char* string);
// Makes the string begin and end with one blank, for display.  The caller's
// buffer holds two more characters than the string; a string longer than
// LEADING_TRAILING_MAX is cut to that length first.
constexpr int LEADING_TRAILING_MAX = 252;
void addLeadingAndTrailingSpaces(char* string);
// At most 12 characters of 0-9, A-Z, a-z and '_' (the empty name is valid).
bool validName(const char* name);
