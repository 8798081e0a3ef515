// A display that records what the widgets ask of it, one line a call, and
// the lock depth each call ran at: "@1 pen(3,10)".  Windows and items get
// tags 1, 2, 3 ... in order; a window's size is what it was made with, the
// root's (tag 1) 320 x 240; an object's identity is its tag until it or its
// window is destroyed, then 0.  Handed to the widgets for one test.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sorrel/display/display_driver.h"

class RecordingDisplay final : public DisplayDriver {
public:
    RecordingDisplay() {
        sizes_[1] = {320, 240};
        setDisplayDriver(this);
    }
    ~RecordingDisplay() { setDisplayDriver(nullptr); }
    RecordingDisplay(const RecordingDisplay&) = delete;
    RecordingDisplay& operator=(const RecordingDisplay&) = delete;

    std::vector<std::string> calls;
    int depth = 0;     // the lock's holds now
    int maxDepth = 0;  // the deepest it was held

    DsWindow createWindow(DsWindow parent, DcUnits x, DcUnits y, DcUnits width, DcUnits height) override {
        const DsObject tag = next(parent);
        sizes_[tag] = {width, height};
        log("createWindow(%d,%d,%d,%d,%d)=%d", parent, x, y, width, height, tag);
        return tag;
    }
    DsStatus destroyObject(DsObject tag) override {
        forget(tag);
        return log("destroyObject(%d)", tag);
    }
    DsStatus setAnchor(DsObject tag, AnchorPoint a) override { return log("setAnchor(%d,%d)", tag, int(a)); }
    DsStatus place(DsObject tag, DcUnits x, DcUnits y, AnchorPoint ref, AnchorPoint a) override {
        return log("place(%d,%d,%d,%d,%d)", tag, x, y, int(ref), int(a));
    }
    DsStatus raise(DsObject tag) override { return log("raise(%d)", tag); }
    DsStatus hide(DsObject tag) override { return log("hide(%d)", tag); }
    DsStatus show(DsObject tag) override { return log("show(%d)", tag); }
    DcUnits queryWidth(DsObject tag) override { return sizes_[tag].first; }
    DcUnits queryHeight(DsObject tag) override { return sizes_[tag].second; }
    uint32_t queryIdentity(DsObject tag) override { return parents_.count(tag) != 0 ? uint32_t(tag) : 0; }
    DsStatus pen(DsObject tag, PenId p) override { return log("pen(%d,%d)", tag, p); }
    DsStatus background(DsObject tag, PenId p) override { return log("background(%d,%d)", tag, p); }
    DsStatus font(DsObject tag, FontId f) override { return log("font(%d,%d)", tag, f); }
    Item drawLines(DsWindow parent, const DcUnits* pairs, int16_t count) override {
        std::string points;
        for (int i = 0; i < 2 * count; ++i) points += (i != 0 ? " " : "") + std::to_string(pairs[i]);
        const DsObject tag = next(parent);
        log("drawLines(%d,[%s])=%d", parent, points.c_str(), tag);
        return tag;
    }
    Item drawVectors(DsWindow parent, const DcUnits*, int16_t count) override {
        const DsObject tag = next(parent);
        log("drawVectors(%d,%d)=%d", parent, count, tag);
        return tag;
    }
    Item drawVarFrame(DsWindow parent, int16_t width) override {
        const DsObject tag = next(parent);
        log("drawVarFrame(%d,%d)=%d", parent, width, tag);
        return tag;
    }
    Item drawTextFont(DsWindow parent, DcUnits x, DcUnits y, const char* text, AnchorPoint ref, AnchorPoint a,
                      FontId f) override {
        const DsObject tag = next(parent);
        log("drawTextFont(%d,%d,%d,\"%s\",%d,%d,%d)=%d", parent, x, y, text, int(ref), int(a), f, tag);
        return tag;
    }
    Item drawShownText(DsWindow parent, UserUnits x, UserUnits y, const char* text, AnchorPoint ref, AnchorPoint a,
                       FontId f) override {
        const DsObject tag = next(parent);
        log("drawShownText(%d,%d,%d,\"%s\",%d,%d,%d)=%d", parent, int(x), int(y), text, int(ref), int(a), f, tag);
        return tag;
    }
    int16_t reDrawText(Item tag, const char* text) override { return log("reDrawText(%d,\"%s\")", tag, text); }
    DsStatus enhanceText(DsObject tag, EnhanceCommand c) override { return log("enhanceText(%d,%d)", tag, int(c)); }
    DsStatus flushSync() override { return log("%s", "flushSync()"); }
    // Every character a cell of 8 x 12 in every font.
    void queryCharCellDC(int16_t* width, int16_t* height, uint8_t, FontId) override {
        *width = 8;
        *height = 12;
    }
    uint8_t queryCharCellWidthDC(uint8_t, FontId) override { return 8; }
    uint8_t queryFontCellHeightDC(FontId) override { return 12; }
    void lock(const char* function) override {
        log("lock(%s)", function);
        if (++depth > maxDepth) maxDepth = depth;
    }
    void unlock() override {
        --depth;
        log("%s", "unlock()");
    }

private:
    DsObject next(DsWindow parent) {
        parents_[++lastTag_] = parent;
        return lastTag_;
    }
    // An object and everything made in it.
    void forget(DsObject tag) {
        if (parents_.erase(tag) == 0) return;
        std::vector<DsObject> inside;
        for (const auto& [child, parent] : parents_)
            if (parent == tag) inside.push_back(child);
        for (DsObject child : inside) forget(child);
    }
    template <typename... A>
    DsStatus log(const char* format, A... args) {
        char line[512];
        std::snprintf(line, sizeof line, format, args...);
        calls.push_back("@" + std::to_string(depth) + " " + line);
        return 0;
    }

    DsObject lastTag_ = 1;   // the root
    std::map<DsObject, std::pair<DcUnits, DcUnits>> sizes_;
    std::map<DsObject, DsWindow> parents_;
};
