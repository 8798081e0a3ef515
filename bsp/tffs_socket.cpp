/*
 * Gives the flash file system a socket and a chip driver for the memory-mapped flash. sysTffsInit
 * registers both: rfaInit fills the socket's function table, and flAmd64xdMTDIdentify later sizes
 * the flash and hands over the write and erase routines. Those routines reach the chip through
 * 16-bit bus accesses, with unlock addresses kept in the FlFlash and recomputed for the block
 * being worked on. Identification has to come first, since the unlock offsets and the block size
 * are set there.
 */
#include "bsp/tffs_socket.h"

#include <cstring>

#include "platform/bus.h"
#include "platform/kernel.h"

namespace {

// In these units 0xFE000 stands for 0xFE000000, and 2048 of them make 8 MiB, the same span as
// kChipSize.
constexpr uint32_t kWindowBase = 0xFE000;   // 4 KiB units
constexpr uint32_t kWindowSize = 2048;
constexpr uint32_t kChipSize = 0x800000;
constexpr uint32_t kBlockSize = 0x10000;
// Byte addresses of the AMD unlock words 0x555 and 0x2AA, doubled because the bus is 16 bits wide.
constexpr uint32_t kUnlock1 = 0xAAA;
constexpr uint32_t kUnlock2 = 0x554;
constexpr int kMaxChips = 2000;
constexpr uint16_t kDq5 = 0x0020;
// Status reads of an erase before each further one waits a tick.
constexpr int kErasePollSpins = 8;

int drives = 0;

}  // namespace

void sysTffsInit() { rfaRegister(); }

static void rfaInit(FlSocket* s) {
    std::strcpy(s->name, "RFA");
    s->cardDetected = rfaCardDetected;
    s->vccOn = rfaVccOn;
    s->vccOff = rfaVccOff;
    s->vppOn = rfaVppOn;
    s->vppOff = rfaVppOff;
    s->initSocket = rfaSocketInit;
    s->setWindow = rfaSetWindow;
    s->setMappingContext = rfaSetMappingContext;
    s->getAndClearCardChangeIndicator = rfaGetAndClearCardChangeIndicator;
    s->writeProtected = rfaWriteProtected;
    s->windowBase = kWindowBase;
}

int rfaRegister() {
    if (flSocketCount() >= FL_SOCKETS) return FL_TOO_MANY_DRIVES;
    int r = flSocketRegister(rfaInit);
    if (r != FL_OK) return r;
    ++drives;
    flMtdRegister(flAmd64xdMTDIdentify);
    return FL_OK;
}

bool rfaCardDetected(FlSocket*) { return true; }
void rfaVccOn(FlSocket*) {}
void rfaVccOff(FlSocket*) {}
int rfaVppOn(FlSocket*) { return FL_OK; }
void rfaVppOff(FlSocket*) {}

int rfaSocketInit(FlSocket* socket) {
    socket->cardChanged = false;
    rfaSetWindow(socket);
    return FL_OK;
}

void rfaSetWindow(FlSocket* socket) {
    socket->windowBase = kWindowBase;
    socket->windowSize = kWindowSize;
}

void rfaSetMappingContext(FlSocket*, unsigned) {}
bool rfaGetAndClearCardChangeIndicator(FlSocket*) { return false; }
bool rfaWriteProtected(FlSocket*) { return false; }
uint32_t flFitInSocketWindow(uint32_t size) { return size; }

void flDelayLoop(int cycles) {
    volatile int c = cycles;
    while (c > 0) c = c - 1;
}

// ---- technology driver --------------------------------------------------------------

void flUpdateUnlockAddrs(FlFlash* vol, uint32_t address) {
    // For 0xFE012345 the block is 0xFE010000 and the unlock addresses become 0xFE010AAA and
    // 0xFE010554; the OR works because both offsets lie below the block size.
    uint32_t block = address & ~(kBlockSize - 1);
    vol->unlockAddr1 = block | vol->unlockOffset1;
    vol->unlockAddr2 = block | vol->unlockOffset2;
}

void flAmd64xdCommand(FlFlash* vol, uint32_t address, uint16_t command) {
    flUpdateUnlockAddrs(vol, address);
    busWrite16(vol->unlockAddr1, 0xAAAA);
    busWrite16(vol->unlockAddr2, 0x5555);
    busWrite16(vol->unlockAddr1, command);
}

int flAmd64xdIdentify(FlFlash* vol, uint32_t address) {
    busWrite16(address, 0xF0F0);
    busWrite16(address, 0xF0F0);
    flAmd64xdCommand(vol, address, 0x9090);
    uint16_t code = busRead16(address + 2);
    // Without this reset the chip would go on answering reads with its identification codes
    // instead of its data.
    busWrite16(address, 0xF0F0);
    return code;
}

