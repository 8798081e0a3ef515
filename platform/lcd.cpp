// The simulated LCD: display memory, lookup table and block transfer engine.
#include "platform/lcd.h"
#include "platform/thread_safety.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

struct Lcd {
    // The lookup table, the start address, and the display memory's block
    // transfers and reads.  The frame buffer and the bus models reach the
    // memory directly through lcdMemory(), as the processor reaches the
    // controller's memory: unguarded, as on the board.
    HostMutex lock;
    std::array<uint8_t, LCD_MEM_SIZE> memory{};
    std::array<LcdColour, LCD_LUT_ENTRIES> lut DUO_GUARDED_BY(lock){};
    uint32_t start DUO_GUARDED_BY(lock) = 0;
};

// Power-on table: the 16 classic colours, a 6x6x6 cube and a grey ramp.
LcdColour defaultEntry(int i) {
    static const LcdColour classic[16] = {
        {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},   {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
        {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    };
    if (i < 16) return classic[i];
    if (i < 232) {
        static const uint8_t level[6] = {0, 95, 135, 175, 215, 255};
        int c = i - 16;
        return {level[c / 36], level[(c / 6) % 6], level[c % 6]};
    }
    auto grey = static_cast<uint8_t>(8 + (i - 232) * 10);
    return {grey, grey, grey};
}

Lcd& lcd() {
    static Lcd* instance = []() DUO_NO_THREAD_SAFETY_ANALYSIS {   // before any other thread sees it
        auto* l = new Lcd;
        for (int i = 0; i < LCD_LUT_ENTRIES; ++i) l->lut[i] = defaultEntry(i);
        return l;
    }();
    return *instance;
}

// Bumped by every call that writes display memory or moves the shown
// frame, and by every hand-out of the memory's address (its holder may
// write through it), so that a reader can tell the memory is as it left it.
std::atomic<uint64_t> memoryWrites{0};
void noteWrite() { memoryWrites.fetch_add(1, std::memory_order_relaxed); }

bool frameFits(uint32_t frame) { return frame <= LCD_MEM_SIZE - LCD_FRAME_BYTES; }

// Clips the rectangle to the panel; false when nothing is left.
// (sx, sy) is how far the top-left corner moved.
bool clip(int& left, int& top, int& width, int& height, int& sx, int& sy) {
    sx = left < 0 ? -left : 0;
    sy = top < 0 ? -top : 0;
    long right = std::min<long>(static_cast<long>(left) + width, LCD_WIDTH);
    long bottom = std::min<long>(static_cast<long>(top) + height, LCD_HEIGHT);
    left += sx;
    top += sy;
    if (width <= 0 || height <= 0 || right <= left || bottom <= top) return false;
    width = static_cast<int>(right - left);
    height = static_cast<int>(bottom - top);
    return true;
}

}  // namespace

void lcdReset() {
    Lcd& l = lcd();
    HostLock g(l.lock);
    noteWrite();
    l.memory.fill(0);
    for (int i = 0; i < LCD_LUT_ENTRIES; ++i) l.lut[i] = defaultEntry(i);
    l.start = 0;
}

uint8_t* lcdMemory() {
    noteWrite();
    return lcd().memory.data();
}

uint64_t lcdMemoryWrites() { return memoryWrites.load(std::memory_order_relaxed); }

void lcdSetStartAddress(uint32_t offset) {
    Lcd& l = lcd();
    noteWrite();
    HostLock g(l.lock);
    l.start = frameFits(offset) ? offset : LCD_MEM_SIZE - LCD_FRAME_BYTES;
}

uint32_t lcdStartAddress() {
    Lcd& l = lcd();
    HostLock g(l.lock);
    return l.start;
}

void lcdSetLutEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
    if (index < 0 || index >= LCD_LUT_ENTRIES) return;
    Lcd& l = lcd();
    HostLock g(l.lock);
    l.lut[index] = {red, green, blue};
}

LcdColour lcdGetLutEntry(int index) {
    if (index < 0 || index >= LCD_LUT_ENTRIES) return {0, 0, 0};
    Lcd& l = lcd();
    HostLock g(l.lock);
    return l.lut[index];
}

void lcdSolidFill(uint32_t frame, int left, int top, int width, int height, uint8_t colour) {
    int sx, sy;
    if (!frameFits(frame) || !clip(left, top, width, height, sx, sy)) return;
    noteWrite();
    Lcd& l = lcd();
    HostLock g(l.lock);
    uint8_t* row = l.memory.data() + frame + top * LCD_STRIDE + left;
    for (int y = 0; y < height; ++y, row += LCD_STRIDE) std::memset(row, colour, width);
}

void lcdColourExpand(uint32_t frame, int left, int top, int width, int height, const uint8_t* src,
                     int srcStride, uint8_t foreground, uint8_t background, bool transparent) {
    int sx, sy;
    if (src == nullptr || srcStride <= 0 || !frameFits(frame)) return;
    if (static_cast<long>(width) > 8L * srcStride) width = 8 * srcStride;
    if (!clip(left, top, width, height, sx, sy)) return;
    noteWrite();
    Lcd& l = lcd();
    HostLock g(l.lock);
    for (int y = 0; y < height; ++y) {
        const uint8_t* bits = src + static_cast<long>(y + sy) * srcStride;
        uint8_t* dst = l.memory.data() + frame + (top + y) * LCD_STRIDE + left;
        for (int x = 0; x < width; ++x) {
            int bit = x + sx;
            bool set = (bits[bit >> 3] & (0x80 >> (bit & 7))) != 0;
            if (set) dst[x] = foreground;
            else if (!transparent) dst[x] = background;
        }
    }
}

uint8_t lcdVisiblePixel(int x, int y) {
    if (x < 0 || x >= LCD_WIDTH || y < 0 || y >= LCD_HEIGHT) return 0;
    Lcd& l = lcd();
    HostLock g(l.lock);
    return l.memory[l.start + y * LCD_STRIDE + x];
}

std::vector<uint8_t> lcdVisibleImage() {
    Lcd& l = lcd();
    HostLock g(l.lock);
    std::vector<uint8_t> image(LCD_WIDTH * LCD_HEIGHT);
    for (int y = 0; y < LCD_HEIGHT; ++y)
        std::memcpy(image.data() + y * LCD_WIDTH, l.memory.data() + l.start + y * LCD_STRIDE, LCD_WIDTH);
    return image;
}

