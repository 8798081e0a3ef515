// The acquisition board of a channel: found on PCI (instance 0 for channel 0,
// 1 for the others), its three windows mapped, its named register map, flash
// and temperature-sensor drivers, its identity record in flash sector 127,
// versions, reboot mark and the update of its DSP and FPGA images.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/kernel.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_assembly_ctrl.h"
#include "src/hardware/dapregs_table.h"
#include "src/hardware/drivers/dap_temp_sens_drv.h"
#include "src/hardware/drivers/flash_drv.h"
#include "src/hardware/framework/address.h"
#include "src/hardware/framework/latch_manager.h"
#include "src/hardware/framework/pci_hardware.h"
#include "src/hardware/framework/update_manager.h"

class DAPAssembly : public PCIHardware, public UpdateManager, public DAPRegisterMap {
public:
    enum HardwareStatus {
        HW_STATUS_OBJECT_CREATION_FAILED = 0,
        HW_STATUS_NOT_PRESENT = 1,
        HW_STATUS_SELF_TEST_FAIL = 2,
        HW_STATUS_OKAY = 3,
    };
    enum FwID { DSP_BOOT = 0, DSP_APP = 1, FPGA_APP = 2 };

    static constexpr uint16_t PCI_VENDOR_ID = 0x1E7D;
    static constexpr uint16_t PCI_DEVICE_ID = 0xDEAD;
    static constexpr uint32_t BAR_0_DSP_IOP_REG_OFFSET = 0;
    static constexpr uint32_t BAR_0_FLASH_POST_BOX_OFFSET = 0x800;
    static constexpr uint32_t BAR_1_FPGA_REG_OFFSET = 0;
    static constexpr uint32_t BAR_2_DP_RAM_OFFSET = 0;
    static constexpr uint32_t FPGA_REG_FLASH_ADDR_OFFSET = 0x4;
    static constexpr uint32_t FPGA_REG_JAM_JTAG_IO_OFFSET = 0x48;
    static constexpr uint32_t FPGA_REG_ADDR_BLOCK_OFFSET = 0x400;
    static constexpr uint32_t FPGA_REG_CCDF_DATA_START_OFFSET = 0x4000;
    static constexpr uint32_t DSP_IOP_REG_MSGR0_OFFSET = 0x20;
    static constexpr uint32_t DSP_BOOT_ROM_WARM_RESET_SIG = 0x5741524D;   // "WARM"

    // Flash layout (sectors of 64 KiB)
    static constexpr uint32_t DSP_BOOT_IMAGE_FLASH_SECTOR = 0, DSP_BOOT_IMAGE_FLASH_SPACE = 1;
    static constexpr uint32_t DSP_APP_IMAGE_FLASH_SECTOR = 1, DSP_APP_IMAGE_FLASH_SPACE = 82;
    static constexpr uint32_t FPGA_APP_IMAGE_FLASH_SECTOR = 0x53, FPGA_APP_IMAGE_FLASH_SPACE = 22;
    static constexpr uint32_t FPGA_RECOVERY_IMAGE_FLASH_SECTOR = 0x69, FPGA_RECOVERY_IMAGE_FLASH_SPACE = 22;
    static constexpr uint32_t ASSEMBLY_INFO_FLASH_SECTOR = 127;
    static constexpr uint32_t IMAGE_HEADER_SIZE = 128;

    // Identity record
    static constexpr uint32_t ASSEMBLY_INFO_SIG = 0x494E464F;   // "INFO"
    static constexpr uint8_t ASSEMBLY_INFO_VER = 3;
    static constexpr int ASSEMBLY_INFO_NAME_SIZE = 80;
    static constexpr int ASSEMBLY_INFO_PART_NUM_SIZE = 11;
    static constexpr int ASSEMBLY_INFO_SER_NUM_SIZE = 11;
    static constexpr int ASSEMBLY_INFO_NUM_VALUES = 5;
    static constexpr int ASSEMBLY_INFO_REV_SIZE = 5;
    static constexpr uint32_t ASSEMBLY_INFO_BYTES = 124;
    struct AssemblyInfo {
        uint32_t signature;
        uint8_t version;
        char name[ASSEMBLY_INFO_NAME_SIZE + 1];
        char partNumber[ASSEMBLY_INFO_PART_NUM_SIZE + 1];
        char serialNumber[ASSEMBLY_INFO_SER_NUM_SIZE + 1];
        char fwRevMajor[3];
        char fwRevMinor[3];
        char hwRevMajor[3];
        char hwRevMinor[3];
        uint8_t pad[2];
    };
    static_assert(sizeof(AssemblyInfo) == 4 + 1 + 81 + 12 + 12 + 12 + 2 && sizeof(AssemblyInfo) == 124);

