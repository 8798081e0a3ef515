/*
 * Acts as the FPGA on the bus and the GPIO lines. A low on PROGRAM clears it and its release
 * starts loading; port writes then collect the stream, and checkEnd() decides at the complete
 * length whether the design runs. While it runs, port accesses inside the attached window go to
 * the attached device and the register block answers. Both bus devices share the configuration
 * state, which the entry points at the end touch under BusCycleLock.
 */
#include "platform/fpga_host.h"

#include <cstring>

#include "platform/board_host.h"
#include "platform/bus.h"

namespace {

constexpr uint8_t kMagic[4] = {'H', 'F', 'P', 'G'};
constexpr uint32_t kHeader = 12;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void putBe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 3; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

class HostFpga : public BusDevice {
public:
    uint32_t read(uint32_t offset, int width) override {
        if (BusDevice* d = portDevice(offset)) return d->read(offset - portOffset_, width);
        // All ones for the width, 0xFFFF for two bytes. Four bytes are a case of their own because
        // shifting a 32-bit value by 32 is undefined.
        return width == 4 ? 0xFFFFFFFF : (1u << (8 * width)) - 1;
    }
    void write(uint32_t offset, int width, uint32_t value) override {
        if (BusDevice* d = portDevice(offset)) return d->write(offset - portOffset_, width, value);
        // The port offset must equal the count of bytes already taken: after three bytes only
        // offset 3 fits. Another byte is dropped, and failed_ makes checkEnd() refuse the stream
        // once it is complete.
        if (width != 1 || !loading_ || offset != stream_.size()) {
            if (loading_ && width == 1) failed_ = true;   // a gap or a byte out of order
            return;
        }
        stream_.push_back(static_cast<uint8_t>(value));
        checkEnd();
    }
    void gpio(uint32_t outputs, uint32_t driven) {
        // PROGRAM has a pull-up: low only when driven low
        bool programLow = (driven & HOST_FPGA_PROGRAM) && !(outputs & HOST_FPGA_PROGRAM);
        if (programLow) {
            configured_ = loading_ = failed_ = false;
            stream_.clear();
            wasLow_ = true;
        } else if (wasLow_) {
            // Loading starts on the release that follows a low. With stickInit_ set it does not
            // start, so INIT stays low and bytes are ignored.
            wasLow_ = false;
            loading_ = !stickInit_;
        }
        lines();
    }
    void lines() {
        bool init = loading_ || configured_;
        boardHostSetGpioInput(HOST_FPGA_INIT, init);
        boardHostSetGpioInput(HOST_FPGA_DONE, configured_ || stickDone_);
    }
    void checkEnd() {
        if (stream_.size() < kHeader) return;
        if (std::memcmp(stream_.data(), kMagic, 4) != 0) return fail();
        uint32_t n = be32(&stream_[8]);
        // Bounding the length first keeps kHeader + n + 4 from overflowing and the stream inside
        // the port: the largest payload is 0x100000 - 16 = 0xFFFF0 bytes.
        if (n > HOST_FPGA_PORT_SIZE - kHeader - 4) return fail();
        if (stream_.size() < kHeader + n + 4) return;
        // The checksum lies right behind the bytes it covers: for n = 4 it covers bytes 0 to 15
        // and is read from 16 to 19.
        if (failed_ || hostCrc32(stream_.data(), kHeader + n) != be32(&stream_[kHeader + n])) return fail();
        revision_ = stream_[5];
        configured_ = true;
        loading_ = false;
        lines();
    }
    void fail() {
        loading_ = false;   // INIT low: a bad checksum
        lines();
    }

    // The design's window in the port, once it runs.
    BusDevice* portDevice(uint32_t offset) const {
        bool inside = port_ != nullptr && offset >= portOffset_ && offset - portOffset_ < portSize_;
        return configured_ && inside ? port_ : nullptr;
    }

