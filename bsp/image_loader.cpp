/*
 * Turns S-record or binary files into flash contents, and S-record text in memory into bytes. One
 * decoder checks single records. The file loaders run over an S-record file twice, first to find
 * the address span and then to fill a buffer, and they erase flash after the file has passed its
 * checks. The boot loader accepts exactly one sector of code; the general loader covers the
 * application area and merges the image with the flash around it. The memory parsers keep their
 * progress in the caller's pointers, so text may arrive in parts.
 */
#include "bsp/image_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bsp/boot_table.h"
#include "bsp/bsp_log.h"
#include "bsp/flash_amd.h"
#include "platform/bus.h"
#include "platform/iolib.h"

namespace {

// One more than the longest record, which has 4 + 2 * 255 = 514 characters.
constexpr int kLineBuf = 515;
// The device size less one 64 KiB sector.
constexpr uint32_t kMaxLoad = 0x7F0000;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the address field for a record type, or -1 if the type cannot be decoded.
int addressBytes(char type) {
    switch (type) {
    case '0': case '1': case '5': case '9': return 2;
    case '2': case '8': return 3;
    case '3': case '7': return 4;
    default: return -1;   // 4, 6 and anything that is no digit
    }
}

struct Record {
    char type = 0;
    uint32_t address = 0;
    int count = 0;          // data bytes
    uint32_t length = 0;    // characters of the record
    // Ample: the count byte is at most 255 and includes at least two address bytes and the
    // checksum, leaving 252.
    uint8_t data[256];
};

// Decodes the record at p with `avail` characters; 0x5330 + type or a code.
// `incomplete` is the code for a record cut by the end of the text.
int decode(const char* p, uint32_t avail, Record& r, int incomplete, bool report) {
    if (avail < 1 || p[0] != 'S') return SREC_NOT_HEX;
    if (avail < 4) return incomplete;
    r.type = p[1];
    if (hexValue(p[1]) < 0) return SREC_NOT_HEX;
    int alen = addressBytes(p[1]);
    if (alen < 0) return SREC_UNDECODABLE;
    if (isHex(p + 2, 2) != 0) return SREC_NOT_HEX;
    // n counts the address, data and checksum bytes. In S10500001234B4 it is 5: two of address,
    // two of data, one checksum.
    int n = static_cast<int>(strToUlong(p + 2, 2));
    // Checked before the digits are touched, so a cut record is never read past its end. The
    // subtraction cannot wrap, since avail is at least 4.
    if (avail - 4 < static_cast<uint32_t>(2 * n)) return incomplete;
    if (isHex(p + 4, 2 * n) != 0) return SREC_NOT_HEX;
    // Too short for its own address and checksum; it would give a negative data count below.
    if (n < alen + 1) return SREC_UNDECODABLE;
    unsigned sum = static_cast<unsigned>(n);
    uint32_t address = 0;
    for (int i = 0; i < n - 1; ++i) {
        unsigned b = strToUlong(p + 4 + 2 * i, 2);
        sum += b;
        if (i < alen) address = address << 8 | b;
        else r.data[i - alen] = static_cast<uint8_t>(b);
    }
    unsigned stored = strToUlong(p + 2 + 2 * n, 2);
    // Ones' complement of the low byte of the sum. For S10500001234B4 the sum is 0x05 + 0x12 +
    // 0x34 = 0x4B, and 0xFF - 0x4B = 0xB4.
    unsigned expected = 0xFF - (sum & 0xFF);
    if (expected != stored) {
        if (report) BSP_PRINT_ERR("Bad S-Record checksum: is 0x%x, expected 0x%x\n", expected, stored);
        return SREC_CHECKSUM;
    }
    bool data = r.type >= '1' && r.type <= '3';
    r.address = address;
    // Header, count and end records report no data, so their content never reaches the image. For
    // S10500001234B4 count is 2 and length 14.
    r.count = data ? n - alen - 1 : 0;
    r.length = 4 + 2 * static_cast<uint32_t>(n);
    return 0x5330 + (r.type - '0');
}

// State of one pass over a file. With prog null the pass widens first and last; otherwise it
// copies data to prog, offset from first. line counts records, not text lines.
struct HexPass {
    uint32_t* first;
    uint32_t* last;
    uint8_t* prog;
    int line = 0;
};

// Every record in text[0, len); 0 or a code (messages printed).
int processChunk(HexPass& pass, const char* text, size_t len) {
    // The copy supplies the terminating null that SrecLineProc needs to find the length.
    std::string chunk(text, len);
    const char* p = chunk.c_str();
    const char* end = p + chunk.size();
    while ((p = static_cast<const char*>(std::memchr(p, 'S', static_cast<size_t>(end - p)))) != nullptr) {
        ++pass.line;
        uint32_t addr = 0;
        uint8_t bytes[256];
        int count = 0;
        int r = SrecLineProc(p, &addr, bytes, &count);
        if (r == SREC_CHECKSUM) {
            BSP_PRINT_ERR("\nS-Record checksum error at line %d.\n", pass.line);
            return SREC_CHECKSUM;
        }
        if (r == SREC_NOT_HEX) {
            BSP_PRINT_ERR("\nNot a valid S-record at line %d.\n", pass.line);
            return SREC_NOT_HEX;
        }
        bool decoded = (r & 0xFF00) == 0x5300;
        if (decoded && count > 0) {
            uint32_t lastByte = addr + static_cast<uint32_t>(count) - 1;
            // The record runs past the top of the 32-bit address space.
            if (lastByte < addr) decoded = false;
            else if (!pass.prog) {
                if (addr < *pass.first) *pass.first = addr;
                if (lastByte > *pass.last) *pass.last = lastByte;
            } else if (addr < *pass.first || lastByte > *pass.last) {
                decoded = false;   // not where the first pass found the data
            } else {
                std::memcpy(pass.prog + (addr - *pass.first), bytes, static_cast<size_t>(count));
            }
        }
        if (!decoded) {
            BSP_PRINT_ERR("\nError reading/decoding HEX file. Lines processed:  %d.\n", pass.line);
            return SREC_UNDECODABLE;
        }
        // One step is enough to find the next record, because hex digits contain no S. Line ends
        // and other text between records are skipped.
        ++p;
    }
    return 0;
}

// Characters beyond max are dropped but still read, so that they do not become the answer to the
// next prompt. End of input returns what has come so far.
std::string readConsoleLine(size_t max) {
    std::string s;
    int fd = ioTaskStdGet(0, 0);
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        if (c != '\r' && s.size() < max) s += c;
    }
    return s;
}

