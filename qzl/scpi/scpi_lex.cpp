// SCPI lexer over a connection's STREAM.
#include "qzl/scpi/scpi_lex.h"

#include <array>
#include <cstring>

#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"

namespace {

constexpr std::array<Qzl_Int8, LEX_LAST_CODE + 1> makeLexTab() {
    std::array<Qzl_Int8, LEX_LAST_CODE + 1> t{};
    for (int c = 0; c <= 255; ++c) t[c] = LC_OTHER;
    for (int c = 0; c <= 32; ++c) t[c] = LC_WHITE;
    t['\n'] = LC_NEWLINE;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = LC_LETTER;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = LC_LETTER;
    for (int c = '0'; c <= '9'; ++c) t[c] = LC_DIGIT;
    t['_'] = LC_UNDERSCORE;
    t['#'] = LC_HASH;
    t['"'] = LC_QUOTE;
    t['\''] = LC_QUOTE;
    t[':'] = LC_COLON;
    t[';'] = LC_SEMICOLON;
    t['?'] = LC_QUERY;
    t['('] = LC_LPAREN;
    t[')'] = LC_RPAREN;
    t['*'] = LC_STAR;
    t['+'] = LC_PLUS;
    t['-'] = LC_MINUS;
    t['.'] = LC_POINT;
    t['/'] = LC_SLASH;
    t[','] = LC_COMMA;
    t['$'] = LC_DOLLAR;
    t['@'] = LC_AT;
    t[LEX_END] = LC_MSG_END;
    t[LEX_NL_END] = LC_MSG_END;
    t[LEX_GET] = LC_GET;
    t[LEX_DCAS] = LC_ABORT;
    t[LEX_UNTERM] = LC_ABORT;
    t[LEX_INTERRUPT] = LC_ABORT;
    t[LEX_EOF] = LC_ABORT;
    t[LEX_OVERFLOW] = LC_ABORT;
    return t;
}
constexpr auto lexTab = makeLexTab();

// The classes that scpi_lex turns into a token from their one code.
constexpr Qzl_Int8 oneCodeToken(int cls) {
    switch (cls) {
        case LC_COLON: return SCPI_TOK_COLON;
        case LC_SEMICOLON: return SCPI_TOK_SEMICOLON;
        case LC_QUERY: return SCPI_TOK_QUERY;
        case LC_LPAREN: return SCPI_TOK_EXPRESSION;
        case LC_RPAREN: return SCPI_TOK_RPAREN;
        case LC_STAR: return SCPI_TOK_STAR;
        case LC_COMMA: return SCPI_TOK_COMMA;
        case LC_AT: return SCPI_TOK_AT;
        case LC_NEWLINE:
        case LC_MSG_END: return SCPI_TOK_TERMINATOR;
        case LC_GET: return SCPI_TOK_GET;
        default: return 0;
    }
}
constexpr std::array<Qzl_Int8, LEX_LAST_CODE + 1> makeFirstCodes() {
    std::array<Qzl_Int8, LEX_LAST_CODE + 1> t{};
    for (int c = 0; c <= LEX_LAST_CODE; ++c)
        t[c] = lexTab[c] == LC_LETTER ? SCPI_FIRST_LETTER : oneCodeToken(lexTab[c]);
    return t;
}

inline int get(STREAM* s) { return s->getChar(s); }
inline void unget(STREAM* s) { s->vectors->ungetChar(s); }

// Through the lent run while it holds codes, else through the stream.
inline int get(Scpi_LexInput* in) {
    STREAMRun* run = in->run;
    if (run != nullptr && run->holdsCode()) {
        in->fromRun = true;
        return *run->next++;
    }
    in->fromRun = false;
    return in->stream->getChar(in->stream);
}
// The last code goes back the way it came.
inline void unget(Scpi_LexInput* in) {
    if (in->fromRun)
        --in->run->next;
    else
        unget(in->stream);
}

// Class of a code; anything outside 0..262 counts as "other".
inline int cls(int c) { return c >= 0 && c <= LEX_LAST_CODE ? int(lexTab[c]) : int(LC_OTHER); }
inline bool isAbort(int c) { return cls(c) == LC_ABORT; }
inline bool isDigit(int c) { return cls(c) == LC_DIGIT; }
inline bool isLetter(int c) { return cls(c) == LC_LETTER; }

Qzl_Happening abortHap(int c) {
    switch (c) {
        case LEX_DCAS: return hap_DCAS;
        case LEX_UNTERM: return hap_unterminated;
        case LEX_INTERRUPT: return hap_interrupted;
        case LEX_OVERFLOW: return hap_tooMuchData;
        default: return hap_EOF;
    }
}

// An abort code gives its happening (consumed); anything else is pushed back
// and gives `otherwise`.
template <class Input>
Qzl_Happening abandon(Input* s, int c, Qzl_Happening otherwise) {
    if (isAbort(c)) return abortHap(c);
    unget(s);
    return otherwise;
}

// A letter's capital: the class is known already, so it is not looked up again.
constexpr char upperLetter(int c) { return char(c & ~0x20); }

// What a code adds to a mnemonic: a letter its capital, a digit or an
// underscore itself; 0 for a code that ends the mnemonic.
constexpr std::array<char, LEX_LAST_CODE + 1> makeMnemonicTab() {
    std::array<char, LEX_LAST_CODE + 1> t{};
    for (int c = 0; c <= LEX_LAST_CODE; ++c) {
        if (lexTab[c] == LC_LETTER) t[c] = upperLetter(c);
        if (lexTab[c] == LC_DIGIT || lexTab[c] == LC_UNDERSCORE) t[c] = char(c);
    }
    return t;
}
constexpr auto mnemonicTab = makeMnemonicTab();
inline char mnemonicChar(int c) { return unsigned(c) <= LEX_LAST_CODE ? mnemonicTab[unsigned(c)] : 0; }

// How a mnemonic of n characters ends at code c: its token, or the
// happening of an abort code; a code of what follows goes back.
inline Qzl_Int16 mnemonicEnd(Scpi_LexInput* s, int c, Scpi_IDInput* id, int n) {
    id->index = Qzl_Index16(n);
    if (c == '?') return SCPI_TOK_MNEMONIC_QUERY;
    if (c == ':') return SCPI_TOK_MNEMONIC_COLON;
    if (isAbort(c)) return abortHap(c);
    unget(s);
    return SCPI_TOK_MNEMONIC;
}

// The rest of a mnemonic of n characters so far, code by code: kept out of
// the reader of the lent run, which then calls nothing.
[[gnu::noinline]] Qzl_Int16 mnemonicOn(Scpi_LexInput* s, Scpi_IDInput* id, int n) {
    for (;;) {
        int c = get(s);
        char m = mnemonicChar(c);
        if (m == 0) return mnemonicEnd(s, c, id, n);
        if (n >= SCPI_MAX_MNEMONIC) break;
        id->data[n++] = m;
    }
    id->index = Qzl_Index16(n);
    return hap_IDTooLong;
}

}  // namespace