    BusDevice* port_ = nullptr;
    uint32_t portOffset_ = 0, portSize_ = 0;
    bool configured_ = false, loading_ = false, failed_ = false, wasLow_ = false;
    bool stickDone_ = false, stickInit_ = false;
    uint8_t revision_ = 0;
    std::vector<uint8_t> stream_;
};

// The nine registers: the ID register gives the revision; the others keep
// what is written (input and output share one address).
class HostFpgaRegs : public BusDevice {
public:
    explicit HostFpgaRegs(HostFpga& f) : fpga_(f) {}
    uint32_t read(uint32_t offset, int width) override {
        if (!fpga_.configured_ || width != 2) return width == 4 ? 0xFFFFFFFF : (1u << (8 * width)) - 1;
        if (offset == 0xC) return fpga_.revision_;
        return regs_[(offset / 2) & 7];
    }
    void write(uint32_t offset, int width, uint32_t value) override {
        // Offset 0xC is the revision and 0x8 takes no writes, so 0x8 keeps reading 0.
        if (!fpga_.configured_ || width != 2 || offset == 0xC || offset == 0x8) return;
        regs_[(offset / 2) & 7] = static_cast<uint16_t>(value);
    }
    void clear() { std::memset(regs_, 0, sizeof regs_); }

private:
    HostFpga& fpga_;
    uint16_t regs_[8] = {};
};

HostFpga fpga;
HostFpgaRegs fpgaRegs(fpga);

void watch(uint32_t outputs, uint32_t driven) { fpga.gpio(outputs, driven); }

}  // namespace

uint32_t hostCrc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        // Least significant bit first: 0u - (crc & 1) is all ones when the bit shifted out is 1
        // and 0 otherwise, so the polynomial is applied without a branch.
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::vector<uint8_t> hostFpgaMakeStream(uint8_t revision, uint32_t payloadSize) {
    std::vector<uint8_t> s(kMagic, kMagic + 4);
    s.push_back(1);
    s.push_back(revision);
    s.push_back(0);
    s.push_back(0);
    putBe32(s, payloadSize);
    for (uint32_t i = 0; i < payloadSize; ++i) s.push_back(static_cast<uint8_t>(i * 7 + 3));
    putBe32(s, hostCrc32(s.data(), s.size()));
    return s;
}

void hostFpgaInstall() {
    // Removing first keeps a repeated call from mapping the devices twice. The attached port
    // device is left as it is.
    hostFpgaRemove();
    {
        BusCycleLock g;
        fpga.configured_ = fpga.loading_ = fpga.failed_ = fpga.wasLow_ = false;
        fpga.stickDone_ = fpga.stickInit_ = false;
        fpga.stream_.clear();
        fpgaRegs.clear();
    }
    busMap(HOST_FPGA_PORT, HOST_FPGA_PORT_SIZE, &fpga);
    busMap(HOST_FPGA_REGS, 0x10, &fpgaRegs);
    boardHostWatchGpio(watch);
    BusCycleLock g;
    fpga.lines();
}

void hostFpgaRemove() {
    boardHostWatchGpio(nullptr);
    busUnmap(&fpga);
    busUnmap(&fpgaRegs);
}

void hostFpgaAttachPort(uint32_t offset, uint32_t size, BusDevice* device) {
    BusCycleLock g;
    fpga.port_ = device;
    fpga.portOffset_ = offset;
    fpga.portSize_ = size;
}

bool hostFpgaConfigured() {
    BusCycleLock g;
    return fpga.configured_;
}

uint32_t hostFpgaBytesReceived() {
    BusCycleLock g;
    return static_cast<uint32_t>(fpga.stream_.size());
}

void hostFpgaStickDone(bool on) {
    BusCycleLock g;
    fpga.stickDone_ = on;
    fpga.lines();
}

void hostFpgaStickInitLow(bool on) {
    BusCycleLock g;
    // Takes effect at the next release of PROGRAM; a load already under way goes on.
    fpga.stickInit_ = on;
}
