/*
 * Runs the front panel's processor through a driver object made by a hook that start-up supplies.
 * The constructor shows the splash, creates and starts the driver, then reads the panel's
 * identity, which ReadInfo caches for the version string and the info list. A firmware update
 * takes the image as one block: UpdateInit makes the buffer, the inherited BuildDefBlockImage
 * fills it, UpdateBlock sends it to the panel and UpdateDone releases it. The methods that talk to
 * the panel check for a missing driver first, because the object exists even when no panel was
 * found.
 */
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "src/utils/logging.h"

namespace {

constexpr int kInitAttempts = 2;

std::string volts(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%2.3f V", double(v));
    return text;
}

}  // namespace

FPanelDrvInst_t* (*FrontPanelIfaceAssembly::makeDriver)() = nullptr;
void (*FrontPanelIfaceAssembly::showSplash)(const char*) = nullptr;

FrontPanelIfaceAssembly::FrontPanelIfaceAssembly() : UpdateManager(nullptr, 0, false) {
    // The hardware initialisation starts here: the splash picture goes up.
    if (showSplash != nullptr) showSplash("Initialising Hardware");
    infoValName = "Front Panel Assembly";
    infoValPartNum = "K4410-61001";
    if (!CreateFPDrv()) {
        vantor1_printf(logLevelFault, "FrontPanelIfaceAssembly::FrontPanelIfaceAssembly(): CreateFPDrv() failed.\n");
        hardwareStatus = HW_STATUS_FP_ERROR;
        return;
    }
    ReadInfo();
    hardwareStatus = HW_STATUS_OKAY;
}

bool FrontPanelIfaceAssembly::CreateFPDrv() {
    fpanelDrv = makeDriver != nullptr ? makeDriver() : nullptr;
    if (fpanelDrv == nullptr) return false;
    fpanelDrv->initialise(fpanelDrv, nullptr, kDriverPriority);
    bool initialised = false;
    // Stops at the first success; a second failure gives up.
    for (int attempt = 0; attempt < kInitAttempts && !initialised; ++attempt)
        initialised = fpanelDrv->init(fpanelDrv) == FP_DRV_OK;
    // fpanelDrv stays set on this path, so a non-null handle does not prove that the panel
    // started; the constructor records the failure in hardwareStatus.
    if (!initialised) return false;
    // From here on failures are only logged: a panel with a dark display still has a working
    // driver for the self test and updates.
    if (fpanelDrv->lcdVccOn(fpanelDrv) != FP_DRV_OK)
        vantor1_printf(logLevelFault, "FrontPanelIfaceAssembly::CreateFPDrv(): fpanelDrv->lcdVccOn() failed.\n");
    if (fpanelDrv->enableLvds(fpanelDrv) != FP_DRV_OK)
        vantor1_printf(logLevelFault, "FrontPanelIfaceAssembly::CreateFPDrv(): fpanelDrv->enableLvds() failed.\n");
    if (fpanelDrv->displayDutyCycle(fpanelDrv, kDutyCycle) != FP_DRV_OK)
        vantor1_printf(logLevelFault,
                       "FrontPanelIfaceAssembly::CreateFPDrv(): fpanelDrv->displayDutyCycle() failed.\n");
    if (fpanelDrv->backlightOn(fpanelDrv) != FP_DRV_OK)
        vantor1_printf(logLevelFault, "FrontPanelIfaceAssembly::CreateFPDrv(): fpanelDrv->backlightOn() failed.\n");
    return true;
}

bool FrontPanelIfaceAssembly::ReadInfo() {
    if (fpanelDrv == nullptr) return false;
    // Read into a local first, so a failed read leaves the cached identity as it was.
    FP_DRV_ID_INFO read{};
    if (fpanelDrv->readInfo(fpanelDrv, &read) != FP_DRV_OK) {
        vantor1_printf(logLevelFault, "FrontPanelIfaceAssembly::ReadInfo(): fpanelDrv->readInfo() failed.\n");
        return false;
    }
    info = read;
    infoValSerNum = info.serialNumber;
    // Rebuilt from empty, because WriteInfo calls this again and the entries would otherwise pile
    // up.
    hardwareInfo.clear();
    hardwareInfo.push_back({infoAttrName, infoValName});
    hardwareInfo.push_back({infoAttrPartNum, infoValPartNum});
    hardwareInfo.push_back({infoAttrSerNum, infoValSerNum});
    hardwareInfo.push_back({infoAttrFwRev, info.fwRevision});
    infoValid = true;
    return true;
}

bool FrontPanelIfaceAssembly::WriteInfo(std::string infoStr) {
    std::vector<std::string> values;
    uint8_t count = GetInfoVals(infoStr, values);
    // The serial number is the only value that can be written; name and part number are fixed in
    // the constructor.
    if (count != 1) {
        vantor1_printf(logLevelFault,
                       "FrontPanelIfaceAssembly::WriteInfo(): Incorrect number of values (expected %d, got %d).\n", 1,
                       int(count));
        return false;
    }
    if (fpanelDrv == nullptr) return false;
    char serial[12] = {};
    // Copies at most 11 characters; the zeroed twelfth byte ends the string. A 13-character serial
    // number loses its last two.
    std::strncpy(serial, values[0].c_str(), sizeof serial - 1);
    if (fpanelDrv->setSerialNumber(fpanelDrv, serial) != FP_DRV_OK) {
        vantor1_printf(logLevelFault, "FrontPanelIfaceAssembly::WriteInfo(): Failed to write assembly info.\n");
        return false;
    }
    // Reading back makes the cached identity show what the panel now reports.
    return ReadInfo();
}

