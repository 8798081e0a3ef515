// The remote-interface screens on the real framework, front-panel engine and
// display list, over the collection and a LAN manager on the in-memory
// network: their navigation, the field a redraw makes current, the keys
// their windows take, the line items made once and the DHCP screen's DNS
// block following the manual-setup choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/lcd.h"
#include "sorrel/display/display_driver.h"
#include "src/display/sorrelScreens/auto_ip_dhcp_screens.h"
#include "src/display/sorrelScreens/manual_network_screen.h"
#include "src/display/sorrelScreens/remote_interfaces_screen.h"
#include "src/display/sorrelScreens/usb_connection_screen.h"
#include "src/display/display.h"
#include "src/display/undo.h"
#include "src/lan/lan_manager.h"
#include "tests/src/display/screen_layout.h"
#include "tests/src/display/widgets/framework_widgets_fixture.h"
#include "tests/support/lan_board.h"

namespace {

class RemoteInterfacesScreens : public WidgetsOnFramework {
protected:
    void installBoards() override {
        bootParamsReset();
        netStartReset();
        net = new MemoryNetStack;
        netStackSet(net);
    }
    void SetUp() override {
        WidgetsOnFramework::SetUp();
        if (HasFatalFailure()) return;
        storeNetworkFlags(0x80 | 0x02 | 0x10);   // static addressing
        lanManager = new LanManager;
        params = std::make_unique<SystemRemoteInterfacesParameters>();
        params->open();
        window = createWindow(root, 1, 16, 236, 208);
    }
    void TearDown() override {
        for (ASystemRemoteInterfacesScreen* s : shown) s->hideOff(true);   // whichever is still shown
        screens.clear();
        params.reset();
        WidgetsOnFramework::TearDown();
        delete lanManager;
        lanManager = nullptr;
        lanBoardDown(net);
    }
    template <class Screen>
    Screen& show() {
        auto s = std::make_unique<Screen>(params.get());
        s->setParentWindow(window);
        s->showScreen();   // as the front panel's manager shows it
        flushSync();
        Screen& made = *s;
        shown.push_back(s.get());
        screens.push_back(std::move(s));
        return made;
    }
    static CFormKeyHandler* current() { return pCurrentFormDisplay; }
    static bool anyIn(int x0, int y0, int x1, int y1, int pen) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (lcdVisiblePixel(x, y) == pen) return true;
        return false;
    }
    static int pixel(int x, int y) { return lcdVisiblePixel(x, y); }

    MemoryNetStack* net = nullptr;
    std::unique_ptr<SystemRemoteInterfacesParameters> params;
    std::vector<std::unique_ptr<SetupScreen>> screens;
    std::vector<ASystemRemoteInterfacesScreen*> shown;
    DsWindow window = 0;
};

struct Move {
    CFormKeyHandler* from;
    tSorrelEvent key;
    CFormKeyHandler* to;
};

void walk(const std::vector<Move>& moves) {
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << "key " << m.key);
        m.from->setFocus();
        ASSERT_EQ(pCurrentFormDisplay, m.from);
        callEventHandler(m.key);
        EXPECT_EQ(pCurrentFormDisplay, m.to);
    }
}

constexpr tSorrelEvent R = FORM_EVENT_RIGHT, L = FORM_EVENT_LEFT, U = FORM_EVENT_UP, D = FORM_EVENT_DOWN;

TEST_F(RemoteInterfacesScreens, TheSummarysTable) {
    auto& s = show<SystemRemoteInterfacesScreen>();
    CFormKeyHandler *gpib = &s.m_gpibAddress, *dhcp = &s.m_dhcpCheck, *aip = &s.m_autoIpCheck,
                    *man = &s.m_manualCheck;
    walk({{gpib, L, gpib}, {gpib, R, gpib}, {gpib, U, dhcp}, {gpib, D, dhcp}, {dhcp, L, aip}, {dhcp, R, aip},
          {dhcp, U, gpib}, {aip, L, dhcp}, {aip, R, man}, {aip, D, gpib}, {man, L, aip}, {man, R, dhcp},
          {man, U, gpib}, {man, D, gpib}});
}

