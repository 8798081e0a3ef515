#include "src/hardware/dap_assembly.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "src/utils/logging.h"

namespace {

constexpr uint8_t kTempSensorAddr = 0x18;
constexpr uint32_t kRebootMark = 0xFFFFFFFF;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A text field of the record: up to its first zero byte, never past its end.
std::string text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void copyCut(char* dst, const std::string& src, size_t max) { std::memcpy(dst, src.data(), std::min(src.size(), max)); }

}  // namespace

DAPAssembly::DAPAssembly(LatchManager* latchManager, int32_t chanNo)
    : PCIHardware(PCI_VENDOR_ID, PCI_DEVICE_ID, chanNo == 0 ? 0 : 1), UpdateManager(nullptr, 0, false),
      channelNo(chanNo) {
    if (!GetHardwarePresent()) {
        vantor1_printf(logLevelInfo, "DAPAssembly::DAPAssembly(%d): DAP Assembly not present or FPGA not configured.\n",
                       int(channelNo));
        hardwareStatus = HW_STATUS_NOT_PRESENT;
        return;
    }
    semHwLock = semMCreate(SEM_Q_FIFO);
    if (semHwLock == nullptr) {
        vantor1_printf(logLevelFault, "DAPAssembly::DAPAssembly(%d): Could not create semHwLock.\n", int(channelNo));
        hardwareStatus = HW_STATUS_OBJECT_CREATION_FAILED;
        return;
    }
    infoValName = "Data Acquisition and Processing Assembly";
    GetInterruptLine();
    MapBAR(BAR_0);
    MapBAR(BAR_1);
    MapBAR(BAR_2);
    dspIopRegBaseAddr = GetPLBAddress(BAR_0) + BAR_0_DSP_IOP_REG_OFFSET;
    flashPostBoxBaseAddr = dspIopRegBaseAddr + BAR_0_FLASH_POST_BOX_OFFSET;
    fpgaRegBaseAddr = GetPLBAddress(BAR_1) + BAR_1_FPGA_REG_OFFSET;
    dpRamBaseAddr = GetPLBAddress(BAR_2) + BAR_2_DP_RAM_OFFSET;
    flashDrv = new DAPFlashDrv(fpgaRegBaseAddr + FPGA_REG_FLASH_ADDR_OFFSET, flashPostBoxBaseAddr);
    BuildRegisterMap(latchManager);
    tempSensDrv = new DAPTempSensDrv(i2cTx, i2cRx, i2cBusy, i2cAckErr, kTempSensorAddr);
    for (int f = 0; f < dapregs::kFields; ++f)
        if (dapregs::fields[f].late && dapregs::fields[f].latch != nullptr)
            AddLatch(latchManager, dapregs::fields[f].latch, this->*dapregs::fieldMembers[f]);
    ReadInfo();
    hardwareStatus = HW_STATUS_OKAY;
}

void DAPAssembly::AddLatch(LatchManager* lm, const char* name, AddressHandle* handle) {
    if (lm == nullptr) return;
    char latch[128];
    std::snprintf(latch, sizeof latch, channelNo == 0 ? "DAP %s" : "DAP2 %s", name);
    lm->Add({latch, handle});
}

// The registers and handles of the board's map (generated from its data);
// the register objects live as long as the firmware.
void DAPAssembly::BuildRegisterMap(LatchManager* lm) {
    auto windowOf = [this](uint8_t bar) { return bar == 0 ? dspIopRegBaseAddr : fpgaRegBaseAddr; };
    auto handle = [](Address* reg, const dapregs::Field& f) -> AddressHandle* {
        if (f.width == 32) return new PassThruAddressHandle<uint32_t>(reg);
        return new MaskedAddressHandle<uint32_t>(reg, f.start, f.width);
    };
    Address* regs[dapregs::kRegisters];
    for (int r = 0; r < dapregs::kRegisters; ++r) {
        const dapregs::Register& d = dapregs::registers[r];
        regs[r] = new MemMapAddress(windowOf(d.bar) + d.offset, Address::Access(d.access), d.init);
    }
    Address* buffRegs[dapregs::kBuffers][dapregs::kBuffRegisters];
    for (int i = 0; i < dapregs::kBuffers; ++i)
        for (int r = 0; r < dapregs::kBuffRegisters; ++r) {
            const dapregs::Register& d = dapregs::buffRegisters[r];
            buffRegs[i][r] = new MemMapAddress(windowOf(d.bar) + d.offset + dapregs::kBuffStride * uint32_t(i),
                                               Address::Access(d.access), d.init);
        }
    for (int f = 0; f < dapregs::kFields; ++f)
        this->*dapregs::fieldMembers[f] = handle(regs[dapregs::fields[f].reg], dapregs::fields[f]);
    for (int i = 0; i < dapregs::kBuffers; ++i)
        for (int f = 0; f < dapregs::kBuffFields; ++f)
            acqBuff[i].*dapregs::buffFieldMembers[f] =
                handle(buffRegs[i][dapregs::buffFields[f].reg], dapregs::buffFields[f]);
    jamJTAGIOAddr = fpgaRegBaseAddr + FPGA_REG_JAM_JTAG_IO_OFFSET;
    spiAddrRegBlockBaseAddr = fpgaRegBaseAddr + FPGA_REG_ADDR_BLOCK_OFFSET;
    ccdfDataBaseAddr = fpgaRegBaseAddr + FPGA_REG_CCDF_DATA_START_OFFSET;
    for (uint32_t m = 0; m < 5; ++m) pDspIopMSGR[m] = dspIopRegBaseAddr + DSP_IOP_REG_MSGR0_OFFSET + 4 * m;

    for (int f = 0; f < dapregs::kFields; ++f)
        if (!dapregs::fields[f].late && dapregs::fields[f].latch != nullptr)
            AddLatch(lm, dapregs::fields[f].latch, this->*dapregs::fieldMembers[f]);
    for (int i = 0; i < dapregs::kBuffers; ++i)
        for (int f = 0; f < dapregs::kBuffFields; ++f) {
            if (dapregs::buffFields[f].latch == nullptr) continue;
            char name[128];
            std::snprintf(name, sizeof name, dapregs::buffFields[f].latch, i);
            AddLatch(lm, name, acqBuff[i].*dapregs::buffFieldMembers[f]);
        }
}

