/*
 * Keeps the host board's identity, GPIB address and boot records in non-volatile storage, and
 * reports the board's state. The constructor detects the board, loads the FPGA and then calls
 * ReadInfo, stopping at the first of the first two steps that fails and leaving the reason in
 * hardwareStatus. ReadInfo turns the stored items into the structures, the info list and the
 * identification texts that the getters return; WriteInfo stores new values and ends by calling
 * ReadInfo again. CreateTFFS and SelfTest run separately and may later replace the status with
 * their own error.
 */
#include "src/hardware/hostProcessorAssembly/HostProcessorAssembly.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bsp/nv_store.h"
#include "platform/board_host_map.h"
#include "platform/bus.h"
#include "platform/sys_lib.h"
#include "src/utils/logging.h"
#include "src/utils/version.h"

namespace {

constexpr uint32_t PUB_BASE_ADDRESS = 0x40000000;
constexpr uint8_t GPIB_DEFAULT_ADDRESS = 15;
constexpr uint8_t GPIB_MAX_ADDRESS = 31;
constexpr uint16_t BOOT_VALID_WORD = 0x6996;
constexpr uint8_t BOOT_VECTOR_MAX = 3;
constexpr uint8_t BOOT_PRIORITY_MAX = 15;
constexpr uint32_t BOOT_OFFSET_MAX = 0x00FEFFFF;
constexpr const char* PRODUCT_MODEL = "K2204A";
constexpr const char* MAKER = "Corvane Technologies";
constexpr const char* QZL_VERSION = "4.05.02";

// An NV text item: its bytes up to the first one that is no printable
// character (an erased item reads as 0xFF bytes, an unused tail as zeros).
void copyText(char* field, size_t fieldSize, const char* raw, size_t rawSize) {
    // The bound n + 1 < fieldSize keeps room for the closing zero: 41 raw bytes into a 41-byte
    // field give at most 40 characters. The field must be at least one byte long.
    size_t n = 0;
    while (n < rawSize && n + 1 < fieldSize) {
        auto c = static_cast<unsigned char>(raw[n]);
        if (c < 0x20 || c > 0x7E) break;
        field[n] = raw[n];
        ++n;
    }
    std::memset(field + n, 0, fieldSize - n);
}

// The first `limit` characters of value, zero-padded to the field.
void cutText(char* field, size_t fieldSize, const std::string& value, size_t limit) {
    std::memset(field, 0, fieldSize);
    // The smallest of the three lengths wins, and fieldSize - 1 leaves the last zero in place. A
    // 50-character value with limit 40 in a 41-byte field is cut to 40 characters.
    std::memcpy(field, value.data(), std::min({value.size(), limit, fieldSize - 1}));
}

// Stores the most significant byte first whatever the processor's byte order, so the stored layout
// is fixed: 0x494E464F becomes 49 4E 46 4F. getBe32 is the exact reverse.
void putBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t getBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Each entry takes four bytes, so vector 3 lies 12 bytes into the table. The number is not checked
// here; ReadBootVector and WriteBootVector do that before they call.
int bootVectorOffset(uint8_t num) { return NV_BOOT_TABLE + 4 * num; }

}  // namespace

HostProcessorAssembly::HostProcessorAssembly(LatchManager* latchManager)
    : PCIHardware(PCI_VENDOR_ID, PCI_DEVICE_ID, 0), UpdateManager(nullptr, 0, false) {
    // Read before the presence check, so systemInfo is requested even when the constructor returns
    // early.
    sysInfoGet(&systemInfo, 0);
    // Returning here leaves hostPUBCtrl and hostHwOptionCtrl null, which is why GetVersionString
    // tests the pointer before it reads the FPGA's ID.
    if (!GetHardwarePresent()) {
        hardwareStatus = HW_STATUS_NOT_PRESENT;
        return;
    }
    infoValName = "Host Processor Assembly";
    MapBAR(BAR_1);
    hostHwOptionCtrl = std::make_unique<HostHwOptionsCtrl>();
    hostPUBCtrl = std::make_unique<HostPUBCtrl>(latchManager, PUB_BASE_ADDRESS);
    // On failure ReadInfo is not reached, so the identity texts stay empty and GetIdn hands out
    // its hint text instead.
    if (!hostPUBCtrl->LoadFPGA()) {
        hardwareStatus = HW_STATUS_FPGA_LOAD_ERROR;
        return;
    }
    // The result is not used: a board whose identity cannot be read still gets HW_STATUS_OKAY, and
    // the failure shows in the log and in the empty identification text.
    ReadInfo();
    hardwareStatus = HW_STATUS_OKAY;
}

