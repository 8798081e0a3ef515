/*
 * Brings up the motherboard over memory-mapped registers, then serves its interrupts, self test,
 * identity data and flash update. The constructor fixes the order: registers first, then the latch
 * list and the controls built on their handles, then graphics, and the interrupt last, when the
 * objects its handler uses exist. An interrupt enters through a static routine, and the object
 * empties the status register and passes the sources to handlers kept in one file-wide table. An
 * image update runs through UpdateInit, UpdateBlock and UpdateDone, which share the block buffer,
 * its byte count and the announced size.
 */
#include "src/hardware/motherboardAssembly/MotherboardAssembly.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "bsp/fpga_int.h"
#include "platform/bus.h"
#include "platform/mbregs_table.h"
#include "platform/sys_lib.h"
#include "platform/display_hal.h"
#include "src/display/display.h"
#include "src/display/lcd_driver.h"
#include "src/hardware/frontPanelIfaceAssembly/FrontPanelIfaceAssembly.h"
#include "src/hardware/hardware_manager.h"
#include "src/hardware/motherboardAssembly/mbCtrl/mbRegisters.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/status_haps.h"

namespace {
// The display controller's and the host FPGA's registers from the start of
// the motherboard window.
constexpr uint32_t DISPLAY_REGS_OFFSET = MB_DISPLAY_REGS - MB_WINDOW;
constexpr uint32_t HOST_FPGA_OFFSET = MB_HOST_FPGA - MB_WINDOW;
constexpr uint32_t GPIO_INITIAL = 0x20010000;

// The measurement layer's handlers of the channels' sources (none until registered).
MotherboardAssembly::ChannelInterruptHandlers channelHandlers = {nullptr, nullptr, nullptr};

// Pairs a latch name with a pointer to member instead of a handle, so that one static table serves
// any object; the handle itself is looked up through this at registration.
struct LatchEntry {
    const char* name;
    AddressHandle* MotherboardAssembly::*handle;
};
}  // namespace

MotherboardAssembly::MotherboardAssembly(LatchManager* latchManager, uint32_t baseAddress)
    : UpdateManager(nullptr, 0, false), m_pubBaseAddr(baseAddress) {
    infoValName = "Motherboard Assembly";
    infoValPartNum = "K2203-60003";
    createRegisters();
    pubIntPolarityAH->Write(uint16_t(1));
    // A failure here is only logged and construction goes on, so the rest of the board can still
    // be used.
    if (fpgaIntLibInit() == -1) vantor1_printf(logLevelFault, "fpgaIntLibInit() failed (PUB/GPIB interrupts).\n");
    registerLatches(latchManager);
    createControls();
    graphicsGPIO =
        new MemMapAddress(m_pubBaseAddr + DISPLAY_REGS_OFFSET + mbreg::DISPLAY_GPIO, Address::WO, GPIO_INITIAL);
    graphicsGPIOReg = new MaskedAddressHandle<uint32_t>(graphicsGPIO, 0, 1);
    // With a base address of MB_WINDOW this equals MB_HOST_FPGA + mbreg::SPI_PINS, the address
    // given to the flash control below.
    jamJTAGIOAddr = m_pubBaseAddr + HOST_FPGA_OFFSET + mbreg::SPI_PINS;
    flashCtrl = new MotherboardFlashCtrl(this, MB_HOST_FPGA + mbreg::SPI_PINS, MB_HOST_FPGA + mbreg::SPI_PIN_DIRECTION);
    fpgaVersionAH->Read(fpgaVersionInfo);
    vantor1_printf(logLevelFault, "MotherboardAssembly - MotherBoard FPGA Version is %X .\n", unsigned(fpgaVersionInfo));
    // Has to come after the version read above, which it formats, and after createControls(),
    // which makes the EEPROM driver it reads the revision from. It must come before
    // InitGraphicsController(), which takes that revision.
    ReadInfo();
    // On failure the constructor ends here: video memory is not tested and no interrupt handler is
    // connected, but the registers and controls made so far remain.
    if (InitGraphicsController(motherboardHWRev) != 0) {
        vantor1_printf(logLevelFault, "MotherboardAssembly::MotherboardAssembly(): InitGraphicsController() failed.\n");
        hardwareStatus = HW_STATUS_GRAPHICS_ERROR;
        return;
    }
    uint32_t size = dispHalGetMemSize();
    // The test overwrites the display memory, so it runs once during start-up and its result is
    // kept; SelfTest() reports the stored result and does not repeat the test.
    vmTestResults.pass = TestVideoMemory(display_driver->get_display_origin(), size, &vmTestResults.failedAddr,
                                         &vmTestResults.failedData, &vmTestResults.expectedData);
    vantor1_printf(logLevelInfo, "MotherboardAssembly - GetMemSize %d .\n", int(size));
    // The handler is connected before the interrupt is enabled, so that no interrupt arrives
    // without a routine to serve it. If connecting fails, EnableInterrupt() is not called.
    if (!AddInterruptHandler(InterruptHandlerW, reinterpret_cast<long>(this)))
        vantor1_printf(logLevelFault, "MotherboardAssembly::AddInterruptHandler() failed.\n");
    else
        EnableInterrupt(true);
    hardwareStatus = HW_STATUS_OKAY;
}

