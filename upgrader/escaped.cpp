/*
 * Makes a reply printable: printable ASCII passes, a backslash is doubled so that the result stays
 * unambiguous, and other bytes become \r, \n or two hex digits.
 */
#include "upgrader/upgrade_ui.h"

std::string escaped(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up index hex correctly: 0xFF gives \xFF.
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
