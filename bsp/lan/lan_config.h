// Board-level LAN settings: the LAN items of the NV item store, the boot
// parameters kept as the boot line at its start, the current state of the
// network (address, mask, gateway, resolver, host name), media sensing and
// the one network-event listener through which the LAN code reports to the
// LAN manager.
//
// Stored settings take effect at the next network start.  The boot line holds
// the FTP login: nothing here logs its user or password fields.
#pragma once

#include <cstdint>

#include "bsp/lan/boot_line.h"
#include "platform/kernel.h"

// ---- network events --------------------------------------------------------
constexpr int NET_EVENT_AUTOIP_ADDRESS_LOST = 1;
constexpr int NET_EVENT_NETBIOS_CONFLICT = 2;
constexpr int NET_EVENT_NETBIOS_REFUSED = 3;
constexpr int NET_EVENT_NETBIOS_SCOPE = 4;
constexpr int NET_EVENT_DISCONNECTED = 5;
constexpr int NET_EVENT_RECONNECTED = 6;
constexpr int NET_EVENT_LEASE_INVALID = 7;
constexpr int NET_EVENT_LEASE_NEW = 8;
constexpr int NET_EVENT_STATIC_IN_USE = 11;

using NetworkEventListener = void (*)(int code);
void registerNetworkEventListener(NetworkEventListener listener);
void unregisterNetworkEventListener();
void sendNetworkEvent(int code);

// ---- address helpers ----------------------------------------------------------
void ipAddrIntToString(uint32_t address, char* buffer);          // at least 16 bytes
uint32_t ipAddrStringToInt(const char* text);                    // all ones when not an address
void ipAddrIntToHexString(uint32_t address, char* buffer);       // "%08x", 9 bytes
uint32_t ipAddrHexStringToInt(const char* text);
int hexCharToInt(char c);
void ipAddrIntToChars(uint32_t address, unsigned char* octets);
uint32_t ipAddrCharsToInt(const unsigned char* octets);
uint32_t getRandomSeedValue();
const char* kmcbGetNetworkDevice();
void kmcbSetNetworkDevice(const char* device);

// ---- boot parameters ------------------------------------------------------------
void initializeBootParams();
bool isBootlineValid();
BOOT_PARAMS* kmcbGetBootParams();
BOOT_PARAMS* kmcbGetSysBootParams();     // the record the system booted with
void copyBootParam(BOOT_PARAMS* to, const BOOT_PARAMS* from);
STATUS nvBootParamsLock();
STATUS nvBootParamsUnlock();
// Formats the copy and writes it as the boot line; -1 (nothing written) when
// the formatted line does not fit the 255 bytes of the item.
int nvSaveBootParams();
void bootParamsReset();                  // forgets the copy (tests, NV reset)

uint32_t kmcbGetNvIPAddress();
int kmcbSetIPAddress(uint32_t address);
uint32_t kmcbGetNvSubnetMask();
int kmcbSetSubnetMask(uint32_t mask);
uint32_t kmcbGetNvDefaultGateway();
int kmcbSetDefaultGateway(uint32_t address);
uint32_t kmcbGetNvRemoteHostIPAddress();
int kmcbSetRemoteHostIPAddress(uint32_t address);
// The boot line's text fields: 0 when stored; -1 when the line would not fit
// (nothing stored); BOOT_TEXT_REFUSED for a text the line would not give back
// as it is (a control byte, a blank, a ':' in the remote host name), nothing
// stored.
constexpr int BOOT_TEXT_REFUSED = -2;
const char* kmcbGetNvHostname();
int kmcbSetHostname(const char* name);
const char* kmcbGetNvRemoteHostName();
int kmcbSetRemoteHostName(const char* name);
const char* kmcbGetNvFTPUserName();
int kmcbSetFTPUserName(const char* name);
const char* kmcbGetNvFTPPassword();
int kmcbSetFTPPassword(const char* password);
const char* kmcbGetNvBootFilename();
int kmcbSetBootFilename(const char* name);
int kmcbGetNvBootFlags();
int kmcbSetBootFlags(int flags);

