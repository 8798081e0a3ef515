// Two tasks building and flushing display objects while a third takes
// screen images: each image, taken under the display-list lock, is one whole
// frame (the screen in one colour), never a frame being drawn.
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/lcd.h"
#include "src/drivers/display_drv.h"
#include "tests/src/display/display_fixture.h"

namespace {

constexpr int ROUNDS = 40;

struct Shared {
    DsWindow root;
    std::atomic<int> buildersDone{0};
    std::atomic<int> images{0};
    std::atomic<int> torn{0};
    std::atomic<bool> readerDone{false};
};

// Builder `first`: a full-screen window of its own pens, flushed each round.
int build(long shared, long firstPen, long, long, long, long, long, long, long, long) {
    auto* s = reinterpret_cast<Shared*>(shared);
    for (int round = 0; round < ROUNDS; ++round) {
        const DsWindow w = createWindow(s->root, 0, 0, 320, 240);
        background(w, PenId(firstPen + round % 4));
        flushSync();
        taskDelay(1);
        destroyObject(w);
        flushSync();
    }
    s->buildersDone.fetch_add(1);
    return 0;
}

bool oneColour(const std::vector<uint8_t>& image) {
    for (uint8_t p : image)
        if (p != image[0]) return false;
    return true;
}

int read(long shared, long, long, long, long, long, long, long, long, long) {
    auto* s = reinterpret_cast<Shared*>(shared);
    std::vector<uint8_t> bmp(displayBmpFileSize({320, 240}));
    while (s->buildersDone.load() < 2) {
        lockDisplay();
        const std::vector<uint8_t> image = lcdVisibleImage();
        unlockDisplay();
        getDisplayBmp(bmp.data(), {0, 0}, {320, 240}, 0);
        bool bitsOneWay = true;
        for (size_t i = 1078; i < bmp.size(); ++i) bitsOneWay &= bmp[i] == bmp[1078] && (bmp[i] == 0 || bmp[i] == 0xFF);
        if (!oneColour(image) || !bitsOneWay) s->torn.fetch_add(1);
        s->images.fetch_add(1);
        taskDelay(1);
    }
    s->readerDone = true;
    return 0;
}

TEST_F(DisplayCore, ImagesTakenWhileTwoTasksBuildAndFlushAreWholeFrames) {
    Shared s;
    s.root = root_;
    flushSync();
    taskSpawn("tBuildA", 100, 0, 16000, build, reinterpret_cast<long>(&s), 2);
    taskSpawn("tBuildB", 100, 0, 16000, build, reinterpret_cast<long>(&s), 6);
    taskSpawn("tImages", 100, 0, 16000, read, reinterpret_cast<long>(&s));
    // Each round waits one tick: the clock is moved on until the reader has seen both builders end.
    for (int tick = 0; tick < 10 * ROUNDS && !s.readerDone.load(); ++tick) kernelAdvance(1);
    ASSERT_TRUE(s.readerDone.load());
    EXPECT_EQ(s.buildersDone.load(), 2);
    EXPECT_GT(s.images.load(), 0);
    EXPECT_EQ(s.torn.load(), 0);
}

}  // namespace