// Gets the single TFFS object and mounts its volume. If mounting fails, tffs keeps pointing to the
// object, so a non-null Tffs() does not prove that the volume is usable; the return value and
// hardwareStatus tell.
bool HostProcessorAssembly::CreateTFFS() {
    tffs = TFFS::Create("/tffs");
    if (tffs != nullptr && tffs->Initialize()) return true;
    hardwareStatus = HW_STATUS_TFFS_ERROR;
    return false;
}

void HostProcessorAssembly::Reboot() { reboot(0); }

// ---- identity ----------------------------------------------------------------------------

bool HostProcessorAssembly::ReadInfo() {
    // Cleared before anything is read, and the two texts are built only at the very end. After a
    // failed read they are therefore empty, while hardwareInfo holds the entries gathered up to
    // that point.
    hardwareInfo.clear();
    idnStr.clear();
    productNameStr.clear();

    uint8_t record[ASSEMBLY_INFO_RECORD_SIZE + 1] = {};
    if (kmcbNvProductAssyInfoRead(reinterpret_cast<char*>(record), ASSEMBLY_INFO_RECORD_SIZE) == -1) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::ReadInfo(): Assembly information EEPROM read failed.\n");
        return false;
    }
    // Record layout: signature in bytes 0 to 3, version in byte 4, name in 5 to 45, part number in
    // 46 to 57. The last two of the 60 bytes are not used. WriteInfo must keep to the same
    // offsets.
    assemblyInfo.signature = getBe32(record);
    assemblyInfo.version = record[4];
    copyText(assemblyInfo.name, sizeof assemblyInfo.name, reinterpret_cast<char*>(record + 5), 41);
    copyText(assemblyInfo.partNumber, sizeof assemblyInfo.partNumber, reinterpret_cast<char*>(record + 46), 12);
    infoValPartNum = assemblyInfo.partNumber;
    // The name listed is the fixed infoValName set by the constructor, not the name from the
    // record, which goes into assemblyInfo only.
    hardwareInfo.push_back({infoAttrName, infoValName});
    hardwareInfo.push_back({infoAttrPartNum, infoValPartNum});

    char raw[PRODUCT_INFO_MODEL_SIZE + 1] = {};
    // This is the assembly's own serial number, a separate item from the product's serial number
    // read further down. WriteInfo does not write it.
    if (kmcbNvSerialNumRead(raw, 32) == -1) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::ReadInfo(): Assembly serial number EEPROM read failed.\n");
        return false;
    }
    copyText(assemblyInfoRO.serialNum, sizeof assemblyInfoRO.serialNum, raw, 32);
    infoValSerNum = assemblyInfoRO.serialNum;
    hardwareInfo.push_back({infoAttrSerNum, infoValSerNum});
    char rev[8];
    std::snprintf(rev, sizeof rev, "%02u", unsigned(systemInfo.boardRev));
    hardwareInfo.push_back({infoAttrHwRev, rev});

    // The model comes from a constant and is not stored, so neither a read nor a write of the NV
    // items can change it.
    cutText(productInfo.model, sizeof productInfo.model, PRODUCT_MODEL, PRODUCT_INFO_MODEL_SIZE);
    hardwareInfo.push_back({"Product Model", productInfo.model});

    std::memset(raw, 0, sizeof raw);
    if (kmcbNvFriendlyNameRead(raw, 40) == -1) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::ReadInfo(): Product Friendly Name EEPROM read failed.\n");
        return false;
    }
    copyText(productInfo.friendly_name, sizeof productInfo.friendly_name, raw, 40);
    hardwareInfo.push_back({"Product Description", productInfo.friendly_name});

    std::memset(raw, 0, sizeof raw);
    if (kmcbNvProductSerialNumberRead(raw, 32) == -1) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::ReadInfo(): Product serial number EEPROM read failed.\n");
        return false;
    }
    copyText(productInfo.serialNumber, sizeof productInfo.serialNumber, raw, 32);
    hardwareInfo.push_back({"Product Serial Number", productInfo.serialNumber});

    std::string fw;
    GetVersionString(fw, APP);
    hardwareInfo.push_back({infoAttrFwRev, fw});

    idnStr = std::string(MAKER) + ", " + productInfo.friendly_name + ", " + productInfo.serialNumber + ", " + "X.???";
    productNameStr = std::string(MAKER) + " " + productInfo.friendly_name;
    return true;
}

