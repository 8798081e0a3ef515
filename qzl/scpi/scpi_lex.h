// The SCPI lexer: turns the characters of a connection's input stream into
// the tokens of the program-message syntax.  Characters come from the run the
// stream lends, else one call at a time, with one character of push-back;
// text buffers come from the parser pool.
#pragma once

#include <array>

#include "qzl/drivers/lex_codes.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi_tree.h"

struct Scpi_MemoryPool;

// The lexer's input: a stream and the run it lends, asked for once.
struct Scpi_LexInput {
    STREAM* stream;
    STREAMRun* run;  // null: every code through getChar
    bool fromRun;    // the last code read came from the run
};
inline Scpi_LexInput scpi_lexInput(STREAM* s) {
    STREAMRun* (*lend)(STREAM*) = s->vectors->lendRun;
    return Scpi_LexInput{s, lend ? lend(s) : nullptr, false};
}

// Token kinds returned by scpi_lex (any other result is a negative happening).
enum : Qzl_Int16 {
    SCPI_TOK_SEMICOLON = 1,
    SCPI_TOK_TERMINATOR = 2,  // line feed, LEX_END, LEX_NL_END
    SCPI_TOK_GET = 3,
    SCPI_TOK_WHITE = 4,
    SCPI_TOK_RPAREN = 5,
    SCPI_TOK_AT = 6,
    SCPI_TOK_COMMA = 9,
    SCPI_TOK_STAR = 10,
    SCPI_TOK_QUERY = 11,
    SCPI_TOK_COLON = 12,
    SCPI_TOK_NONDECIMAL = 13,
    SCPI_TOK_DECIMAL = 14,
    SCPI_TOK_STRING = 15,
    SCPI_TOK_EXPRESSION = 16,  // '(' read: an expression follows
    SCPI_TOK_MACRO_PARM = 17,
    SCPI_TOK_BLOCK = 18,
    SCPI_TOK_MNEMONIC = 19,
    SCPI_TOK_MNEMONIC_QUERY = 20,
    SCPI_TOK_MNEMONIC_COLON = 21,
};

// Character classes of scpi_lexTab (codes 0 .. 262).
enum : Qzl_Int8 {
    LC_LETTER = 0, LC_DIGIT = 1, LC_UNDERSCORE = 2, LC_WHITE = 3, LC_HASH = 4, LC_QUOTE = 5, LC_OTHER = 6,
    LC_COLON = 7, LC_SEMICOLON = 8, LC_QUERY = 9, LC_LPAREN = 10, LC_RPAREN = 11, LC_STAR = 15,
    LC_PLUS = 16, LC_MINUS = 17, LC_POINT = 18, LC_SLASH = 19, LC_COMMA = 20, LC_NEWLINE = 25,
    LC_MSG_END = 26, LC_ABORT = 27, LC_GET = 28, LC_DOLLAR = 30, LC_AT = 31,
};
// The class of a character code (codes outside 0..262 count as "other").
int scpi_lexClass(int c);

Qzl_Int16 scpi_lex(Scpi_LexInput* in, Scpi_InputItem* item, Scpi_MemoryPool* pool);
// What each code starts: the token of a code that is a token alone
// (separators, the message's ends, a GET), SCPI_FIRST_LETTER for a letter
// (a mnemonic), 0 for the others.
inline constexpr Qzl_Int8 SCPI_FIRST_LETTER = -1;
extern const std::array<Qzl_Int8, LEX_LAST_CODE + 1> scpi_lexFirstCode;
// The rest of a mnemonic whose first letter c was read.
Qzl_Int16 scpi_lexMnemonic(Scpi_LexInput* in, int c, Scpi_IDInput* id);
// The next token: one that is a single code of the lent run taken in line,
// a mnemonic that starts in it read on from its letter, the others through
// scpi_lex.
inline Qzl_Int16 scpi_lexNext(Scpi_LexInput* in, Scpi_InputItem* item, Scpi_MemoryPool* pool) {
    STREAMRun* run = in->run;
    if (run != nullptr && run->holdsCode()) {
        unsigned c = static_cast<unsigned>(*run->next);
        Qzl_Int16 t = c <= LEX_LAST_CODE ? scpi_lexFirstCode[c] : 0;
        if (t != 0) {
            ++run->next;
            in->fromRun = true;
            return t == SCPI_FIRST_LETTER ? scpi_lexMnemonic(in, int(c), &item->id) : t;
        }
    }
    return scpi_lex(in, item, pool);
}
// The number of codes of a query mnemonic at `from`, its letters, digits
// and underscores and the '?' behind them, all before `to`, with the
// mnemonic in `id` as scpi_lex reads it; else 0.
int scpi_lexQueryMnemonic(const LEX_CHAR* from, const LEX_CHAR* to, Scpi_IDInput* id);
// One token, the stream's run asked for on the way.
Qzl_Int16 scpi_lex(STREAM* s, Scpi_InputItem* item, Scpi_MemoryPool* pool);
// Discards the rest of a program message: up to and including a line feed,
// or up to (not including) the first code above 255 other than a GET.  The
// code that stopped it: '\n' (taken), a pushed-back code, or a negative one.
int scpi_lexCleanup(STREAM* s);
Qzl_Happening scpi_lexExpression(STREAM* s, char** dest, Qzl_Int16* room);
Qzl_Happening scpi_lexBlock(STREAM* s, Qzl_Boolean indefinite, Qzl_UInt8* buffer, Qzl_Int32 size,
                            Qzl_Int32* returned);
int scpi_lexToUpper(int c);
