// Display HAL over the simulated LCD.
#include "platform/display_hal.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/lcd.h"
#include "platform/motherboard.h"
#include "platform/thread_safety.h"

namespace {

std::atomic<int> swivel{DISP_SWIVEL_0};
std::atomic<int> bitsPerPixel{LCD_BITS_PER_PIXEL};
std::atomic<uint32_t> memSize{LCD_MEM_SIZE};
constexpr uint32_t DISPLAY_REGS = 0x400B0000;   // chosen: the controller's registers on the bus
constexpr int FRAME_RATE = 59;

// The failure a test asked for and the text of the last one.
struct Failures {
    HostMutex lock;
    bool acquire DUO_GUARDED_BY(lock) = false;
    bool init DUO_GUARDED_BY(lock) = false;
    std::string acquireText DUO_GUARDED_BY(lock), initText DUO_GUARDED_BY(lock), last DUO_GUARDED_BY(lock);
};
Failures& failures() {
    static Failures f;
    return f;
}

// The source bits of a colour expansion starting at a whole byte: `src`
// itself when the left edge is on a byte boundary, otherwise a copy of the
// rectangle shifted to the left edge (kept in `shifted`).
const uint8_t* alignedSource(int srcLeft, int srcTop, int width, int height, int& rowBytes, const uint8_t* src,
                             std::vector<uint8_t>& shifted) {
    const uint8_t* first = src + static_cast<long>(srcTop) * rowBytes;
    if (srcLeft % 8 == 0) return first + srcLeft / 8;
    int outBytes = (width + 7) / 8;
    shifted.assign(static_cast<size_t>(outBytes) * height, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = first + static_cast<long>(y) * rowBytes;
        uint8_t* out = shifted.data() + static_cast<long>(y) * outBytes;
        for (int x = 0; x < width; ++x) {
            int bit = srcLeft + x;
            if (in[bit >> 3] & (0x80 >> (bit & 7))) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    rowBytes = outBytes;
    return shifted.data();
}

// Moves on each change of a setting that decides how frames are drawn or
// shown (swivel, depth, memory size).
std::atomic<uint64_t> settingChanges{0};
void noteSetting() { settingChanges.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

uint64_t dispHalFrameEpoch() { return lcdMemoryWrites() + settingChanges.load(std::memory_order_relaxed); }

void dispHalReset() {
    noteSetting();
    lcdReset();
    swivel = DISP_SWIVEL_0;
    bitsPerPixel = LCD_BITS_PER_PIXEL;
    memSize = LCD_MEM_SIZE;
    Failures& f = failures();
    HostLock g(f.lock);
    f.acquire = f.init = false;
    f.last.clear();
}

uint8_t* dispHalGetFrameBufferBase() { return lcdMemory(); }
uint32_t dispHalGetStartAddress() { return lcdStartAddress(); }
int dispHalGetPanelWidth() { return LCD_WIDTH; }
int dispHalGetPanelHeight() { return LCD_HEIGHT; }

int dispHalGetSwivel() { return swivel; }

bool dispHalSetSwivel(int degrees) {
    if (degrees != DISP_SWIVEL_0 && degrees != DISP_SWIVEL_90 && degrees != DISP_SWIVEL_180 &&
        degrees != DISP_SWIVEL_270)
        return false;
    swivel = degrees;
    noteSetting();
    return true;
}

int dispHalGetBitsPerPixel() { return bitsPerPixel; }

bool dispHalSetBitsPerPixel(int bits) {
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
    bitsPerPixel = bits;
    noteSetting();
    return true;
}

void dispHalWriteLut(int first, const uint8_t* rgb, int count) {
    for (int i = 0; i < count; ++i, rgb += 3) lcdSetLutEntry(first + i, rgb[0], rgb[1], rgb[2]);
}

void dispHalReadLut(int first, uint8_t* rgb, int count) {
    for (int i = 0; i < count; ++i, rgb += 3) {
        LcdColour c = lcdGetLutEntry(first + i);
        rgb[0] = c.red;
        rgb[1] = c.green;
        rgb[2] = c.blue;
    }
}

void dispHalSolidFill(int left, int top, int width, int height, uint32_t colour) {
    lcdSolidFill(lcdStartAddress(), left, top, width, height, static_cast<uint8_t>(colour));
}

void dispHalColourExpand(int srcLeft, int srcTop, int dstLeft, int dstTop, int width, int height,
                         uint32_t foreground, uint32_t background, uint32_t attributes, int srcRowBytes,
                         const uint8_t* src) {
    if (src == nullptr || srcLeft < 0 || srcTop < 0 || width <= 0 || height <= 0 || srcRowBytes <= 0 ||
        static_cast<long>(srcLeft) + width > 8L * srcRowBytes)
        return;
    std::vector<uint8_t> shifted;
    int rowBytes = srcRowBytes;
    const uint8_t* bits = alignedSource(srcLeft, srcTop, width, height, rowBytes, src, shifted);
    lcdColourExpand(lcdStartAddress(), dstLeft, dstTop, width, height, bits, rowBytes,
                    static_cast<uint8_t>(foreground), static_cast<uint8_t>(background),
                    (attributes & DISP_BLT_OPAQUE) == 0);
}

namespace {

// Takes a pending failure of one step: its text becomes the last error.
bool takeFailure(bool Failures::*pending, std::string Failures::*text) {
    Failures& f = failures();
    HostLock g(f.lock);
    if (!(f.*pending)) return false;
    f.*pending = false;
    f.last = f.*text;
    return true;
}

}  // namespace

int dispHalAcquireController(uint32_t* memAddr, uint32_t* regAddr) {
    if (takeFailure(&Failures::acquire, &Failures::acquireText)) return DISP_HAL_ERR_ACQUIRE;
    if (memAddr != nullptr) *memAddr = MB_GRAPHICS_MEM;
    if (regAddr != nullptr) *regAddr = DISPLAY_REGS;
    return 0;
}

int dispHalInitController(uint32_t) {
    return takeFailure(&Failures::init, &Failures::initText) ? DISP_HAL_ERR_INIT : 0;
}

void dispHalGetLastError(char* text, int size) {
    if (text == nullptr || size <= 0) return;
    Failures& f = failures();
    HostLock g(f.lock);
    std::snprintf(text, size_t(size), "%s", f.last.c_str());
}

void dispHalFailNext(DispHalStep step, const char* text) {
    Failures& f = failures();
    HostLock g(f.lock);
    if (step == DISP_HAL_STEP_ACQUIRE) {
        f.acquire = true;
        f.acquireText = text != nullptr ? text : "";
    } else {
        f.init = true;
        f.initText = text != nullptr ? text : "";
    }
}

int dispHalGetStride() { return LCD_STRIDE; }
uint32_t dispHalGetMemSize() { return memSize; }
void dispHalSetMemSize(uint32_t bytes) {
    noteSetting();
    memSize = std::clamp<uint32_t>(bytes, LCD_FRAME_BYTES, LCD_MEM_SIZE);
}
int dispHalGetFrameRate() { return FRAME_RATE; }

void dispHalSetLutEntry(int index, uint8_t red, uint8_t green, uint8_t blue) { lcdSetLutEntry(index, red, green, blue); }

void dispHalGetLutEntry(int index, uint8_t* red, uint8_t* green, uint8_t* blue) {
    LcdColour c = lcdGetLutEntry(index);
    if (red != nullptr) *red = c.red;
    if (green != nullptr) *green = c.green;
    if (blue != nullptr) *blue = c.blue;
}

void dispHalUpdateStartAddress(uint32_t frame) { lcdSetStartAddress(frame); }

void dispHalSolidFillFrame(uint32_t frame, int left, int top, int width, int height, uint32_t colour) {
    lcdSolidFill(frame, left, top, width, height, static_cast<uint8_t>(colour));
}

void dispHalColourExpandFrame(uint32_t frame, int dstLeft, int dstTop, int width, int height, uint32_t foreground,
                              uint32_t background, uint32_t attributes, int srcRowBytes, const uint8_t* src) {
    if (src == nullptr || width <= 0 || height <= 0 || srcRowBytes <= 0) return;
    lcdColourExpand(frame, dstLeft, dstTop, width, height, src, srcRowBytes, static_cast<uint8_t>(foreground),
                    static_cast<uint8_t>(background), (attributes & DISP_BLT_OPAQUE) == 0);
}

void dispHalColourExpandFromMemory(uint32_t frame, uint32_t srcOffset, int srcRowBytes, int dstLeft, int dstTop,
                                   int width, int height, uint32_t foreground, uint32_t background,
                                   uint32_t attributes) {
    if (srcRowBytes <= 0 || height <= 0 || srcOffset >= LCD_MEM_SIZE ||
        uint64_t(srcOffset) + uint64_t(srcRowBytes) * uint64_t(height) > LCD_MEM_SIZE)
        return;
    // The source is copied first: it may lie in the frame being drawn.
    const uint8_t* memory = lcdMemory();
    std::vector<uint8_t> src(memory + srcOffset, memory + srcOffset + size_t(srcRowBytes) * size_t(height));
    dispHalColourExpandFrame(frame, dstLeft, dstTop, width, height, foreground, background, attributes, srcRowBytes,
                             src.data());
}

bool dispHalWriteMemory16(uint32_t offset, uint16_t value) {
    if (offset > LCD_MEM_SIZE - 2) return false;
    lcdMemory()[offset] = static_cast<uint8_t>(value);
    lcdMemory()[offset + 1] = static_cast<uint8_t>(value >> 8);
    return true;
}