bool DAPAssembly::ReadInfo() {
    uint8_t raw[ASSEMBLY_INFO_BYTES];
    if (!flashDrv->Read(raw, flashDrv->GetSectorAddress(ASSEMBLY_INFO_FLASH_SECTOR), ASSEMBLY_INFO_BYTES)) {
        vantor1_printf(logLevelFault, "DAPAssembly::ReadInfo(%d): Assembly information Flash sector read failed.\n",
                       int(channelNo));
        return false;
    }
    std::memcpy(&assemblyInfo, raw, ASSEMBLY_INFO_BYTES);
    assemblyInfo.signature = be32(raw);
    if (assemblyInfo.signature != ASSEMBLY_INFO_SIG) {
        vantor1_printf(logLevelFault, "DAPAssembly::ReadInfo(%d): Assembly information signature not present.\n",
                       int(channelNo));
        return false;
    }
    if (assemblyInfo.version != ASSEMBLY_INFO_VER) {
        vantor1_printf(logLevelFault, "DAPAssembly::ReadInfo(%d): Assembly information version (%d) not supported.\n",
                       int(channelNo), int(assemblyInfo.version));
        return false;
    }
    const AssemblyInfo& a = assemblyInfo;
    hardwareInfo.clear();
    infoValName = text(a.name, sizeof a.name);
    infoValPartNum = text(a.partNumber, sizeof a.partNumber);
    infoValSerNum = text(a.serialNumber, sizeof a.serialNumber);
    hardwareInfo.push_back({infoAttrName, infoValName});
    hardwareInfo.push_back({infoAttrPartNum, infoValPartNum});
    hardwareInfo.push_back({infoAttrSerNum, infoValSerNum});
    hardwareInfo.push_back(
        {infoAttrHwRev, text(a.hwRevMajor, sizeof a.hwRevMajor) + "." + text(a.hwRevMinor, sizeof a.hwRevMinor)});
    const struct {
        const char* attr;
        FwID id;
    } versions[] = {{infoAttrDSPBootFwRev, DSP_BOOT}, {infoAttrDSPAppFwRev, DSP_APP}, {infoAttrFPGAAppFwRev, FPGA_APP}};
    for (const auto& v : versions) {
        std::string version;
        GetVersionString(version, v.id);
        hardwareInfo.push_back({v.attr, version});
    }
    return true;
}