// c is a letter.  The length is counted in a register and stored once: the
// characters written through id->data could otherwise be the count itself.
// The lent run is read in a loop of its own with its cursor in a register,
// stored once the mnemonic ends or the run runs out; its end is still read
// at each code, as another task may pull it back.
Qzl_Int16 scpi_lexMnemonic(Scpi_LexInput* s, int c, Scpi_IDInput* id) {
    char* data = id->data;
    int n = 0;
    data[n++] = upperLetter(c);
    STREAMRun* run = s->run;
    if (run == nullptr) return mnemonicOn(s, id, n);
    const LEX_CHAR* p = run->next;
    while (p < run->end.load(std::memory_order_relaxed)) {
        c = *p++;
        char m = mnemonicChar(c);
        if (m == 0 || n >= SCPI_MAX_MNEMONIC) {
            run->next = p;
            s->fromRun = true;
            if (m == 0) return mnemonicEnd(s, c, id, n);
            id->index = Qzl_Index16(n);
            return hap_IDTooLong;
        }
        data[n++] = m;
    }
    if (p != run->next) {
        run->next = p;
        s->fromRun = true;
    }
    return mnemonicOn(s, id, n);
}

int scpi_lexQueryMnemonic(const LEX_CHAR* from, const LEX_CHAR* to, Scpi_IDInput* id) {
    const LEX_CHAR* p = from;
    if (p == to || !isLetter(*p)) return 0;
    int n = 0;
    for (char m; p < to && (m = mnemonicChar(*p)) != 0; ++p) {
        if (n == SCPI_MAX_MNEMONIC) return 0;
        id->data[n++] = m;
    }
    if (p == to || *p != '?') return 0;
    id->index = Qzl_Index16(n);
    return int(p + 1 - from);
}

