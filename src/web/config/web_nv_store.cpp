#include "src/web/config/web_nv_store.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "bsp/board_support.h"
#include "bsp/lan/lan_config.h"
#include "bsp/lan/netbios.h"
#include "bsp/nv_store.h"
#include "platform/bus.h"
#include "platform/kernel.h"
#include "platform/net/net_stack.h"
#include "platform/sys_lib.h"
#include "src/lan/lan_factory_settings.h"
#include "src/web/config/web_identity.h"
#include "src/web/config/web_settings.h"

namespace {

constexpr uint32_t BOOT_ROM = 0xFFFF0000;
constexpr int FRIENDLY_SIZE = 40;
constexpr int SERIAL_SIZE = 32;

SEM_ID nvRamSem = nullptr;   // a factory reset and a reboot, so that neither starts while the other runs
// The board layer's shared result buffers (boot parameters, resolver texts)
// while a web task copies out of them or writes the item behind them.
std::mutex boardTextLock;

std::string boardText(const char* (*read)()) {
    std::lock_guard<std::mutex> guard(boardTextLock);
    return read();
}

std::string nvText(int (*read)(char*, int), int size) {
    std::string buffer(std::size_t(size) + 1, '\0');
    if (read(buffer.data(), size) != 0) return "";
    return std::string(buffer.c_str());
}

uint32_t dnsNumber(const std::string& text) {
    unsigned char quad[4];
    return ipStringToQuad(text.c_str(), quad) ? ipStringToInteger(quad) : 0;
}

int low8(int value) { return value & 0xFF; }

void writeFriendlyName(const std::string& name) {
    char field[FRIENDLY_SIZE] = {};
    std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), FRIENDLY_SIZE));
    kmcbNvFriendlyNameWrite(field, FRIENDLY_SIZE);
}

// A name a user gave survives the reset; one still holding the model's
// default, or none, is replaced.
void resetFriendlyName() {
    const std::string stored = getNVFriendlyName();
    if (!stored.empty() && stored.compare(0, 6, getWebNvFriendlyName().substr(0, 6)) != 0) return;
    char name[FRIENDLY_SIZE * 3];
    std::snprintf(name, sizeof name, "%s %.32s (%.32s)", LAN_FACTORY_FRIENDLY_MAKER, getWebNvFriendlyName().c_str(),
                  getWebNvProductSerialNumber().c_str());
    writeFriendlyName(name);
}

}  // namespace

// ---- lock, defaults, reset ----------------------------------------------------------

void nvInitData() {
    if (nvRamSem == nullptr) nvRamSem = semBCreate(SEM_Q_FIFO, SEM_FULL);
    kmcbConvertClearWebPassword();
}

void nvLock() {
    if (nvRamSem) semTake(nvRamSem, WAIT_FOREVER);
}
void nvUnlock() {
    if (nvRamSem) semGive(nvRamSem);
}
void nvSaveData() {}
void nvCorruptChecksum() {}

std::string getDefaultHostname() { return getInstHostname(); }

uint32_t getDefaultIPAddress() {
    const std::array<uint8_t, 6> mac = getNvMACAddress();
    return 0xC0A80000u | uint32_t(mac[4]) << 8 | mac[5];
}

void nvResetDataDefaults() {
    setDHCPState(1);
    const char flags = char(LAN_FACTORY_NETWORK_FLAGS);
    sysNvRamSet(&flags, 1, NV_NETWORK_FLAGS);
    const uint32_t address = getDefaultIPAddress();
    std::printf("defaultAddress %x\n", unsigned(address));
    setIPAddress(address);
    setSubnetMask(LAN_FACTORY_SUBNET_MASK);
    setDefaultGateway(0);
    setHostname(getDefaultHostname());
    setDomainName("");
    setDNSServer(0);
    setDNSServer2(0);
    setDNSServer3(0);
    setGPIBAddress(LAN_FACTORY_GPIB_ADDRESS);
    setPassword(LAN_FACTORY_WEB_PASSWORD);
    resetFriendlyName();
}

