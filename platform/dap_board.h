// Simulation of the acquisition boards: per board a PCI function with three
// memory windows, an 8 MiB Am29LV065 flash behind an address register and a
// post box, a temperature sensor on the FPGA's I2C engine, a link FIFO, a
// dual-port RAM and a DSP that runs a boot program and an application.
//
// Windows (BAR, size, what):
//   BAR 0, 4 KiB: the DSP's I/O-processor registers; the flash post box at
//                 +0x800 (one byte at the address held by BAR 1 + 0x4).
//   BAR 1, 32 KiB: the FPGA registers; write-only registers keep the word
//                 written, a read of an offset with a read-only register gives
//                 that register's word (status, FIFO, I2C, CCDF data at +0x4000).
//   BAR 2, 2 KiB: the dual-port RAM (512 words).
// Each board's flash lives in the state directory as dap<n>_flash.bin; a
// missing file is made at install with a boot program in sector 0, a DSP
// application from sector 1, both FPGA images (sectors 0x53 and 0x69) with
// valid headers and the identity record in sector 127.
//
// Image formats (the host firmware's view: a 128-byte header, signature text
// at 0, then little-endian checksum, checksum start and end offsets, image
// start and end offsets).  Chosen here: the boot program begins with "BOOT"
// and its revision (major, minor) in bytes 4 and 5; an image's revision is in
// bytes 48 and 49 of its header (the first reserved bytes).
//
// The DSP is timed on the emulated processor time: the time the processor has
// spent in bus cycles and busy-waits plus the kernel ticks the model has seen,
// so polling loops and task sleeps both let it run.  Interrupts (the board's
// PCI line, the DMA channels' lines) are raised by a model task once per tick,
// and on the simulated clock also when a reply falls due; on the real clock
// the tick serves the boards itself while the CPU is idle.  While every board
// is quiescent the model rests and asks for no tick: the first bus cycle after
// the rest sets the boards' time to the tick's, as the rest's ticks would
// have, and the next tick serves them again.
//
// Boot program, at power-on (install, powerOn):
//   - sector 0 must begin with "BOOT", else nothing runs and the FPGA stays
//     unconfigured (the board is not on the bus);
//   - the FPGA is configured from the application image at 0x53 when its
//     signature and checksum hold; else status bit 0 and the recovery image at
//     0x69 (bit 2); both bad: bit 1 and the board stays off the bus;
//   - "WARM" into DIV3, the boot revision into DIV0, the SDRAM test (bit 5);
//   - after a soft reset (SYSCON bit 0) the boot program is busy for a while
//     (VIRPT non-zero) and then takes the command MSGR0 = 0, MSGR1 = 1 with the
//     vector interrupt: it loads sector 1's application when its signature and
//     checksum hold (else bit 3), when the image fits its 82 sectors (else bit
//     4); any other command sets bit 6.  Status bits in DIV2, the application
//     revision in MR0CS0, the processing state in MSGR4.
// Application: the host-DSP message protocol (MSGR0 type, MSGR1 size, payload
// in the dual-port RAM up to 512 words, else through the link FIFO followed
// by one trailing word; replies by MSGR3 cause bit 0x2, measurement complete
// 0x1, a status value in MSGR2 with 0x4).  A message of unknown type or
// wrong length is answered with status 1.  Served: echo, SDRAM block
// parameters / write / read, the two DMA information requests, measurement
// INIT / ABORT / PAUSE / RESUME / CONT / SINGLE, the acquisition test (the
// FPGA test source's 14-bit counter captured into ZBT RAM and read back).
// The measurement engine (dap_engine.h) takes the gate, gain-correction,
// trigger and V2P settings; an INIT with a capture size arms the FPGA's
// trigger (dap_trigger.h: immediate, level, external, slave), captures the
// input around the trigger and signals measurement complete once the
// capture, its move and its measuring have taken their time on the clock
// (after CONT the next capture is armed at the end of each until ABORT; after
// SINGLE one per INIT; PAUSE holds them until RESUME); the four gate requests
// are answered with the gate results of the last capture, the two raw range
// requests with its range statistics.  The FPGA's acquisition FIFO gives the
// last capture's words to the DSP (+0x4C), its dorrit auto-zero the mean
// codes of a window after each capture (+0x68, +0x6C, status bit 22).
// Besides its BARs, each board answers in its own acquisition-FIFO window
// (platform/board_host_map.h: board A's register at 0xA000104C): a word read
// of the register takes the next word of the FPGA's test source, the 14-bit
// counter the acquisition test captures; the window's other words read 0 and
// writes are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dap_engine.h"
#include "platform/dap_trigger.h"