bool DAPAssembly::WriteInfo(std::string infoStr) {
    std::vector<std::string> vals;
    const int count = GetInfoVals(infoStr, vals);
    if (count != ASSEMBLY_INFO_NUM_VALUES) {
        vantor1_printf(logLevelFault, "DAPAssembly::WriteInfo(%d): Incorrect number of values (expected %d, got %d).\n",
                       int(channelNo), ASSEMBLY_INFO_NUM_VALUES, count);
        return false;
    }
    assemblyInfo = AssemblyInfo{};
    assemblyInfo.signature = ASSEMBLY_INFO_SIG;
    assemblyInfo.version = ASSEMBLY_INFO_VER;
    copyCut(assemblyInfo.name, vals[0], ASSEMBLY_INFO_NAME_SIZE);
    copyCut(assemblyInfo.partNumber, vals[1], ASSEMBLY_INFO_PART_NUM_SIZE);
    copyCut(assemblyInfo.serialNumber, vals[2], ASSEMBLY_INFO_SER_NUM_SIZE);
    const struct {
        const std::string& value;
        char* major;
        char* minor;
        const char* fault;
    } revs[] = {{vals[3], assemblyInfo.fwRevMajor, assemblyInfo.fwRevMinor,
                 "DAPAssembly::WriteInfo(%d): Badly formed firmware revision.\n"},
                {vals[4], assemblyInfo.hwRevMajor, assemblyInfo.hwRevMinor,
                 "DAPAssembly::WriteInfo(%d): Badly formed hardware revision.\n"}};
    for (const auto& r : revs) {
        const std::string rev = r.value.substr(0, ASSEMBLY_INFO_REV_SIZE);
        const size_t point = rev.find('.');
        if (point == std::string::npos) {
            vantor1_printf(logLevelFault, r.fault, int(channelNo));
            return false;
        }
        copyCut(r.major, rev.substr(0, point), 2);
        copyCut(r.minor, rev.substr(point + 1), 2);
    }
    uint8_t raw[ASSEMBLY_INFO_BYTES];
    std::memcpy(raw, &assemblyInfo, ASSEMBLY_INFO_BYTES);
    for (int i = 0; i < 4; ++i) raw[i] = uint8_t(ASSEMBLY_INFO_SIG >> (24 - 8 * i));
    if (!flashDrv->Write(raw, flashDrv->GetSectorAddress(ASSEMBLY_INFO_FLASH_SECTOR), ASSEMBLY_INFO_BYTES)) {
        vantor1_printf(logLevelFault, "DAPAssembly::WriteInfo(%d): Assembly information Flash sector write failed.\n",
                       int(channelNo));
        return false;
    }
    vantor1_printf(logLevelInfo, "DAPAssembly::WriteInfo(%d): Assembly information Flash sector write okay.\n",
                   int(channelNo));
    return ReadInfo();
}

bool DAPAssembly::GetVersionString(std::string& version, int32_t id) {
    char buf[16];
    uint32_t v = 0;
    switch (id) {
    case DSP_BOOT: dspIopDIV0->Read(v); break;
    case DSP_APP: dspIopMR0CS0->Read(v); break;
    case FPGA_APP:
        std::snprintf(buf, sizeof buf, "%02X", unsigned(DeviceInfo().revisionID));
        version = buf;
        return true;
    default: return false;
    }
    std::snprintf(buf, sizeof buf, "%d.%d", int((v >> 8) & 0xFF), int(v & 0xFF));
    version = buf;
    return true;
}

void DAPAssembly::Reboot(int32_t) { dspIopDIV3->Write(kRebootMark); }

bool DAPAssembly::EnableInterrupt() {
    return DeviceInfo().intLine != NO_INT_LINE && PCIHardware::EnableInterrupt();
}
bool DAPAssembly::DisableInterrupt() {
    return DeviceInfo().intLine != NO_INT_LINE && PCIHardware::DisableInterrupt();
}
bool DAPAssembly::ClearInterrupt() {
    return DeviceInfo().intLine != NO_INT_LINE && PCIHardware::ClearInterrupt();
}

bool DAPAssembly::CreateDAPCtrl() {
    if (dapAssemblyCtrl == nullptr) dapAssemblyCtrl = new (std::nothrow) DAPAssemblyCtrl(this);
    return dapAssemblyCtrl != nullptr;
}

bool DAPAssembly::CreateDAPCtrlDummy() {
    if (dapAssemblyCtrl == nullptr) dapAssemblyCtrl = new (std::nothrow) DAPAssemblyCtrlDummy();
    return dapAssemblyCtrl != nullptr;
}

bool DAPAssembly::SelfTest() {
    selfTestInfo.clear();
    bool result = true;
    auto entry = [&](const char* name, bool pass, const std::string& reason) {
        SelfTestEntry e;
        result = e.Set(name, pass, reason.c_str()) && result;
        selfTestInfo.push_back(e);
    };
    DAPAssemblyBase* ctrl = dapAssemblyCtrl;
    if (ctrl == nullptr) {
        entry("Control", false, "No control set");
        hardwareStatus = HW_STATUS_SELF_TEST_FAIL;
        return false;
    }
    uint32_t echoed = 0;
    if (!ctrl->SelfTestEcho(0xDEADBEEF, &echoed)) {
        entry("Echo", false, "Send or receive failed");
    } else if (echoed != 0xDEADBEEF) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "Sent 0x%08lX, received 0x%08lX", 0xDEADBEEFul, static_cast<unsigned long>(echoed));
        entry("Echo", false, reason);
    } else {
        entry("Echo", true, "");
    }
    entry("SDRAM", ctrl->SelfTestSDRAM(), "");
    entry("Flash", ctrl->SelfTestFlash(), "");
    entry("ZBTRAM", ctrl->SelfTestZBTRAM(), "");
    if (DeviceInfo().revisionID > 0x89) {
        uint8_t mask = 0;
        const bool pass = tempSensDrv->SelfTest(&mask);
        std::string reason;
        if (!pass) {
            if (mask & 0x11) reason += "Read/write,";
            if (mask & 0x02) reason += "D1 disconnected,";
            if (mask & 0x04) reason += "D2 disconnected,";
            if (mask & 0x08) reason += "D3 disconnected";
        }
        entry("Temp sensor", pass, reason);
    }
    if (!result) hardwareStatus = HW_STATUS_SELF_TEST_FAIL;
    return result;
}