bool FrontPanelIfaceAssembly::SelfTest() {
    selfTestInfo.clear();
    // Records one result and returns it, so that the caller can fold it into passed. The reason
    // text is kept only for a failure.
    auto add = [this](const char* name, bool pass, const std::string& reason) {
        SelfTestEntry e;
        e.Set(name, pass, pass ? "" : reason.c_str());
        selfTestInfo.push_back(e);
        return pass;
    };
    bool passed = true;
    FP_DRV_SELF_TEST_INFO st{};
    if (fpanelDrv == nullptr || fpanelDrv->selfTest(fpanelDrv, &st) != FP_DRV_OK) {
        // Without an answer from the panel each of its checks is still listed, as failed with
        // reason "Comms".
        for (const char* name : {"12V Supply", "A2D Ref Voltage", "Keypad Matrix", "Keypad Int Logic"})
            add(name, false, "Comms");
        passed = false;
    } else {
        // The &= form runs every check even after one has failed. A supply of 11.5 V is below 11.6
        // and is listed as failed with "11.500 V".
        passed &= add("12V Supply", st.supplyVoltage >= 11.6f && st.supplyVoltage <= 12.3f, volts(st.supplyVoltage));
        passed &= add("A2D Ref Voltage", st.adRefVoltage >= 2.3f && st.adRefVoltage <= 2.7f, volts(st.adRefVoltage));
        // One byte longer than the driver's array and zeroed, so the text ends even if the matrix
        // fills its array.
        char matrix[sizeof st.keypadMatrix.matrix + 1] = {};
        std::memcpy(matrix, st.keypadMatrix.matrix, sizeof st.keypadMatrix.matrix);
        passed &= add("Keypad Matrix", st.keypadMatrix.pass != 0, matrix);
        passed &= add("Keypad Interrupt Logic", st.keypadIntLogic == 1, "");
    }
    float therm = 0.0f;
    // A separate request to the driver, so the thermistor can pass although the self-test call
    // failed.
    if (fpanelDrv != nullptr && fpanelDrv->displayThermVoltage(fpanelDrv, &therm) == FP_DRV_OK)
        passed &= add("Thermistor Voltage", therm >= 0.3809f && therm <= 1.666f, volts(therm));
    else
        passed &= add("Thermistor Voltage", false, "FP Comms");
    if (!passed) hardwareStatus = HW_STATUS_SELF_TEST_FAIL;
    return passed;
}

bool FrontPanelIfaceAssembly::GetVersionString(std::string& version, int32_t) {
    version = infoValid ? info.fwRevision : "????";
    return true;
}

Qzl_Happening FrontPanelIfaceAssembly::UpdateInit(DiagUpdateImage image, int32_t blkSize, int32_t appSize) {
    ClearRefusal();
    blockDataCount = 0;
    deviceCleared = false;
    if (image != FPA_APP) {
        vantor1_printf(logLevelFault, "FrontPanelIfaceAssembly::UpdateInit - unknown fpanel image (%d).\n", int(image));
        return hap_fail;
    }
    imageType = UPDATE_NORMAL;
    // A buffer still here means the last update never reached UpdateDone. It is released and this
    // call refused, so the next UpdateInit finds the way clear.
    if (blockData != nullptr) {
        UpdateDone(false);
        vantor1_printf(logLevelFault, "FrontPanelIfaceAssembly::UpdateInit - blockData is non-zero.\n");
        return HAP_settingsConflict;
    }
    // The panel takes its image in one piece, in line with the -1 from GetSectorSize: 4096-byte
    // blocks for a 65536-byte image are refused.
    if (blkSize != appSize || appSize <= 0) {
        vantor1_printf(logLevelFault, "FrontPanelIfaceAssembly::UpdateInit - block size must equal image size.\n");
        return hap_illegalParmValue;
    }
    blockSize = blkSize;
    appImageSize = appSize;
    if (AllocateBlockData(blkSize, blkSize) != hap_OK) {
        UpdateDone(false);
        vantor1_printf(logLevelFault,
                       "FrontPanelIfaceAssembly::UpdateInit - not enough memory to allocate block.\n");
        return hap_outOfMemory;
    }
    return hap_OK;
}

// Only a whole image that arrived as announced goes to the panel.
Qzl_Happening FrontPanelIfaceAssembly::UpdateBlock(int32_t* percentDone) {
    // With 65536 bytes expected and 65000 received, nothing is sent and the refusal names both
    // numbers. A negative count is reported as 0 rather than as a huge unsigned value.
    if (blockData == nullptr || deviceCleared || blockDataCount != appImageSize) {
        vantor1_printf(logLevelFault, "FrontPanelIfaceAssembly::UpdateBlock - firmware update failed.\n");
        if (deviceCleared) Refuse("a device clear cut the image, the panel not changed");
        else RefuseShortImage(uint32_t(std::max(blockDataCount, 0)), uint32_t(appImageSize));
        *percentDone = 0;
        return hap_fail;
    }
    // The driver gets the whole image in one call, so progress goes straight to 100 with no steps
    // between.
    if (fpanelDrv == nullptr || fpanelDrv->fwUpdate(fpanelDrv, blockData, appImageSize, imageType) != FP_DRV_OK) {
        vantor1_printf(logLevelFault, "FrontPanelIfaceAssembly::UpdateBlock - firmware update failed.\n");
        Refuse("the front panel did not take the image");
        *percentDone = 0;
        return hap_fail;
    }
    *percentDone = 100;
    return hap_OK;
}

bool FrontPanelIfaceAssembly::UpdateDone(bool success) {
    // Released after success and failure alike; UpdateInit depends on it to start the next update.
    ReleaseBlockData();
    return success;
}
