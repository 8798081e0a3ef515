/*
 * Keeps a simulated PCI configuration space and runs the routines connected to interrupt levels 0
 * to 31. Configuration calls check the offset, take the bus lock and reach a PciFunction through a
 * map, whose own Read and Write then apply the register rules. Interrupts take two routes to the
 * same handler lists: pciRaiseInterrupt dispatches one level directly, while deliverInputs, hooked
 * in after each bus cycle, starts a loop that drains the latched inputs. pciReset must have put
 * the bridge in the map before lookups find it, which readyBus arranges through boardHostEnsure.
 */
#include "platform/pci.h"

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/board_host.h"
#include "platform/bus.h"

namespace {

constexpr int kMaxBus = 1, kMaxDevice = 32, kMaxFunction = 8;

// Chosen values: a 32-byte cache line and the longest latency; INTA# of
// device d is level 26 + (d + pin - 1) mod 4, the usual rotation of the lines.
uint8_t rotateLines(PciAutoConfigParams*, PciLoc* loc, uint8_t pin) {
    // Device 1 with pin 1 gives 26 + 1 = 27; device 3 with pin 2 wraps round to 26.
    return static_cast<uint8_t>(PCI_INT_LEVEL_FIRST + (loc->device + pin - 1) % 4);
}
constexpr PciAutoConfigParams kDefaultParams = {8, 0xFF, rotateLines};

struct Handler {
    void (*routine)(long);
    long parameter;
};

struct PciBus {
    // Guards every member below; recursive, as a read-modify-write
    // (pciConfigModifyLong) holds it across its read and its write.  The
    // interrupt handlers run on a copy, without it.
    std::recursive_mutex lock;
    // The tuple key sorts by bus, then device, then function, and the find calls rely on that
    // order for their index. The pointers are not owned.
    std::map<std::tuple<int, int, int>, PciFunction*> functions;
    // Held by value while the map points at it, so a reset assigns into it and pointers to it stay
    // valid.
    PciFunction bridge{PCI_HOST_BRIDGE_VENDOR, PCI_HOST_BRIDGE_DEVICE, 0x060000, 0};
    PciAutoConfigParams params = kDefaultParams;
    std::vector<Handler> handlers[32];
    bool ready = false;
};

PciBus& theBus() {
    static PciBus& bus = *new PciBus;  // used until the process ends
    return bus;
}

// Not for use on the reset path: pciReset is itself part of the power-on and takes theBus
// directly.
PciBus& readyBus() {
    boardHostEnsure();   // the board's power-on puts the bridge in place
    return theBus();
}

PciFunction* at(int bus, int dev, int func) {
    if (bus < 0 || bus >= kMaxBus || dev < 0 || dev >= kMaxDevice || func < 0 || func >= kMaxFunction)
        return nullptr;
    PciBus& b = readyBus();
    auto it = b.functions.find({bus, dev, func});
    return it == b.functions.end() ? nullptr : it->second;
}

// Natural alignment keeps an access inside one 32-bit register: width 4 at offset 252 passes, at
// 254 it fails.
bool aligned(int offset, int width) { return offset >= 0 && offset + width <= 256 && offset % width == 0; }

// An absent function still returns OK, with 0xFF, 0xFFFF or 0xFFFFFFFF as the value. Width 4 has
// its own case because shifting a 32-bit value by 32 is undefined. On ERROR the value is left
// untouched.
STATUS configIn(int bus, int dev, int func, int offset, int width, uint32_t* value) {
    if (!aligned(offset, width)) return ERROR;
    std::lock_guard<std::recursive_mutex> g(readyBus().lock);
    PciFunction* f = at(bus, dev, func);
    *value = f != nullptr ? f->Read(offset, width) : (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
    return OK;
}

STATUS configOut(int bus, int dev, int func, int offset, int width, uint32_t value) {
    if (!aligned(offset, width)) return ERROR;
    std::lock_guard<std::recursive_mutex> g(readyBus().lock);
    // A write to an absent function is dropped and still reports OK, so a caller detects absence
    // by reading.
    if (PciFunction* f = at(bus, dev, func)) f->Write(offset, width, value);
    return OK;
}

void dispatch(long level) {
    PciBus& b = theBus();
    std::vector<Handler> handlers;
    {
        std::lock_guard<std::recursive_mutex> g(b.lock);
        // The copy lets a routine connect or disconnect handlers without invalidating the loop
        // below. The level is used as an index unchecked, so callers pass 0 to 31.
        handlers = b.handlers[level];
    }
    for (const Handler& h : handlers) h.routine(h.parameter);
}

// The inputs driven by device models: one dispatch at a time runs their
// routines, lowest input first, until none is latched and enabled.
std::atomic<bool> dispatching{false};

// Level 26 is bit 0x20, which has 26 leading zeros. The builtin is undefined for 0, so the caller
// tests for that first.
int lowestInput(uint32_t bits) { return __builtin_clz(bits); }   // bit 1 << (31 - level)

void dispatchInputs(long) {
    for (;;) {
        uint32_t pending = boardHostUicPending();
        if (pending == 0) {
            dispatching.store(false);
            // An input latched after the read above but before the flag dropped found a dispatch
            // running and started none. This second look catches it; if the exchange returns true,
            // another dispatch has taken over and this one leaves.
            if (boardHostUicPending() == 0 || dispatching.exchange(true)) return;
            continue;
        }
        int level = lowestInput(pending);
        dispatch(level);
        boardHostUicClear(uicBit(level));
    }
}

// After each bus cycle (outside the bus lock): a latched and enabled input
// starts the dispatch; inside one the running dispatch takes it.
void deliverInputs() {
    if (!boardHostUicTakeChange()) return;
    if (intContext() && dispatching.load()) return;
    // Pending is tested before the exchange, so the flag is not taken when there is nothing to
    // run. The exchange lets just one of several callers start the loop, which releases the flag
    // itself.
    if (boardHostUicPending() == 0 || dispatching.exchange(true)) return;
    intRaise(dispatchInputs, 0);
}

}  // namespace

// Stores the bytes directly, low byte first, because Write ignores the id, class and revision
// offsets.
PciFunction::PciFunction(uint16_t vendorId, uint16_t deviceId, uint32_t classCode, uint8_t revision) {
    bytes_[0] = uint8_t(vendorId);
    bytes_[1] = uint8_t(vendorId >> 8);
    bytes_[2] = uint8_t(deviceId);
    bytes_[3] = uint8_t(deviceId >> 8);
    bytes_[8] = revision;
    bytes_[9] = uint8_t(classCode);
    bytes_[10] = uint8_t(classCode >> 8);
    bytes_[11] = uint8_t(classCode >> 16);
    bytes_[0x3C] = 0xFF;   // no line assigned yet
}

void PciFunction::SetBar(int bar, uint32_t size, bool io, bool prefetchable) {
    if (bar < 0 || bar > 5) return;
    barSize_[bar] = size;
    // An I/O BAR gets bit 0 and a prefetchable memory BAR bit 3; I/O wins if both are asked for.
    barKind_[bar] = size == 0 ? 0 : (io ? 1u : (prefetchable ? 8u : 0u));
    fixBar(bar);
}

void PciFunction::SetInterruptPin(uint8_t pin) { bytes_[0x3D] = pin; }

void PciFunction::SetStatus(uint16_t bits) {
    bytes_[6] = uint8_t(bytes_[6] | bits);
    bytes_[7] = uint8_t(bytes_[7] | (bits >> 8));
}

// Starts at the highest byte so that the lowest ends in bits 0 to 7: the bridge's first register
// reads 0x01561014. The range is not checked here; configIn has done it.
uint32_t PciFunction::Read(int offset, int width) {
    uint32_t v = 0;
    for (int k = width - 1; k >= 0; --k) v = (v << 8) | bytes_[offset + k];
    return v;
}

// Each byte follows its own rule, so one 32-bit write at offset 4 stores the command half and
// clears status bits in the other. Writing 0x0010 over a status of 0x0290 leaves 0x0280.
void PciFunction::Write(int offset, int width, uint32_t value) {
    for (int k = 0; k < width; ++k) {
        int at = offset + k;
        uint8_t b = uint8_t(value >> (8 * k));
        if (at == 6 || at == 7) bytes_[at] = uint8_t(bytes_[at] & ~b);         // status: ones clear
        else if (at < 0x0C && !(at == 4 || at == 5)) continue;                 // ids, class, revision
        else if (at == 0x0E || at == 0x0F || at == 0x3D || at == 0x3E || at == 0x3F) continue;
        else bytes_[at] = b;
    }
    // Any overlap with a BAR, even by a single byte, trims the whole register again, so a later
    // read sees only decoded bits.
    for (int bar = 0; bar < 6; ++bar) {
        int reg = 0x10 + 4 * bar;
        if (offset < reg + 4 && offset + width > reg) fixBar(bar);
    }
}

// Keeps what the BAR decodes: the address bits above its size and its kind bits.
void PciFunction::fixBar(int bar) {
    int reg = 0x10 + 4 * bar;
    uint32_t v = Read(reg, 4);
    uint32_t size = barSize_[bar];
    uint32_t kindBits = (barKind_[bar] & 1) ? 0x3u : 0xFu;
    // The mask needs a power-of-two size. For the bridge's 0x20000000 bytes of prefetchable
    // memory, a write of all ones leaves 0xE0000008: three address bits and the kind.
    uint32_t decoded = size == 0 ? 0 : ((v & ~(size - 1) & ~kindBits) | barKind_[bar]);
    for (int k = 0; k < 4; ++k) bytes_[reg + k] = uint8_t(decoded >> (8 * k));
}

void pciReset(uint32_t inboundWindow) {
    PciBus& b = theBus();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    b.functions.clear();
    b.bridge = PciFunction(PCI_HOST_BRIDGE_VENDOR, PCI_HOST_BRIDGE_DEVICE, 0x060000, 0);
    // The size has to be set before the address is written; with size 0, fixBar would turn the
    // window into 0.
    b.bridge.SetBar(1, 0x20000000, false, true);
    b.bridge.Write(0x14, 4, inboundWindow);
    b.functions[{0, 0, 0}] = &b.bridge;
    b.params = kDefaultParams;
    for (auto& h : b.handlers) h.clear();
    dispatching.store(false);
    busSetAfterCycleHook(deliverInputs);
}

bool pciDeviceAdd(int bus, int dev, int func, PciFunction* function) {
    if (function == nullptr || bus < 0 || bus >= kMaxBus || dev < 0 || dev >= kMaxDevice || func < 0 ||
        func >= kMaxFunction)
        return false;
    PciBus& b = readyBus();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    // emplace does not replace an existing entry, so a taken place keeps its function and the
    // result is false. The function must outlive its entry, which lasts until pciDeviceRemove or
    // pciReset.
    return b.functions.emplace(std::make_tuple(bus, dev, func), function).second;
}

void pciDeviceRemove(PciFunction* function) {
    PciBus& b = readyBus();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    // Drops every place where this pointer was added; an unknown pointer changes nothing.
    std::erase_if(b.functions, [function](const auto& entry) { return entry.second == function; });
}

PciFunction* pciHostBridge() { return &readyBus().bridge; }

STATUS pciFindDevice(int vendorId, int deviceId, int index, int* bus, int* dev, int* func) {
    if (index < 0) return ERROR;
    PciBus& b = readyBus();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    for (const auto& [where, f] : b.functions) {
        if (f->Read(0, 2) != uint32_t(vendorId) || f->Read(2, 2) != uint32_t(deviceId)) continue;
        // Counts matches down: index 2 passes over two matching functions and returns the third.
        // On ERROR the outputs are not written.
        if (index-- > 0) continue;
        std::tie(*bus, *dev, *func) = where;
        return OK;
    }
    return ERROR;
}

STATUS pciFindClass(int classCode, int index, int* bus, int* dev, int* func) {
    if (index < 0) return ERROR;
    PciBus& b = readyBus();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    for (const auto& [where, f] : b.functions) {
        // The shift drops the revision byte, so 0x06000000 compares as class 0x060000.
        if ((f->Read(8, 4) >> 8) != (uint32_t(classCode) & 0xFFFFFF)) continue;
        if (index-- > 0) continue;
        std::tie(*bus, *dev, *func) = where;
        return OK;
    }
    return ERROR;
}

STATUS pciConfigInByte(int bus, int dev, int func, int offset, uint8_t* value) {
    uint32_t v = 0;
    STATUS s = configIn(bus, dev, func, offset, 1, &v);
    if (s == OK) *value = uint8_t(v);
    return s;
}

STATUS pciConfigInWord(int bus, int dev, int func, int offset, uint16_t* value) {
    uint32_t v = 0;
    STATUS s = configIn(bus, dev, func, offset, 2, &v);
    if (s == OK) *value = uint16_t(v);
    return s;
}

STATUS pciConfigInLong(int bus, int dev, int func, int offset, uint32_t* value) {
    return configIn(bus, dev, func, offset, 4, value);
}

STATUS pciConfigOutByte(int bus, int dev, int func, int offset, uint8_t value) {
    return configOut(bus, dev, func, offset, 1, value);
}

STATUS pciConfigOutWord(int bus, int dev, int func, int offset, uint16_t value) {
    return configOut(bus, dev, func, offset, 2, value);
}

STATUS pciConfigOutLong(int bus, int dev, int func, int offset, uint32_t value) {
    return configOut(bus, dev, func, offset, 4, value);
}

STATUS pciConfigModifyLong(int bus, int dev, int func, int offset, uint32_t mask, uint32_t value) {
    std::lock_guard<std::recursive_mutex> g(readyBus().lock);
    uint32_t old = 0;
    if (configIn(bus, dev, func, offset, 4, &old) != OK) return ERROR;
    // With old 0x12345678, mask 0xFF00 and value 0xABCD, 0x1234AB78 is written.
    return configOut(bus, dev, func, offset, 4, (old & ~mask) | (value & mask));
}

uint32_t pciConfigRead32(int bus, int dev, int func, int offset) {
    // The preset value is what a misaligned or out-of-range offset returns, the same as an absent
    // function.
    uint32_t v = 0xFFFFFFFF;
    configIn(bus, dev, func, offset, 4, &v);
    return v;
}

PciAutoConfigParams* pciAutoConfigParams() { return &readyBus().params; }

STATUS pciIntConnect(int level, void (*routine)(long), long parameter) {
    if (level < 0 || level > 31 || routine == nullptr) return ERROR;
    PciBus& b = readyBus();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    // Duplicates are kept: a pair connected twice runs twice and needs two disconnects. Connecting
    // does not enable the level.
    b.handlers[level].push_back({routine, parameter});
    return OK;
}

STATUS pciIntDisconnect(int level, void (*routine)(long), long parameter) {
    if (level < 0 || level > 31) return ERROR;
    PciBus& b = readyBus();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    auto& list = b.handlers[level];
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->routine == routine && it->parameter == parameter) {
            // erase invalidates the iterator, so the function returns at once.
            list.erase(it);
            return OK;
        }
    return ERROR;
}

