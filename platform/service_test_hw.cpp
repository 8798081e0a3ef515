/*
 * Puts two small register devices on the bus for the service tests: a multiplexer where the read
 * itself makes the selection, and a command-driven port into the LCD's memory. Install maps them
 * and resets the selection and stuck bits.
 */
#include "platform/service_test_hw.h"

#include <atomic>

#include "platform/bus.h"
#include "platform/lcd.h"

namespace {

class TestMux : public BusDevice {
public:
    uint32_t read(uint32_t offset, int) override {
        // Offset 0xC0 selects input 3; reads between the strides change nothing.
        if (offset % TEST_MUX_STRIDE == 0) selected = int(offset / TEST_MUX_STRIDE);
        return 0;
    }
    void write(uint32_t, int, uint32_t) override {}
    std::atomic<int> selected{-1};
};

enum : uint8_t { CMD_SET_CURSOR = 0x46, CMD_WRITE = 0x42, CMD_READ = 0x43 };
constexpr uint32_t WRITE_OFFSET = 0;
constexpr uint32_t CMD_OFFSET = SED_CMD_REG - SED_WRITE_REG;
constexpr uint32_t READ_OFFSET = SED_READ_REG - SED_WRITE_REG;

// The controller's memory interface: a command, then its parameter bytes on
// the write register.
class MemoryPort : public BusDevice {
public:
    uint32_t read(uint32_t offset, int) override { return offset == READ_OFFSET ? latched : 0; }
    void write(uint32_t offset, int width, uint32_t value) override {
        if (width != 1) return;
        uint8_t b = uint8_t(value);
        if (offset == CMD_OFFSET) {
            command = b;
            params = 0;
            // Latched when the command arrives, so later cursor moves or writes leave the read
            // register alone. Stuck bits alter only this copy, not the memory.
            if (command == CMD_READ) latched = uint8_t(lcdMemory()[cursor % LCD_MEM_SIZE] | stuckHigh);
            return;
        }
        if (offset != WRITE_OFFSET) return;
        if (command == CMD_SET_CURSOR) {
            // 0x34 then 0x12 gives 0x1234; further bytes replace the high half.
            cursor = params++ == 0 ? (cursor & 0xFF00u) | b : (cursor & 0x00FFu) | (uint32_t(b) << 8);
        } else if (command == CMD_WRITE) {
            lcdMemory()[cursor % LCD_MEM_SIZE] = b;
        }
    }
    uint8_t command = 0;
    int params = 0;
    uint32_t cursor = 0;
    uint8_t latched = 0;
    std::atomic<uint8_t> stuckHigh{0};
};

TestMux mux;
MemoryPort port;

}  // namespace

void serviceTestHwInstall() {
    busMap(TEST_MUX_BASE, TEST_MUX_STRIDE * TEST_MUX_INPUTS, &mux);
    // Reaches just past the read register, the highest of the three.
    busMap(SED_WRITE_REG, READ_OFFSET + 1, &port);
    mux.selected = -1;
    port.stuckHigh = 0;
}

void serviceTestHwRemove() {
    busUnmap(&mux);
    busUnmap(&port);
}

int testMuxSelected() { return mux.selected; }

void displayMemoryPortStuckHigh(uint8_t bits) { port.stuckHigh = bits; }