// Creates the register objects and the handles that view one field or the whole of a register.
// registerLatches() and createControls() read these handle pointers when they run, so a handle
// created later would reach them unset.
void MotherboardAssembly::createRegisters() {
    pubIntEnable = new MemMapAddress(m_pubBaseAddr + HOST_FPGA_OFFSET + mbreg::HOST_INT_ENABLE, Address::RW, 0);
    pubIntPolarity = new MemMapAddress(m_pubBaseAddr + HOST_FPGA_OFFSET + mbreg::HOST_INT_POLARITY, Address::RW, 0);
    pubIntEnableAH = mbField(pubIntEnable, 2);
    pubIntPolarityAH = mbField(pubIntPolarity, 2);
    // One offset serves two purposes: reading it gives the pending sources, writing it sets the
    // enable mask. The register object below is therefore write-only, and InterruptHandler() reads
    // the status straight from this address.
    midIntStatusAddr = m_pubBaseAddr + mbreg::INT_STATUS;
    midIntEnable = mbRegister(mbreg::INT_STATUS, Address::WO);
    midChopAIntEnableAH = mbField(midIntEnable, 1);
    midChopBIntEnableAH = mbField(midIntEnable, 2);
    midSensAChangeIntEnableAH = mbField(midIntEnable, 3);
    midSensBChangeIntEnableAH = mbField(midIntEnable, 4);
    midOverRangeAIntEnableAH = mbField(midIntEnable, 5);
    midOverRangeBIntEnableAH = mbField(midIntEnable, 6);
    // Covers all the enables at once for ConfigureInterruptPin(), where the field handles above
    // each cover one source.
    midIntEnableCopyAH = mbWhole(midIntEnable);

    // The eight clock registers lie two bytes apart; the first four can be written, the last four
    // only read. For example, i = 5 gives RTC_WRITE0 + 10, read-only.
    for (int i = 0; i < 8; ++i) {
        rtc[i] = mbRegister(mbreg::RTC_WRITE0 + uint32_t(2 * i), i < 4 ? Address::RW : Address::RO);
        rtcAH[i] = mbWhole(rtc[i]);
    }
    recorderOut1 = mbRegister(mbreg::RECORDER_OUT_1, Address::WO);
    recorderOut2 = mbRegister(mbreg::RECORDER_OUT_2, Address::WO);
    recorderOut1AH = mbWhole(recorderOut1);
    recorderOut2AH = mbWhole(recorderOut2);
    // The index is the ADC channel, two bytes per register, so channel 3 is at ADC_FIRST + 6. The
    // names in registerLatches() follow the same index.
    for (int i = 0; i < MotherboardADCCtrl::NUM_OF_ADC_CHANNELS; ++i) {
        adc[i] = mbRegister(mbreg::ADC_FIRST + uint32_t(2 * i), Address::RW);
        adcAH[i] = mbWhole(adc[i]);
    }
    cwAdcConfig = mbRegister(mbreg::CW_ADC_CONFIG, Address::WO);
    triggerSelect = mbRegister(mbreg::TRIGGER_CTRL, Address::WO);
    refCalibrator = mbRegister(mbreg::REF_CALIBRATOR, Address::WO);
    refCalPotMidLoData = mbRegister(mbreg::REF_CAL_POT_DATA, Address::RW);
    refCalPotHiData = mbRegister(mbreg::REF_CAL_POT_COMMAND, Address::RW);
    refCalPotAdd = mbRegister(mbreg::REF_CAL_POT_STROBE, Address::WO);
    cwAdcCtrlStart = mbRegister(mbreg::CW_ADC_START, Address::WO);
    cwAdcCtrlChA = mbRegister(mbreg::CW_ADC_CTRL_A, Address::RW);
    cwAdcCtrlChB = mbRegister(mbreg::CW_ADC_CTRL_B, Address::RW);
    fpgaVersion = mbRegister(mbreg::FPGA_VERSION, Address::RO);
    generalCtrl = mbRegister(mbreg::GENERAL_CTRL, Address::RW);
    triggerSelectAH = mbWhole(triggerSelect);
    refCalibratorAH = mbWhole(refCalibrator);
    refCalPotMidLoDataAH = mbWhole(refCalPotMidLoData);
    refCalPotHiDataAH = mbWhole(refCalPotHiData);
    refCalPotAddAH = mbWhole(refCalPotAdd);
    cwAdcCtrlStartAH = mbWhole(cwAdcCtrlStart);
    cwAdcCtrlChAAH = mbWhole(cwAdcCtrlChA);
    cwAdcCtrlChBAH = mbWhole(cwAdcCtrlChB);
    fpgaVersionAH = mbWhole(fpgaVersion);
    generalCtrlAH = mbWhole(generalCtrl);
    vgaEnable = mbField(generalCtrl, 0);
    fanSpeed = mbField(generalCtrl, 1);
    acPresent = mbField(generalCtrl, 2);
    powerOff = mbField(generalCtrl, 4);
    overTemp = mbField(generalCtrl, 6);
    fanFail = mbField(generalCtrl, 7);
    fanDrv = mbField(generalCtrl, 8);
}