// Takes four values in this order: assembly name, part number, product friendly name, product
// serial number. They go to three separate NV items, one after the other. A failed write ends the
// call with the earlier items already stored and without the closing ReadInfo, so idnStr and
// productNameStr still show the old identity.
bool HostProcessorAssembly::WriteInfo(std::string infoStr) {
    std::vector<std::string> values;
    int count = GetInfoVals(infoStr, values);
    constexpr int expected = ASSEMBLY_INFO_NUM_VALUES + PRODUCT_INFO_NUM_VALUES;
    // The exact count is required before anything is changed, which also makes values[0] to
    // values[3] valid below.
    if (count != expected) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteInfo(): Incorrect number of values (expected %d, got %d).\n",
                       expected, count);
        return false;
    }
    assemblyInfo = {};
    assemblyInfo.signature = ASSEMBLY_INFO_SIG;
    assemblyInfo.version = ASSEMBLY_INFO_VER;
    cutText(assemblyInfo.name, sizeof assemblyInfo.name, values[0], ASSEMBLY_INFO_NAME_SIZE);
    cutText(assemblyInfo.partNumber, sizeof assemblyInfo.partNumber, values[1], ASSEMBLY_INFO_PART_NUM_SIZE);
    // Zero-filled so that the two unused bytes at the end are stored as zeros. The 41-byte name
    // copied to offset 5 ends right where the part number starts, at 46.
    uint8_t record[ASSEMBLY_INFO_RECORD_SIZE] = {};
    putBe32(record, assemblyInfo.signature);
    record[4] = assemblyInfo.version;
    std::memcpy(record + 5, assemblyInfo.name, sizeof assemblyInfo.name);
    std::memcpy(record + 46, assemblyInfo.partNumber, sizeof assemblyInfo.partNumber);
    if (kmcbNvProductAssyInfoWrite(reinterpret_cast<char*>(record), sizeof record) == -1) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteInfo(): Assembly information EEPROM write failed.\n");
        return false;
    }
    vantor1_printf(logLevelInfo, "HostProcessorAssembly::WriteInfo(): Assembly information EEPROM write okay.\n");

    cutText(productInfo.model, sizeof productInfo.model, PRODUCT_MODEL, PRODUCT_INFO_MODEL_SIZE);
    // Each text is written with the zeros that end it, over the whole item:
    // a shorter text leaves nothing of the one before.
    cutText(productInfo.friendly_name, sizeof productInfo.friendly_name, values[2], PRODUCT_INFO_MODEL_SIZE);
    // Writes 40 bytes of the 41-byte field. A name of exactly 40 characters fills the item with no
    // closing zero, which is fine because copyText stops at the item's size when reading it back.
    if (kmcbNvFriendlyNameWrite(productInfo.friendly_name, PRODUCT_INFO_MODEL_SIZE) == -1) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteInfo(): Product Friendly Name EEPROM write failed.\n");
        return false;
    }
    vantor1_printf(logLevelInfo, "HostProcessorAssembly::WriteInfo(): Product Friendly Name EEPROM write okay.\n");
    cutText(productInfo.serialNumber, sizeof productInfo.serialNumber, values[3], PRODUCT_INFO_SER_NUM_SIZE);
    if (kmcbNvProductSerialNumberWrite(productInfo.serialNumber, PRODUCT_INFO_SER_NUM_SIZE) == -1) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteInfo(): Product serial number EEPROM write failed.\n");
        return false;
    }
    vantor1_printf(logLevelInfo, "HostProcessorAssembly::WriteInfo(): Product serial number EEPROM write okay.\n");
    // Rebuilds the lists and texts from what is now stored, so success also means that every item
    // could be read back.
    return ReadInfo();
}

// Returns true in either case; with no identity loaded the caller gets the hint on how to program
// it. The pointer leads into idnStr, so it must not be kept across a ReadInfo or WriteInfo call.
bool HostProcessorAssembly::GetIdn(const char*& idnCStr) const {
    idnCStr = idnStr.empty() ? emptyIdnCStr : idnStr.c_str();
    return true;
}

// Unlike GetIdn, reports a missing name by returning false, with the pointer set to an empty
// string. The pointer is likewise good only until the next ReadInfo.
bool HostProcessorAssembly::GetProductName(const char*& productNameCStr) const {
    productNameCStr = productNameStr.c_str();
    return !productNameStr.empty();
}

std::string HostProcessorAssembly::GetProductSerialNumber() const {
    return std::string(productInfo.serialNumber, strnlen(productInfo.serialNumber, sizeof productInfo.serialNumber));
}

std::string HostProcessorAssembly::GetProductModelNumber() const {
    return std::string(productInfo.model, strnlen(productInfo.model, sizeof productInfo.model));
}

