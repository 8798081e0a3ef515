// Firmware version, build date and build time texts, and version comparison.
#pragma once

#include <cstdint>

// Copy the text into the caller's buffer (at least 9, 12 and 9 bytes).
void version_getVersion(char* buffer);   // "A2.01.02"
// The version the instrument reports: that of the image the boot code
// started, or the build's when that carries none (at least 16 bytes).
void version_getRunningVersion(char* buffer);
// The build date and time are those of the source's last commit, in UTC.
void version_getDate(char* buffer);      // "Mar  9 2010"
void version_getTime(char* buffer);      // "19:09:09"
bool version_isPrototype();              // always false

// -1 when a is shorter than b, 1 when longer, otherwise the byte-wise order of
// the two texts (-1, 0, 1): a longer version text is always the greater.
int16_t versionCmp(const char* a, const char* b);

// A version table: entry 0 holds the default value, the next entries versions
// in ascending order, the last one the version "." and the value for versions
// above all entries.
struct versionElement {
    char version[10];
    void* value;
};
void* version_findValue(const char* version, const versionElement* table);
