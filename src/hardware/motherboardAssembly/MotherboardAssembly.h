// The motherboard as one board of the hardware model: its registers, the
// directory of its controls, the FPGA interrupt dispatch to the channels,
// identity and hardware revision, self test, power-off, VGA output and the
// update of the FPGA's configuration image.
#pragma once

#include <cstdint>
#include <string>

#include "src/drivers/Microchip24LC64I2CDrv.h"
#include "src/drivers/PhilipsPCF8574I2CDrv.h"
#include "src/drivers/i2cCtrl.h"
#include "src/hardware/framework/address.h"
#include "src/hardware/framework/address_handle.h"
#include "src/hardware/framework/hardware.h"
#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/framework/update_manager.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblyADCCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblyDACCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblyRTCCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardAssemblySensorCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardBatteryCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardCWCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardFlashCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardNvRAMCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardPeakCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTempCtrl.h"
#include "src/hardware/motherboardAssembly/mbCtrl/MotherboardTriggerControl.h"

class MotherboardAssembly : public Hardware, public UpdateManager {
public:
    enum HardwareStatus { HW_STATUS_GRAPHICS_ERROR = 0, HW_STATUS_SELF_TEST_FAIL = 1, HW_STATUS_OKAY = 2 };
    enum FwID { MID = 0, MBVER = 1 };
    enum InterruptSource {
        INT_CHOPPER_A = 2, INT_CHOPPER_B = 4, INT_SENSOR_A_CHANGE = 8, INT_SENSOR_B_CHANGE = 16,
        INT_OVERRANGE_A = 32, INT_OVERRANGE_B = 64
    };
    struct VideoMemoryTestResults {
        bool pass = false;
        uint32_t failedAddr = 0;
        uint16_t failedData = 0;
        uint16_t expectedData = 0;
    };
    // The largest configuration image the flash takes.
    static constexpr int32_t MAX_IMAGE_SIZE = 1048576;
    // Where the channel A motherboard EEPROM keeps the hardware revision.
    static constexpr uint16_t HW_REVISION_ADDRESS = 0x0FFF;

    MotherboardAssembly(LatchManager* latchManager, uint32_t baseAddress);
    ~MotherboardAssembly() override = default;

    HardwareStatus GetHardwareStatus() const { return hardwareStatus; }
    bool ReadInfo() override;
    bool WriteInfo(std::string infoStr) override;
    bool SelfTest() override;
    bool GetVersionString(std::string& version, int32_t id) override;
    bool GetHWRevision(int& revision);
    bool SetHWRevision(int8_t revision);
    int GetCurrentMotherboardHWRev() const { return motherboardHWRev; }
    uint16_t GetFpgaVersion() const { return fpgaVersionInfo; }
    uint32_t GetJamJTAGIOAddr() const { return jamJTAGIOAddr; }
    bool SetSystemTime();
    void SystemPowerOff();
    void EnableVgaOutput() { vgaEnable->Write(uint16_t(1)); }
    void DisableVgaOutput() { vgaEnable->Write(uint16_t(0)); }
    bool TestVideoMemory(uint32_t startAddr, uint32_t noOfBytes, uint32_t* failedAddr, uint16_t* failedData,
                         uint16_t* expectedData);
    const VideoMemoryTestResults& GetVideoMemoryTestResults() const { return vmTestResults; }

