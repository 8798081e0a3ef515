// The display on a fresh controller, the kernel on the virtual clock and the
// message log written to a file, for the splash and screen-image tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display_hal.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/lcd.h"
#include "src/display/display_lock.h"
#include "src/utils/logging.h"

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("duo_splash_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        dispHalReset();
        kernelInit(KernelClock::Virtual);
        displayLockCreate();
        logPath_ = (dir_ / "messages.log").string();
        logFd_ = ::open(logPath_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0600);
        logFdSet(logFd_);
    }
    void TearDown() override {
        kernelShutdown();
        logFdSet(2);
        ::close(logFd_);
        dispHalReset();
        std::filesystem::remove_all(dir_);
    }

    // Everything logged since the last call, lines ending in LF: a marker goes
    // last through the log task, and the file is read up to it.
    std::string messages() {
        static const char marker[] = "<end of messages>\n";
        logMsg("%s", reinterpret_cast<long>(marker));
        std::string all;
        auto markerSeen = [&] {
            std::ifstream in(logPath_);
            std::stringstream s;
            s << in.rdbuf();
            all = s.str();
            return all.find(marker, seen_) != std::string::npos;
        };
        EXPECT_TRUE(kernelRunUntil(markerSeen));
        size_t end = all.find(marker, seen_);
        if (end == std::string::npos) return {};
        // The marker's own line begins with its task prefix.
        size_t lineStart = all.rfind('\n', end);
        lineStart = lineStart == std::string::npos || lineStart < seen_ ? seen_ : lineStart + 1;
        std::string text = all.substr(seen_, lineStart - seen_);
        seen_ = end + sizeof marker - 1;
        std::erase(text, '\r');   // lines end in CR LF
        return text;
    }

    // A screen no code under test drew: every pixel and every table entry
    // different from its neighbours, the visible frame off the start of
    // display memory.
    void paintKnownScreen() {
        lcdSetStartAddress(2 * LCD_FRAME_BYTES);
        uint8_t* frame = lcdMemory() + lcdStartAddress();
        for (int y = 0; y < LCD_HEIGHT; ++y)
            for (int x = 0; x < LCD_WIDTH; ++x) frame[y * LCD_WIDTH + x] = static_cast<uint8_t>(x * 7 + y * 13);
        for (int i = 0; i < LCD_LUT_ENTRIES; ++i)
            lcdSetLutEntry(i, static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3 + 1));
    }

    // The lookup table as red, green, blue triples.
    static std::vector<uint8_t> lut() {
        std::vector<uint8_t> rgb;
        for (int i = 0; i < LCD_LUT_ENTRIES; ++i) {
            LcdColour c = lcdGetLutEntry(i);
            rgb.insert(rgb.end(), {c.red, c.green, c.blue});
        }
        return rgb;
    }

    static uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
    static uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

    std::filesystem::path dir_;
    std::string logPath_;
    int logFd_ = -1;
    size_t seen_ = 0;
};