void MotherboardAssembly::registerLatches(LatchManager* latchManager) {
    static const LatchEntry entries[] = {
        {"Recorder 1 Out", &MotherboardAssembly::recorderOut1AH},
        {"Recorder 2 Out", &MotherboardAssembly::recorderOut2AH},
        {"Trigger Select", &MotherboardAssembly::triggerSelectAH},
        {"Ref CAlibrator", &MotherboardAssembly::refCalibratorAH},
        {"Ref CAl Pot Mid Lo Data", &MotherboardAssembly::refCalPotMidLoDataAH},
        {"Ref CAl Pot Hi Data", &MotherboardAssembly::refCalPotHiDataAH},
        {"Ref CAl Pot Address", &MotherboardAssembly::refCalPotAddAH},
        {"FPGA Version", &MotherboardAssembly::fpgaVersionAH},
        {"General Control", &MotherboardAssembly::generalCtrlAH},
    };
    // Indexed like adcAH, so a name moved here would label another channel's reading. The array
    // size rejects a surplus name at compile time, but a missing one would leave a null pointer at
    // the end.
    static const char* const adcNames[MotherboardADCCtrl::NUM_OF_ADC_CHANNELS] = {
        "ADC Plus 1.2 V", "ADC Plus 2.5 V", "ADC Plus 3.3 V", "ADC Plus 5 V", "ADC Plus 12 V",
        "ADC Fan", "ADC Minus 5 V", "ADC Minus 12 V", "ADC Ref TP1", "ADC Ref TP2",
        "ADC Battery Monitor", "ADC Internal Half Scale", "ADC Internal Zero Scale", "ADC Internal Fill Scale"};
    // Without a latch manager the board works as usual and its latches are simply not listed.
    if (latchManager == nullptr) return;
    for (const LatchEntry& e : entries) latchManager->Add({e.name, this->*e.handle});
    for (int i = 0; i < MotherboardADCCtrl::NUM_OF_ADC_CHANNELS; ++i) latchManager->Add({adcNames[i], adcAH[i]});
}