// The summary's texts inside their frames with the longest DNS servers and
// the default serial number's USB address, each server whole on a line.
TEST_F(RemoteInterfacesScreens, TheSummarysTextsFitItsFrames) {
    params.reset();
    for (auto set : {&LanManager::SetDNSServer, &LanManager::SetDNSServer2, &LanManager::SetDNSServer3})
        (lanManager->*set)(0xffffffff);
    params = std::make_unique<SystemRemoteInterfacesParameters>();
    params->open();
    params->m_usbAddrStr.SetString("11390::27426::DUO0000001");
    show<SystemRemoteInterfacesScreen>();
    if (const char* keep = std::getenv("DUO_SCREEN_KEEP")) lcdSavePng(std::string(keep) + "/remote_summary.png");
    const ScreenLayoutModel layout = screenLayout(tagToPtr(root));
    EXPECT_EQ(layoutFaults(layout), std::vector<std::string>{});
    std::string shown;
    for (const TextRun& r : layout.runs) shown += r.text + "|";
    EXPECT_NE(shown.find("|255.255.255.255|255.255.255.255  255.255.255.255|"), std::string::npos) << shown;
    EXPECT_NE(shown.find("|11390::27426::DUO0000001|"), std::string::npos) << shown;
}

TEST_F(RemoteInterfacesScreens, TheManualGridWraps) {
    auto& s = show<SystemRemoteInterfacesManualScreen>();
    walk({{&s.field(0, 3), R, &s.field(0, 0)}, {&s.field(0, 0), L, &s.field(0, 3)},
          {&s.field(0, 0), U, &s.field(5, 0)}, {&s.field(5, 3), D, &s.field(0, 3)},
          {&s.field(1, 2), D, &s.field(2, 2)}, {&s.field(3, 1), U, &s.field(2, 1)},
          {&s.field(4, 1), R, &s.field(4, 2)}});
}

// The host name's up link leads into the DNS block as the manual setup says,
// and the block's colours follow it.
TEST_F(RemoteInterfacesScreens, TheDhcpLinksAndColoursFollowTheManualSetup) {
    auto& s = show<SystemRemoteInterfacesDhcpScreen>();
    struct Case {
        bool manual;
        CFormKeyHandler* up;
        PenId text, background;
    };
    for (const Case& c : {Case{false, &s.m_dnsManualSetup, PEN_GREY, PEN_LIGHT_GREY},
                          Case{true, &s.m_dnsIp[2][0], PEN_BLACK, PEN_WHITE},
                          Case{false, &s.m_dnsManualSetup, PEN_GREY, PEN_LIGHT_GREY}}) {
        SCOPED_TRACE(c.manual);
        params->m_dnsManualSetup.set(c.manual);   // through the collection's coupling
        walk({{&s.m_hostname, U, c.up}, {&s.m_hostname, D, &s.m_domainname}, {&s.m_domainname, U, &s.m_hostname},
              {&s.m_domainname, D, &s.m_hostname}, {&s.m_dnsManualSetup, D, c.manual ? &s.m_dnsIp[0][0] : &s.m_hostname}});
        flushSync();
        // DNS 2's octet 3 (value at (167, 151) of the window at (1, 16)): its
        // background left of its digit, and the digit and the row's number
        // in the text pen.
        EXPECT_EQ(pixel(166, 169), c.background);
        EXPECT_TRUE(anyIn(168, 167, 176, 182, c.text));
        EXPECT_TRUE(anyIn(99, 167, 107, 182, c.text));
    }
}