// Case counts, so a name ending in .HEX is refused.
bool endsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Closes the descriptor on every return path; -1 means there is nothing to close.
struct File {
    int fd = -1;
    ~File() {
        if (fd >= 0) ::close(fd);
    }
};

bool readAll(int fd, uint8_t* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, buf + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// n is bounded first, so BOOT_SECTOR - n cannot wrap, and a + n is never formed. A range may end
// right at the boot sector but not enter it.
bool validRange(uint32_t a, uint32_t n) { return a > APP_AREA_START - 1 && n <= kMaxLoad && a <= BOOT_SECTOR - n; }

void copyFromFlash(uint8_t* dst, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dst[i] = busRead8(from + i);
}

}  // namespace

// Stops at the first character that is no hex digit, so a 0x prefix yields 0. With more than eight
// digits the high ones are shifted out.
uint32_t strToUlong(const char* str, int numDigits) {
    if (numDigits > 79) numDigits = 79;
    uint32_t v = 0;
    for (int i = 0; i < numDigits; ++i) {
        int h = hexValue(str[i]);
        if (h < 0) break;
        v = v << 4 | static_cast<uint32_t>(h);
    }
    return v;
}

// Returns 0 when all n characters are hex digits and -1 otherwise, so it must not be used as a
// plain condition.
int isHex(const char* str, int n) {
    for (int i = 0; i < n; ++i)
        if (hexValue(str[i]) < 0) return -1;
    return 0;
}

// Takes a null-terminated record and needs room for 252 bytes at pBytes. A cut record counts as
// undecodable here, as no more text will follow. After an error the outputs are untouched, and
// *pLoadAddr is set only for a record with data.
int SrecLineProc(const char* pLine, uint32_t* pLoadAddr, uint8_t* pBytes, int* pByteNum) {
    Record r;
    int res = decode(pLine, static_cast<uint32_t>(std::strlen(pLine)), r, SREC_UNDECODABLE, true);
    if ((res & 0xFF00) != 0x5300) return res;
    *pByteNum = r.count;
    if (r.count > 0) {
        *pLoadAddr = r.address;
        std::memcpy(pBytes, r.data, static_cast<size_t>(r.count));
    }
    return res;
}

