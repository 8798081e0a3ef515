// Text helpers of the server: form arguments, case-blind comparison,
// wildcard patterns, Base64 and the escaping of inserted values.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "qzl/webserver/http_registry.h"
#include "qzl/webserver/http_server.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool patternEnd(char c) { return c == '\0' || c == ' ' || c == '\t'; }

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Digit(char c) {
    if (c == '=') return 0;
    const char* p = c == '\0' ? nullptr : std::strchr(BASE64, c);
    return p ? int(p - BASE64) : -1;
}

// Markup's five characters as entities; `dropControls`: control characters
// other than tab and line ends (not allowed in XML) are left out.
std::string escapeMarkup(const std::string& text, const char* apostrophe, bool dropControls) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += apostrophe; break;
        default:
            if (dropControls && (unsigned char)c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
            out += c;
        }
    }
    return out;
}

}  // namespace

void decodeString(char* text) {
    char* out = text;
    for (char* in = text; *in != '\0'; ++in) {
        if (*in == '+') {
            *out++ = ' ';
        } else if (*in == '%') {
            if (in[1] == '\0' || in[2] == '\0') break;
            const int hi = hexValue(in[1]), lo = hexValue(in[2]);
            *out++ = char((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
            in += 2;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}

int extractValue(const char* args, const char* name, char* out, int outSize) {
    if (out == nullptr || outSize <= 0) return 1;
    out[0] = '\0';
    if (args == nullptr || name == nullptr) return 1;
    const std::size_t nameLength = std::strlen(name);
    for (const char* pair = args;;) {
        const char* equals = std::strchr(pair, '=');
        if (equals == nullptr) return 1;
        // A pair without "=" runs into the key of the next one and hides it.
        const char* ampersand = std::strchr(equals, '&');
        const char* end = ampersand ? ampersand : equals + std::strlen(equals);
        if (std::size_t(equals - pair) == nameLength && std::strncmp(pair, name, nameLength) == 0) {
            const char* value = equals + 1;
            int n = int(end - value);
            if (n > outSize - 1) n = outSize - 1;
            std::memcpy(out, value, std::size_t(n));
            out[n] = '\0';
            if (n > 1 && out[0] == '"' && out[n - 1] == '"') {
                std::memmove(out, out + 1, std::size_t(n - 2));
                out[n - 2] = '\0';
            }
            decodeString(out);
            return 0;
        }
        if (*end != '&') return 1;
        pair = end + 1;
    }
}

int strncmpi(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        const int d = (unsigned char)lower(a[i]) - (unsigned char)lower(b[i]);
        if (d != 0 || a[i] == '\0') return d;
    }
    return 0;
}

const char* strnstr(const char* text, const char* sub, int n) {
    const std::size_t length = std::strlen(sub);
    for (int i = 0; i < n && text[i] != '\0'; ++i)
        if (std::strncmp(text + i, sub, length) == 0) return text + i;
    return nullptr;
}

const char* strnchr(const char* text, char c, int n) {
    for (int i = 0; i < n && text[i] != '\0'; ++i)
        if (text[i] == c) return text + i;
    return nullptr;
}

int wildcardItemMatch(const char* text, const char* pattern) {
    while (*text != '\0' && !patternEnd(*pattern) && *pattern != ':') {
        if (*pattern != '*') {
            if (*pattern != *text) return 1;
            ++pattern;
            ++text;
            continue;
        }
        ++pattern;
        const char* run = pattern;
        while (!patternEnd(*pattern) && *pattern != '*') ++pattern;
        const std::size_t runLength = std::size_t(pattern - run);
        if (runLength == 0) {
            if (patternEnd(*pattern)) return 0;
            continue;
        }
        const char* found = std::strstr(text, std::string(run, runLength).c_str());
        if (found == nullptr) return 1;
        text = found + runLength;
    }
    return *text == '\0' && patternEnd(*pattern) ? 0 : 1;
}

int wildcardMatch(const char* text, const char* patterns) {
    const char* p = patterns;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') return 1;
        if (wildcardItemMatch(text, p) == 0) return 0;
        while (!patternEnd(*p)) ++p;
    }
}

int decodeBase64(unsigned char* out, const char* in, int inLength, int outSize) {
    int written = 0, count = 0;
    unsigned group = 0;
    for (int i = 0; i < inLength && in[i] != '\0'; ++i) {
        const int digit = base64Digit(in[i]);
        if (digit < 0) continue;
        group = group << 6 | unsigned(digit);
        if (++count < 4) continue;
        if (outSize - written >= 3) {
            out[written++] = (unsigned char)(group >> 16);
            out[written++] = (unsigned char)(group >> 8);
            out[written++] = (unsigned char)group;
        }
        count = 0;
        group = 0;
    }
    return written;
}

int encodeBase64(char* out, const unsigned char* in, int inLength, int outSize) {
    int written = 0;
    for (int i = 0; i < inLength && outSize - written >= 5; i += 3) {
        const int left = inLength - i;
        const unsigned group = unsigned(in[i]) << 16 | (left > 1 ? unsigned(in[i + 1]) << 8 : 0u) |
                               (left > 2 ? unsigned(in[i + 2]) : 0u);
        out[written++] = BASE64[group >> 18 & 63];
        out[written++] = BASE64[group >> 12 & 63];
        out[written++] = left > 1 ? BASE64[group >> 6 & 63] : '=';
        out[written++] = left > 2 ? BASE64[group & 63] : '=';
    }
    if (outSize > written) out[written++] = '\0';
    return written;
}

std::string httpEscapeHtml(const std::string& text) { return escapeMarkup(text, "&#39;", false); }

std::string httpEscapeXml(const std::string& text) { return escapeMarkup(text, "&apos;", true); }

std::string httpEscapeScript(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = (unsigned char)c;
        if (c == '\\' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&' || u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}