// Builds the control objects on the handles from createRegisters(). The order matters where one
// object is handed to another: the event objects come before the battery and temperature controls,
// and the I2C controls before the drivers that use them.
void MotherboardAssembly::createControls() {
    motherboardADCCtrl = new MotherboardADCCtrl(adcAH, cwAdcCtrlStartAH, cwAdcCtrlChAAH, cwAdcCtrlChBAH, cwAdcConfig);
    motherboardDACCtrl = new MotherboardDACCtrl();
    motherboardRTCCtrl =
        new MotherboardRTCCtrl(rtcAH[0], rtcAH[1], rtcAH[2], rtcAH[3], rtcAH[4], rtcAH[5], rtcAH[6], rtcAH[7]);
    motherboardTriggerControl = new MotherboardTriggerControl(m_pubBaseAddr);
    // Needs motherboardRTCCtrl from just above. Its result is not used here; a failure is logged
    // inside and start-up continues.
    SetSystemTime();
    motherboardSensorACtrl = new MotherboardSensorCtrl(CHANNEL_A, midSensAChangeIntEnableAH);
    motherboardSensorBCtrl = new MotherboardSensorCtrl(CHANNEL_B, midSensBChangeIntEnableAH);
    motherboardChannelAPeakCtrl = new MotherboardPeakCtrl(mbreg::kChannels[0]);
    motherboardChannelBPeakCtrl = new MotherboardPeakCtrl(mbreg::kChannels[1]);
    motherboardChannelACWCtrl =
        new MotherboardCWCtrl(mbreg::kChannels[0], midChopAIntEnableAH, midOverRangeAIntEnableAH);
    motherboardChannelBCWCtrl =
        new MotherboardCWCtrl(mbreg::kChannels[1], midChopBIntEnableAH, midOverRangeBIntEnableAH);
    motherboardNvRAMCtrl = new MotherboardNvRAMCtrl;
    motherboardBatteryEvents = new MotherboardBatteryEvents;
    motherboardBatteryCtrl = new MotherboardBatteryCtrl(MB_WINDOW + mbreg::SMBUS, motherboardBatteryEvents);
    motherboardTempEvents = new MotherboardTempEvents;
    motherboardTempCtrl = new MotherboardTempCtrl(fanFail, overTemp, motherboardTempEvents);
    motherboardFanDrv = new MotherboardFanDrv(fanDrv);
    // Each channel has one I2C control, shared by three drivers: the sensor's EEPROM, the
    // motherboard's EEPROM and the sensor latch.
    i2cCtrlChA = new I2cCtrl(CHANNEL_A, mbreg::I2C_A);
    i2cCtrlChB = new I2cCtrl(CHANNEL_B, mbreg::I2C_B);
    sensorEEPROMCtrlChA = new EEPROMDrv(i2cCtrlChA, M24LC64, SENSOR_EEPROM);
    sensorEEPROMCtrlChB = new EEPROMDrv(i2cCtrlChB, M24LC64, SENSOR_EEPROM);
    mbEEPROMCtrlChA = new EEPROMDrv(i2cCtrlChA, M24LC32A, MB_EEPROM);
    mbEEPROMCtrlChB = new EEPROMDrv(i2cCtrlChB, M24LC32A, MB_EEPROM);
    sensorLatchCtrlChA = new LatchDrv(i2cCtrlChA);
    sensorLatchCtrlChB = new LatchDrv(i2cCtrlChB);
}

// ---- interrupt ------------------------------------------------------------------------------

bool MotherboardAssembly::AddInterruptHandler(void (*routine)(long), long parameter) {
    // Only -1 counts as failure.
    return fpgaIntConnect(routine, parameter) != -1;
}

// The interrupt library calls a plain function with a long, so the constructor passes the object's
// address in that form and it is turned back here. This needs a long at least as wide as a
// pointer.
void MotherboardAssembly::InterruptHandlerW(long assembly) {
    reinterpret_cast<MotherboardAssembly*>(assembly)->InterruptHandler();
}

// Copies the whole set into the file-wide table, so one registration applies to every object of
// this class and replaces the earlier one. A null member means that event is not passed on.
void MotherboardAssembly::SetChannelInterruptHandlers(const ChannelInterruptHandlers& handlers) {
    channelHandlers = handlers;
}