STATUS intEnable(int level) {
    if (level < 0 || level > 31) return ERROR;
    // The lock spans the read and the write, so that a change to another level's enable bit in
    // between is not lost.
    int key = intLock();
    dcrWrite(DCR_UIC0_ER, dcrRead(DCR_UIC0_ER) | uicBit(level));
    intUnlock(key);
    return OK;
}

STATUS intDisable(int level) {
    if (level < 0 || level > 31) return ERROR;
    int key = intLock();
    dcrWrite(DCR_UIC0_ER, dcrRead(DCR_UIC0_ER) & ~uicBit(level));
    intUnlock(key);
    return OK;
}

void pciRaiseInterrupt(int level) {
    if (level < 0 || level > 31) return;
    boardHostUicSet(uicBit(level));
    // Calls dispatch rather than the input loop, so the status bit stays latched until the
    // firmware clears it.
    if (dcrRead(DCR_UIC0_ER) & uicBit(level)) intRaise(dispatch, level);
}

STATUS intConnect(int level, void (*routine)(long), long parameter) {
    // Both libraries share one set of lists, so pciIntDisconnect also removes routines connected
    // here.
    return pciIntConnect(level, routine, parameter);
}

// Needs no read first, since zero bits leave their status alone.
void sysDcrUicsrClear(uint32_t bits) { dcrWrite(DCR_UIC0_SR, bits); }

void uicDeliverInputs() { deliverInputs(); }
