// The programming task tProg: another task streams an image into the boot
// flash's application area through a command queue and learns the outcome
// from a response queue.  Message words are the width of an address, so a
// data command carries the buffer's address.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

using ProgWord = uintptr_t;

enum : ProgWord {
    PROG_CMD_START = 16,      // {16, flash address, size}
    PROG_CMD_DATA = 17,       // {17, flash address, buffer address, byte count}
    PROG_CMD_FINISH = 19,     // {19}
    PROG_RSP_SHORT = 32,      // {32, state}: a command shorter than it must be
    PROG_RSP_UNEXPECTED = 34, // {34, state}
    PROG_RSP_FINISHED = 35,
    PROG_RSP_OVERRUN = 36,
    PROG_RSP_ERASE = 37,      // {37, address[, size]}
    PROG_RSP_WRITE = 38,      // {38, address, count}
    PROG_RSP_RANGE = 39,      // {39, address[, size]}
    PROG_RSP_DATA_DONE = 41,  // {41, buffer address, byte count}: the buffer is the sender's again
};

int flashProgStart(TASK_ID* ptaskId, MSG_Q_ID* pcmdQueue, MSG_Q_ID* prespQueue);
STATUS flashProgSendStart(MSG_Q_ID cmdQueue, uint32_t flashAddress, uint32_t size, int timeout);
STATUS flashProgSendData(MSG_Q_ID cmdQueue, uint32_t flashAddress, const void* buffer, uint32_t size, int timeout);
STATUS flashProgSendFinish(MSG_Q_ID cmdQueue, int timeout);
STATUS flashProgSendAbort(MSG_Q_ID cmdQueue, int timeout);
int flashProgReceive(MSG_Q_ID respQueue, ProgWord* presponse, ProgWord* pparam1, ProgWord* pparam2, int timeout);
int flashProgDelete(TASK_ID taskId, MSG_Q_ID cmdQueue, MSG_Q_ID respQueue);
int flashLoadWriteByte(uint32_t flashAddress, uint8_t flashData);