// The measurement is read before the handler is tested, so it is taken from the control on each
// chopper interrupt even while no handler is registered.
void MotherboardAssembly::passChop(MotherboardCWCtrl* cw, channel_t channel) {
    uint32_t low = 0, high = 0;
    cw->readCWMeas(&low, &high);
    if (channelHandlers.chopData != nullptr) channelHandlers.chopData(channel, low, high);
}

// One status can carry several sources, so each bit is tested on its own. With INT_CHOPPER_A and
// INT_OVERRANGE_A both set, chopData is called for channel A first and overRange after it.
void MotherboardAssembly::dispatch(uint16_t status) {
    const ChannelInterruptHandlers& h = channelHandlers;
    if (status & INT_CHOPPER_A) passChop(motherboardChannelACWCtrl, CHANNEL_A);
    if (status & INT_CHOPPER_B) passChop(motherboardChannelBCWCtrl, CHANNEL_B);
    if ((status & INT_SENSOR_A_CHANGE) && h.sensorChange != nullptr) h.sensorChange(CHANNEL_A);
    if ((status & INT_SENSOR_B_CHANGE) && h.sensorChange != nullptr) h.sensorChange(CHANNEL_B);
    if ((status & INT_OVERRANGE_A) && h.overRange != nullptr) h.overRange(CHANNEL_A);
    if ((status & INT_OVERRANGE_B) && h.overRange != nullptr) h.overRange(CHANNEL_B);
}

// Reading the status takes the sources away; it is read until nothing is left.
void MotherboardAssembly::InterruptHandler() {
    // The interrupt is cleared before each status read, not after it: a source that appears after
    // the read can then raise the interrupt again instead of being cleared unseen.
    ClearInterrupt();
    uint16_t status = busRead16(midIntStatusAddr);
    while (status != 0) {
        // While disabled, the sources are still read away but not passed on, so those events are
        // dropped and the loop can still reach zero.
        if (interruptEnabled) dispatch(status);
        ClearInterrupt();
        status = busRead16(midIntStatusAddr);
    }
}

// With clear set, an interrupt left from earlier is dropped first, so the handler does not start
// on an old event.
void MotherboardAssembly::EnableInterrupt(bool clear) {
    if (clear) ClearInterrupt();
    // Set before the hardware enable, because an interrupt arriving between the two lines would
    // otherwise be read away without being dispatched.
    interruptEnabled = true;
    pubIntEnableAH->Write(uint16_t(1));
}

void MotherboardAssembly::DisableInterrupt() {
    // The reverse concern: the flag falls first, so an interrupt that still gets in before the
    // hardware is switched off is emptied but reaches no handler.
    interruptEnabled = false;
    pubIntEnableAH->Write(uint16_t(0));
}

// Replaces the whole enable mask and returns the one before it, so a caller can pass 0 to silence
// the sources and later pass the returned value to restore them.
uint16_t MotherboardAssembly::ConfigureInterruptPin(uint16_t intEnableMask) {
    uint16_t previous = mbRead(midIntEnableCopyAH);
    midIntEnableCopyAH->Write(intEnableMask);
    return previous;
}

// ---- identity, version, self test ----------------------------------------------------------

bool MotherboardAssembly::GetVersionString(std::string& version, int32_t id) {
    char text[16];
    if (id == MID) {
        // At least four hex digits with leading zeros, so 0x1A becomes "001A".
        std::snprintf(text, sizeof text, "%04X", unsigned(fpgaVersionInfo));
    } else if (id == MBVER) {
        // The revision found by the last ReadInfo(), not a fresh EEPROM read.
        std::snprintf(text, sizeof text, "%d", motherboardHWRev);
    } else {
        // An unknown id leaves version unchanged.
        return false;
    }
    version = text;
    return true;
}

// An erased (0xFF) or blank (0x00) revision byte is revision 1.
bool MotherboardAssembly::GetHWRevision(int& revision) {
    uint8_t byte = 0;
    // On a failed read, revision keeps the value the caller had in it.
    if (mbEEPROMCtrlChA == nullptr || !mbEEPROMCtrlChA->Read(&byte, HW_REVISION_ADDRESS, 1)) return false;
    revision = byte == 0xFF || byte == 0x00 ? 1 : byte;
    return true;
}