namespace {

// Exponent after the mantissa; c is the first character after it (and its
// white space).  Sets *suffixE when a lone 'E' starts the unit suffix.
Qzl_Happening lexExponent(Scpi_LexInput* s, int c, Qzl_Int32* exponent, bool* suffixE) {
    *exponent = 0;
    *suffixE = false;
    if (c != 'E' && c != 'e') {
        unget(s);
        return hap_OK;
    }
    c = get(s);
    if (!isDigit(c) && c != '+' && c != '-' && cls(c) != LC_WHITE) {
        *suffixE = true;
        unget(s);
        return hap_OK;
    }
    while (cls(c) == LC_WHITE) c = get(s);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = get(s);
    }
    if (!isDigit(c)) return abandon(s, c, hap_badDecimal);
    Qzl_Int32 value = 0;
    while (isDigit(c)) {
        if (value > 3275) return hap_exponentTooLarge;
        value = value * 10 + (c - '0');
        c = get(s);
    }
    unget(s);
    *exponent = negative ? -value : value;
    return hap_OK;
}

[[gnu::noinline]] Qzl_Int16 lexDecimal(Scpi_LexInput* s, int c, Qzl_Int16 sign, Scpi_DecimalInput* d, Scpi_MemoryPool* pool) {
    std::memset(d, 0, sizeof *d);
    d->ebcd.bcd.sign = sign;
    Qzl_UInt8* m = d->ebcd.bcd.mantissa;
    int ndigits = 0;
    bool point = false;
    Qzl_Int32 scale = 0;
    bool zero = false;

    auto lower = [&]() -> bool { return --scale <= -32768; };

    // Leading zeros and the point.
    for (;; c = get(s)) {
        if (c == '0') {
            zero = true;
            if (point && lower()) return hap_decimalTooLong;
        } else if (c == '.') {
            if (point) return abandon(s, c, hap_badDecimal);
            point = true;
        } else if (isDigit(c)) {
            break;
        } else if (zero) {
            m[ndigits++] = 0;
            break;
        } else {
            return abandon(s, c, hap_badDecimal);
        }
    }
    // Significant digits (c is the first one, or the character after a zero).
    for (; ndigits < QZL_BCD_DIGITS; c = get(s)) {
        if (isDigit(c)) {
            m[ndigits++] = Qzl_UInt8(c - '0');
            if (point && lower()) return hap_decimalTooLong;
        } else if (c == '.') {
            if (point) return abandon(s, c, hap_badDecimal);
            point = true;
        } else {
            break;
        }
    }
    if (ndigits == QZL_BCD_DIGITS) {
        // Digits beyond the sixteenth.
        Qzl_UInt8* ext = nullptr;
        int extLen = 0;
        for (;; c = get(s)) {
            if (isDigit(c)) {
                if (!point && ++scale > 32766) return hap_decimalTooLong;
                if (ext == nullptr) {
                    ext = static_cast<Qzl_UInt8*>(scpi_memAlloc(SCPI_TEXT_BUFFER, pool));
                    if (ext == nullptr) return hap_outOfMemory;
                }
                if (extLen < SCPI_TEXT_BUFFER) ext[extLen++] = Qzl_UInt8(c - '0');
            } else if (c == '.') {
                if (point) return abandon(s, c, hap_badDecimal);
                point = true;
            } else {
                break;
            }
        }
        if (ext != nullptr) {
            scpi_memReAlloc(ext, Qzl_UInt32(extLen), pool);
            d->ebcd.ext.mantissa = ext;
            d->ebcd.ext.length = Qzl_UIndex8(extLen);
        }
    } else if (ndigits < QZL_BCD_DIGITS) {
        // The mantissa's free places are zero already (cleared above): only
        // the scale moves, by one a place, as far as the limit.
        scale -= QZL_BCD_DIGITS - ndigits;
        if (scale <= -32768) return hap_decimalTooLong;
    }

    // Exponent and suffix.
    while (cls(c) == LC_WHITE) c = get(s);
    Qzl_Int32 exp = 0;
    bool suffixE = false;
    Qzl_Happening h = lexExponent(s, c, &exp, &suffixE);
    if (h != hap_OK) return h;
    exp += scale;
    if (exp < -32768 || exp > 32767) return hap_exponentTooLarge;
    d->ebcd.bcd.exponent = Qzl_Int16(exp);

    Scpi_Suffix& sfx = d->suffix;
    c = get(s);
    while (cls(c) == LC_WHITE) c = get(s);
    if (suffixE) {
        // The 'E' stands before c; c was pushed back by lexExponent and read again.
        sfx.string[sfx.index++] = 'E';
    }
    if (suffixE || isLetter(c) || c == '/') {
        for (;;) {
            int k = cls(c);
            if (k != LC_LETTER && k != LC_DIGIT && k != LC_MINUS && k != LC_SLASH && k != LC_POINT) break;
            if (sfx.index >= SCPI_MAX_SUFFIX) return hap_suffixTooLong;
            sfx.string[sfx.index++] = char(scpi_lexToUpper(c));
            c = get(s);
        }
    }
    if (isAbort(c)) return abortHap(c);
    unget(s);
    return SCPI_TOK_DECIMAL;
}

