// The instrument's identity as the web pages and the LXI identification name
// it: model, name, description, host name, firmware, MAC address, build
// time, LXI status; and the web interface's requests to restart the network
// and to switch the LAN identify indication.  Texts are owned strings.
#pragma once

#include <string>

std::string getWebNvFriendlyName();      // the model text, as "*IDN?" gives it
std::string getInstName();               // model + " Power Meter"
std::string getInstDescriptionTitle();
std::string getInstDescription();        // the title until a description is set
void setInstDescription(const std::string& text);
std::string getInstHostname();           // "" while the LAN is down
std::string getInstDomainName();
std::string getInstFullHostname();       // "<em> </em>" without a host name
std::string getInstFirmwareRevision();
std::string getInstMacAdd();
std::string getInstDateTime();           // build date, a space, build time without seconds
std::string getInstLxiStatus();
void initInstMsgTable();
void resetResolvedHostname();
bool LanMgrRestartNetwork();
int InstGetIdent();
void InstSetIdent(bool on);
// 0; -1 (nothing written) without a destination or room; -2 without a
// source (the destination becomes empty).
int safeStringCopy(char* destination, int size, const char* source);