void nvResetData(int reboot) {
    nvLock();
    nvResetDataDefaults();
    if (reboot == 0) {
        nvUnlock();
        return;
    }
    taskDelay(sysClkRateGet() / 2 + 1);
    instrReboot();   // the lock stays taken: no other reset or reboot starts before it
}

// ---- flags ----------------------------------------------------------------------------

int getNvDHCPState() { return kmcbGetNvDHCPState(); }
void setDHCPState(int on) { kmcbSetDHCPState(low8(on)); }
int getNvAutoIPState() { return kmcbGetNvAutoIPState(); }
void setAutoIPState(int on) { kmcbSetAutoIPState(low8(on)); }
int getNvStaticState() { return kmcbGetNvStaticState(); }
void setStaticState(int on) { kmcbSetStaticState(low8(on)); }
int getNvDynamicDNSState() { return kmcbGetNvDynamicDNSState(); }
void setDynamicDNSState(int on) { kmcbSetDynamicDNSState(low8(on)); }
int getNvDNSOverrideState() { return kmcbGetNvDNSOverrideState(); }
void setDNSOverrideState(int on) { kmcbSetDNSOverrideState(low8(on)); }
int getNvNetBIOSState() { return kmcbGetNvNetBIOSState(); }

void setNetBIOSState(int on) {
    kmcbSetNetBIOSState(low8(on));
    if (low8(on)) start_netbios();
    else stop_netbios();
}

int getCurNetBIOSState() { return kmcbGetCurNetBIOSState(); }
int getNvMediaSenseState() { return kmcbGetNvMediaSenseState(); }

void setMediaSenseState(int on) {
    kmcbSetMediaSenseState(low8(on));
    if (low8(on)) start_media_sense();
    else stop_media_sense();
}

int getCurMediaSenseState() { return kmcbGetCurMediaSenseState(); }
int getNvKeepAliveState() { return kmcbGetNvKeepAliveState(); }
void setKeepAliveState(int on) { kmcbSetKeepAliveState(low8(on)); }
int getNvKeepAliveValue() { return kmcbGetNvKeepAliveValue(); }
void setKeepAliveValue(int value) { kmcbSetKeepAliveValue(value); }

// ---- addresses ----------------------------------------------------------------------------

uint32_t getNvIPAddress() {
    std::lock_guard<std::mutex> guard(boardTextLock);
    return kmcbGetNvIPAddress();
}
void setIPAddress(uint32_t address) {
    std::lock_guard<std::mutex> guard(boardTextLock);
    kmcbSetIPAddress(address);
}
uint32_t getCurIPAddress() { return kmcbGetCurIPAddress(); }
uint32_t getNvSubnetMask() {
    std::lock_guard<std::mutex> guard(boardTextLock);
    return kmcbGetNvSubnetMask();
}
void setSubnetMask(uint32_t mask) {
    std::lock_guard<std::mutex> guard(boardTextLock);
    kmcbSetSubnetMask(mask);
}
uint32_t getCurSubnetMask() { return kmcbGetCurSubnetMask(); }
uint32_t getNvDefaultGateway() {
    std::lock_guard<std::mutex> guard(boardTextLock);
    return kmcbGetNvDefaultGateway();
}
void setDefaultGateway(uint32_t address) {
    std::lock_guard<std::mutex> guard(boardTextLock);
    kmcbSetDefaultGateway(address);
}
uint32_t getCurDefaultGateway() { return kmcbGetCurDefaultGateway(); }
uint32_t getNvDNSServer() { return kmcbGetNvDNSServer(); }
uint32_t getNvDNSServer2() { return kmcbGetNvDNSServer2(); }
uint32_t getNvDNSServer3() { return kmcbGetNvDNSServer3(); }
void setDNSServer(uint32_t address) { kmcbSetDNSServer(address); }
void setDNSServer2(uint32_t address) { kmcbSetDNSServer2(address); }
void setDNSServer3(uint32_t address) { kmcbSetDNSServer3(address); }
uint32_t getCurDNSServer() { return dnsNumber(boardText(kmcbGetCurDNSServer)); }
uint32_t getCurDNSServer2() { return dnsNumber(boardText(kmcbGetCurDNSServer2)); }
uint32_t getCurDNSServer3() { return dnsNumber(boardText(kmcbGetCurDNSServer3)); }
std::string getCurDNSServers() { return boardText(kmcbGetCurDNSServers); }

