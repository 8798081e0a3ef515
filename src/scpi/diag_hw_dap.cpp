// DIAGnostic:HW:DAP: service access to a channel's acquisition board.  The
// board is the DIAGnostic root's suffix: 1 board A, 2 board B; any other
// suffix gives -114 before any object is touched, a board that is not fitted
// (no assembly on the bus or no control set) -241.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/board_host_map.h"
#include "platform/iolib.h"
#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/hardware_manager.h"
#include "src/scpi/diag_host.h"
#include "src/scpi/diag_peek_poke.h"
#include "src/scpi/result_format.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/stubs_table.h"

namespace {

enum DapImageKeyword : Qzl_GenericEnum { IMG_DSP_BOOT = 0, IMG_DSP_APP = 1, IMG_FPGA_REC = 2, IMG_FPGA_APP = 3 };
enum DapRamKeyword : Qzl_GenericEnum { RAM_ZBT = 0, RAM_SDRAM = 1 };
constexpr int kBoards = 2;
// The most words one FIFO query reads: the acquisition board's capture memory
// (chosen; a larger count would hold the connection for minutes).
constexpr Qzl_UInt32 kFifoMaxWords = 0x100000;

// The board (0 A, 1 B) the root suffix selects.
Qzl_Happening boardOf(const Qzl_IntAlignStruct* subop, int* board) {
    const int suffix = subop != nullptr ? subop->levelValues[0] : 1;
    if (suffix < 1 || suffix > kBoards) return hap_subopOutOfRange;
    *board = suffix - 1;
    return hap_OK;
}

struct Board {
    int index = 0;
    DAPAssembly* assembly = nullptr;
    DAPAssemblyBase* ctrl = nullptr;
};

Qzl_Happening fittedBoard(const Qzl_IntAlignStruct* subop, HardwareManager* hw, Board* b) {
    Qzl_Happening hap = boardOf(subop, &b->index);
    if (hap != hap_OK) return hap;
    if (hw == nullptr) return HAP_HARDWARE_MISSING;
    const auto which = b->index == 0 ? HardwareManager::HW_DAP_ASSEMBLY_A : HardwareManager::HW_DAP_ASSEMBLY_B;
    b->assembly = dynamic_cast<DAPAssembly*>(hw->GetHardware(which));
    if (b->assembly == nullptr || b->assembly->GetHardwareStatus() == DAPAssembly::HW_STATUS_NOT_PRESENT)
        return HAP_HARDWARE_MISSING;
    b->ctrl = hw->GetDAPAssemblyCtrlHandle(b->index);
    return b->ctrl != nullptr ? hap_OK : HAP_HARDWARE_MISSING;
}

struct ImageRow {
    Qzl_GenericEnum keyword;
    uint32_t sector;
    const char* signature;   // what the file begins with; null: neither "DSP" nor "FPGA"
    bool resetFirst;
};
constexpr ImageRow kImages[] = {
    {IMG_DSP_BOOT, DAPAssembly::DSP_BOOT_IMAGE_FLASH_SECTOR, nullptr, false},
    {IMG_DSP_APP, DAPAssembly::DSP_APP_IMAGE_FLASH_SECTOR, "DSP", false},
    {IMG_FPGA_REC, DAPAssembly::FPGA_RECOVERY_IMAGE_FLASH_SECTOR, "FPGA", true},
    {IMG_FPGA_APP, DAPAssembly::FPGA_APP_IMAGE_FLASH_SECTOR, "FPGA", true},
};

// The image file's kind against the keyword's, from its first bytes; -310
// when the file cannot be read, -224 for another kind of image.
Qzl_Happening imageKindMatches(const char* fileName, const ImageRow& row) {
    int fd = ioOpen(fileName, O_RDONLY, 0);
    if (fd < 0) return hap_systemError;
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n < 0) return hap_systemError;
    auto begins = [&](const char* sig) {
        const size_t len = std::strlen(sig);
        return size_t(n) >= len && std::memcmp(head, sig, len) == 0;
    };
    const bool match = row.signature != nullptr ? begins(row.signature) : !begins("DSP") && !begins("FPGA");
    return match ? hap_OK : hap_illegalParmValue;
}

// The register a FIFO query's reply reads, per board.
const Qzl_UInt32 fifoRegister[kBoards] = {dapAcqFifoAddress(0), dapAcqFifoAddress(1)};

}  // namespace

Qzl_Happening DiagHwDAPPlbQuery(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, Qzl_GenericEnum par1data,
                                Qzl_UInt32* resp1data) {
    Board b;
    Qzl_Happening hap = fittedBoard(subop, handle_hwManager, &b);
    if (hap != hap_OK) return hap;
    if (par1data < PCIHardware::BAR_0 || par1data > PCIHardware::BAR_2) return hap_illegalParmValue;
    *resp1data = b.assembly->GetPLBAddress(static_cast<PCIHardware::BaseAddressRegister>(par1data));
    return hap_OK;
}

Qzl_Happening DiagHwDAPSelfTestRAMQuery(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                        Qzl_GenericEnum par1data, Qzl_Boolean* resp1data) {
    Board b;
    Qzl_Happening hap = fittedBoard(subop, handle_hwManager, &b);
    if (hap != hap_OK) return hap;
    if (par1data != RAM_ZBT && par1data != RAM_SDRAM) return hap_illegalParmValue;
    *resp1data = (par1data == RAM_ZBT ? b.ctrl->SelfTestZBTRAM() : b.ctrl->SelfTestSDRAM()) ? 1 : 0;
    return hap_OK;
}

