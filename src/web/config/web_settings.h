// The LAN and web settings as the web pages print and take them: dotted
// addresses, "ON"/"OFF", decimal numbers; the flag that changed network
// settings wait for a restart (applyRequired); the address conversions, the
// password helpers, the reset and reboot tasks, the LAN status the LAN
// manager drives and the print-out of the LAN settings at network start.
//
// Every getter returns an owned string.  Values from outside are inserted
// into a page only escaped for their place (qzl/webserver/http_server.h).
#pragma once

#include <cstdint>
#include <string>

// ---- getters and setters ---------------------------------------------------------------
std::string getWebNvStaticState();
int getWebNvStaticStateInt();
void setWebStaticState(int on);
std::string getWebNvDHCPState();
int getWebNvDHCPStateInt();
void setWebDHCPState(int on);
std::string getWebNvAutoIPState();
int getWebNvAutoIPStateInt();
void setWebAutoIPState(int on);
std::string getWebNvIPAddress();
std::string getWebCurIPAddress();
void setWebIPAddress(const unsigned char* quad);
std::string getWebNvSubnetMask();
std::string getWebCurSubnetMask();
void setWebSubnetMask(const unsigned char* quad);
std::string getWebNvDefaultGateway();
std::string getWebCurDefaultGateway();
void setWebDefaultGateway(const unsigned char* quad);
std::string getWebNvDynamicDNSState();
int getWebNvDynamicDNSStateInt();
void setWebDynamicDNSState(int on);
std::string getWebNvDNSOverrideState();   // "USE STATIC" / "USE DHCP"
int getWebNvDNSOverrideStateInt();
void setWebDNSOverrideState(int on);
std::string getWebNvDNSServer();
std::string getWebCurDNSServer();
std::string getWebNvDNSServer2();
std::string getWebCurDNSServer2();
std::string getWebNvDNSServer3();
std::string getWebCurDNSServer3();
void setWebDNSServer(const unsigned char* quad);
void setWebDNSServer2(const unsigned char* quad);
void setWebDNSServer3(const unsigned char* quad);
std::string getWebCurDNSServers();
std::string getWebNvHostname();
std::string getWebCurHostname();
std::string getWebFullyQualifiedHostname();
std::string getWebHostnameOrIP();
void setWebHostname(const std::string& name);
std::string getWebNvDomainName();
std::string getWebCurDomainName();
void setWebDomainName(const std::string& name);
std::string getWebNvNetBIOSState();
int getWebNvNetBIOSStateInt();
std::string getWebCurNetBIOSState();
void setWebNetBIOSState(int on);
std::string getWebNvMediaSenseState();
int getWebNvMediaSenseStateInt();
std::string getWebCurMediaSenseState();
void setWebMediaSenseState(int on);
std::string getWebNvKeepAliveState();
int getWebNvKeepAliveStateInt();
void setWebKeepAliveState(int on);
std::string getWebNvKeepAliveValue();
void setWebKeepAliveValue(int value);
std::string getWebNvGPIBAddress();
void setWebGPIBAddress(int address);
void setWebPassword(const char* password);
std::string getWebNv_FriendlyName();
void setWebNv_FriendlyName(const std::string& name);
std::string getWebNvProductSerialNumber();
std::string getWebNvMACAddress();    // "%02X-%02X-%02X-%02X-%02X-%02X"
std::string getWebUsbAddress();      // "" until start-up hands webInstrument.usbAddress over
void setDHCPManual();
void setDHCPAuto();
int isApplyRequired();
void setApplyRequired(int value);

// ---- password helpers ----------------------------------------------------------------------
int isDefaultPassword();
std::string getlcPasswd(const char* text);
std::string getPWMsg();    // a note while the password in lower case is the default, else ""

// ---- address conversions -------------------------------------------------------------------
// Four decimal octets 0-255 separated by dots, nothing else: true and the
// bytes; false (quad untouched) for any other text.
bool ipStringToQuad(const char* text, unsigned char* quad);
uint32_t ipStringToInteger(const unsigned char* quad);
void ipIntegerToString(char* buffer, uint32_t number);   // at least 16 bytes
std::string ipIntegerToString(uint32_t number);

// ---- actions -----------------------------------------------------------------------------
long startSetFactoryDefaultsTask();
void factoryDefaultsTask();
long startRebootTask();
void startRestartNetworkTask();

// ---- LAN status and start (the LAN manager calls these) --------------------------------------
void changeLanStatusState(int state);
int getLanStatusState();       // 0 no fault, 1 fault
void setDHCPLeaseRenewalFail();
int StartLAN();
void PrintLANSettings();

// Hands the web settings' services to the LAN manager (lanManagerServices).
void webConfigInstall();
