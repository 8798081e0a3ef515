// The flash file system of the host board: a DOS volume on a flash
// translation layer over the 8 MiB file-system flash.  On this host the files
// live in the folder "tffs" of the state directory; the volume label and the
// format mark live beside it ("tffs.label", "tffs.format"), DOS attributes
// other than the defaults in "tffs.attrib".  Every name is resolved inside the
// folder: "..", "." and repeated separators are folded lexically and a name
// that would leave the folder is refused.
//
// The board reaches the flash through a socket and a technology driver that
// the board glue registers (flSocketRegister, flMtdRegister): mounting finds
// the medium through them, formatting erases every erase block through the
// driver (progress reported per block) and then empties the folder.  A folder
// that holds files but carries no format mark (files from before the mark
// existed) is adopted by the first mount, not formatted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel.h"

// ---- socket and technology driver (implemented by the board glue) -------------------
constexpr int FL_OK = 0;
constexpr int FL_WRITE_PROTECT = 19;
constexpr int FL_UNKNOWN_MEDIA = 26;
constexpr int FL_WRITE_FAULT = 29;
constexpr int FL_TOO_MANY_DRIVES = 102;
constexpr int FL_SOCKETS = 5;

struct FlSocket {
    char name[8] = {};
    uint32_t windowBase = 0;       // in 4 KiB units
    uint32_t windowSize = 0;       // in 4 KiB units
    bool cardChanged = false;
    bool (*cardDetected)(FlSocket*) = nullptr;
    void (*vccOn)(FlSocket*) = nullptr;
    void (*vccOff)(FlSocket*) = nullptr;
    int (*vppOn)(FlSocket*) = nullptr;
    void (*vppOff)(FlSocket*) = nullptr;
    int (*initSocket)(FlSocket*) = nullptr;
    void (*setWindow)(FlSocket*) = nullptr;
    void (*setMappingContext)(FlSocket*, unsigned page) = nullptr;
    bool (*getAndClearCardChangeIndicator)(FlSocket*) = nullptr;
    bool (*writeProtected)(FlSocket*) = nullptr;
};

struct FlFlash {
    FlSocket* socket = nullptr;
    int busWidth = 0;
    int accessTimeNs = 0;
    uint16_t type = 0;             // device code
    uint32_t chipSize = 0;
    int noOfChips = 0;
    uint32_t erasableBlockSize = 0;
    uint32_t unlockAddr1 = 0;      // bus addresses of the current block's command words
    uint32_t unlockAddr2 = 0;
    uint32_t unlockOffset1 = 0;    // offsets of the command words within a block
    uint32_t unlockOffset2 = 0;
    bool identified = false;
    int (*write)(FlFlash*, uint32_t address, const void* buffer, int length) = nullptr;
    int (*erase)(FlFlash*, int firstBlock, int numOfBlocks) = nullptr;
};
using FlMtdIdentify = int (*)(FlFlash*);

// Registers the next drive's socket; the socket record is filled by `init`.
// FL_TOO_MANY_DRIVES when all FL_SOCKETS are taken.
int flSocketRegister(void (*init)(FlSocket*));
int flSocketCount();
FlSocket* flSocketOf(int drive);
void flMtdRegister(FlMtdIdentify identify);
// Bus address of a flash offset through the socket's window.
uint32_t flMap(FlFlash* flash, uint32_t offset);
// Milliseconds of the processor's time base (the drivers' deadlines).
long flMsecCounter();
// Forgets registered sockets, drivers and mounted volumes (a power cycle).
void flReset();

// ---- the DOS volume -------------------------------------------------------------------
constexpr uint8_t DOS_ATTR_RDONLY = 0x01;
constexpr uint8_t DOS_ATTR_HIDDEN = 0x02;
constexpr uint8_t DOS_ATTR_SYSTEM = 0x04;
constexpr uint8_t DOS_ATTR_VOL_LABEL = 0x08;
constexpr uint8_t DOS_ATTR_DIRECTORY = 0x10;
constexpr uint8_t DOS_ATTR_ARCHIVE = 0x20;

constexpr uint64_t TFFS_VOLUME_BYTES = 0x800000;
constexpr uint32_t TFFS_CLUSTER = 2048;                          // chosen
constexpr uint64_t TFFS_CAPACITY = TFFS_VOLUME_BYTES / 0x10000 * 0x10000 - 4 * 0x10000;   // chosen: 2 spare units, 2 of the layer

struct TffsFormatParams {
    int formatFlags = 2;           // 1: always format the translation layer; 2: only when not valid
    int percentUse = 99;
    int spareUnits = 2;
    const char* volumeLabel = nullptr;
    int (*progress)(int totalUnits, int unitsDone) = nullptr;
};

struct DosDateTime {
    int year, month, day, hour, minute, second;
};

// Mounts drive `drive` as the DOS volume `name` ("/tffs").  ERROR when no
// socket or driver answers, the medium is unformatted or the name is taken.
STATUS usrTffsConfig(int drive, int removable, const char* name);
STATUS tffsDevFormat(int drive, const TffsFormatParams* params);
// Unmounts; ERROR when no device of that name is mounted.
STATUS dosFsDevDelete(const char* name);
bool dosFsMounted(const char* name);
void dosFsDateTimeInstall(int (*hook)(DosDateTime*));

// Operations on full names of a mounted volume ("/tffs/save/state").
// OK/ERROR or a descriptor, errno set on failure.
int dosFsOpen(const char* name, int flags, int mode);
STATUS dosFsMkdir(const char* name);
STATUS dosFsRmdir(const char* name);
STATUS dosFsUnlink(const char* name);
STATUS dosFsRename(const char* from, const char* to);
STATUS dosFsCopy(const char* from, const char* to);
struct DosStat {
    uint64_t size;
    uint8_t attrib;
    bool directory;
    int64_t mtime;
};
STATUS dosFsStat(const char* name, DosStat* st);
STATUS dosFsAttribSet(const char* name, uint8_t attrib);
STATUS dosFsFreeBytes(const char* name, uint64_t* freeBytes);
STATUS dosFsLabelGet(const char* name, char* label);   // label holds 12 bytes
STATUS dosFsLabelSet(const char* name, const char* label);
// Directory entries ("." and ".." first, then the entries by name); ERROR
// when the name is no directory of a mounted volume.
STATUS dosFsReadDir(const char* name, std::vector<std::string>* entries);
// Long listing to the caller's standard output.
STATUS dosFsLs(const char* name);
// Host path of a full name of the mounted volume; empty when it is none or
// leaves the folder.
std::string dosFsHostPath(const char* name);
