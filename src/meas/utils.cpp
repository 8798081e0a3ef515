#include "src/meas/utils.h"

#include <cctype>
#include <cstring>

#include "src/utils/assert_error.h"

namespace {

constexpr int NAME_MAX_LENGTH = 12;
constexpr int SPACED_BUFFER = 255;

bool checkLength(const char* string, int n, int line) {
    if (n >= 0 && std::strlen(string) >= static_cast<size_t>(n)) return true;
    handle_assert_error("strlen(string) >= n", "src/meas/utils", line);
    return false;
}

}  // namespace

void downCase(char* string, int n) {
    if (!checkLength(string, n, __LINE__)) return;
    for (int i = 0; i < n; ++i) string[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(string[i])));
}

void upCase(char* string, int n) {
    if (!checkLength(string, n, __LINE__)) return;
    for (int i = 0; i < n; ++i) string[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(string[i])));
}

void removeSpaces(char* string) {
    size_t w = 0;
    for (size_t r = 0; string[r] != '\0'; ++r)
        if (string[r] != ' ') string[w++] = string[r];
    string[w] = '\0';
}

// Built in a 255-byte buffer: at most 252 characters of the string fit with
// the two blanks and the terminator, so a longer string is cut there.
void addLeadingAndTrailingSpaces(char* string) {
    char result[SPACED_BUFFER];
    size_t length = strnlen(string, LEADING_TRAILING_MAX);
    size_t w = 0;
    if (string[0] != ' ') result[w++] = ' ';
    std::memcpy(result + w, string, length);
    w += length;
    if (result[w - 1] != ' ') result[w++] = ' ';
    result[w] = '\0';
    std::memcpy(string, result, w + 1);
}

bool validName(const char* name) {
    size_t length = std::strlen(name);
    if (length > NAME_MAX_LENGTH) return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '_') return false;
    }
    return true;
}
