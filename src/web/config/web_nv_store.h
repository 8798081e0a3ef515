// The web interface's typed view of the LAN and identity settings kept in
// the NV items and the boot parameters (bsp/lan): a reader of the stored
// value (getNv...), a reader of the running value where it can differ
// (getCur...) and a writer (set...) for each, the factory defaults with the
// reset to them, and the lock that serialises a reset and a reboot.
//
// Addresses are 32-bit numbers, first octet in the top byte; flags 0 or 1
// (writers take the low 8 bits).  Texts are returned as owned strings, so
// concurrent requests never share a buffer.  The web password is never
// readable: it is stored as a salted digest and only compared.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// ---- lock, defaults, reset ----------------------------------------------------------
void nvInitData();          // creates the lock; converts a password left in the clear
void nvLock();
void nvUnlock();
void nvSaveData();          // no work: every writer saves its item at once
void nvCorruptChecksum();   // no work
void nvResetDataDefaults();
void nvResetData(int reboot);
std::string getDefaultHostname();
uint32_t getDefaultIPAddress();

// ---- flags of NV_NETWORK_FLAGS ------------------------------------------------------
int getNvDHCPState();
void setDHCPState(int on);
int getNvAutoIPState();
void setAutoIPState(int on);
int getNvStaticState();
void setStaticState(int on);
int getNvDynamicDNSState();
void setDynamicDNSState(int on);
int getNvDNSOverrideState();
void setDNSOverrideState(int on);
int getNvNetBIOSState();
void setNetBIOSState(int on);      // starts or stops the name service at once
int getCurNetBIOSState();
int getNvMediaSenseState();
void setMediaSenseState(int on);   // starts or stops media sensing at once
int getCurMediaSenseState();
int getNvKeepAliveState();
void setKeepAliveState(int on);
int getNvKeepAliveValue();
void setKeepAliveValue(int value);

// ---- addresses ----------------------------------------------------------------------
uint32_t getNvIPAddress();
void setIPAddress(uint32_t address);
uint32_t getCurIPAddress();
uint32_t getNvSubnetMask();
void setSubnetMask(uint32_t mask);
uint32_t getCurSubnetMask();
uint32_t getNvDefaultGateway();
void setDefaultGateway(uint32_t address);
uint32_t getCurDefaultGateway();
uint32_t getNvDNSServer();
uint32_t getNvDNSServer2();
uint32_t getNvDNSServer3();
void setDNSServer(uint32_t address);
void setDNSServer2(uint32_t address);
void setDNSServer3(uint32_t address);
uint32_t getCurDNSServer();    // 0 when the resolver's text is no address
uint32_t getCurDNSServer2();
uint32_t getCurDNSServer3();
std::string getCurDNSServers();

// ---- names, password, identity -------------------------------------------------------
std::string getNvHostname();
void setHostname(const std::string& name);   // at most 19 characters are stored
std::string getCurHostname();
std::string getNvDomainName();
void setDomainName(const std::string& name);
std::string getCurDomainName();
void setPassword(const char* password);
bool webPasswordMatches(const char* entry);   // first 10 characters, case-sensitive
bool webPasswordLowerCaseIsDefault();
int getNvGPIBAddress();
void setGPIBAddress(int address);
int getNvLANSpeed();
void setLANSpeed(int speed);
int getCurLANSpeed();   // 4 100 Mb/s full, 3 100 half, 2 10 full, 1 10 half, 0 none
std::string getNVFriendlyName();
void setNVFriendlyName(const std::string& name);   // at most 40 characters
std::string getNvProductSerialNumber();            // "None" when never programmed
void setNvProductSerialNumber(const std::string& serial);
std::array<uint8_t, 6> getNvMACAddress();
std::string getNvBoardSerialNumber();
std::string getCurBootromRevision();
std::string getCurHardwareRevision();
void instrReboot();