// Reads from the current file position, so the caller rewinds before a second pass. Text from the
// last S onward is kept for the next read, as that record may be cut; all records before it are
// whole.
int hexFileProc(int fd, uint32_t* firstAdrs, uint32_t* lastAdrs, uint8_t* progBuf) {
    HexPass pass{firstAdrs, lastAdrs, progBuf};
    char buf[kLineBuf];
    size_t kept = 0;
    for (;;) {
        // The size asked for is never zero, since a full buffer always gives up some text below. A
        // result of 0 is therefore the end of the file.
        ssize_t n = ::read(fd, buf + kept, sizeof buf - kept);
        if (n < 0) return LOAD_READ;   // a failed read is no end of file
        if (n == 0) return processChunk(pass, buf, kept);
        kept += static_cast<size_t>(n);
        size_t cut = kept;
        while (cut > 0 && buf[cut - 1] != 'S') --cut;
        size_t lastS = cut == 0 ? kept : cut - 1;   // no 'S': nothing to keep
        // A full buffer with its one S at the front must hold that whole record, so it is handled
        // now; keeping it would leave no room to read.
        if (lastS == 0 && kept == sizeof buf) lastS = kept;   // longer than any record
        if (int r = processChunk(pass, buf, lastS); r != 0) return r;
        std::memmove(buf, buf + lastS, kept - lastS);
        kept -= lastS;
    }
}

// Whole sectors are erased, including bytes outside the given range. A caller that wants to keep
// those must pass them in, as flashLoadFromFile does.
int flashLoad(uint32_t address, const void* buffer, uint32_t nBytes) {
    if (nBytes & 1) {
        BSP_PRINT_ERR("flashLoad: number of bytes (%d) must be a multiple of 2!\n", static_cast<int>(nBytes));
        return LOAD_ODD_COUNT;
    }
    if (address & 1) {
        BSP_PRINT_ERR("flashLoad: Load address (0x%08x) must be 2-byte aligned!\n", address);
        return LOAD_ODD_ADDRESS;
    }
    if (!validRange(address, nBytes)) {
        BSP_PRINT_ERR("flashLoad: Valid programmable flash addr range is 0x%08x-0x%08x\n", APP_AREA_START, APP_AREA_END);
        return LOAD_RANGE;
    }
    int first = flashSectorNumGet(address);
    // Four bytes from 0xFF81FFFE touch two sectors, so count is 2. Zero bytes are handled apart,
    // because address - 1 would lie in front of the range.
    int count = nBytes == 0 ? 0 : flashSectorNumGet(address + nBytes - 1) - first + 1;
    if (flashSectorErase(first, count) != 0) {
        BSP_PRINT_ERR("Error erasing Flash device!\n");
        return LOAD_ERASE;
    }
    if (flashWrite(address, buffer, nBytes) != 0) {
        BSP_PRINT_ERR("Error programming FLASH device!\n");
        return LOAD_PROGRAM;
    }
    return 0;
}

