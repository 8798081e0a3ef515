// The driver's private record and the exchange primitives shared by the
// link and the program download.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/kernel.h"
#include "src/fpanel/keyboard/fpanelDrv.h"

constexpr int FP_DRV_KEY_FIRST = 0x41;
constexpr int FP_DRV_KEY_LAST = 0x7E;
constexpr int FP_DRV_NUM_KEYS = FP_DRV_KEY_LAST - FP_DRV_KEY_FIRST + 1;   // 62
constexpr int FP_DRV_LED_LAST = 0x7F;
constexpr int FP_DRV_MAX_LEDS = FP_DRV_LED_LAST - FP_DRV_KEY_FIRST + 1;   // 63
constexpr int FP_DRV_MAX_LINE = 256;
constexpr const char* FP_DRV_PORT_NAME = "/tyCo/1";

struct FPanelDrvPrivate_Tag {
    int taskID = 0;
    std::atomic<int> taskAlive{0};
    std::atomic<int> port{-1};
    std::atomic<fpanelDrv_keyRPGEventClbk> clbkPtr{nullptr};
    // The awaited reply: its function code, where it goes and how many bytes
    // fit there (text replies).  Set and cleared under respMutex, which the
    // receive task holds while it stores a reply, so a reply never lands in
    // the place of an exchange that has timed out.
    uint8_t respFunc = 0;
    void* respPtr = nullptr;
    int respSize = 0;
    std::mutex respMutex;
    SEM_ID syncSem = nullptr;         // signal: the awaited reply has been stored
    // One exchange (or a whole download) with the panel's processor at a
    // time (fpanelDrv_take; a binary semaphore used as a lock); respMutex
    // is taken inside it.
    SEM_ID guardSem = nullptr;
    SEM_ID startSem = nullptr;        // signal: the receive task has opened its port
    SEM_ID doneSem = nullptr;         // signal: given by the receive task as it ends
    std::atomic<bool> keyEnabled[FP_DRV_NUM_KEYS] = {};
    std::atomic<bool> keyReptEnabled[FP_DRV_NUM_KEYS] = {};
    std::atomic<bool> rpgEnabled{false};
    std::atomic<bool> rpgSwitchEnabled{false};
    std::atomic<int16_t> funcErr{0}, fmtErr{0}, discard{0};
};

void fpanelDrv_take(FPanelDrvInst_t* drv);
void fpanelDrv_give(FPanelDrvInst_t* drv);
// A query under the guard (the caller holds it): writes `msg`, waits up to
// `timeoutSec` for the reply of function `replyFunc` stored through `reply`
// (`replySize` bytes for text); 0 or FP_DRV_NO_REPLY.
int fpanelDrv_exchange(FPanelDrvInst_t* drv, const char* msg, size_t len, uint8_t replyFunc, void* reply,
                       int replySize, int timeoutSec);
// Handles one line the processor sent (the receive task calls it).
void fpanelDrv_processMessage(FPanelDrvInst_t* drv, const char* line, int length);

int fpanelDrv_fwUpdate(FPanelDrvInst_t* drv, uint8_t* image, int length, FP_DRV_UPD_TYPE type);
int fpanelDrv_fwUpdateFromFile(FPanelDrvInst_t* drv, const char* fileName, FP_DRV_UPD_TYPE type);