    MotherboardADCCtrl* GetADCCtrlHandle() { return motherboardADCCtrl; }
    MotherboardDACCtrl* GetDACCtrlHandle() { return motherboardDACCtrl; }
    MotherboardTriggerControl* GetTrigCtrlHandle() { return motherboardTriggerControl; }
    MotherboardRTCCtrl* GetRTCCtrlHandle() { return motherboardRTCCtrl; }
    MotherboardPeakCtrl* GetChannelAPeakCtrlHandle() { return motherboardChannelAPeakCtrl; }
    MotherboardPeakCtrl* GetChannelBPeakCtrlHandle() { return motherboardChannelBPeakCtrl; }
    MotherboardCWCtrl* GetChannelACWCtrlHandle() { return motherboardChannelACWCtrl; }
    MotherboardCWCtrl* GetChannelBCWCtrlHandle() { return motherboardChannelBCWCtrl; }
    MotherboardSensorCtrl* GetChannelASensorCtrlHandle() { return motherboardSensorACtrl; }
    MotherboardSensorCtrl* GetChannelBSensorCtrlHandle() { return motherboardSensorBCtrl; }
    EEPROMDrv* GetChASensEEPROMCtrl() { return sensorEEPROMCtrlChA; }
    EEPROMDrv* GetChBSensEEPROMCtrl() { return sensorEEPROMCtrlChB; }
    EEPROMDrv* GetChAMBEEPROMCtrl() { return mbEEPROMCtrlChA; }
    EEPROMDrv* GetChBMBEEPROMCtrl() { return mbEEPROMCtrlChB; }
    LatchDrv* GetChASensLatchCtrl() { return sensorLatchCtrlChA; }
    LatchDrv* GetChBSensLatchCtrl() { return sensorLatchCtrlChB; }
    MotherboardNvRAMCtrl* GetNvRAMCtrlHandle() { return motherboardNvRAMCtrl; }
    MotherboardBatteryCtrl* GetBatteryCtrlHandle() { return motherboardBatteryCtrl; }
    MotherboardBatteryEvents* GetBatteryEventsHandle() { return motherboardBatteryEvents; }
    MotherboardTempCtrl* GetTempCtrlHandle() { return motherboardTempCtrl; }
    MotherboardTempEvents* GetTempEventsHandle() { return motherboardTempEvents; }
    MotherboardFanDrv* GetFanDrvHandle() { return motherboardFanDrv; }
    MotherboardFlashCtrl* GetFlashCtrlHandle() { return flashCtrl; }
    // The power reference output's control register (0xFFFF on, 0 off).
    AddressHandle* GetRefCalibratorHandle() { return refCalibratorAH; }
    // The reference calibrator's potentiometers: command byte, data word and strobe.
    AddressHandle* GetRefCalPotHiDataHandle() { return refCalPotHiDataAH; }
    AddressHandle* GetRefCalPotMidLoDataHandle() { return refCalPotMidLoDataAH; }
    AddressHandle* GetRefCalPotAddHandle() { return refCalPotAddAH; }

    // What the channels' interrupt sources reach: the measurement layer's
    // handlers, registered at start-up (src/main) before the interrupt is
    // enabled.  A source whose handler is not set is taken and dropped.
    struct ChannelInterruptHandlers {
        void (*chopData)(channel_t channel, uint32_t lowGain, uint32_t highGain);   // a chopper's CW pair
        void (*sensorChange)(channel_t channel);   // a sensor plugged or pulled
        void (*overRange)(channel_t channel);      // the CW path's ADC over range
    };
    static void SetChannelInterruptHandlers(const ChannelInterruptHandlers& handlers);
    bool AddInterruptHandler(void (*routine)(long), long parameter);
    static void InterruptHandlerW(long assembly);
    void InterruptHandler();
    void ClearInterrupt() {}
    void EnableInterrupt(bool clear);
    void DisableInterrupt();
    uint16_t ConfigureInterruptPin(uint16_t intEnableMask);
    // The DAC register of recorder output 1 (recorder 0) or 2 (any other).
    AddressHandle* GetRecorderOutHandle(int recorder) const { return recorder == 0 ? recorderOut1AH : recorderOut2AH; }
    bool IsInterruptEnabled() const { return interruptEnabled; }

    Qzl_Happening UpdateInit(DiagUpdateImage image, int32_t blkSize, int32_t appSize) override;
    Qzl_Happening UpdateBlock(int32_t* percentDone) override;
    bool UpdateDone(bool status) override;
    int32_t GetSectorSize() override { return -1; }

private:
    void createRegisters();
    void registerLatches(LatchManager* latchManager);
    void createControls();
    void dispatch(uint16_t status);
    static void passChop(MotherboardCWCtrl* cw, channel_t channel);

