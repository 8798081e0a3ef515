// Address configuration of the Ethernet interface: DHCP, then a link-local
// address (Auto-IP), then the stored static address, each only when enabled;
// every address is probed with ARP before it is taken, and a link-local
// address is defended while in use.  Afterwards the resolver, the NetBIOS
// name service and media sensing are started.
#pragma once

#include <cstdint>

#include "bsp/lan/boot_line.h"

// Status word of a configuration run.
constexpr int NET_STATUS_STARTED = 0;
constexpr int NET_STATUS_DEVICE = 1;
constexpr int NET_STATUS_LINK = 2;
constexpr int NET_STATUS_ATTACHED = 3;
constexpr int NET_STATUS_CONFIGURED = 4;
constexpr int NET_STATUS_NO_DEVICE = -1;
constexpr int NET_STATUS_ATTACH_FAILED = -2;
constexpr int NET_STATUS_NO_ADDRESS = -3;
constexpr int NET_STATUS_NO_TASK = -4;

constexpr int BOOT_FLAG_DHCP = 0x40;

constexpr int netStartupCheckPriority = 100;
constexpr int netStartupCheckStackSize = 10000;

// Runs the configuration in the caller's task (runHere non-zero) or in tNetStart.
int deferredNetworkStart(volatile int* status, BOOT_PARAMS* params, int runHere, uint32_t dns2, uint32_t dns3);
int restartNetwork(volatile int* status, uint32_t dns2, uint32_t dns3);

int ipSetup(BOOT_PARAMS* params);
int tryDHCP(BOOT_PARAMS* params, uint32_t* mask);
int tryAUTOIP(BOOT_PARAMS* params, uint32_t* mask);
int tryManual(BOOT_PARAMS* params, uint32_t* mask);
// 0 free, 1 in use (the other station's Ethernet address in macOut), -1 no probe possible.
int dupIPAddrDetect(uint32_t address, uint8_t* macOut);
bool addressConflictMonitoring(const uint8_t* frame, int length);
bool inspectEthernetInputForARP(const uint8_t* frame, int length);

int resolvDhcpcConfig(const BOOT_PARAMS* params);
int resolvDhcpcConfigOverride(const BOOT_PARAMS* params, uint32_t dns2, uint32_t dns3);
int resolvNoDhcpcConfig(uint32_t dns2, uint32_t dns3);
void dhcpcEventHookRtn(int event);

// Link-local address lost to a conflict in the previous run (0: none).
uint32_t netStartAddressNotToTry();
uint32_t netStartBroadcastAddress();   // from the lease, 0 when none
const char* netStartNetbiosScope();    // from the lease, empty when none
void netStartReset();                  // forgets all run state (tests)