// ---- names, password, identity --------------------------------------------------------------

std::string getNvHostname() { return boardText(kmcbGetNvHostname); }

void setHostname(const std::string& name) {
    std::lock_guard<std::mutex> guard(boardTextLock);
    kmcbSetHostname(name.c_str());
}

std::string getCurHostname() {
    char name[128];
    kmcbGetCurHostname(name);
    return name;
}

std::string getNvDomainName() { return boardText(kmcbGetNvDomainName); }

void setDomainName(const std::string& name) {
    std::lock_guard<std::mutex> guard(boardTextLock);
    kmcbSetDomainName(name.c_str());
}

std::string getCurDomainName() { return boardText(kmcbGetCurDomainName); }

void setPassword(const char* password) { kmcbSetWebPassword(password); }
bool webPasswordMatches(const char* entry) { return entry != nullptr && kmcbWebPasswordMatches(entry); }
bool webPasswordLowerCaseIsDefault() { return kmcbWebPasswordLowerCaseIsDefault(); }

int getNvGPIBAddress() {
    char address[2] = {};
    if (kmcbNvGpibAdrRead(address, 1) != 0) return 0;
    return static_cast<unsigned char>(address[0]);
}

void setGPIBAddress(int address) {
    const char byte = char(low8(address));
    kmcbNvGpibAdrWrite(&byte, 1);
}

int getNvLANSpeed() {
    char b[3] = {};
    if (sysNvRamGet(b, 2, NV_LAN_SPEED) != 0) return 0;
    return int(static_cast<unsigned char>(b[0])) << 8 | static_cast<unsigned char>(b[1]);
}

void setLANSpeed(int speed) {
    const char b[2] = {char(speed >> 8), char(speed)};
    sysNvRamSet(b, 2, NV_LAN_SPEED);
}

int getCurLANSpeed() {
    const uint16_t link = netStack() ? netStack()->phyPartnerAbility() : 0;
    if (link & 0x100) return 4;
    if (link & 0x80) return 3;
    if (link & 0x40) return 2;
    if (link & 0x20) return 1;
    return 0;
}

std::string getNVFriendlyName() { return nvText(kmcbNvFriendlyNameRead, FRIENDLY_SIZE); }
void setNVFriendlyName(const std::string& name) { writeFriendlyName(name); }

std::string getNvProductSerialNumber() {
    char serial[SERIAL_SIZE + 1] = {};
    if (kmcbNvProductSerialNumberRead(serial, SERIAL_SIZE) != 0 ||
        !std::isalnum(static_cast<unsigned char>(serial[0])))
        return "None";
    return serial;
}

void setNvProductSerialNumber(const std::string& serial) {
    char field[SERIAL_SIZE] = {};
    std::memcpy(field, serial.data(), std::min<std::size_t>(serial.size(), SERIAL_SIZE));
    kmcbNvProductSerialNumberWrite(field, SERIAL_SIZE);
}

std::array<uint8_t, 6> getNvMACAddress() {
    char mac[7] = {};
    kmcbNvMacRead(mac, 6);
    std::array<uint8_t, 6> out{};
    for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(mac[i]);
    return out;
}

std::string getNvBoardSerialNumber() { return nvText(kmcbNvSerialNumRead, SERIAL_SIZE); }

// The boot ROM begins with a text, then its revision (a carriage return ends it).
std::string getCurBootromRevision() {
    uint32_t at = BOOT_ROM;
    for (int i = 0; i < 101 && busRead8(at) != 0; ++i) ++at;
    ++at;
    std::string revision;
    for (int i = 0; i < 39; ++i) {
        const char c = char(busRead8(at + uint32_t(i)));
        if (c == '\0' || c == '\r') break;
        revision += c;
    }
    return revision;
}

std::string getCurHardwareRevision() { return std::to_string(sysBoardCfgGetSet(0) & 0x0F); }

// A reboot of the whole system (its hooks run first), as the host
// processor's reboot does: the board's reset line alone restarts nothing.
void instrReboot() { reboot(0); }
