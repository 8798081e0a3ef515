// The boot line: the boot parameters as one text,
//   dev(unit,proc)host:file e=ead b=bad h=had g=gad u=usr pw=passwd f=0xflags tn=name s=script o=other
// (empty fields and a zero flags word are left out).  Our own parser and
// formatter of that format.
#pragma once

constexpr int BOOT_DEV_LEN = 40;
constexpr int BOOT_HOST_LEN = 20;
constexpr int BOOT_FILE_LEN = 160;
constexpr int BOOT_ADDR_LEN = 30;
constexpr int BOOT_TARGET_ADDR_LEN = 50;
constexpr int BOOT_USR_LEN = 20;
constexpr int BOOT_PASSWORD_LEN = 20;
constexpr int BOOT_OTHER_LEN = 80;
constexpr int BOOT_LINE_MAX = 255;     // the stored line
constexpr int BOOT_LINE_BUFFER = 1024; // formatting room

struct BOOT_PARAMS {
    char bootDev[BOOT_DEV_LEN];
    char hostName[BOOT_HOST_LEN];
    char targetName[BOOT_HOST_LEN];
    char ead[BOOT_TARGET_ADDR_LEN];
    char bad[BOOT_TARGET_ADDR_LEN];
    char had[BOOT_ADDR_LEN];
    char gad[BOOT_ADDR_LEN];
    char bootFile[BOOT_FILE_LEN];
    char startupScript[BOOT_FILE_LEN];
    char usr[BOOT_USR_LEN];
    char passwd[BOOT_PASSWORD_LEN];
    char other[BOOT_OTHER_LEN];
    int procNum;
    int flags;
    int unitNum;
};

// Parses `line` into `params` (cleared first); returns a pointer to the first
// character not consumed (the terminating NUL when the whole line parsed).
const char* bootStringToStruct(const char* line, BOOT_PARAMS* params);
// Formats `params` into `line` (BOOT_LINE_BUFFER bytes); the length.
int bootStructToString(char* line, const BOOT_PARAMS* params);
// Splits "a.b.c.d:mask" in place into the address and the mask value; 0 when
// there is no mask, 1 when one was taken.
int bootNetmaskExtract(char* ead, int* mask);