Qzl_Int16 lexNonDecimal(Scpi_LexInput* s, int c, Scpi_NondInput* n, Scpi_MemoryPool* pool) {
    switch (scpi_lexToUpper(c)) {
        case 'H': n->base = 16; n->shift = 4; break;
        case 'Q': n->base = 8; n->shift = 3; break;
        default: n->base = 2; n->shift = 1; break;
    }
    n->mask = 0;
    n->mask64 = Qzl_Int64{0, 0};
    // Room for the longest digit run and its NUL.
    char* buf = static_cast<char*>(scpi_memAlloc(SCPI_TEXT_BUFFER + 1, pool));
    if (buf == nullptr) return hap_tooMuchData;
    c = get(s);
    if (!isLetter(c) && !isDigit(c)) return abandon(s, c, hap_badNonDDigit);
    int len = 0;
    for (; isLetter(c) || isDigit(c); c = get(s)) {
        if (len >= SCPI_TEXT_BUFFER) return hap_argOutOfRange;
        int u = scpi_lexToUpper(c);
        int v = u <= '9' ? u - '0' : (u >= 'A' && u <= 'F' ? u - 'A' + 10 : 99);
        if (v >= n->base) return hap_badNonDDigit;
        if (len == 0 && v == 0) continue;  // leading zero
        buf[len++] = char(u);
    }
    if (isAbort(c)) return abortHap(c);
    unget(s);
    if (len == 0) buf[len++] = '0';
    buf[len] = 0;
    scpi_memReAlloc(buf, Qzl_UInt32(len + 1), pool);
    n->ptr = buf;
    return SCPI_TOK_NONDECIMAL;
}