// ---- other NV items ------------------------------------------------------------------
constexpr unsigned char NETFLAG_AUTOIP = 0x01;
constexpr unsigned char NETFLAG_NETBIOS = 0x02;
constexpr unsigned char NETFLAG_MEDIA_SENSE = 0x04;
constexpr unsigned char NETFLAG_KEEPALIVE = 0x08;
constexpr unsigned char NETFLAG_DYNAMIC_DNS = 0x10;
constexpr unsigned char NETFLAG_DNS_OVERRIDE = 0x20;
constexpr unsigned char NETFLAG_DHCP = 0x40;
constexpr unsigned char NETFLAG_STATIC = 0x80;

int kmcbGetNvAutoIPState();
void kmcbSetAutoIPState(int on);
int kmcbGetNvNetBIOSState();
void kmcbSetNetBIOSState(int on);
int kmcbGetNvMediaSenseState();
void kmcbSetMediaSenseState(int on);
int kmcbGetNvKeepAliveState();
void kmcbSetKeepAliveState(int on);
int kmcbGetNvDynamicDNSState();
void kmcbSetDynamicDNSState(int on);
int kmcbGetNvDNSOverrideState();
void kmcbSetDNSOverrideState(int on);
int kmcbGetNvDHCPState();
void kmcbSetDHCPState(int on);
int kmcbGetNvStaticState();
void kmcbSetStaticState(int on);

uint32_t kmcbGetNvDNSServer();
uint32_t kmcbGetNvDNSServer2();
uint32_t kmcbGetNvDNSServer3();
void kmcbSetDNSServer(uint32_t address);
void kmcbSetDNSServer2(uint32_t address);
void kmcbSetDNSServer3(uint32_t address);
const char* kmcbGetNvDomainName();
void kmcbSetDomainName(const char* name);
int32_t kmcbGetNvKeepAliveValue();
void kmcbSetKeepAliveValue(int32_t value);
// The web password is kept as a random salt in NV_WEB_PASSWORD and the
// SHA-256 digest of salt and password (its first 10 characters), never in
// the clear.  The writer also notes whether the password in lower case is
// the factory default.
void kmcbSetWebPassword(const char* password);
// Whether the first 10 characters of `entry` are the stored password (case
// matters; the comparison takes the same time whatever differs).
bool kmcbWebPasswordMatches(const char* entry);
bool kmcbWebPasswordLowerCaseIsDefault();
// A password an older firmware left in the clear becomes the digest form.
void kmcbConvertClearWebPassword();
uint32_t kmcbGetNvAutoIPAddress();
void kmcbSetAutoIPAddress(uint32_t address);

// ---- current state -------------------------------------------------------------------
// Written by the address configuration and the NetBIOS name service, read
// by the queries; one interface.
struct KmcbNetState {
    volatile int ipConfigMethod = 0;         // IP_Config values of the LAN manager
    volatile int gotDNSResolver = -1;        // -1 until the resolver is configured, then 0 or -1
    volatile int netBIOSState = 0;
    volatile uint32_t dhcpLeaseRouter = 0;   // first router of the lease, 0 when none
    volatile int hostnameExists = 0;
    volatile int nameFromNetBIOS = 0;
};
extern KmcbNetState kmcbNet;

uint32_t kmcbGetCurIPAddress();
uint32_t kmcbGetCurSubnetMask();
uint32_t kmcbGetCurDefaultGateway();
const char* kmcbGetCurDNSServer();
const char* kmcbGetCurDNSServer2();
const char* kmcbGetCurDNSServer3();
const char* kmcbGetCurDNSServers();
const char* kmcbGetCurDomainName();
void kmcbGetCurHostname(char* buffer);   // at least 128 bytes
int kmcbHostnameExists();
int kmcbGetCurMediaSenseState();
// Clears the host-name cache and the current-state texts (start of a run).
void lanQueryStateReset();

// ---- media sense --------------------------------------------------------------------
void start_media_sense();
void stop_media_sense();
