// Character codes of the remote-interface streams.  A driver's getChar hands
// out data bytes 0..255 and, in band, the events of the message exchange; the
// SCPI lexer reads the same codes.
#pragma once

#include <cstdint>

typedef std::int16_t LEX_CHAR;

enum : LEX_CHAR {
    LEX_END = 256,        // message end after the preceding byte
    LEX_NL_END = 257,     // message end on a line feed
    LEX_GET = 258,        // group execute trigger
    LEX_DCAS = 259,       // device clear
    LEX_UNTERM = 260,     // query unterminated
    LEX_INTERRUPT = 261,  // query interrupted
    LEX_EOF = 262,        // driver terminated: nothing more will come
    LEX_OVERFLOW = 263,   // a line too long for the input buffer was dropped here
    LEX_LAST_CODE = 263,
    LEX_INVALID_CHAR = 0x7FFF,  // no character
};

inline constexpr bool lex_isData(int c) { return c >= 0 && c <= 255; }
inline constexpr bool lex_isMessageEnd(int c) { return c == LEX_END || c == LEX_NL_END; }
