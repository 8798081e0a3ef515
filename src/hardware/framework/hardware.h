// The face every board of the meter shows the hardware manager, the shell and
// the diagnostic commands: an identity as attribute/value pairs, a self test
// with named results, a version query, a reboot notification, and printing
// of all of it.
//
// Results in the hardware model: bool, true when done; a board's lasting
// state is its HardwareStatus; the image updates return a Qzl_Happening and
// the USB sensors' link the instrument I/O library's error numbers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Hardware {
public:
    struct SelfTestEntry {
        std::string testName;
        bool pass = false;
        std::string failureReason;   // empty for a passed entry
        // Returns the result.
        bool Set(const char* name, bool result, const char* reason);
    };
    using InfoPair = std::pair<std::string, std::string>;
    using HardwareInfo = std::vector<InfoPair>;
    using SelfTestInfo = std::vector<SelfTestEntry>;

    static constexpr const char* infoAttrName = "Name";
    static constexpr const char* infoAttrPartNum = "Part Number";
    static constexpr const char* infoAttrSerNum = "Serial Number";
    static constexpr const char* infoAttrFwRev = "Firmware Revision";
    static constexpr const char* infoAttrHwRev = "Hardware Revision";
    static constexpr const char* infoValUnknown = "UNKNOWN";

    Hardware();
    virtual ~Hardware() = default;
    Hardware(const Hardware&) = delete;
    Hardware& operator=(const Hardware&) = delete;

    virtual bool SelfTest() { return true; }
    virtual bool ShowInfo();
    // Reads the identity from the board and rebuilds hardwareInfo.
    virtual bool ReadInfo() = 0;
    virtual bool WriteInfo(std::string infoStr);
    virtual bool ShowSelfTestInfo(bool showFailuresOnly);
    virtual bool GetVersionString(std::string& version, int32_t id);
    virtual void Reboot(int32_t startType);

    bool Initialise() { return true; }
    bool Lock() { return true; }
    bool Unlock() { return true; }
    const std::string& GetName() const { return infoValName; }
    // "attr,value,attr,value..." in list order; false (and empty) without an identity.
    bool GetInfo(std::string& info) const;
    bool GetInfo(HardwareInfo& info) const;
    bool GetSelfTestInfo(SelfTestInfo& info) const;
    // Appends every comma-separated piece (empty ones too); the number of
    // entries in infoVals.
    uint8_t GetInfoVals(std::string infoStr, std::vector<std::string>& infoVals);

protected:
    HardwareInfo hardwareInfo;
    SelfTestInfo selfTestInfo;
    std::string infoValName;
    std::string infoValPartNum;
    std::string infoValSerNum;
};