// An S-record file may lie at any address: its span is moved to BOOT_SECTOR. The exact size is
// tested before the erase, so a wrong file leaves the old boot code in place.
int bootromLoad(const char* filename) {
    std::string name = filename ? filename : "";
    if (name.empty()) {
        BSP_PRINT("\nType file name, or hit <Enter> for default\n%s:   ", "microBoot.hex");
        name = readConsoleLine(189);
        if (name.empty()) name = "microBoot.hex";
    }
    bool srec = endsWith(name, ".hex");
    if (!srec && !endsWith(name, ".bin")) {
        BSP_PRINT_ERR("bootromLoad: must be S-Record (.hex) or binary (.bin) file!\n");
        return LOAD_BAD_NAME;
    }
    File f;
    f.fd = ioOpen(name.c_str(), O_RDONLY);
    if (f.fd < 0) {
        BSP_PRINT_ERR("bootromLoad: Failed to open file %s\n", name.c_str());
        return LOAD_OPEN;
    }
    off_t size = ::lseek(f.fd, 0, SEEK_END);
    if (size < 0 || ::lseek(f.fd, 0, SEEK_SET) != 0) {
        BSP_PRINT_ERR("bootromLoad: Failed to get file size!\n");
        return LOAD_SIZE;
    }
    std::vector<uint8_t> image;
    uint32_t imageSize = 0;
    if (srec) {
        uint32_t first = 0xFFFFFFFF, last = 0;
        if (int r = hexFileProc(f.fd, &first, &last, nullptr); r != 0) {
            BSP_PRINT_ERR("bootromLoad: Failed loading S-Record file!\n");
            return r;
        }
        // No data leaves last below first and gives 0, which is refused.
        imageSize = last >= first ? last - first + 1 : 0;
        // Boot code is one sector: a larger span is refused before any buffer.
        if (imageSize == 0 || imageSize > BOOT_CODE_SIZE) {
            BSP_PRINT_ERR("\nbootromLoad:  Boot code is not exactly 0x10000 bytes long!\n");
            return LOAD_BOOT_SIZE;
        }
        image.resize(BOOT_CODE_SIZE);
        copyFromFlash(image.data(), BOOT_SECTOR, BOOT_CODE_SIZE);   // gaps keep the current code
        if (::lseek(f.fd, 0, SEEK_SET) != 0) return LOAD_READ;
        if (int r = hexFileProc(f.fd, &first, &last, image.data()); r != 0) {
            BSP_PRINT_ERR("bootromLoad: Failed loading S-Record file!\n");
            return r;
        }
    } else {
        // Only a larger file is refused here, before memory is taken for it; a smaller one fails
        // the exact test below.
        if (size > static_cast<off_t>(BOOT_CODE_SIZE)) {
            BSP_PRINT_ERR("\nbootromLoad:  Boot code is not exactly 0x10000 bytes long!\n");
            return LOAD_BOOT_SIZE;
        }
        image.resize(static_cast<size_t>(size));
        if (!readAll(f.fd, image.data(), image.size())) {
            BSP_PRINT_ERR("bootromLoad: failed to read the entire file!\n");
            return LOAD_READ;
        }
        imageSize = static_cast<uint32_t>(size);
    }
    if (imageSize != BOOT_CODE_SIZE) {
        BSP_PRINT_ERR("\nbootromLoad:  Boot code is not exactly 0x10000 bytes long!\n");
        return LOAD_BOOT_SIZE;
    }
    // From here on the old boot code is gone, and a failure leaves the sector without a valid one.
    if (flashSectorErase(flashSectorNumGet(BOOT_SECTOR), 1) != 0) {
        BSP_PRINT_ERR("Error erasing Flash device!\n");
        return LOAD_ERASE;
    }
    bool ok = flashWrite(BOOT_SECTOR, image.data(), BOOT_CODE_SIZE) == 0;
    // The boot code starts the board: it counts as loaded only when the
    // sector reads back as the image.
    for (uint32_t i = 0; ok && i < BOOT_CODE_SIZE; i += 2)
        ok = busRead16(BOOT_SECTOR + i) == static_cast<uint16_t>(image[i] << 8 | image[i + 1]);
    if (!ok) {
        BSP_PRINT_ERR("bootromLoad: failed programming FLASH device!\n");
        return LOAD_PROGRAM;
    }
    return 0;
}

