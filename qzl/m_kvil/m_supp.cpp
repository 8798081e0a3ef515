// Address parsing, error texts, the error calls and byte swapping.
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "qzl/m_kvil/m_isess.h"

namespace {

const char* const ierrors[32] = {
    "No error", "Syntax error", "Invalid symbolic name", "Bad address", "Invalid INST", "Invalid parameter",
    "No connection", "Permision denied", "Operation not supported", "Out of resources", "Interface not active",
    "Locked by another user", "Interface not locked", "Invalid format", "Data integrity violation",
    "Timeout occurred", "Arithmetic overflow", "Generic I/O error", "Generic O.S. error", "Invalid map request",
    "Device is not active or available", "Invalid address", "Operation not implemented", "Externally aborted",
    "Invalid configuration", "Commander session is not active or available", "Version Incompatibility",
    "Nested I/O prohibited", "Interface already in use by non-KVIL process", nullptr, "Bus Error detected",
    "Bus Error with retry",
};
const char* const ierrors128[3] = {"Internal error occurred", "Process interrupt occurred", "Unknown error value"};

bool isSymbolChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A decimal number at *p (none reads as 0); false when it is negative.
bool number(char*& p, int* value) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    p = end;
    *value = int(v);
    return v >= 0;
}

int swapElements(char* addr, unsigned long length, int datasize) {
    if (addr == nullptr || length == 0) return I_ERR_PARAM;
    if (datasize != 1 && datasize != 2 && datasize != 4 && datasize != 8) return I_ERR_PARAM;
    if (length % unsigned(datasize) != 0) return I_ERR_PARAM;
    if (datasize == 1) return 0;
    for (unsigned long i = 0; i < length; i += unsigned(datasize))
        for (int a = 0, b = datasize - 1; a < b; ++a, --b) std::swap(addr[i + a], addr[i + b]);
    return 0;
}

}  // namespace

int parseaddr(const char* addr, char* work, const char** intf, int* prim, int* sec, int* devprot,
              const char** bracket, const char** colon) {
    std::snprintf(work, 256, "%s", addr);
    *intf = work;
    *prim = *sec = -1;
    *devprot = 0;
    *bracket = *colon = nullptr;
    char* p = work;
    while (*p && !std::strchr(",;[:", *p)) ++p;
    if (*p == '\0') return 0;
    char sep = *p;
    *p++ = '\0';
    bool symbolic = false;
    if (sep == ',') {
        if (isSpace(*p)) return I_ERR_SYNTAX;
        if (std::isalpha(static_cast<unsigned char>(*p))) {
            symbolic = true;
            char* name = p;
            while (isSymbolChar(*p)) ++p;
            if (std::strncmp(name, "cmdr", 4) == 0) {
                *prim = -2;
            } else {
                *prim = -3;
                *bracket = name;
            }
            sep = *p;
            if (*p) *p++ = '\0';
        } else {
            if (!number(p, prim)) return I_ERR_SYNTAX;
            if (*p == ',') {
                ++p;
                if (isSpace(*p) || !number(p, sec)) return I_ERR_SYNTAX;
            }
            sep = *p;
            if (*p) ++p;
        }
    }
    if (sep == ';') {
        if (isSpace(*p) || !number(p, devprot)) return I_ERR_SYNTAX;
        sep = *p;
        if (*p) ++p;
    }
    if (sep == '[') {
        if (symbolic) return I_ERR_SYNTAX;
        *bracket = p;
        while (*p && *p != ']') ++p;
        sep = *p;
        if (*p) *p++ = '\0';
        if (sep == ']') {
            sep = *p;
            if (*p) ++p;
        }
    }
    if (sep == ':') {
        *colon = p;
        return 0;
    }
    return sep == '\0' ? 0 : I_ERR_SYNTAX;
}

const char* igeterrstr(int code) {
    if (code >= 0 && code < 32) return ierrors[code];
    if (code >= 128 && code <= 130) return ierrors128[code - 128];
    return nullptr;
}

void I_ERROR_NO_EXIT(INST id, int code) {
    const char* text = igeterrstr(code & 255);
    if (text == nullptr) text = ierrors128[I_ERR_UNKNOWNERR - 128];
    char line[128];
    lock_library(KVIL_LOCK_SHARED, 1);
    isession* s = id != 0 ? kvil_session(id) : nullptr;
    if (id == 0) std::snprintf(line, sizeof line, "ERROR: %s\n", text);
    else if (s != nullptr) std::snprintf(line, sizeof line, "ERROR: %s: %s\n", s->getkviladdr(), text);
    else std::snprintf(line, sizeof line, "ERROR: <bad INST>: %s\n", text);
    kvil_put_log(line);
    unlock_library(KVIL_LOCK_SHARED);
}

void I_ERROR_EXIT(INST id, int code) {
    I_ERROR_NO_EXIT(id, code);
    std::exit(1);
}

int itrace(int level) { return doerror(level < 0 ? I_ERR_PARAM : I_ERR_OS, 0); }

int iswap(char* addr, unsigned long length, int datasize) { return doerror(swapElements(addr, length, datasize), 0); }

// Data of the named byte order to the host's: swapped only when the host's differs.
int ileswap(char* addr, unsigned long length, int datasize) {
    if constexpr (std::endian::native == std::endian::little) return 0;
    return iswap(addr, length, datasize);
}

int ibeswap(char* addr, unsigned long length, int datasize) {
    if constexpr (std::endian::native == std::endian::big) return 0;
    return iswap(addr, length, datasize);
}

void kvil_print(const char*, const char*, int) {}
void kvil_set_debug(const char*, int, const char*) {}