// The sign is dropped on the way to the EEPROM: -56 is stored as 0xC8 and GetHWRevision() returns
// it as 200.
bool MotherboardAssembly::SetHWRevision(int8_t revision) {
    return mbEEPROMCtrlChA != nullptr && mbEEPROMCtrlChA->Write(static_cast<uint8_t>(revision), HW_REVISION_ADDRESS);
}

// Rebuilds the list from empty, so it can be called again after a write without doubling entries.
// If the revision cannot be read, the list still holds the name, part number and firmware version.
bool MotherboardAssembly::ReadInfo() {
    hardwareInfo.clear();
    hardwareInfo.push_back({infoAttrName, infoValName});
    hardwareInfo.push_back({infoAttrPartNum, infoValPartNum});
    std::string fw;
    GetVersionString(fw, MID);
    hardwareInfo.push_back({infoAttrFwRev, fw});
    if (!GetHWRevision(motherboardHWRev)) {
        vantor1_printf(logLevelFault, "MotherboardAssembly::ReadInfo(): GetHWRevision() failed.\n");
        return false;
    }
    hardwareInfo.push_back({infoAttrHwRev, std::to_string(motherboardHWRev)});
    return true;
}

// A value that is not a decimal number is refused (chosen), nothing written.
bool MotherboardAssembly::WriteInfo(std::string infoStr) {
    std::vector<std::string> values;
    uint8_t count = GetInfoVals(infoStr, values);
    if (count != 1) {
        vantor1_printf(logLevelFault,
                       "MotherboardAssembly::WriteInfo(): Incorrect number of values (expected %d, got %d).\n", 1,
                       int(count));
        return false;
    }
    // Only the first three characters count, enough for any one-byte revision.
    std::string value = values[0].substr(0, 3);
    int revision = 0;
    if (std::sscanf(value.c_str(), "%d", &revision) != 1) {
        vantor1_printf(logLevelFault, "MotherboardAssembly::WriteInfo(): Failed to write assembly info.\n");
        return false;
    }
    // The mask and cast carry the byte through a signed parameter: "200" becomes -56 here and is
    // stored as 0xC8, which reads back as 200.
    if (!SetHWRevision(static_cast<int8_t>(revision & 0xFF))) {
        vantor1_printf(logLevelFault, "MotherboardAssembly::WriteInfo(): Failed to write assembly info.\n");
        return false;
    }
    // Reads the EEPROM again, so the list and motherboardHWRev show what was stored, and a failed
    // read-back fails the write.
    return ReadInfo();
}

// Reports two entries, the LVDS line and the video memory, and passes only if both do. The LVDS
// part needs the front panel, which reads back the level this board drives; lvds starts false and
// becomes true only after both levels were seen.
bool MotherboardAssembly::SelfTest() {
    bool overall = true;
    selfTestInfo.clear();
    char reason[64] = "";
    bool lvds = false;
    auto* fp = hwManager != nullptr ? static_cast<FrontPanelIfaceAssembly*>(
                                          hwManager->GetHardware(HardwareManager::HW_FRONT_PANEL_IFACE_ASSEMBLY))
                                    : nullptr;
    // The null test must stay first, since the other two conditions call through fp.
    if (fp == nullptr || fp->GetHardwareStatus() == FrontPanelIfaceAssembly::HW_STATUS_NOT_PRESENT ||
        fp->GetHardwareStatus() == FrontPanelIfaceAssembly::HW_STATUS_FP_ERROR) {
        std::snprintf(reason, sizeof reason, "Missing FP");
    } else {
        FP_DRV_SELF_TEST_INFO info{};
        FPanelDrvInst_t* drv = fp->GetFPDrvHandle();
        // Drives the line to 1 and then to 0, so a line stuck at either level is found: stuck at 0
        // it fails here with "Read 0, expected 1", stuck at 1 it fails in the second half with
        // "Read 1, expected 0".
        graphicsGPIOReg->Write(uint32_t(1));
        // Tests drv before using it; the second selfTest call below relies on this.
        if (drv == nullptr || drv->selfTest(drv, &info) != FP_DRV_OK) {
            std::snprintf(reason, sizeof reason, "FP Comms");
        } else if (info.lvdsGP0 != 1) {
            std::snprintf(reason, sizeof reason, "Read 0, expected 1");
        } else {
            graphicsGPIOReg->Write(uint32_t(0));
            if (drv->selfTest(drv, &info) != FP_DRV_OK) std::snprintf(reason, sizeof reason, "FP Comms");
            else if (info.lvdsGP0 != 0) std::snprintf(reason, sizeof reason, "Read 1, expected 0");
            else lvds = true;
        }
    }
    SelfTestEntry entry;
    entry.Set("LVDS", lvds, lvds ? "" : reason);
    selfTestInfo.push_back(entry);
    overall = overall && lvds;

    // The buffer is used again, so it is emptied to keep an LVDS message out of a passing video
    // entry.
    reason[0] = '\0';
    if (!vmTestResults.pass)
        std::snprintf(reason, sizeof reason, "Failed at addr=0x%08X, data=0x%04X (expected 0x%04X)",
                      unsigned(vmTestResults.failedAddr), unsigned(vmTestResults.failedData),
                      unsigned(vmTestResults.expectedData));
    SelfTestEntry video;
    video.Set("Video Memory", vmTestResults.pass, reason);
    selfTestInfo.push_back(video);
    overall = overall && vmTestResults.pass;
    // A pass leaves the status alone, so it does not turn an earlier error into HW_STATUS_OKAY.
    if (!overall) hardwareStatus = HW_STATUS_SELF_TEST_FAIL;
    return overall;
}