// Builds complete sectors in memory, checks the image and hands them to flashLoad. An empty name
// prompts for both name and address, which replaces loadAdrs.
int flashLoadFromFile(const char* filename, uint32_t loadAdrs) {
    std::string name = filename ? filename : "";
    if (name.empty()) {
        BSP_PRINT("\nEnter file name : ");
        name = readConsoleLine(131);
        BSP_PRINT("\nEnter load address: ");
        // Hex digits without a prefix. An empty line gives 0.
        loadAdrs = strToUlong(readConsoleLine(11).c_str(), 11);
    }
    bool srec = endsWith(name, ".hex");
    if (!srec && !endsWith(name, ".bin")) {
        BSP_PRINT_ERR("flashLoadFromFile: must be S-Record (.hex) or binary (.bin) file!\n");
        return LOAD_BAD_NAME;
    }
    File f;
    f.fd = ioOpen(name.c_str(), O_RDONLY);
    if (f.fd < 0) {
        BSP_PRINT_ERR("Couldn't open file: %s\n", name.c_str());
        return LOAD_OPEN;
    }
    off_t size = ::lseek(f.fd, 0, SEEK_END);
    if (size < 0 || ::lseek(f.fd, 0, SEEK_SET) != 0) {
        BSP_PRINT_ERR("Couldn't get file size!\n");
        return LOAD_SIZE;
    }
    uint32_t first = 0xFFFFFFFF, last = 0, dataSize = 0;
    if (srec) {
        if (int r = hexFileProc(f.fd, &first, &last, nullptr); r != 0) {
            BSP_PRINT_ERR("Error reading S-record file!\n");
            return r;
        }
        if (last < first) {
            BSP_PRINT_ERR("Error reading S-record file!\n");
            return SREC_UNDECODABLE;
        }
        dataSize = last - first + 1;
        // Zero means the file's own address; another value moves the whole span there.
        if (loadAdrs == 0) loadAdrs = first;
    } else {
        first = loadAdrs;
        // Capped one above the limit, so that validRange refuses it. A plain cast would turn a
        // file of 4 GiB + 16 bytes into 16.
        dataSize = size > static_cast<off_t>(kMaxLoad) ? kMaxLoad + 1 : static_cast<uint32_t>(size);
    }
    // Nothing outside the application area is read or allocated for.
    if (!validRange(loadAdrs, dataSize)) {
        BSP_PRINT_ERR("flashLoad: Valid programmable flash addr range is 0x%08x-0x%08x\n", APP_AREA_START, APP_AREA_END);
        return LOAD_RANGE;
    }
    uint32_t start = loadAdrs & ~(FLW_SECTOR_SIZE - 1);
    uint32_t head = loadAdrs - start;
    // Data of 0x3000 bytes for 0xFF812000 gives start 0xFF810000, head 0x2000 and bufSize 0x10000.
    uint32_t bufSize = (dataSize + head + FLW_SECTOR_SIZE - 1) & ~(FLW_SECTOR_SIZE - 1);
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[bufSize]);
    if (!buf) {
        BSP_PRINT_ERR("Not enough memory for buffer!\n");
        return LOAD_NO_MEMORY;
    }
    // flashLoad erases whole sectors, so the flash contents in front of the data and behind it are
    // put into the buffer first. In the example above that is 0x2000 bytes before and 0xB000
    // after.
    copyFromFlash(buf.get(), start, head);
    copyFromFlash(buf.get() + head + dataSize, loadAdrs + dataSize, bufSize - head - dataSize);
    uint8_t* data = buf.get() + head;
    if (srec) {
        // Gaps between records get the erased value, not what the flash holds now.
        std::memset(data, 0xFF, dataSize);
        if (::lseek(f.fd, 0, SEEK_SET) != 0) return LOAD_READ;
        if (int r = hexFileProc(f.fd, &first, &last, data); r != 0) {
            BSP_PRINT_ERR("Error loading S-record file!\n");
            return r;
        }
    } else if (!readAll(f.fd, data, dataSize)) {
        BSP_PRINT_ERR("Couldn't read entire file!\n");
        return LOAD_READ;
    }
    ::close(f.fd);
    // Keeps the destructor from closing the number again, which by then may belong to another open
    // file.
    f.fd = -1;
    // An application image is run at the next boot: its header and checksum
    // must hold before the first sector is erased.
    if (updCodeValidate(data, dataSize) == 0) {
        BSP_PRINT_ERR("flashLoadFromFile: image header or checksum invalid!\n");
        return LOAD_BAD_IMAGE;
    }
    // Start and size are multiples of a sector, so flashLoad's checks for even values hold.
    return flashLoad(start, buf.get(), bufSize);
}

