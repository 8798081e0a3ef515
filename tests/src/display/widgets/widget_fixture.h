// The widgets on the display core: the kernel on the virtual clock, the LCD
// controller's stand-in, a fresh 320 x 240 tree with the fonts, the display
// handed to the widgets, and the current pointers cleared before and after
// each test.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/lcd.h"
#include "sorrel/display/display_globals.h"
#include "src/display/velloch/text.h"
#include "src/display/widget_driver.h"
#include "tests/src/display/display_fixture.h"

class Widgets : public DisplayCore {
protected:
    void SetUp() override {
        DisplayCore::SetUp();
        setDisplayDriver(&widgetDisplayDriver());   // as start-up hands it over
        fonts_.emplace();
        background(root_, 16);
        setAnchor(root_, LEFT_TOP);  // windows placed from the upper left
        clearCurrent();
    }
    void TearDown() override {
        clearCurrent();
        fonts_.reset();
        setDisplayDriver(nullptr);
        DisplayCore::TearDown();
    }
    static void clearCurrent() {
        pCurrentWindow = nullptr;
        pCurrentFormDisplay = nullptr;
        pCurrentEnumPopup = nullptr;
        pCurrentStringObj = nullptr;
        pCurrentEventHandler = nullptr;
    }
    // The pen of a screen pixel once the pending drawing is flushed.
    static int pixel(int x, int y) { return lcdVisiblePixel(x, y); }

    std::optional<InstalledFonts> fonts_;
};

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sorrel/display/base_form_window.h"
#include "src/fpanel/splash/MemoryIO.h"
#include "src/fpanel/splash/PngImage.h"
#include "sorrel/display/textual_obj_display.h"
#include "tests/support/source_dir.h"

// The frame after a flush against tests/src/display/widgets/data/<name>.png
// (each looked at before it was committed); with DUO_WRITE_GOLDEN set the
// frame is written there instead.
inline void expectWidgetPicture(const std::string& name) {
    flushSync();
    std::vector<uint8_t> png;
    ASSERT_TRUE(lcdSnapshotPng(png));
    const std::string golden = sourceDir() + "/tests/src/display/widgets/data/" + name + ".png";
    if (std::getenv("DUO_WRITE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    const std::vector<uint8_t> want{std::istreambuf_iterator<char>(in), {}};
    const std::string drawn = ::testing::TempDir() + name + "_drawn.png";
    std::ofstream(drawn, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    EXPECT_EQ(png, want) << name << ": the frame drawn is in " << drawn;
}

// A form of the settings screens' kind in a 320 x 200 window at (0, 20):
// its fields registered in order, the first one focused when none is.
struct TestForm : CVellochBaseFormWindow {
    DsWindow tag = 0;
    std::vector<CTextualObjFormDisplay*> fields;
    std::vector<CVellochBaseDisplay*> others;
    explicit TestForm(DsWindow root) {
        tag = createWindow(root, 0, 20, 320, 200);
        setAnchor(tag, LEFT_TOP);
        background(tag, 16);
        setpParentWindow(&tag);
    }
    void registerDisplays() override {
        CVellochBaseFormWindow::registerDisplays();
        for (auto* f : fields) registerDisplay(f);
        for (auto* d : others) registerDisplay(d);
    }
    void layout() override {
        CVellochBaseFormWindow::layout();
        title.setText("Test form");
    }
    void setDefaultFormObject() override {
        if (pCurrentFormDisplay == nullptr && !fields.empty()) fields.front()->setFocus();
    }
};

// The screen's pens as a client reads them: the instrument's own PNG of the
// screen, decoded by Pillow; empty when either step fails.
inline std::vector<uint8_t> screenPensFromPng() {
    MemoryIO io;
    if (!io.Open()) return {};
    const bool made = PngImage().Get(&io, 320, 240);
    // One file a process: test programs run side by side.
    const std::string file = ::testing::TempDir() + "widget_screen_" + std::to_string(::getpid()) + ".png";
    if (made) std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(io.GetBuffer()), io.GetFileSize());
    io.Close();
    if (!made) return {};
    const std::string command =
        "/usr/bin/python3 " + sourceDir() + "/tests/src/display/widgets/screen_pens.py " + file;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return {};
    std::vector<uint8_t> pens;
    uint8_t buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) pens.insert(pens.end(), buf, buf + n);
    const bool decoded = ::pclose(p) == 0;
    std::remove(file.c_str());
    return decoded ? pens : std::vector<uint8_t>{};
}