// Fills the range with 0x5555, then goes upward checking that and writing 0xAAAA, then downward
// checking 0xAAAA and writing 0x5555. The patterns are complements, so each bit is tested as 0 and
// as 1. If two addresses share one cell, the 0xAAAA written at the lower one is found at the
// higher one. The old contents are lost. failedAddr and expectedData are set only on failure,
// while failedData changes with each read.
bool MotherboardAssembly::TestVideoMemory(uint32_t startAddr, uint32_t noOfBytes, uint32_t* failedAddr,
                                          uint16_t* failedData, uint16_t* expectedData) {
    // Less than one 16-bit word passes untested; without this exit, noOfBytes - 2 would wrap
    // around to a huge value below.
    if (noOfBytes < 2) return true;
    for (uint32_t a = startAddr; a < startAddr + noOfBytes; a += 2) busWrite16(a, 0x5555);
    uint32_t last = startAddr + noOfBytes - 2;
    for (uint32_t a = startAddr; a <= last; a += 2) {
        *failedData = busRead16(a);
        if (*failedData != 0x5555) {
            *failedAddr = a;
            *expectedData = 0x5555;
            return false;
        }
        busWrite16(a, 0xAAAA);
    }
    // Starts one word past the end and steps down before each access. For 8 bytes at 0x1000, last
    // is 0x1006 and a starts at 0x1008, so the words visited are 0x1006 down to 0x1000. Testing a
    // > startAddr also ends the loop when startAddr is 0, where an unsigned a >= startAddr would
    // always hold.
    for (uint32_t a = last + 2; a > startAddr;) {
        a -= 2;
        *failedData = busRead16(a);
        if (*failedData != 0xAAAA) {
            *failedAddr = a;
            *expectedData = 0xAAAA;
            return false;
        }
        busWrite16(a, 0x5555);
    }
    return true;
}

// The real-time clock sets the time of day of this system, never the
// host's own clock.  The clock holds this system's time of day as it is
// shown (no zone, no daylight saving): its fields are read as UTC, so the
// system's time is the clock's whatever zone the host gives the process.
bool MotherboardAssembly::SetSystemTime() {
    uint32_t day = 0, date = 0, month = 0, year = 0, sec = 0, min = 0, hour = 0;
    // Needs motherboardRTCCtrl, so it cannot run before createControls() has made it.
    motherboardRTCCtrl->GetRTC(&day, &date, &month, &year, &sec, &min, &hour);
    std::tm t{};
    t.tm_sec = int(sec);
    t.tm_min = int(min);
    t.tm_hour = int(hour);
    t.tm_mday = int(date);
    // std::tm counts months from 0 and years from 1900, while the clock gives months from 1 and
    // years from 2000: month 3 of year 24 becomes tm_mon 2 and tm_year 124, March 2024.
    t.tm_mon = int(month) - 1;
    t.tm_year = int(year) + 100;
    // The clock's day 7 is Sunday, which std::tm counts as 0. timegm() ignores the weekday and day
    // of the year on input, so a wrong weekday in the clock does not shift the time.
    t.tm_wday = day == 7 ? 0 : int(day);
    t.tm_yday = 0;
    t.tm_isdst = 0;
    std::time_t seconds = timegm(&t);
    if (os_clockSetTime(int64_t(seconds), 1000000) == -1) {
        vantor1_printf(logLevelFault, "ERROR: clock_settime() failed.\n");
        return false;
    }
    return true;
}

