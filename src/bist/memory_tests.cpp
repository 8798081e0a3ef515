#include "src/bist/memory_tests.h"

#include "platform/bus.h"
#include "src/bist/bist_print.h"

namespace {

// The display controller's memory port.
constexpr uint32_t sed_write_reg = 0xF01040;
constexpr uint32_t sed_cmd_reg = 0xF01060;
constexpr uint32_t sed_read_reg = 0xF01061;
constexpr uint8_t SED_SET_CURSOR = 0x46;
constexpr uint8_t SED_WRITE = 0x42;
constexpr uint8_t SED_READ = 0x43;

constexpr int ADDRESS_TESTS = 6;
constexpr uint32_t addressPatterns[ADDRESS_TESTS] = {0x55555555, 0xAAAAAAAA, 0xCCCCCCCC,
                                                     0xF0F0F0F0, 0xFF00FF00, 0xFFFF0000};
constexpr uint8_t dataPatterns[ADDRESS_TESTS] = {0xFF, 0x00, 0xCC, 0xAA, 0x55, 0xF0};
constexpr int16_t ADDRESS_TEST_MAX_FAULTS = 10;
constexpr int16_t READ_WRITE_MAX_FAULTS = 9;   // recording stops once past it
constexpr uint8_t EVEN_PATTERN = 0xAA;
constexpr uint8_t ODD_PATTERN = 0x55;
constexpr uint32_t DISPLAY_TEST_START = 0;
constexpr uint32_t DISPLAY_TEST_STOP = 0x3E80;
constexpr int DISPLAY_ERROR_LIST = 20;
constexpr int ADDRESS_BITS = 32;

struct Memory {
    uint8_t (*read)(uint32_t address);
    void (*write)(uint32_t address, uint8_t value);
};
const Memory busMemory = {busRead8, busWrite8};
const Memory displayMemory = {display_memory_read_address, display_memory_write_address};

void record(uint32_t* list, int16_t& count, uint32_t address) {
    if (list != nullptr) list[count] = address;
    ++count;
}

void endList(uint32_t* list, int16_t count) {
    if (list != nullptr) list[count] = 0;
}

// Test address i: the pattern under the mask, moved into the range by
// halving steps.  A range too small for the steps ends at its start.
uint32_t testAddress(int i, uint32_t start, uint32_t stop, uint32_t mask) {
    uint32_t address = addressPatterns[i] & mask;
    uint32_t up = nearest_power_of_2(start, 'L'), down = nearest_power_of_2(stop, 'L');
    for (int shift = 0; address < start || address > stop;) {
        if (shift >= ADDRESS_BITS) return start;
        if (address < start) address += up >> shift++;
        if (shift >= ADDRESS_BITS) return start;
        if (address > stop) address -= down >> shift++;
    }
    return address;
}

// The pair walk of the read/write tests over `memory`; `primeRead` reads the
// first location once (value discarded) before saving the pair.
int16_t readWriteTest(const Memory& memory, uint32_t start, uint32_t stop, uint32_t* list, bool primeRead) {
    int16_t faults = 0;
    for (uint64_t first = start; first + 1 <= stop && faults <= READ_WRITE_MAX_FAULTS; ++first) {
        uint32_t a = uint32_t(first), b = uint32_t(first + 1);
        if (primeRead) (void)memory.read(a);
        uint8_t savedA = memory.read(a), savedB = memory.read(b);
        uint8_t even = EVEN_PATTERN, odd = ODD_PATTERN;
        for (int pass = 0; pass < 2; ++pass) {
            memory.write(a, even);
            memory.write(b, odd);
            if (memory.read(a) != even) record(list, faults, a);
            if (memory.read(b) != odd) record(list, faults, b);
            even = uint8_t(~even);
            odd = uint8_t(~odd);
        }
        memory.write(a, savedA);
        memory.write(b, savedB);
    }
    endList(list, faults);
    return faults;
}

}  // namespace

uint32_t nearest_power_of_2(uint32_t value, char mode) {
    uint64_t power = 1;
    while (power < value) power <<= 1;
    switch (mode) {
        case 'E': return uint32_t(power);
        case 'L': return uint32_t(power >> 1);
        case 'G': return uint32_t(power << 1);
        default: return 0xFFFFFFFFu;
    }
}

int32_t log_power_2(int32_t value) {
    int32_t k = 0;
    while (k < 31 && (int64_t{1} << k) < value) ++k;
    return k;
}

