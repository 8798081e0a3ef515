// Every fixed text of the screen and every label of the control table drawn
// where the display puts it, in its own font: none may reach past its box
// (a softkey's button, the menu title's band, the status line, the summary
// column).  The labels and titles are the messages the control table's
// label operations name, in English; each is drawn through the menu
// engine's display callouts into the fixed screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "qzl/core/mcat.h"
#include "src/display/fixed_screen.h"
#include "src/qzl/callbacks/fp_callbacks.h"
#include "src/vrex_tabs/mcat_table.h"
#include "tests/src/display/popup_fixture.h"
#include "tests/support/source_dir.h"

namespace {

constexpr int SCREEN_WIDTH = 320, SCREEN_HEIGHT = 240;
constexpr int BUTTON_FRAME = 2;   // a softkey's frame lines and the cut corners' inner edge

struct Box {
    int left, top, right, bottom;   // inclusive
};

Box boxOf(const DsNode* n) { return {n->ulc.x, n->ulc.y, n->ulc.x + n->dx - 1, n->ulc.y + n->dy - 1}; }

Box inset(Box b, int by) { return {b.left + by, b.top + by, b.right - by, b.bottom - by}; }

Box onScreen(Box b) {
    return {std::max(b.left, 0), std::max(b.top, 0), std::min(b.right, SCREEN_WIDTH - 1),
            std::min(b.bottom, SCREEN_HEIGHT - 1)};
}

std::string show(const Box& b) {
    std::ostringstream s;
    s << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ")";
    return s.str();
}

// The overflow of the text item `text` out of `box` across, empty when it
// fits.  (Its height is the font's cell, descent and leading included,
// which the Parts' two-line labels and titles fill to the band's edge.)
std::string overflow(Item text, const Box& box) {
    const DsNode* n = tagToPtr(text);
    if (n == nullptr || n->dx == 0) return {};
    const Box t = boxOf(n);
    if (t.left >= box.left && t.right <= box.right) return {};
    return "drawn at " + show(t) + ", its box " + show(box);
}

std::vector<std::string> dataLines(const std::string& file) {
    std::ifstream in(sourceDir() + "/src/vrex_tabs/data/" + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

// The messages the label operations of the control table's files name.
std::set<std::string> labelMessages(std::initializer_list<const char*> files, const char* operations) {
    const std::regex label(std::string("(?:") + operations + ") (MESS_\\w+)");
    std::set<std::string> names;
    for (const char* file : files)
        for (const std::string& line : dataLines(file))
            for (std::sregex_iterator m(line.begin(), line.end(), label), end; m != end; ++m) names.insert((*m)[1]);
    return names;
}

// Message name to its index in the catalogue (the first column).
std::map<std::string, int> messageIndex() {
    std::map<std::string, int> index;
    for (const std::string& line : dataLines("mcat/messages.tsv")) {
        std::istringstream fields(line);
        std::string id, name;
        if (std::getline(fields, id, '\t') && std::getline(fields, name, '\t') && !name.empty() && id != "id")
            index[name] = std::stoi(id);
    }
    return index;
}

class TextFit : public PopUps {
protected:
    void SetUp() override {
        PopUps::SetUp();
        display_createSoftkeyWindow();
        display_createStatusWindow();
        display_createSecondStatusWindow();
        velloch_show(fpWindows.softkeysWindow);
        mem_ = os_memMgrOpen(nullptr, nullptr, 0, 0);
        mcat_ = mcat_open(mem_, inst_mcat);
        ASSERT_NE(mcat_, nullptr);
        ASSERT_EQ(mcat_->setLanguage(mcat_, mcat_english), hap_OK);
    }
    void TearDown() override {
        if (mcat_ != nullptr) mcat_->close(mcat_);
        if (mem_ != nullptr) mem_->close(mem_);
        PopUps::TearDown();
    }
    // The English text of a message by its name (an unnamed one's is its
    // index's, MESS_M_inst_mcat_<index>).
    std::string text(const std::string& message) {
        static const std::regex unnamed("MESS_M_inst_mcat_(\\d+)");
        std::smatch m;
        const auto it = index_.find(message);
        const int at = it != index_.end()                           ? it->second
                       : std::regex_match(message, m, unnamed) ? std::stoi(m[1])
                                                                   : -1;
        return at < 0 || at >= MCAT_NUM_MESSAGES ? std::string() : mcat_->getMessage(mcat_, &inst_mcat_nodes[at]);
    }

    MemoryHandle mem_ = nullptr;
    Mcat_Handle* mcat_ = nullptr;
    const std::map<std::string, int> index_ = messageIndex();
};

TEST_F(TextFit, EverySoftkeyLabelFitsItsButton) {
    const std::set<std::string> labels =
        labelMessages({"fpanel/softkeys.tsv", "fpanel/chains.tsv"}, "LABEL_SIMPLE|LABEL_UNDERLINE_ENUM|LABEL_AF");
    ASSERT_GT(labels.size(), 100u);
    const button* b = getButton(1);
    const Box inner = inset(boxOf(tagToPtr(b->buttonBox)), BUTTON_FRAME);
    for (const std::string& name : labels) {
        const std::string label = text(name);
        ASSERT_FALSE(label.empty()) << name << " is no message";
        keyDisplayCallback(1, 0, 0, 1, 0, label.c_str(), nullptr);
        EXPECT_EQ(overflow(b->label, inner), "") << name << " \"" << label << "\"";
    }
}

TEST_F(TextFit, EveryMenuTitleFitsTheTitleBand) {
    const std::set<std::string> titles = labelMessages({"fpanel/menus.tsv"}, "LABEL_SIMPLE_NFCD|LABEL_SIMPLE");
    ASSERT_GT(titles.size(), 50u);
    const Box band = onScreen(boxOf(tagToPtr(fpWindows.menuTitleWindow)));
    for (const std::string& name : titles) {
        const std::string title = text(name);
        ASSERT_FALSE(title.empty()) << name << " is no message";
        menuTitleCallback(title.c_str(), 1, nullptr);
        EXPECT_EQ(overflow(fpWindows.menu_title, band), "") << name << " \"" << title << "\"";
    }
}

// The fixed texts, and the longest texts the summary column and the page
// footer show (a channel's sensor, offset, acquisition and trigger lines).
TEST_F(TextFit, TheFixedTextsFitTheirWindows) {
    const fp_windows& f = fpWindows;
    struct Fixed {
        const char* what;
        Item item;
        DsWindow window;
        const char* text;   // null: the text the screen was made with
    };
    const Fixed fixed[] = {
        {"LCL", f.LCL_LED, f.statusWindow, nullptr},
        {"RMT", f.RMT_LED, f.statusWindow, nullptr},
        {"TLK", f.TLK_LED, f.statusWindow, nullptr},
        {"SRQ", f.SRQ_LED, f.statusWindow, nullptr},
        {"ERR", f.ERR_LED, f.statusWindow, nullptr},
        {"RX", f.RX_LED, f.statusWindow, nullptr},
        {"TX", f.TX_LED, f.statusWindow, nullptr},
        {"the status condition", f.statusCondText, f.statusWindow, nullptr},
        {"the bottom status condition", f.bottomStatusCondText, f.statusWindowBottom, nullptr},
        {"the page footer", f.menu_page, f.menuFooterWindow, "2 of 2"},
    };
    for (const Fixed& c : fixed) {
        if (c.text != nullptr) velloch_reDrawText(c.item, c.text);
        EXPECT_EQ(overflow(c.item, onScreen(boxOf(tagToPtr(c.window)))), "") << c.what;
    }
    const Box column = onScreen(boxOf(tagToPtr(f.summaryWindow)));
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(overflow(f.chanHeader[c], column), "");
        for (Item line : {f.sensorName[c], f.offsetInfo[c], f.acqInfo[c], f.trigInfo[c]})
            for (const char* longest : {"Sns: T4410A", "Sns: 622xB", "Ofs: -10.000dB", "Acq: Free run", "Acq: Sing",
                                        "Trg: +Ext", "No Sensor"}) {
                velloch_reDrawText(line, longest);
                EXPECT_EQ(overflow(line, column), "") << longest;
            }
    }
}

}  // namespace