    uint32_t m_pubBaseAddr;
    HardwareStatus hardwareStatus = HW_STATUS_GRAPHICS_ERROR;
    bool interruptEnabled = false;
    int motherboardHWRev = 1;
    uint16_t fpgaVersionInfo = 0;
    uint32_t jamJTAGIOAddr = 0;
    int32_t blockSize = 0;
    int32_t appImageSize = 0;
    VideoMemoryTestResults vmTestResults;

    // Registers of the assembly (window offsets in the register map).
    Address *rtc[8], *recorderOut1, *recorderOut2, *adc[MotherboardADCCtrl::NUM_OF_ADC_CHANNELS], *cwAdcConfig,
        *triggerSelect, *refCalibrator, *refCalPotMidLoData, *refCalPotHiData, *midIntEnable, *refCalPotAdd,
        *cwAdcCtrlStart, *cwAdcCtrlChA, *cwAdcCtrlChB, *fpgaVersion, *generalCtrl, *pubIntEnable, *pubIntPolarity,
        *graphicsGPIO;
    uint32_t midIntStatusAddr = 0;
    AddressHandle *rtcAH[8], *recorderOut1AH, *recorderOut2AH, *adcAH[MotherboardADCCtrl::NUM_OF_ADC_CHANNELS],
        *triggerSelectAH, *refCalibratorAH, *refCalPotMidLoDataAH, *refCalPotHiDataAH, *refCalPotAddAH,
        *cwAdcCtrlStartAH, *cwAdcCtrlChAAH, *cwAdcCtrlChBAH, *fpgaVersionAH, *generalCtrlAH;
    AddressHandle *midChopAIntEnableAH, *midChopBIntEnableAH, *midSensAChangeIntEnableAH, *midSensBChangeIntEnableAH,
        *midOverRangeAIntEnableAH, *midOverRangeBIntEnableAH, *midIntEnableCopyAH, *pubIntEnableAH, *pubIntPolarityAH;
    AddressHandle *vgaEnable, *fanSpeed, *acPresent, *powerOff, *overTemp, *fanFail, *fanDrv;
    AddressHandle* graphicsGPIOReg;

    MotherboardADCCtrl* motherboardADCCtrl = nullptr;
    MotherboardDACCtrl* motherboardDACCtrl = nullptr;
    MotherboardRTCCtrl* motherboardRTCCtrl = nullptr;
    MotherboardTriggerControl* motherboardTriggerControl = nullptr;
    MotherboardSensorCtrl *motherboardSensorACtrl = nullptr, *motherboardSensorBCtrl = nullptr;
    MotherboardPeakCtrl *motherboardChannelAPeakCtrl = nullptr, *motherboardChannelBPeakCtrl = nullptr;
    MotherboardCWCtrl *motherboardChannelACWCtrl = nullptr, *motherboardChannelBCWCtrl = nullptr;
    MotherboardNvRAMCtrl* motherboardNvRAMCtrl = nullptr;
    MotherboardBatteryEvents* motherboardBatteryEvents = nullptr;
    MotherboardBatteryCtrl* motherboardBatteryCtrl = nullptr;
    MotherboardTempEvents* motherboardTempEvents = nullptr;
    MotherboardTempCtrl* motherboardTempCtrl = nullptr;
    MotherboardFanDrv* motherboardFanDrv = nullptr;
    I2cCtrl *i2cCtrlChA = nullptr, *i2cCtrlChB = nullptr;
    EEPROMDrv *sensorEEPROMCtrlChA = nullptr, *sensorEEPROMCtrlChB = nullptr, *mbEEPROMCtrlChA = nullptr,
              *mbEEPROMCtrlChB = nullptr;
    LatchDrv *sensorLatchCtrlChA = nullptr, *sensorLatchCtrlChB = nullptr;
    MotherboardFlashCtrl* flashCtrl = nullptr;
};