// Leaves version untouched and returns false for an id it does not know.
bool HostProcessorAssembly::GetVersionString(std::string& version, int32_t id) {
    char text[32] = {};
    switch (id) {
    // The call is given no buffer size, so the running version's text must fit the 32 bytes with
    // its closing zero.
    case APP: version_getRunningVersion(text); break;
    case QZL: std::snprintf(text, sizeof text, "%s", QZL_VERSION); break;
    case PUB_FPGA:
        // The revision is shown as two hex digits, so 0x1A reads "1A". Without a controller object
        // the text is "00".
        std::snprintf(text, sizeof text, "%02X", hostPUBCtrl ? unsigned(hostPUBCtrl->ReadID()) : 0u);
        break;
    default: return false;
    }
    version = text;
    return true;
}

// ---- GPIB address and boot records ---------------------------------------------------------

bool HostProcessorAssembly::ReadGPIBAddress(uint8_t* addr) {
    // *addr receives a usable address on every path, so a caller may go on after false; false only
    // tells that the default was used.
    char value[2] = {};
    if (kmcbNvGpibAdrRead(value, 1) == -1) {
        vantor1_printf(logLevelFault,
                       "HostProcessorAssembly::ReadGPIBAddress(): GPIB address EEPROM read failed.  Using default address (%d).\n",
                       GPIB_DEFAULT_ADDRESS);
        *addr = GPIB_DEFAULT_ADDRESS;
        return false;
    }
    *addr = static_cast<uint8_t>(value[0]);
    vantor1_printf(logLevelInfo, "HostProcessorAssembly::ReadGPIBAddress(): GPIB address EEPROM read okay.  Read address %d.\n",
                   *addr);
    // An erased item reads as 0xFF, thus 255, and is replaced by 15 here. The message above has by
    // then logged the raw value.
    if (*addr > GPIB_MAX_ADDRESS) {
        vantor1_printf(logLevelFault,
                       "HostProcessorAssembly::ReadGPIBAddress(): Bad value in EEPROM.  Using default address (%d).\n",
                       GPIB_DEFAULT_ADDRESS);
        *addr = GPIB_DEFAULT_ADDRESS;
        return false;
    }
    return true;
}

bool HostProcessorAssembly::WriteGPIBAddress(uint8_t addr) {
    // The same limit as in ReadGPIBAddress, so an address accepted here is not rejected when it is
    // read back.
    if (addr > GPIB_MAX_ADDRESS) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteGPIBAddress(): GPIB address %d out of range 0 to %d.\n",
                       addr, GPIB_MAX_ADDRESS);
        return false;
    }
    char value = static_cast<char>(addr);
    if (kmcbNvGpibAdrWrite(&value, 1) == -1) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteGPIBAddress(): GPIB address EEPROM write failed.\n");
        return false;
    }
    vantor1_printf(logLevelInfo, "HostProcessorAssembly::WriteGPIBAddress(): GPIB address EEPROM write okay.\n");
    return true;
}

bool HostProcessorAssembly::WriteBootValid() {
    uint8_t word[3] = {};
    // The sysNvRam calls report success as 0, whereas the kmcbNv calls above report failure as -1;
    // the two tests are not interchangeable.
    if (sysNvRamGet(reinterpret_cast<char*>(word), 2, NV_BOOT_VALID) != 0) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteBootValid(): Boot valid read failed.\n");
        return false;
    }
    unsigned old = unsigned(word[0]) << 8 | word[1];
    // Nothing is written when the marker is already right, so repeated calls cost only a read.
    if (old == BOOT_VALID_WORD) return true;
    vantor1_printf(logLevelInfo, "HostProcessorAssembly::WriteBootValid(): Boot Valid = 0x%04X.  Setting Boot Valid = 0x%04X.\n",
                   old, unsigned(BOOT_VALID_WORD));
    // High byte first, 0x69 then 0x96, to match how old is put together above.
    const char valid[2] = {char(BOOT_VALID_WORD >> 8), char(BOOT_VALID_WORD & 0xFF)};
    if (sysNvRamSet(valid, 2, NV_BOOT_VALID) != 0) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteBootValid(): Boot valid write failed.\n");
        return false;
    }
    return true;
}

bool HostProcessorAssembly::WriteBootMode(uint8_t mode) {
    char value = static_cast<char>(mode);
    if (sysNvRamSet(&value, 1, NV_BOOT_MODE) != 0) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteBootMode(): Boot mode write failed.\n");
        return false;
    }
    return true;
}

