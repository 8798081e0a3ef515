// The host board powered up on the virtual clock with the in-memory network:
// the bring-up and the NV settings the LAN tests share.
#pragma once

#include <cstring>
#include <string>

#include "bsp/board_support.h"
#include "bsp/lan/lan_config.h"
#include "bsp/lan/net_start.h"
#include "bsp/nv_store.h"
#include "platform/board_host.h"
#include "platform/net/net_memory.h"

// After kernelInit: the board, the boot parameters and a fresh in-memory
// network whose MAC address is stored in the NV items.
inline MemoryNetStack* lanBoardUp() {
    sysHwInitReset();
    boardHostReset();
    sysHwInit();
    sysHwInit2();
    bootParamsReset();
    netStartReset();
    auto* net = new MemoryNetStack;
    netStackSet(net);
    sysNvRamSet(reinterpret_cast<const char*>(net->mac), 6, NV_MAC_ADDRESS);
    return net;
}

// After kernelShutdown.
inline void lanBoardDown(MemoryNetStack* net) {
    netStackSet(nullptr);
    delete net;
    bootParamsReset();
}

inline void storeBootLine(const std::string& line) {
    char stored[NV_BOOT_LINE_SIZE] = {};
    std::memcpy(stored, line.data(), line.size());
    sysNvRamSet(stored, NV_BOOT_LINE_SIZE, NV_BOOT_LINE);
    bootParamsReset();
}

inline void storeNetworkFlags(unsigned char flags) {
    sysNvRamSet(reinterpret_cast<const char*>(&flags), 1, NV_NETWORK_FLAGS);
}