// Test addresses that coincide are tested once: a second pattern written
// over the first would read as a fault and spoil the restore.
int16_t RAM_test(uint32_t start, uint32_t stop, uint32_t* errList) {
    bist_print("\nRAM address test from %x to %x\n", start, stop);
    uint32_t changing = start ^ stop;
    int32_t bits = changing > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(changing);
    int n = log_power_2(log_power_2(bits)) + 1;
    if (n > ADDRESS_TESTS) n = ADDRESS_TESTS;
    uint32_t mask = stop | nearest_power_of_2(changing, 'E');
    uint32_t address[ADDRESS_TESTS];
    uint8_t pattern[ADDRESS_TESTS], saved[ADDRESS_TESTS];
    int tests = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t a = testAddress(i, start, stop, mask);
        bool seen = false;
        for (int j = 0; j < tests; ++j) seen = seen || address[j] == a;
        bist_print("test address %x\n", a);
        if (seen) continue;
        address[tests] = a;
        pattern[tests++] = dataPatterns[i];
    }
    for (int i = 0; i < tests; ++i) {
        saved[i] = busRead8(address[i]);
        busWrite8(address[i], pattern[i]);
        bist_print("address %x pattern %x saved %x\n", address[i], pattern[i], saved[i]);
    }
    int16_t faults = 0;
    for (int i = 0; i < tests; ++i) {
        if (faults < ADDRESS_TEST_MAX_FAULTS) {
            uint8_t read = busRead8(address[i]);
            if (read != pattern[i]) record(errList, faults, address[i]);
            bist_print("address %x read %x pattern %x saved %x\n", address[i], read, pattern[i], saved[i]);
        }
        busWrite8(address[i], saved[i]);
    }
    endList(errList, faults);
    return faults;
}

int16_t RAM_read_write_test(uint32_t start, uint32_t stop, uint32_t* errList) {
    return readWriteTest(busMemory, start, stop, errList, false);
}

int16_t displayRAM_read_write_test(uint32_t start, uint32_t stop, uint32_t* errList) {
    return readWriteTest(displayMemory, start, stop, errList, true);
}

uint8_t display_memory_read_address(uint32_t address) {
    busWrite8(sed_cmd_reg, SED_SET_CURSOR);
    busWrite8(sed_write_reg, uint8_t(address));
    busWrite8(sed_write_reg, uint8_t(address >> 8));
    busWrite8(sed_cmd_reg, SED_READ);
    return busRead8(sed_read_reg);
}

void display_memory_write_address(uint32_t address, uint8_t value) {
    busWrite8(sed_cmd_reg, SED_SET_CURSOR);
    busWrite8(sed_write_reg, uint8_t(address));
    busWrite8(sed_write_reg, uint8_t(address >> 8));
    busWrite8(sed_cmd_reg, SED_WRITE);
    busWrite8(sed_write_reg, value);
}

int32_t ROM_test(uint32_t start, uint32_t stop, uint32_t checksum) {
    bist_print("\nROM test start %x\n", start);
    uint16_t high = 0, low = 0;
    for (uint64_t a = start; a + 2 <= stop; a += 2) {
        uint16_t word = busRead16(uint32_t(a));
        high = uint16_t(high + (word >> 8));
        low = uint16_t(low + (word & 0xFF));
    }
    uint16_t first = busRead16(checksum), second = busRead16(checksum + 2);
    uint16_t highStored = uint16_t((first & 0xFF00) | (second >> 8));
    uint16_t lowStored = uint16_t(((first & 0xFF) << 8) | (second & 0xFF));
    bist_print("ROM test stop %x high sum %x low sum %x checksum %x %x\n", stop, high, low, highStored, lowStored);
    if (high == highStored && low == lowStored) return 0;
    return high != 0 ? high : ROM_MISMATCH_ZERO_SUM;
}

SelfTestResults_t displayRAM() {
    SelfTestResults_t result{};
    uint32_t errors[DISPLAY_ERROR_LIST] = {};
    bist_print("\n Display Ram Read/Write Test.\n");
    int16_t faults = displayRAM_read_write_test(DISPLAY_TEST_START, DISPLAY_TEST_STOP, errors);
    result.numDisplayResultLines = 2;
    selfTestLine(result, 1, "display RAM");
    if (faults == 0) {
        selfTestLine(result, 0, SelfTestResultStrings[TESTPASS]);
        bist_print("\n Display Ram Read/Write Test passed.\n");
        return result;
    }
    selfTestLine(result, 0, SelfTestResultStrings[TESTFAIL]);
    result.failedTest = true;
    bist_print("\n Display Ram Read/Write Test failed.\n\n");
    for (int i = faults - 1; i >= 0; --i) bist_print("error %4d at address %8X\n", i, errors[i]);
    return result;
}