    static constexpr const char* infoAttrDSPBootFwRev = "DSP Boot Firmware Revision";
    static constexpr const char* infoAttrDSPAppFwRev = "DSP App Firmware Revision";
    static constexpr const char* infoAttrFPGAAppFwRev = "FPGA App Firmware Revision";

    DAPAssembly(LatchManager* latchManager, int32_t chanNo);
    ~DAPAssembly() override = default;

    HardwareStatus GetHardwareStatus() const { return hardwareStatus; }
    bool ReadInfo() override;
    bool WriteInfo(std::string infoStr) override;
    bool GetVersionString(std::string& version, int32_t id) override;
    bool SelfTest() override;
    void Reboot(int32_t startType) override;

    // Update (the calling contract of UpdateManager)
    Qzl_Happening UpdateInit(DiagUpdateImage image, int32_t blkSize, int32_t appSize) override;
    Qzl_Happening UpdateBlock(int32_t* percentDone) override;
    bool UpdateDone(bool success) override;
    int32_t GetSectorSize() override;

    bool EnableInterrupt();
    bool DisableInterrupt();
    bool ClearInterrupt();
    void Lock() { semTake(semHwLock, WAIT_FOREVER); }
    void Unlock() { semGive(semHwLock); }

    // The board's control set (or the placeholder's); false when it cannot be made.
    bool CreateDAPCtrl();
    bool CreateDAPCtrlDummy();
    DAPAssemblyBase* GetDAPCtrlHandle() { return dapAssemblyCtrl; }
    DAPAssemblyBase* GetDAPAssemblyCtrlHandle() { return dapAssemblyCtrl; }

    int32_t GetChannelNo() const { return channelNo; }
    uint32_t GetDPRamBaseAddr() const { return dpRamBaseAddr; }
    uint32_t GetCCDFDataAddr() const { return ccdfDataBaseAddr; }
    uint32_t GetJamJTAGIOAddr() const { return jamJTAGIOAddr; }
    uint32_t GetSPIHostAddrRegBlockBaseAddr() const { return spiAddrRegBlockBaseAddr; }
    AddressHandle* GetSPIHostProcLoopbackCmdAH() const { return spiHostProcLoopbackCmd; }
    AddressHandle* GetSPIHostProcIdleStatusAH() const { return spiHostProcIdleStatus; }
    DAPTempSensDrv* GetTempSensDrvHandle() const { return tempSensDrv; }
    DAPFlashDrv* GetFlashDrvHandle() const { return flashDrv; }
    const AssemblyInfo& GetAssemblyInfo() const { return assemblyInfo; }

    uint32_t dspIopRegBaseAddr = 0;
    uint32_t flashPostBoxBaseAddr = 0;
    uint32_t fpgaRegBaseAddr = 0;
    uint32_t dpRamBaseAddr = 0;
    uint32_t ccdfDataBaseAddr = 0;
    uint32_t pDspIopMSGR[5] = {};   // bus addresses of MSGR0 to MSGR4
    uint32_t jamJTAGIOAddr = 0;
    uint32_t spiAddrRegBlockBaseAddr = 0;

private:
    void AddLatch(LatchManager* lm, const char* name, AddressHandle* handle);
    void BuildRegisterMap(LatchManager* lm);
    bool CheckImage();
    Qzl_Happening ProgramImage(int32_t* percentDone);
    bool VerifyWritten(uint32_t addr, const uint8_t* data, uint32_t count);

    int32_t channelNo;
    HardwareStatus hardwareStatus = HW_STATUS_NOT_PRESENT;
    SEM_ID semHwLock = nullptr;   // the board's registers, for one control step or message (Lock)
    DAPFlashDrv* flashDrv = nullptr;
    DAPAssemblyBase* dapAssemblyCtrl = nullptr;
    DAPTempSensDrv* tempSensDrv = nullptr;
    AssemblyInfo assemblyInfo{};

    // An image update
    int32_t blockSize = 0;
    int32_t sectorSize = 0;
    int32_t sectorCount = 0;
    int32_t appSectors = 0;
    uint32_t imageStartAddr = 0;
    uint32_t sectorAddr = 0;
    // What the update checks: the announced size and space, the image kind,
    // the bytes written so far and the header's checksum range and sum.
    int32_t appSize = 0;
    uint32_t imageSpace = 0;
    bool imageHasHeader = false;
    bool boot = false;
    int32_t written = 0;
    uint32_t sumStart = 0, sumEnd = 0, sumExpected = 0, sumSoFar = 0;
    bool imageBroken = false;
    // The image as it arrives; nothing is erased before it is whole and checked.
    std::unique_ptr<uint8_t[]> imageBuffer;
    int32_t received = 0;
};
