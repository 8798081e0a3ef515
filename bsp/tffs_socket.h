// Board glue of the flash file system: the socket "RFA" of the 8 MiB
// file-system flash at 0xFE000000 and its technology driver (16-bit AMD
// command set, command bytes in both halves of the word).  Results are the
// file system's codes (platform/tffs_fs.h).
#pragma once

#include <cstdint>

#include "platform/tffs_fs.h"

// Deadline of one block erase, within the 12 to 100 s an erase may take.
constexpr long FL_ERASE_DEADLINE_MS = 30000;
constexpr long FL_WRITE_DEADLINE_MS = 5000;

void sysTffsInit();
int rfaRegister();
bool rfaCardDetected(FlSocket*);
void rfaVccOn(FlSocket*);
void rfaVccOff(FlSocket*);
int rfaVppOn(FlSocket*);
void rfaVppOff(FlSocket*);
int rfaSocketInit(FlSocket* socket);
void rfaSetWindow(FlSocket* socket);
void rfaSetMappingContext(FlSocket*, unsigned page);
bool rfaGetAndClearCardChangeIndicator(FlSocket*);
bool rfaWriteProtected(FlSocket*);
uint32_t flFitInSocketWindow(uint32_t size);
void flDelayLoop(int cycles);

int flAmd64xdMTDIdentify(FlFlash* vol);
int flAmd64xdSize(FlFlash* vol, void (*command)(FlFlash*, uint32_t, uint16_t), uint32_t address);
int flAmd64xdIdentify(FlFlash* vol, uint32_t address);
void flAmd64xdCommand(FlFlash* vol, uint32_t address, uint16_t command);
void flUpdateUnlockAddrs(FlFlash* vol, uint32_t address);
int flAmd64xdMTDWrite(FlFlash* vol, uint32_t address, const void* buffer, int length);
int flAmd64xdMTDErase(FlFlash* vol, int firstErasableBlock, int numOfErasableBlocks);
