// The LAN queries' source in the instrument: the LAN manager.  Before the
// manager exists the queries answer as for a LAN that is not running.
#include <string>

#include "src/lan/lan_manager.h"
#include "src/scpi/lan_queries.h"

namespace {
void copyText(const std::string& from, char* text, size_t size) {
    size_t n = from.size() < size - 1 ? from.size() : size - 1;
    from.copy(text, n);
    text[n] = '\0';
}

const LanQuerySource lanManagerSource = {
    [] { return lanManager ? lanManager->GetNvIPAddress() : 0u; },
    [] { return lanManager ? lanManager->GetNvSubnetMask() : 0u; },
    [] { return lanManager ? lanManager->GetNvDefaultGateway() : 0u; },
    [] { return lanManager ? lanManager->GetCurIPAddress() : 0u; },
    [] { return lanManager ? lanManager->GetCurSubnetMask() : 0u; },
    [] { return lanManager ? lanManager->GetCurDefaultGateway() : 0u; },
    [](char* text, size_t size) {
        std::string mac;
        if (lanManager) lanManager->GetCurMACAddress(mac);
        copyText(mac, text, size);
    },
    [] { return lanManager != nullptr && lanManager->HostnameExists(); },
    [](char* text, size_t size) { copyText(lanManager ? lanManager->GetCurHostname() : std::string(), text, size); },
    [](char* text, size_t size) { copyText(lanManager ? lanManager->GetCurDomainName() : std::string(), text, size); },
    [] { return lanManager != nullptr && lanManager->RestartNetwork(); },
};
}  // namespace

const LanQuerySource* lanQuerySource = &lanManagerSource;
