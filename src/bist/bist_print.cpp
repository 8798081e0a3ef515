#include "src/bist/bist_print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "src/utils/logging.h"

bist_printer_port_t bist_print_port = COMMS_BOARD;

namespace {

enum va_type_t { SVAL = 0, IVAL = 1, DVAL = 2 };
// The piece from '%' to its conversion letter; longer pieces are cut (the
// formats in use are short).
constexpr size_t PIECE_SIZE = 16;   // chosen: room for the longest piece in use and its NUL
constexpr size_t TRANSMIT_SIZE = 100;

bool conversion(char c, va_type_t* type) {
    if (c == 's' || c == 'c') return *type = SVAL, true;
    if (std::strchr("diouxX", c) != nullptr) return *type = IVAL, true;
    if (c == 'e' || c == 'E' || c == 'f') return *type = DVAL, true;
    return false;
}

void emit(const char* text) {
    if (bist_print_port == COMMS_BOARD) {
        pell_printf("%s", text);
    } else {
        bist_transmit_str(text);
    }
}

// Formats one piece with its argument.
void do_bist_print(const char* piece, va_type_t type, va_list* args) {
    char out[TRANSMIT_SIZE];
    switch (type) {
    case SVAL: {
        // %c takes the character through an int, %s a pointer.
        if (piece[std::strlen(piece) - 1] == 'c') {
            std::snprintf(out, sizeof out, "%c", static_cast<char>(va_arg(*args, int)));
        } else {
            const char* s = va_arg(*args, const char*);
            std::snprintf(out, sizeof out, "%s", s != nullptr ? s : "(null)");
        }
        break;
    }
    case IVAL: {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(out, sizeof out, piece, va_arg(*args, int));
        break;
    }
    case DVAL:
        std::snprintf(out, sizeof out, piece, va_arg(*args, double));
#pragma GCC diagnostic pop
        break;
    }
    emit(out);
}

void writeText(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) bist_print_char(*p);
    emit(text);
}

}  // namespace

void bist_print_char(char) {}
void bist_transmit_char(char) {}
void bist_transmit_str(const char*) {}

void bist_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char text[TRANSMIT_SIZE];
    size_t used = 0;
    auto flush = [&] {
        text[used] = '\0';
        if (used > 0) writeText(text);
        used = 0;
    };
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%' || p[1] == '%') {
            if (*p == '%') ++p;
            if (used + 1 >= sizeof text) flush();
            text[used++] = *p;
            continue;
        }
        va_type_t type = SVAL;
        const char* end = p + 1;
        while (*end != '\0' && !conversion(*end, &type)) ++end;
        flush();
        if (*end == '\0') {   // no conversion letter: the rest is text
            writeText(p);
            break;
        }
        char piece[PIECE_SIZE];
        size_t n = std::min(static_cast<size_t>(end - p + 1), sizeof piece - 1);
        std::memcpy(piece, p, n);
        piece[n] = '\0';
        piece[n - 1] = *end;   // a cut piece still ends in its conversion
        do_bist_print(piece, type, &args);
        p = end;
    }
    flush();
    va_end(args);
}