[[gnu::noinline]] Qzl_Int16 lexHash(Scpi_LexInput* s, Scpi_InputItem* item, Scpi_MemoryPool* pool) {
    int c = get(s);
    if (isDigit(c)) {
        int n = c - '0';
        item->block.count = 0;
        item->block.indefinite = n == 0;
        for (int i = 0; i < n; ++i) {
            c = get(s);
            if (!isDigit(c)) return abandon(s, c, hap_badBlock);
            item->block.count = item->block.count * 10 + (c - '0');
        }
        return SCPI_TOK_BLOCK;
    }
    int u = scpi_lexToUpper(c);
    if (isLetter(c) && (u == 'H' || u == 'Q' || u == 'B')) return lexNonDecimal(s, c, &item->nond, pool);
    return abandon(s, c, hap_badNonDType);
}

[[gnu::noinline]] Qzl_Int16 lexString(Scpi_LexInput* s, int quote, Scpi_StringInput* str, Scpi_MemoryPool* pool) {
    constexpr int maxChars = SCPI_TEXT_BUFFER - 1;  // 254 and the NUL
    char* buf = static_cast<char*>(scpi_memAlloc(SCPI_TEXT_BUFFER, pool));
    if (buf == nullptr) return hap_tooMuchData;
    int len = 0;
    bool overflow = false;
    for (;;) {
        int c = get(s);
        if (c > 255 || c < 0) return abandon(s, c, hap_stringInvalid);
        if (c == quote) {
            int next = get(s);
            if (next != quote) {
                unget(s);
                break;
            }
        }
        if (len >= maxChars)
            overflow = true;
        else
            buf[len++] = char(c);
    }
    buf[len] = 0;
    scpi_memReAlloc(buf, Qzl_UInt32(len + 1), pool);
    str->index = Qzl_Index16(len);
    str->ptr = buf;
    return overflow ? hap_tooMuchData : Qzl_Int16(SCPI_TOK_STRING);
}

}  // namespace

constexpr std::array<Qzl_Int8, LEX_LAST_CODE + 1> scpi_lexFirstCode = makeFirstCodes();

int scpi_lexClass(int c) { return cls(c); }

Qzl_Int16 scpi_lex(STREAM* s, Scpi_InputItem* item, Scpi_MemoryPool* pool) {
    Scpi_LexInput in = scpi_lexInput(s);
    return scpi_lex(&in, item, pool);
}

int scpi_lexToUpper(int c) { return cls(c) == LC_LETTER ? (c & ~0x20) : c; }

Qzl_Int16 scpi_lex(Scpi_LexInput* s, Scpi_InputItem* item, Scpi_MemoryPool* pool) {
    int c = get(s);
    int k = cls(c);
    switch (k) {
        case LC_WHITE:
            while (cls(c) == LC_WHITE) c = get(s);
            unget(s);
            return SCPI_TOK_WHITE;
        case LC_LETTER: return scpi_lexMnemonic(s, c, &item->id);
        case LC_DIGIT:
        case LC_POINT: return lexDecimal(s, c, 0, &item->decimal, pool);
        case LC_PLUS:
        case LC_MINUS: {
            Qzl_Int16 sign = c == '-' ? 1 : 0;
            c = get(s);
            if (!isDigit(c) && c != '.') return abandon(s, c, hap_badDecimal);
            return lexDecimal(s, c, sign, &item->decimal, pool);
        }
        case LC_HASH: return lexHash(s, item, pool);
        case LC_QUOTE: return lexString(s, c, &item->string, pool);
        case LC_DOLLAR:
            c = get(s);
            if (c >= '1' && c <= '9') {
                item->macro.parm_num = Qzl_Index16(c - '0');
                return SCPI_TOK_MACRO_PARM;
            }
            return abandon(s, c, hap_invalidChar);
        case LC_ABORT: return abortHap(c);
        default: {
            Qzl_Int8 t = oneCodeToken(k);
            return t != 0 ? Qzl_Int16(t) : hap_invalidChar;
        }
    }
}