// Splits the stored word into priority (top byte) and offset (low 24 bits): 0x05010000 gives
// priority 5 and offset 0x010000. The outputs are set only on success. The values are not
// range-checked: an erased entry of 0xFFFFFFFF gives priority 255 and offset 0xFFFFFF, both above
// what WriteBootVector accepts.
bool HostProcessorAssembly::ReadBootVector(uint8_t num, uint8_t* priority, uint32_t* offset) {
    if (num > BOOT_VECTOR_MAX) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::ReadBootVector(): Boot vector number %d out or range [%d,%d].\n",
                       num, 0, BOOT_VECTOR_MAX);
        return false;
    }
    uint8_t bytes[5] = {};
    if (sysNvRamGet(reinterpret_cast<char*>(bytes), 4, bootVectorOffset(num)) != 0) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::ReadBootVector(): Boot vector number %d read failed.\n", num);
        return false;
    }
    uint32_t word = getBe32(bytes);
    *priority = uint8_t(word >> 24);
    *offset = word & 0x00FFFFFF;
    return true;
}

bool HostProcessorAssembly::WriteBootVector(uint8_t num, uint8_t priority, uint32_t offset) {
    if (num > BOOT_VECTOR_MAX) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteBootVector(): Boot vector number %d out or range [%d,%d].\n",
                       num, 0, BOOT_VECTOR_MAX);
        return false;
    }
    if (priority > BOOT_PRIORITY_MAX) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteBootVector(): Boot vector priority %d out or range [%d,%d].\n",
                       priority, 0, BOOT_PRIORITY_MAX);
        return false;
    }
    // Besides limiting the range, this keeps the offset within 24 bits, so the OR below cannot
    // alter the priority byte. Priority 2 with offset 0x3E0000 is stored as 02 3E 00 00.
    if (offset > BOOT_OFFSET_MAX) {
        vantor1_printf(logLevelFault,
                       "HostProcessorAssembly::WriteBootVector(): Boot vector offset 0x%08X out or range [0x%08X,0x%08X].\n",
                       offset, 0u, BOOT_OFFSET_MAX);
        return false;
    }
    uint8_t bytes[4];
    putBe32(bytes, uint32_t(priority) << 24 | offset);
    if (sysNvRamSet(reinterpret_cast<char*>(bytes), 4, bootVectorOffset(num)) != 0) {
        vantor1_printf(logLevelFault, "HostProcessorAssembly::WriteBootVector(): Boot vector number %d write failed.\n", num);
        return false;
    }
    return true;
}

// ---- self test and console ----------------------------------------------------------------

uint32_t HostProcessorAssembly::ReadRamSummaryWord() { return busRead32(OCM_RAM_SUMMARY); }

// Runs no RAM test itself: it judges the summary word already in on-chip RAM, where zero means
// passed. A failure sets hardwareStatus, but a later pass does not set it back.
bool HostProcessorAssembly::SelfTest() {
    selfTestInfo.clear();
    uint32_t summary = ReadRamSummaryWord();
    char reason[32];
    std::snprintf(reason, sizeof reason, "Summary word = 0x%08X", summary);
    SelfTestEntry entry;
    bool passed = entry.Set("B9461", summary == 0, reason);
    selfTestInfo.push_back(entry);
    if (!passed) hardwareStatus = HW_STATUS_SELF_TEST_FAIL;
    return passed;
}

// Hands out the raw word and logs it when non-zero, without touching selfTestInfo or
// hardwareStatus as SelfTest does.
void HostProcessorAssembly::SelfTestInfo(uint32_t* info) {
    *info = ReadRamSummaryWord();
    if (*info != 0)
        vantor1_printf(logLevelFault, "HostProcessorAssembly::SelfTest(): On-chip RAM summary word non-zero: 0x%08X.\n", *info);
}

bool HostProcessorAssembly::ShowInfo() {
    bool result = PCIHardware::ShowInfo();
    auto yesNo = [](uint8_t v) { return v ? "YES" : "NO"; };
    pell_printf("Board Information:\n");
    pell_printf("\tBoard rev:     %d\n", systemInfo.boardRev);
    pell_printf("\tPCI monarch:   %s\n", yesNo(systemInfo.pciMonarch));
    pell_printf("\tFPGA present:  %s\n", yesNo(systemInfo.fpgaPresent));
    // Prints the plain flag. UsbPresent() also demands board revision 2 or higher, so a revision 1
    // board can show YES here while that method returns false.
    pell_printf("\tUSB device present:   %s\n", yesNo(systemInfo.usbPresent));
    return result;
}
