#include "platform/factory_identity.h"

#include <array>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/board_i2c.h"
#include "platform/host_config.h"

namespace {

// The items' places in the NV store: the product serial number, and the
// option string in the first reserved field of the product area.
constexpr int kSerialOffset = 379;
constexpr int kOptionsOffset = 512 + 80;
constexpr size_t kItemBytes = 32;
// The GPIB address a meter leaves the factory with (one byte of the NV
// store): 15, the address the instrument falls back to.
constexpr int kGpibAddressOffset = 292;
constexpr uint8_t kFactoryGpibAddress = 15;
// The MAC address's six bytes; in its first byte bit 0 marks a multicast
// address and bit 1 a locally administered one.
constexpr int kMacOffset = 256;
constexpr int kMacBytes = 6;
constexpr uint8_t kMulticastBit = 0x01, kLocalBit = 0x02;

// Chosen: the meter's serial number, and the battery option (001), the one
// option the instrument names.
constexpr const char* kDefaultSerial = "DUO0000001";
constexpr const char* kDefaultOptions = "001";

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Empty when `value` fits an item: printable ASCII, 1 to 32 characters.
std::string valueFault(const std::string& value) {
    if (value.empty()) return "empty value";
    if (value.size() > kItemBytes) return "longer than 32 characters";
    for (unsigned char c : value)
        if (c < 0x20 || c > 0x7e) return "not printable ASCII";
    return "";
}

// A MAC address a LAN takes for a station of its own: unicast and not zero.
bool soundMac(const std::array<uint8_t, kMacBytes>& mac) {
    bool zero = true;
    for (uint8_t b : mac) zero = zero && b == 0;
    return !zero && (mac[0] & kMulticastBit) == 0;
}

void putItem(SerialEeprom& nv, int offset, const std::string& text) {
    for (size_t i = 0; i < kItemBytes; ++i) nv.poke(offset + int(i), i < text.size() ? uint8_t(text[i]) : 0);
}

}  // namespace

bool factoryIdentityParse(const std::string& text, FactoryIdentity* identity, std::string* why) {
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? "" : trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
        std::string* item = key == "serial_number" ? &identity->serialNumber
                            : key == "options"     ? &identity->options
                                                   : nullptr;
        std::string fault = eq == std::string::npos ? "not \"key = value\""
                            : item == nullptr       ? "unknown key \"" + key + "\""
                                                    : valueFault(value);
        if (!fault.empty()) {
            *why = "factory.conf line " + std::to_string(number) + ": " + fault;
            return false;
        }
        *item = value;
    }
    return true;
}

bool factoryIdentityRead(FactoryIdentity* identity, std::string* why) {
    *identity = FactoryIdentity{kDefaultSerial, kDefaultOptions};
    std::ifstream f(hostStatePath("factory.conf"));
    if (!f) return true;
    std::ostringstream text;
    text << f.rdbuf();
    return factoryIdentityParse(text.str(), identity, why);
}

void factoryIdentityWrite(SerialEeprom& nv, const FactoryIdentity& identity) {
    putItem(nv, kSerialOffset, identity.serialNumber);
    putItem(nv, kOptionsOffset, identity.options);
    nv.poke(kGpibAddressOffset, kFactoryGpibAddress);
}

void factoryMacEnsure(SerialEeprom& nv) {
    std::array<uint8_t, kMacBytes> mac{};
    for (int i = 0; i < kMacBytes; ++i) mac[size_t(i)] = nv.peek(kMacOffset + i);
    if (soundMac(mac)) return;
    // The factory address of the LAN is 192.168 and the last two bytes: they
    // are drawn again while they would make it the network's own address or
    // its broadcast.
    std::random_device random;
    do {
        for (uint8_t& b : mac) b = uint8_t(random());
    } while ((mac[4] == 0 && mac[5] == 0) || (mac[4] == 0xff && mac[5] == 0xff));
    mac[0] = uint8_t((mac[0] & ~kMulticastBit) | kLocalBit);
    for (int i = 0; i < kMacBytes; ++i) nv.poke(kMacOffset + i, mac[size_t(i)]);
}