int scpi_lexCleanup(STREAM* s) {
    for (;;) {
        int c = get(s);
        if (c == '\n') return c;
        if (c > 255 && c != LEX_GET) {
            unget(s);
            return c;
        }
        if (c < 0) return c;  // no character: nothing more to discard
    }
}

namespace {

Qzl_Happening copyChar(char** dest, Qzl_Int16* room, int c) {
    if (--*room == -1) return hap_exprTooLong;
    *(*dest)++ = char(c);
    return hap_OK;
}

Qzl_Happening expressionBody(STREAM* s, char** dest, Qzl_Int16* room, int depth) {
    Qzl_Happening h;
    for (;;) {
        int c = get(s);
        if (c == ')') return hap_OK;
        if (c == '(') {
            if ((h = copyChar(dest, room, c)) != hap_OK) return h;
            if (depth + 1 >= 6) return hap_exprInvalid;
            if ((h = expressionBody(s, dest, room, depth + 1)) != hap_OK) return h;
            if ((h = copyChar(dest, room, ')')) != hap_OK) return h;
        } else if (c == '"' || c == '\'') {
            int quote = c;
            if ((h = copyChar(dest, room, c)) != hap_OK) return h;
            do {
                c = get(s);
                if (c > 255 || c < 0) return abandon(s, c, hap_exprInvalid);
                if ((h = copyChar(dest, room, c)) != hap_OK) return h;
            } while (c != quote);
        } else if (c == '#') {
            if ((h = copyChar(dest, room, c)) != hap_OK) return h;
            c = get(s);
            int u = scpi_lexToUpper(c);
            if (c >= '1' && c <= '9') {
                if ((h = copyChar(dest, room, c)) != hap_OK) return h;
                Qzl_Int32 length = 0;
                for (int n = c - '0'; n > 0; --n) {
                    c = get(s);
                    if (!isDigit(c)) return abandon(s, c, hap_exprInvalid);
                    if ((h = copyChar(dest, room, c)) != hap_OK) return h;
                    length = length * 10 + (c - '0');
                }
                if (length > *room) return hap_exprTooLong;
                *room = Qzl_Int16(*room - length);
                for (; length > 0; --length) {
                    c = get(s);
                    if (c > 255 || c < 0) return abandon(s, c, hap_exprInvalid);
                    *(*dest)++ = char(c);
                }
            } else if (c == '0') {
                return hap_exprInvalid;
            } else if (isLetter(c) && (u == 'H' || u == 'Q' || u == 'B')) {
                if ((h = copyChar(dest, room, c)) != hap_OK) return h;
            } else {
                return abandon(s, c, hap_exprInvalid);
            }
        } else if (c >= ' ' && c <= '~') {
            if ((h = copyChar(dest, room, c)) != hap_OK) return h;
        } else if (isAbort(c)) {
            return abortHap(c);
        } else {
            if (c > 255) unget(s);
            return hap_exprCharInvalid;
        }
    }
}

}  // namespace

Qzl_Happening scpi_lexExpression(STREAM* s, char** dest, Qzl_Int16* room) {
    return expressionBody(s, dest, room, 0);
}

Qzl_Happening scpi_lexBlock(STREAM* s, Qzl_Boolean indefinite, Qzl_UInt8* buffer, Qzl_Int32 size,
                            Qzl_Int32* returned) {
    Qzl_Int32 got = size > 0 ? s->vectors->getBlock(s, buffer, size) : 0;
    if (got < 0) got = 0;
    *returned = got;
    int c = get(s);
    if (isAbort(c)) return abortHap(c);
    unget(s);
    if (got < size) {
        if (indefinite) return c == LEX_NL_END ? hap_OK : hap_badBlock;
        if (c == LEX_NL_END && got == size - 1) {
            buffer[got] = '\n';  // the block's last byte, a line feed, ended the message
            *returned = got + 1;
            return hap_OK;
        }
        return hap_badBlock;
    }
    if (indefinite) return c == LEX_NL_END ? hap_OK : hap_tooMuchData;
    return hap_OK;
}