Qzl_Happening DiagHwDAPSelfTestFlashQuery(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                          Qzl_Boolean* resp1data) {
    Board b;
    Qzl_Happening hap = fittedBoard(subop, handle_hwManager, &b);
    if (hap != hap_OK) return hap;
    *resp1data = b.ctrl->SelfTestFlash() ? 1 : 0;
    return hap_OK;
}

Qzl_Happening DiagHwDAPSelfTestEchoQuery(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                         Qzl_UInt32 par1data, Qzl_UInt32* resp1data) {
    Board b;
    Qzl_Happening hap = fittedBoard(subop, handle_hwManager, &b);
    if (hap != hap_OK) return hap;
    uint32_t back = 0;
    if (!b.ctrl->SelfTestEcho(par1data, &back)) return hap_systemError;
    *resp1data = back;
    return hap_OK;
}

Qzl_Happening DiagHwDAPAcqFifoQry(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                  Qzl_UInt32* resp1data) {
    Board b;
    Qzl_Happening hap = fittedBoard(subop, handle_hwManager, &b);
    if (hap != hap_OK) return hap;
    if (b.ctrl->acqCtrl == nullptr) return HAP_HARDWARE_MISSING;
    *resp1data = b.ctrl->acqCtrl->ReadAcqnFifo();
    return hap_OK;
}

// The reply is written by tovancustscpi_diagFormBlockPeekWord, which reads
// the board's FIFO register while it writes: the answer's blockPtr points to
// the register's address.
Qzl_Happening DiagHwDAPAcqFifoRepQry(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                     Qzl_UInt32 par1data, Qzl_Block* resp1data) {
    Board b;
    Qzl_Happening hap = fittedBoard(subop, handle_hwManager, &b);
    if (hap != hap_OK) return hap;
    if (resp1data == nullptr || par1data > kFifoMaxWords) return hap_illegalParmValue;
    resp1data->count = Qzl_Int32(par1data);
    resp1data->blockPtr = reinterpret_cast<Qzl_UInt8*>(const_cast<Qzl_UInt32*>(&fifoRegister[b.index]));
    return hap_OK;
}

Qzl_Happening DiagHwDAPUpdateCmd(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager, char* par1data,
                                 Qzl_GenericEnum par2data) {
    Board b;
    Qzl_Happening hap = fittedBoard(subop, handle_hwManager, &b);
    if (hap != hap_OK) return hap;
    const ImageRow* row = nullptr;
    for (const ImageRow& r : kImages)
        if (r.keyword == par2data) row = &r;
    if (row == nullptr || !diag_onFlashVolume(handle_hwManager, par1data)) return hap_illegalParmValue;
    if (b.ctrl->hostToDSPCtrl == nullptr) return HAP_HARDWARE_MISSING;
    // Nothing is reset for an image of another kind.
    hap = imageKindMatches(par1data, *row);
    if (hap != hap_OK) return hap;
    if (row->resetFirst) b.assembly->Reboot(0);
    return b.ctrl->hostToDSPCtrl->CopyImageToFlash(par1data, row->sector) ? hap_OK : hap_systemError;
}

Qzl_Happening DiagHwDAPTempSensQuery(Qzl_IntAlignStruct* subop, HardwareManager* handle_hwManager,
                                     Qzl_GenericEnum par1data, Qzl_Int8* resp1data) {
    Board b;
    Qzl_Happening hap = fittedBoard(subop, handle_hwManager, &b);
    if (hap != hap_OK) return hap;
    if (par1data < DAPTempSensDrv::AMBIENT || par1data > DAPTempSensDrv::REGULATOR) return hap_illegalParmValue;
    DAPTempSensDrv* sensor = b.assembly->GetTempSensDrvHandle();
    if (sensor == nullptr) return HAP_HARDWARE_MISSING;
    int8_t celsius = 0;
    if (!sensor->ReadTemperature(static_cast<DAPTempSensDrv::TempSensor>(par1data), &celsius)) return hap_systemError;
    *resp1data = celsius;
    return hap_OK;
}

// The words of a FIFO query, each one read of the board's FIFO register.
Qzl_Happening tovancustscpi_diagFormBlockPeekWord(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                                  const Scpi_SuffixElement*) {
    if (out == nullptr || slot == nullptr) return hap_formatterError;
    const Qzl_Block& answer = reinterpret_cast<Se_Parm*>(slot)->block.value;
    if (answer.blockPtr == nullptr || answer.count < 0 || Qzl_UInt32(answer.count) > kFifoMaxWords)
        return hap_formatterError;
    Qzl_UInt32 address = 0;
    std::memcpy(&address, answer.blockPtr, sizeof address);
    const Qzl_UInt32 count = Qzl_UInt32(answer.count);
    vantor1_printf(logLevelInfo, "Address = %i, %x\n", int(count), unsigned(count));
    if (!diag_busRangeOpen(address, 1, 4)) return hap_formatterError;
    return diag_formBusBlock(out, address, count, 4, true);
}
