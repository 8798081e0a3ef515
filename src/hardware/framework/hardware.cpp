#include "src/hardware/framework/hardware.h"

#include "platform/iolib.h"
#include "src/utils/logging.h"

bool Hardware::SelfTestEntry::Set(const char* name, bool result, const char* reason) {
    testName = name;
    pass = result;
    failureReason = result ? "" : reason;
    return result;
}

Hardware::Hardware() : infoValName(infoValUnknown), infoValPartNum(infoValUnknown), infoValSerNum(infoValUnknown) {}

bool Hardware::ShowInfo() {
    if (hardwareInfo.empty()) return false;
    stdPrintf(1, "Hardware Information:\n");
    for (const auto& [attr, value] : hardwareInfo) stdPrintf(1, "\t%s : %s\n", attr.c_str(), value.c_str());
    return true;
}

bool Hardware::WriteInfo(std::string) { return false; }

bool Hardware::ShowSelfTestInfo(bool showFailuresOnly) {
    if (selfTestInfo.empty()) return false;
    vantor1_printf(logLevelFatal, "%s self test info:\n", infoValName.c_str());
    for (const SelfTestEntry& e : selfTestInfo) {
        if (showFailuresOnly) {
            if (!e.pass) vantor1_printf(logLevelFatal, " - %s: FAILED, %s\n", e.testName.c_str(), e.failureReason.c_str());
        } else {
            vantor1_printf(logLevelFatal, " - %s: %s, %s\n", e.testName.c_str(), e.pass ? "OK" : "FAILED",
                           e.pass ? "" : e.failureReason.c_str());
        }
    }
    return true;
}

bool Hardware::GetVersionString(std::string&, int32_t) { return false; }

void Hardware::Reboot(int32_t) {}

bool Hardware::GetInfo(std::string& info) const {
    info.clear();
    if (hardwareInfo.empty()) return false;
    for (const auto& [attr, value] : hardwareInfo) {
        if (&attr != &hardwareInfo.front().first) info += ',';
        info += attr + ',' + value;
    }
    return true;
}

bool Hardware::GetInfo(HardwareInfo& info) const {
    if (hardwareInfo.empty()) return false;
    info = hardwareInfo;
    return true;
}

bool Hardware::GetSelfTestInfo(SelfTestInfo& info) const {
    if (selfTestInfo.empty()) return false;
    info = selfTestInfo;
    return true;
}

uint8_t Hardware::GetInfoVals(std::string infoStr, std::vector<std::string>& infoVals) {
    size_t from = 0;
    for (;;) {
        size_t comma = infoStr.find(',', from);
        std::string piece = infoStr.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        stdPrintf(1, "Hardware::GetInfoVals(): Found value '%s'.\n", piece.c_str());
        infoVals.push_back(piece);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return static_cast<uint8_t>(infoVals.size());
}