// Every full redraw makes the default field current again; the USB screen
// never has one.
TEST_F(RemoteInterfacesScreens, ARedrawMakesTheDefaultFieldCurrent) {
    auto& summary = show<SystemRemoteInterfacesScreen>();
    summary.m_manualCheck.setFocus();
    summary.synchronizeParameters();
    EXPECT_EQ(current(), &summary.m_gpibAddress);
    summary.hideOff(false);
    auto& manual = show<SystemRemoteInterfacesManualScreen>();
    EXPECT_EQ(current(), &manual.field(0, 0));
    manual.field(4, 2).setFocus();
    manual.synchronizeParameters();
    EXPECT_EQ(current(), &manual.field(0, 0));
    manual.hideOff(false);
    auto& dhcp = show<SystemRemoteInterfacesDhcpScreen>();
    dhcp.m_domainname.setFocus();
    dhcp.draw();
    EXPECT_EQ(current(), &dhcp.m_hostname);
    dhcp.hideOff(false);
    auto& usb = show<SystemRemoteInterfacesUsbScreen>();
    EXPECT_EQ(current(), nullptr);
    usb.draw();
    usb.synchronizeParameters();
    EXPECT_EQ(current(), nullptr);
    for (tSorrelEvent e : {R, L, U, D, FORM_EVENT_SELECT, 42}) EXPECT_EQ(usb.onEvent(e), e);
}

// The box lines and the outline are made on the first draw only.
TEST_F(RemoteInterfacesScreens, LinesAreMadeOnTheFirstDrawOnly) {
    auto& summary = show<SystemRemoteInterfacesScreen>();
    const Item items[] = {summary.gpibBoxItem, summary.usbBoxItem, summary.networkBoxItem, summary.networkBoxSepItem};
    for (Item i : items) EXPECT_NE(i, 0);
    const DcUnits probe[] = {0, 0, 1, 1};
    const Item before = widgetDisplay().drawLines(window, probe, 2);
    widgetDisplay().destroyObject(before);
    for (int i = 0; i < 10; ++i) summary.draw();
    const Item after = widgetDisplay().drawLines(window, probe, 2);
    EXPECT_EQ(after, before);   // no node taken meanwhile
    widgetDisplay().destroyObject(after);
    const Item again[] = {summary.gpibBoxItem, summary.usbBoxItem, summary.networkBoxItem, summary.networkBoxSepItem};
    EXPECT_TRUE(std::equal(std::begin(items), std::end(items), std::begin(again)));
    summary.hideOff(false);
    auto& manual = show<SystemRemoteInterfacesManualScreen>();
    const Item outline = manual.outlineItem;
    EXPECT_NE(outline, 0);
    for (int i = 0; i < 10; ++i) manual.draw();
    EXPECT_EQ(manual.outlineItem, outline);
}

// A key handed to a window opens the focused field's entry; the DHCP
// screen keeps the host name for Cancel first, the Auto-IP screen does not;
// a check box takes nothing.
TEST_F(RemoteInterfacesScreens, KeysHandedToTheWindows) {
    auto& summary = show<SystemRemoteInterfacesScreen>();
    EXPECT_EQ(summary.onEvent(FORM_EVENT_SELECT), 0);
    EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_enterCancelTerminationMenu);
    EXPECT_TRUE(summary.numericFieldFocused());
    summary.m_dhcpCheck.setFocus();
    EXPECT_EQ(summary.onEvent(FORM_EVENT_SELECT), FORM_EVENT_SELECT);
    EXPECT_FALSE(summary.numericFieldFocused());
    summary.hideOff(false);

    // The undo record names the variable whose value was kept for Cancel.
    struct Case {
        const char* name;
        bool dhcp;
        const Is_IdStruct* kept;
    };
    for (const Case& c : {Case{"DHCP", true, IST_lanHostNameStr}, Case{"Auto-IP", false, IST_lanDomainNameStr}}) {
        SCOPED_TRACE(c.name);
        display_saveCurrentIState(IST_lanDomainNameStr, nullptr, 0);   // an older copy of something else
        ASystemRemoteInterfacesScreen& s = c.dhcp ? static_cast<ASystemRemoteInterfacesScreen&>(
                                                        show<SystemRemoteInterfacesDhcpScreen>())
                                                  : show<SystemRemoteInterfacesAutoIpScreen>();
        EXPECT_EQ(s.onEvent(FORM_EVENT_SELECT), 0);
        EXPECT_EQ(menuHandle->getMenu(menuHandle), MENU_EditLanName);
        EXPECT_EQ(fpWindows.currentAFIstate, c.kept);
        s.hideOff(false);
    }
}

}  // namespace