constexpr uint16_t DAP_PCI_VENDOR = 0x1E7D;
constexpr uint16_t DAP_PCI_DEVICE = 0xDEAD;
constexpr uint8_t DAP_PCI_REVISION = 0x8A;   // receive DMA, temperature self test
constexpr uint32_t DAP_BAR0_SIZE = 0x1000;
constexpr uint32_t DAP_BAR1_SIZE = 0x8000;
constexpr uint32_t DAP_BAR2_SIZE = 0x800;
constexpr uint32_t DAP_FLASH_SIZE = 0x800000;
constexpr uint32_t DAP_FLASH_SECTOR = 0x10000;
constexpr int DAP_FLASH_SECTORS = 128;
constexpr uint32_t DAP_ZBT_WORDS = 0x100000;
constexpr uint32_t DAP_SDRAM_WORDS = 0x400000;   // 16 MiB

// One image file as the host loads it: the 128-byte header, then the data.
struct DapImage {
    std::string signature;       // "DSP..." or "FPGA..."
    uint32_t dataBytes = 0;      // bytes after the header
    uint8_t revMajor = 1, revMinor = 0;
    uint32_t seed = 0;           // content of the data bytes
};
// The bytes of an image with a valid header: checksum over every byte after
// the header (start 128, end = size - 1).
std::vector<uint8_t> dapMakeImage(const DapImage& image);
// A boot program of `bytes` bytes with its revision.
std::vector<uint8_t> dapMakeBootProgram(uint8_t revMajor, uint8_t revMinor, uint32_t bytes = 0x4000);
// The sum the header carries of `image` (bytes start..end).
uint32_t dapImageSum(const std::vector<uint8_t>& image, uint32_t start, uint32_t end);

// What a board is made of; tests change it before install.
struct DapBoardSettings {
    uint8_t revision = DAP_PCI_REVISION;
    bool tempSensorPresent = true;
    int8_t temperature[4] = {30, 42, 38, 45};   // ambient, FPGA, ADC, regulator
    uint8_t tempStatus1 = 0;                    // sensor status registers
    uint8_t tempStatus2 = 0;
    uint8_t tempManufId = 1;
    uint8_t tempDieRev = 3;
    bool sdramFault = false;                    // the boot program's SDRAM test fails
    uint32_t minMaxHold = 0;                    // the FPGA's hold word: min in bits 16-31, max in 0-15
    // The DSP's times per captured sample (nominal, chosen): moving the
    // capture from the ZBT RAM, then measuring it.
    uint64_t transferNsPerSample = 5;
    uint64_t processingNsPerSample = 10;
};

class DapBoard {
public:
    virtual ~DapBoard() = default;

    int index() const { return index_; }
    const std::string& flashPath() const { return flashPath_; }
    bool onBus() const { return onBus_; }
    DapBoardSettings& settings() { return settings_; }

    // Power cycle: the boot program runs again from the flash as it is now.
    virtual void powerOn() = 0;

    // ---- flash -------------------------------------------------------------------
    virtual std::vector<uint8_t> flashPeek(uint32_t offset, uint32_t length) const = 0;
    virtual void flashPoke(uint32_t offset, const std::vector<uint8_t>& bytes) = 0;
    virtual unsigned flashEraseCount(int sector) const = 0;
    virtual bool flashInReadMode() const = 0;
    virtual void flashFailErase(int sector, bool on) = 0;   // the sector never erases (DQ5)