// Decodes records until the text ends or one cannot be taken. The text pointer and size then stand
// at that record, so a caller can add text and go on. *pBinBufferSize is the capacity on entry and
// the bytes produced on return.
int SrecParse(const char** ppSRecBuffer, uint32_t* pSRecBufferSize, uint8_t* pBinBuffer, uint32_t* pBinBufferSize,
              uint32_t* pTargetAddress) {
    uint32_t capacity = *pBinBufferSize;
    uint32_t produced = 0;
    uint32_t expected = *pTargetAddress;
    // A target of 0 means none is set: the first data record supplies it. Otherwise that record
    // must start exactly there.
    bool haveTarget = expected != 0;
    int result = 0;
    for (;;) {
        const char* p = *ppSRecBuffer;
        const void* s = std::memchr(p, 'S', *pSRecBufferSize);
        if (!s) {
            *ppSRecBuffer = p + *pSRecBufferSize;
            *pSRecBufferSize = 0;
            break;
        }
        *pSRecBufferSize -= static_cast<uint32_t>(static_cast<const char*>(s) - p);
        *ppSRecBuffer = static_cast<const char*>(s);
        Record r;
        int d = decode(*ppSRecBuffer, *pSRecBufferSize, r, SREC_INCOMPLETE, false);
        if ((d & 0xFF00) != 0x5300) {
            result = d;
            break;
        }
        if (r.count > 0) {
            if (!haveTarget) {
                expected = *pTargetAddress = r.address;
                haveTarget = true;
            }
            // The output has no place for gaps, so each data record must start where the previous
            // one ended.
            if (r.address != expected) {
                result = SREC_ADDRESS_GAP;
                break;
            }
            // produced never exceeds capacity, so the subtraction cannot wrap. A record that does
            // not fit is left unread as a whole.
            if (static_cast<uint32_t>(r.count) > capacity - produced) {
                result = SREC_NO_ROOM;
                break;
            }
            std::memcpy(pBinBuffer + produced, r.data, static_cast<size_t>(r.count));
            produced += static_cast<uint32_t>(r.count);
            expected += static_cast<uint32_t>(r.count);
        }
        *ppSRecBuffer += r.length;
        *pSRecBufferSize -= r.length;
    }
    *pBinBufferSize = produced;
    return result;
}

// Parses text split over two buffers, where a record may start in the first and end in the second.
// Codes raised while working on the second buffer's text are returned plus 1, which tells the
// caller where to look.
int flashProgSRecParse(const char** ppSRecBuffer1, uint32_t* pSRecBuffer1Size, const char** ppSRecBuffer2,
                       uint32_t* pSRecBuffer2Size, uint32_t* pTargetAddress, uint8_t* pBinBuffer,
                       uint32_t* pBinBufferSize) {
    constexpr uint32_t kWork = 524;
    uint32_t capacity = *pBinBufferSize;
    uint32_t total = 0;
    // Parses more text into the output behind what is there.
    auto parse = [&](const char** pp, uint32_t* size) {
        uint32_t room = capacity - total;
        // Output must continue without a gap: with target 0xFF810000 and 0x20 bytes done, the next
        // record has to be at 0xFF810020.
        uint32_t target = (total == 0) ? *pTargetAddress : *pTargetAddress + total;
        int r = SrecParse(pp, size, pBinBuffer + total, &room, &target);
        if (total == 0 && *pTargetAddress == 0) *pTargetAddress = target;
        total += room;
        return r;
    };
    int r = parse(ppSRecBuffer1, pSRecBuffer1Size);
    if (r == SREC_INCOMPLETE && *pSRecBuffer2Size > 0) {
        char work[kWork];
        uint32_t tail = *pSRecBuffer1Size;
        if (tail > kWork) tail = kWork;
        // An incomplete tail has at most 513 characters and a record at most 514, so the work area
        // holds any straddling record whole. Further records from the second buffer may come
        // along.
        uint32_t take = std::min<uint32_t>(kWork - tail, *pSRecBuffer2Size);
        std::memcpy(work, *ppSRecBuffer1, tail);
        std::memcpy(work + tail, *ppSRecBuffer2, take);
        const char* w = work;
        uint32_t wsize = tail + take;
        r = parse(&w, &wsize);
        // Characters consumed in the work area. With a tail of 10 and 30 used, the second buffer
        // moves on by 20.
        uint32_t used = static_cast<uint32_t>(w - work);
        if (used <= tail) {   // the straddling record did not end in the work area
            *pBinBufferSize = total;
            return (r == 0 ? SREC_INCOMPLETE : r) + 1;
        }
        if (r != 0 && r != SREC_INCOMPLETE) {
            *pBinBufferSize = total;
            return r + 1;
        }
        *ppSRecBuffer1 += *pSRecBuffer1Size;
        *pSRecBuffer1Size = 0;
        *ppSRecBuffer2 += used - tail;
        *pSRecBuffer2Size -= used - tail;
        // Incomplete here just means that the work area cut a later record; it is parsed again in
        // full from the second buffer.
        r = 0;
    }
    if (r == 0 && *pSRecBuffer2Size > 0) {
        r = parse(ppSRecBuffer2, pSRecBuffer2Size);
        if (r != 0) r += 1;
    }
    *pBinBufferSize = total;
    return r;
}
