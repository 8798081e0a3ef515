// DSP and FPGA image files copied into the board's flash after their check.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>

#include "platform/iolib.h"
#include "src/hardware/dap_assembly.h"
#include "src/hardware/dapAssembly/hostCtrl/dap_host_to_dsp_ctrl.h"
#include "src/utils/logging.h"

namespace {
// Smallest file accepted for an application or FPGA image, which guarantees that the header words
// read in ValidateImage lie inside the buffer.
constexpr uint32_t kHeaderSize = 128;

// Reads a little-endian word on a processor of either byte order: the bytes are reversed and then
// joined with the highest first. 78 56 34 12 becomes 12 34 56 78 and gives 0x12345678. Four bytes
// must be readable at p.
uint32_t leWord(const uint8_t* p) {
    uint8_t be[4];
    DAPHostToDSPCtrl::SwapBytes(p, be, 4);
    return uint32_t(be[0]) << 24 | be[1] << 16 | be[2] << 8 | be[3];
}
}  // namespace

// The source and destination must not overlap. Reversing in place would overwrite the far half
// before it had been read.
void DAPHostToDSPCtrl::SwapBytes(const uint8_t* src, uint8_t* dst, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) dst[count - 1 - i] = src[i];
}

// The target sector decides the rule. A boot image is refused only if it carries the signature of
// another kind, while application and FPGA images need their own signature, a whole header and a
// matching checksum.
bool DAPHostToDSPCtrl::ValidateImage(const uint8_t* b, uint32_t size, uint32_t s) {
    // The length is tested before the comparison, so a file shorter than the signature is never
    // read past its end.
    auto begins = [&](const char* sig, uint32_t n) { return size >= n && std::equal(sig, sig + n, b); };
    if (s == DAPAssembly::DSP_BOOT_IMAGE_FLASH_SECTOR) {
        if (begins("DSP", 3) || begins("FPGA", 4)) {
            vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::ValidateImage(): ERROR: Expecting DSP BootROM image.\n");
            return false;
        }
        // Boot images are done here, before the header and checksum tests that apply to the other
        // kinds.
        return true;
    }
    if (s == DAPAssembly::DSP_APP_IMAGE_FLASH_SECTOR) {
        if (!begins("DSP", 3)) {
            vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::ValidateImage(): ERROR: Expecting DSP Application image.\n");
            return false;
        }
    } else if (s == DAPAssembly::FPGA_APP_IMAGE_FLASH_SECTOR || s == DAPAssembly::FPGA_RECOVERY_IMAGE_FLASH_SECTOR) {
        if (!begins("FPGA", 4)) {
            vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::ValidateImage(): ERROR: Expecting FPGA image.\n");
            return false;
        }
    } else {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::ValidateImage(): ERROR: Invalid sector.\n");
        return false;
    }
    // The header must be whole and its checksum range inside the file.
    if (size < kHeaderSize) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::ValidateImage(): ERROR: Image of %u bytes has no header.\n",
                       unsigned(size));
        return false;
    }
    // The header holds three little-endian words: the checksum at byte 8, and the first and last
    // offset it covers at 12 and 16.
    const uint32_t start = leWord(b + 12), end = leWord(b + 16), checksum = leWord(b + 8);
    // The end offset is inclusive, so it must be below size: in a file of 1000 bytes, 999 is
    // accepted and 1000 is not. This also keeps the loop below from running past the buffer or
    // wrapping its index.
    if (start > end || end >= size) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::ValidateImage(): ERROR: Checksum range outside the image.\n");
        return false;
    }
    // A plain sum of bytes modulo 2^32: the bytes 1, 2 and 255 give 258.
    uint32_t sum = 0;
    for (uint32_t i = start; i <= end; ++i) sum += b[i];
    if (sum != checksum) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::ValidateImage(): ERROR: Invalid checksum.\n");
        return false;
    }
    return true;
}

// The whole file is read into memory and checked before the flash is touched, so a file that
// cannot be read or is refused leaves the flash as it was.
bool DAPHostToDSPCtrl::CopyImageToFlash(const char* fileName, uint32_t s) {
    IFlashDrv* flash = dapAssembly->GetFlashDrvHandle();
    if (fileName == nullptr || fileName[0] == '\0') {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::CopyImageToFlash(): Invalid filename.\n");
        return false;
    }
    if (s > flash->GetNumberOfSectors() - 1) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::CopyImageToFlash(): Invalid sector number %d.\n", int(s));
        return false;
    }
    int fd = ioOpen(fileName, O_RDONLY, 0444);
    if (fd < 0) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::CopyImageToFlash(): Failed to open file '%s'.\n", fileName);
        return false;
    }
    std::unique_ptr<uint8_t[]> buffer;
    bool result = false;
    // The size is found by seeking to the end, and the file must be rewound before reading or the
    // read would return nothing.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::CopyImageToFlash(): Failed to get file size.\n");
    } else if (buffer.reset(new (std::nothrow) uint8_t[size_t(size) + 1]); buffer == nullptr) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::CopyImageToFlash(): Failed to allocate buffer.\n");
    } else if (::read(fd, buffer.get(), size_t(size)) != ssize_t(size)) {
        vantor1_printf(logLevelFault, "DAPHostToDSPCtrl::CopyImageToFlash(): Error reading file.\n");
    } else {
        ::close(fd);
        // Marks the file as closed, so the common exit below does not close the descriptor a
        // second time.
        fd = -1;
        if (ValidateImage(buffer.get(), uint32_t(size), s)) {
            vantor1_printf(logLevelInfo, "DAPHostToDSPCtrl::CopyImageToFlash(): Copying image '%s' to Flash (start sector %d)...\n",
                           fileName, int(s));
            // The only place where result can become true; each other path falls through with
            // false.
            result = flash->Write(buffer.get(), flash->GetSectorAddress(s), uint32_t(size));
            vantor1_printf(logLevelInfo, result ? "DAPHostToDSPCtrl::CopyImageToFlash(): Image copy okay.\n"
                                                : "DAPHostToDSPCtrl::CopyImageToFlash(): Image copy failed.\n");
        }
    }
    if (fd >= 0) ::close(fd);
    return result;
}