    // ---- DSP state as the host cannot see it ---------------------------------------
    enum class DspMode { Off, Boot, App };
    virtual DspMode dspMode() const = 0;
    virtual uint32_t dspAppRevision() const = 0;   // of the running application, 0 none
    virtual std::vector<uint32_t> sdramPeek(uint32_t wordOffset, uint32_t words) const = 0;
    virtual uint32_t messagesTaken() const = 0;     // host messages the application accepted
    virtual uint32_t lastMessageType() const = 0;
    virtual std::vector<uint32_t> lastMessagePayload() const = 0;
    virtual uint32_t reg(uint32_t bar, uint32_t offset) const = 0;   // a register as it is

    // ---- measurement -----------------------------------------------------------------
    // The peak path's input (idle: none, every sample 0).  Called under the
    // bus lock by the model's captures.
    virtual void setInput(DapInput input) = 0;
    // The input of a two-range head that follows the FPGA's range line: each
    // sample is the head's on the range the line gives it (DapRangeFollower).
    // Replaces the input, as setInput does.
    virtual void setRangeFollowingInput(DapRangedInput head) = 0;
    // The time one sample of the input spans on the kernel clock: the
    // board's own 10 ns unless a head samples slower (a wexel's board runs at
    // 20 MHz: 50 ns).  Each setting of the input takes it back to 10 ns.
    virtual void setSamplePeriodNs(uint64_t ns) = 0;
    // The input while the trigger logic asserts its dorrit zero signal (the
    // auto-zero window's samples); none: the input's samples.  Setting the
    // input drops it.
    virtual void setAutoZeroInput(DapInput zeroed) = 0;
    // The FPGA's settings as its registers hold them now.
    virtual DapFpgaSettings fpgaSettings() const = 0;
    // The samples the board's trigger fired at, oldest first (the last 64).
    virtual std::vector<uint64_t> triggerInstants() const = 0;

    // ---- faults -------------------------------------------------------------------
    struct Faults {
        bool noWarm = false;          // the boot program does not write "WARM"
        uint32_t div2Bits = 0;        // set in DIV2 after a load
        bool virptStuck = false;      // VIRPT never clears
        bool dmaBusy = false;         // DMASTAT keeps its busy bits
        bool noReply = false;         // requests are taken, never answered
        uint32_t replyType = 0;       // non-zero: every reply carries this type
        uint32_t zbtGapAt = 0;        // non-zero: the counter skips a count at this sample
        uint32_t echoFlip = 0;        // bits flipped in the word the echo gives back
    };
    Faults& faults() { return faults_; }

protected:
    DapBoard(int index, std::string path, const DapBoardSettings& s)
        : index_(index), flashPath_(std::move(path)), settings_(s) {}
    int index_;
    std::string flashPath_;
    DapBoardSettings settings_;
    Faults faults_;
    bool onBus_ = false;
};

// Puts `count` boards (0 to 2) on the PCI bus, each with its flash file of the
// current state directory (made when missing), and the processor's DMA
// channels 2 and 3 on the DCR space.  Board n is PCI instance n, at bus 0,
// device 0x10 + n.  Installing again replaces the boards.
void dapBoardsInstall(int count, const DapBoardSettings& settings = DapBoardSettings());
void dapBoardsRemove();
int dapBoardCount();
DapBoard* dapBoard(int index);
// What the model task does once per tick (tests without a running kernel).
void dapBoardsService();
// Something outside the boards gave the model work (a DMA transfer ended):
// a resting model is served again from the next tick (under the bus lock).
void dapModelResume();
// The motherboard's external trigger input (none: low), as the boards'
// trigger input sees it while the motherboard routes the external input to
// them.
void dapSetExternalTrigger(DapLine line);
// The internal analogue trigger of channel A (0) or B (1) (none: not set).
// While it is set, the boards' trigger input carries it whenever the
// motherboard routes that channel to them (trigger control bits 0-1 = 1 or
// 2) instead of that board's trigger instants.
void dapSetAnalogTrigger(int channel, DapLine line);