// Counts chips by putting each in turn into identification mode until the code differs or shows up
// unasked. From a base of 0xFE000000, k = 4 overflows 32 bits to 0, and at < address ends the loop
// there at the latest.
int flAmd64xdSize(FlFlash* vol, void (*command)(FlFlash*, uint32_t, uint16_t), uint32_t address) {
    command(vol, address, 0x9090);
    uint16_t code = busRead16(address + 2);
    int chips = 1;
    for (int k = 1; k < kMaxChips; ++k) {
        uint32_t at = address + static_cast<uint32_t>(k) * vol->chipSize;
        if (at < address || busRead16(at + 2) == code) break;   // wrapped round to the first chip
        command(vol, at, 0x9090);
        if (busRead16(at + 2) != code) break;
        busWrite16(at, 0xF0F0);
        ++chips;
    }
    busWrite16(address, 0xF0F0);
    vol->noOfChips = chips;
    return chips > 0 ? FL_OK : FL_UNKNOWN_MEDIA;
}

int flAmd64xdMTDIdentify(FlFlash* vol) {
    vol->busWidth = 16;
    vol->accessTimeNs = 120;
    vol->unlockOffset1 = kUnlock1;
    vol->unlockOffset2 = kUnlock2;
    uint32_t base = flMap(vol, 0);
    vol->type = static_cast<uint16_t>(flAmd64xdIdentify(vol, base));
    vol->chipSize = kChipSize;
    int r = flAmd64xdSize(vol, flAmd64xdCommand, base);
    if (r != FL_OK) return r;
    vol->erasableBlockSize = kBlockSize;
    vol->identified = true;
    vol->write = flAmd64xdMTDWrite;
    vol->erase = flAmd64xdMTDErase;
    return FL_OK;
}

int flAmd64xdMTDWrite(FlFlash* vol, uint32_t address, const void* buffer, int length) {
    if (vol->socket && vol->socket->writeProtected && vol->socket->writeProtected(vol->socket)) return FL_WRITE_PROTECT;
    if (length < 0 || (length & 1)) return FL_WRITE_FAULT;
    uint32_t at = flMap(vol, address);
    flUpdateUnlockAddrs(vol, at);
    // One deadline covers the whole buffer. Once it has passed, each remaining word is still
    // written but read only once, and the comparison at the end decides the result.
    long deadline = flMsecCounter() + FL_WRITE_DEADLINE_MS;
    busWrite16(vol->unlockAddr1, 0xAAAA);
    busWrite16(vol->unlockAddr2, 0x5555);
    // Enters unlock bypass mode, in which a word takes two bus writes, 0xA0A0 and the data, until
    // the 0x9090 and 0x0000 pair ends it.
    busWrite16(vol->unlockAddr1, 0x2020);
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    for (int i = 0; i < length; i += 2) {
        // The first byte goes into the high half, so 0x12, 0x34 is programmed as 0x1234.
        uint16_t word = static_cast<uint16_t>(p[i] << 8 | p[i + 1]);
        busWrite16(vol->unlockAddr1, 0xA0A0);
        busWrite16(at + static_cast<uint32_t>(i), word);
        for (;;) {
            uint16_t got = busRead16(at + static_cast<uint32_t>(i));
            if (got == word || flMsecCounter() > deadline) break;
            if (got & kDq5) {
                busWrite16(at, 0xF0F0);
                return FL_WRITE_FAULT;
            }
        }
    }
    busWrite16(vol->unlockAddr1, 0x9090);
    busWrite16(vol->unlockAddr2, 0x0000);
    for (int i = 0; i < length; i += 2)
        if (busRead16(at + static_cast<uint32_t>(i)) != static_cast<uint16_t>(p[i] << 8 | p[i + 1])) return FL_WRITE_FAULT;
    return FL_OK;
}

// Blocks go one at a time, and the first fault ends the run with the earlier blocks already
// erased.
int flAmd64xdMTDErase(FlFlash* vol, int firstErasableBlock, int numOfErasableBlocks) {
    if (vol->socket && vol->socket->writeProtected && vol->socket->writeProtected(vol->socket)) return FL_WRITE_PROTECT;
    for (int b = firstErasableBlock; b < firstErasableBlock + numOfErasableBlocks; ++b) {
        uint32_t at = flMap(vol, static_cast<uint32_t>(b) * vol->erasableBlockSize);
        flUpdateUnlockAddrs(vol, at);
        flAmd64xdCommand(vol, at, 0x8080);
        // The erase command goes to the unlock address, which lies inside the block, and so it
        // also selects the block to erase.
        flAmd64xdCommand(vol, at, 0x3030);
        // A block that does not erase within the time an erase may take is
        // a fault, whether or not the device says so.  The first reads spin
        // (an erase usually ends within them); a longer one is polled a tick
        // at a time, so that other tasks run meanwhile.
        long deadline = flMsecCounter() + FL_ERASE_DEADLINE_MS;
        for (int reads = 1;; ++reads) {
            uint16_t got = busRead16(at);
            // Erased flash reads as all ones, while a running erase returns status bits, so 0xFFFF
            // marks the end.
            if (got == 0xFFFF) break;
            if ((got & kDq5) || flMsecCounter() > deadline) {
                busWrite16(at, 0xF0F0);
                return FL_WRITE_FAULT;
            }
            if (reads >= kErasePollSpins) taskDelay(1);
        }
    }
    return FL_OK;
}
