#include "src/web/config/web_identity.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "src/common/instrument_identity.h"
#include "src/lan/lan_manager.h"
#include "src/utils/version.h"

namespace {

constexpr char DESCRIPTION_TITLE[] = " Jvk Series Power Meter";
constexpr int LXI_MESSAGE_SIZE = 36;

std::mutex identityLock;   // description, messageTable, messagesFilled
std::string description = DESCRIPTION_TITLE;
char messageTable[2][LXI_MESSAGE_SIZE + 1];
bool messagesFilled = false;
std::atomic<int> resolvedHostnameValid{0};

void fillMessages() {
    safeStringCopy(messageTable[0], LXI_MESSAGE_SIZE + 1, "Normal");
    safeStringCopy(messageTable[1], LXI_MESSAGE_SIZE + 1, "Error");
    messagesFilled = true;
}

}  // namespace

std::string getWebNvFriendlyName() { return INSTRUMENT_MODEL; }
std::string getInstName() { return std::string(INSTRUMENT_MODEL) + " Power Meter"; }
std::string getInstDescriptionTitle() { return DESCRIPTION_TITLE; }

std::string getInstDescription() {
    std::lock_guard<std::mutex> guard(identityLock);
    return description;
}

void setInstDescription(const std::string& text) {
    std::lock_guard<std::mutex> guard(identityLock);
    description = text;
}

std::string getInstHostname() { return lanManager ? lanManager->GetCurHostname() : ""; }
std::string getInstDomainName() { return lanManager ? lanManager->GetCurDomainName() : ""; }

std::string getInstFullHostname() {
    const std::string host = getInstHostname();
    if (host.empty()) return "<em> </em>";
    return host + getInstDomainName();
}

std::string getInstFirmwareRevision() {
    char version[32] = {};
    version_getVersion(version);
    return version;
}

std::string getInstMacAdd() {
    std::string mac;
    if (lanManager) lanManager->GetCurMACAddress(mac);
    return mac;
}

std::string getInstDateTime() {
    char date[32] = {}, time[32] = {};
    version_getDate(date);
    version_getTime(time);
    std::string t = time;
    const std::size_t colon = t.rfind(':');
    if (colon != std::string::npos) t.erase(colon);
    return std::string(date) + " " + t;
}

std::string getInstLxiStatus() {
    std::lock_guard<std::mutex> guard(identityLock);
    if (!messagesFilled) fillMessages();
    return messageTable[0];
}

void initInstMsgTable() {
    std::lock_guard<std::mutex> guard(identityLock);
    fillMessages();
}

void resetResolvedHostname() { resolvedHostnameValid = 0; }

bool LanMgrRestartNetwork() { return lanManager != nullptr && lanManager->RestartNetwork(); }
int InstGetIdent() { return lanManager ? lanManager->LanGetIdent() : 0; }

void InstSetIdent(bool on) {
    if (lanManager) lanManager->LanSetIdent(on);
}

int safeStringCopy(char* destination, int size, const char* source) {
    if (destination == nullptr || size <= 0) return -1;
    if (source == nullptr) {
        destination[0] = '\0';
        return -2;
    }
    const std::size_t n = strnlen(source, std::size_t(size - 1));
    std::memcpy(destination, source, n);
    destination[n] = '\0';
    return 0;
}
