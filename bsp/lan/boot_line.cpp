#include "bsp/lan/boot_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <string_view>

namespace {

// Copies the characters up to one of `stops` (or the end) into the field, at
// most size - 1 of them; returns the position of the stop.
const char* takeUntil(const char* p, const char* stops, char* field, int size) {
    int n = 0;
    while (*p != '\0' && std::strchr(stops, *p) == nullptr) {
        if (n < size - 1) field[n++] = *p;
        ++p;
    }
    field[n] = '\0';
    return p;
}

struct Key {
    const char* name;
    int offset;
    int size;
};

const Key keys[] = {
    {"e", offsetof(BOOT_PARAMS, ead), BOOT_TARGET_ADDR_LEN},
    {"b", offsetof(BOOT_PARAMS, bad), BOOT_TARGET_ADDR_LEN},
    {"h", offsetof(BOOT_PARAMS, had), BOOT_ADDR_LEN},
    {"g", offsetof(BOOT_PARAMS, gad), BOOT_ADDR_LEN},
    {"u", offsetof(BOOT_PARAMS, usr), BOOT_USR_LEN},
    {"pw", offsetof(BOOT_PARAMS, passwd), BOOT_PASSWORD_LEN},
    {"tn", offsetof(BOOT_PARAMS, targetName), BOOT_HOST_LEN},
    {"s", offsetof(BOOT_PARAMS, startupScript), BOOT_FILE_LEN},
    {"o", offsetof(BOOT_PARAMS, other), BOOT_OTHER_LEN},
};

const char* skipSpaces(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

}  // namespace

const char* bootStringToStruct(const char* line, BOOT_PARAMS* params) {
    std::memset(params, 0, sizeof *params);
    const char* p = skipSpaces(line);
    p = takeUntil(p, "(: ", params->bootDev, BOOT_DEV_LEN);
    if (*p == '(') {
        char* end = nullptr;
        params->unitNum = int(std::strtol(p + 1, &end, 0));
        p = end;
        if (*p == ',') {
            params->procNum = int(std::strtol(p + 1, &end, 0));
            p = end;
        }
        if (*p != ')') return p;
        ++p;
    }
    p = takeUntil(p, ": ", params->hostName, BOOT_HOST_LEN);
    if (*p == ':') p = takeUntil(p + 1, " ", params->bootFile, BOOT_FILE_LEN);
    for (;;) {
        p = skipSpaces(p);
        if (*p == '\0') return p;
        const char* eq = std::strchr(p, '=');
        if (eq == nullptr) return p;
        std::string_view name(p, eq - p);
        if (name == "f") {
            char* end = nullptr;
            params->flags = int(std::strtoul(eq + 1, &end, 0));
            if (end == eq + 1) return p;
            p = end;
            continue;
        }
        const Key* key = nullptr;
        for (const Key& k : keys)
            if (name == k.name) key = &k;
        if (key == nullptr) return p;
        p = takeUntil(eq + 1, " ", reinterpret_cast<char*>(params) + key->offset, key->size);
    }
}

int bootStructToString(char* line, const BOOT_PARAMS* params) {
    int n = std::snprintf(line, BOOT_LINE_BUFFER, "%s(%d,%d)%s:%s", params->bootDev, params->unitNum,
                          params->procNum, params->hostName, params->bootFile);
    auto add = [&](const char* key, const char* value) {
        if (value[0] != '\0' && n < BOOT_LINE_BUFFER)
            n += std::snprintf(line + n, BOOT_LINE_BUFFER - n, " %s=%s", key, value);
    };
    add("e", params->ead);
    add("b", params->bad);
    add("h", params->had);
    add("g", params->gad);
    add("u", params->usr);
    add("pw", params->passwd);
    if (params->flags != 0 && n < BOOT_LINE_BUFFER)
        n += std::snprintf(line + n, BOOT_LINE_BUFFER - n, " f=0x%x", unsigned(params->flags));
    add("tn", params->targetName);
    add("s", params->startupScript);
    add("o", params->other);
    return n < BOOT_LINE_BUFFER ? n : BOOT_LINE_BUFFER - 1;
}

int bootNetmaskExtract(char* ead, int* mask) {
    char* colon = std::strchr(ead, ':');
    if (colon == nullptr) return 0;
    *colon = '\0';
    *mask = int(std::strtoul(colon + 1, nullptr, 16));
    return 1;
}