void MotherboardAssembly::SystemPowerOff() { powerOff->Write(uint16_t(1)); }

// ---- image update ---------------------------------------------------------------------------

Qzl_Happening MotherboardAssembly::UpdateInit(DiagUpdateImage image, int32_t blkSize, int32_t appSize) {
    ClearRefusal();
    // Both are reset for each update, so bytes counted or a device clear seen during an earlier
    // one cannot affect this one.
    blockDataCount = 0;
    deviceCleared = false;
    if (image != MBA_APP) {
        vantor1_printf(logLevelFault, "MotherboardAssembly::UpdateInit - unknown motherboard image (%d).\n", int(image));
        return hap_fail;
    }
    // A buffer still held means the previous update was not finished. It is released, but this
    // call is refused all the same, and the caller has to start again.
    if (blockData != nullptr) {
        UpdateDone(false);
        vantor1_printf(logLevelFault, "MotherboardAssembly::UpdateInit - blockData is non-zero.\n");
        return HAP_settingsConflict;
    }
    // The image travels as one single block, so UpdateBlock() sees all of it in one call.
    if (blkSize != appSize) {
        vantor1_printf(logLevelFault, "MotherboardAssembly::UpdateInit - block size must equal image size.\n");
        return hap_illegalParmValue;
    }
    if (appSize <= 0 || appSize > MAX_IMAGE_SIZE) return hap_illegalParmValue;
    blockSize = blkSize;
    appImageSize = appSize;
    // Rounds up to a multiple of 4 with at least one byte to spare: 10 bytes give 12, and 12 bytes
    // give 16. The limit for the largest image is rounded the same way.
    Qzl_Happening made = AllocateBlockData((blockSize / 4 + 1) * 4, (MAX_IMAGE_SIZE / 4 + 1) * 4);
    if (made != hap_OK) {
        UpdateDone(false);
        vantor1_printf(logLevelFault, "MotherboardAssembly::UpdateInit - not enough memory to allocate block.\n");
        return hap_outOfMemory;
    }
    return hap_OK;
}

// Only a whole image goes to the flash: a block cut by a device clear or
// shorter than announced leaves the flash untouched.
Qzl_Happening MotherboardAssembly::UpdateBlock(int32_t* percentDone) {
    *percentDone = 0;
    // Tested before the length, since a cut image is usually short as well and the refusal should
    // give the device clear as the cause.
    if (deviceCleared) {
        Refuse("a device clear cut the image, flash not changed");
        return hap_fail;
    }
    if (CheckBlock() != hap_OK || blockDataCount != appImageSize) {
        // A negative count is raised to 0 before the cast; -1 would otherwise be reported as
        // 4294967295 bytes.
        RefuseShortImage(uint32_t(std::max(blockDataCount, 0)), uint32_t(appImageSize));
        return hap_fail;
    }
    // Passes the announced image size, not the rounded buffer size, so the padding bytes are not
    // counted as part of the image.
    bool ok = flashCtrl->Update(TakeBlockData(), appImageSize, false);
    if (!ok) Refuse("the board's flash did not take the image");
    *percentDone = ok ? 100 : 0;
    return ok ? hap_OK : hap_fail;
}

// Releases the buffer and returns status unchanged. UpdateInit() also uses it for cleaning up on
// its error paths, where the result is ignored.
bool MotherboardAssembly::UpdateDone(bool status) {
    ReleaseBlockData();
    return status;
}
