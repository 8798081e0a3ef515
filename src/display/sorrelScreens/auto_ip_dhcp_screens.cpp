/*
 * Binds the host name, domain name and DNS parameters of a collection to two form windows and
 * turns an event on a focused text field into its menu and active function. For each screen
 * setpData binds the fields, layout places them, registerDisplays hands them to the window and
 * draw paints under the screens lock. On the DHCP screen the manual-setup choice comes back from
 * the collection through updateDnsManualSetup, which recolours the DNS block and moves two focus
 * links. That call only tries the lock: without it the colours and links are stored but not drawn.
 */
#include "src/display/sorrelScreens/auto_ip_dhcp_screens.h"

#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {
// The octets start 28 apart and layout gives each a width of 25, so the first ends at 111 + 25 =
// 136 and the next starts at 139.
constexpr DcUnits kOctetX[4] = {111, 139, 167, 195};
constexpr DcUnits kDnsY[3] = {131, 151, 171};
const char* const kDnsNumbers[3] = {"1", "2", "3"};
}  // namespace

// ---- Auto-IP ---------------------------------------------------------------------------------

SystemRemoteInterfacesAutoIpScreen::SystemRemoteInterfacesAutoIpScreen(SystemRemoteInterfacesParameters* p)
    : ASystemRemoteInterfacesScreen(p) {
    // Inside a constructor this reaches this class's own setpData, even for an object of a derived
    // class.
    setpData(p);
}

void SystemRemoteInterfacesAutoIpScreen::setpData(SystemRemoteInterfacesParameters* p) {
    m_parameters = p;
    // With null the field keeps its earlier binding; only the stored pointer changes.
    if (p != nullptr) m_hostname.setpData(&p->m_manHostname);
}

void SystemRemoteInterfacesAutoIpScreen::layout() {
    TextualDisplayLayout(m_screenTitle, "Network - AutoIP", 75, 6);
    TextualObjDisplayLayout(m_hostname, 15, 100, 31);
    m_hostname.setW(100);
}

void SystemRemoteInterfacesAutoIpScreen::registerDisplays() {
    registerParentWindow();
    registerDisplay(&m_screenTitle);
    registerDisplay(&m_hostname);
    setDefaultFormObject();
}

void SystemRemoteInterfacesAutoIpScreen::setDefaultFormObject() { pCurrentFormDisplay = &m_hostname; }

// Returns the event unchanged unless the host name is focused, and 0 once the edit is started.
// Without a menu handle the menu is skipped, but the active function is still activated.
tSorrelEvent SystemRemoteInterfacesAutoIpScreen::onEvent(tSorrelEvent e) {
    // The host name's editor, without a copy of the name kept for Cancel.
    if (!focusedAmong({&m_hostname})) return e;
    if (Fp2_MenuHandle menus = ::menuHandle) menus->menu(menus, MENU_EditLanName);
    activateOn(AFUN_lanHostNameStr, {});
    return 0;
}

// ---- DHCP ------------------------------------------------------------------------------------

SystemRemoteInterfacesDhcpScreen::SystemRemoteInterfacesDhcpScreen(SystemRemoteInterfacesParameters* p) {
    bindHandles();
    setpData(p);
}

SystemRemoteInterfacesDhcpScreen::~SystemRemoteInterfacesDhcpScreen() {
    // The collection was given this screen as its listener, so it is told to drop it before the
    // screen goes. The collection must therefore outlive the screen.
    if (m_parameters != nullptr) m_parameters->setDnsManualSetupListener(nullptr);
}

void SystemRemoteInterfacesDhcpScreen::setpData(SystemRemoteInterfacesParameters* p) {
    m_parameters = p;
    if (p == nullptr) return;
    m_hostname.setpData(&p->m_manHostname);
    m_domainname.setpData(&p->m_manDomainName);
    m_dnsManualSetup.setpData(&p->m_dnsManualSetup, &p->m_dnsManualSetup);
    // Server s and octet i mean the same pair here, in layout and in the handle tables of onEvent;
    // a change of order has to be made in all three.
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 4; ++i) m_dnsIp[s][i].setpData(&p->m_dnsIpAddress[s][i]);
    // From here on the collection reports the manual-setup choice to updateDnsManualSetup.
    p->setDnsManualSetupListener(this);
}

void SystemRemoteInterfacesDhcpScreen::layout() {
    TextualDisplayLayout(m_screenTitle, "Network - DHCP", 75, 6);
    TextualDisplayLayout(m_optionalTitle, "All of these settings are optional", 15, 31);
    TextualObjDisplayLayout(m_hostname, 15, 100, 56);
    m_hostname.setW(100);
    TextualObjDisplayLayout(m_domainname, 15, 100, 81);
    m_domainname.setW(130);
    CheckBoxFormDisplayLayout(&m_dnsManualSetup, 15, 121, 111);
    for (int s = 0; s < 3; ++s) {
        TextualDisplayLayout(m_dnsLabel[s], kDnsNumbers[s], 98, kDnsY[s]);
        for (int i = 0; i < 4; ++i) {
            TextualObjDisplayLayout(m_dnsIp[s][i], 15, kOctetX[i], kDnsY[s]);
            m_dnsIp[s][i].setW(25);
        }
    }
    SetNavLUDR(&m_hostname, &m_hostname, &m_domainname, &m_domainname, &m_hostname);
    SetNavLUDR(&m_domainname, &m_domainname, &m_hostname, &m_hostname, &m_domainname);
    // Comes after the links above because it sets the host name's up link by the manual-setup
    // choice. Without a collection the block is laid out as not manual.
    updateDnsManualSetup(m_parameters != nullptr && m_parameters->DnsManualSetupIsSet());
}

// Only the pens differ: a greyed field stays bound and registered.
void SystemRemoteInterfacesDhcpScreen::ChangeFormContextColor(CTextualObjFormDisplay* field, bool enabled) {
    if (enabled) ChangeFormColor(field, PEN_BLACK, PEN_WHITE);
    else ChangeFormColor(field, PEN_GREY, PEN_LIGHT_GREY);
}

void SystemRemoteInterfacesDhcpScreen::ChangeFormColor(CTextualObjFormDisplay* field, PenId text, PenId background) {
    field->label.setTextColor(text);
    field->value.setTextColor(text);
    field->setLoBackgroundPen(background);
    field->value.setBackground(background);
    field->frame.setBackground(background);
    // True only while updateDnsManualSetup has the screens lock; at other times the new pens wait
    // for the next draw.
    if (drawing) field->draw();
}

void SystemRemoteInterfacesDhcpScreen::updateDnsManualSetup(bool manual) {
    // The lock is tried last, so when the first test fails it is not taken and there is nothing to
    // give back.
    drawing = (isShown() || ScreensLock::held()) && ScreensLock::tryTake();
    for (auto& server : m_dnsIp)
        for (GuardedField& octet : server) ChangeFormContextColor(&octet, manual);
    for (CTextDisplay& l : m_dnsLabel) l.setTextColor(manual ? PEN_BLACK : PEN_GREY);
    // With manual set-up, up from the host name leads to the third server's first octet and down
    // from the check box to the first server's. Without it these two links join the host name and
    // the check box directly, passing the greyed octets by.
    m_hostname.setUpDisplay(manual ? static_cast<CFormKeyHandler*>(&m_dnsIp[2][0]) : &m_dnsManualSetup);
    m_dnsManualSetup.setDownDisplay(manual ? static_cast<CFormKeyHandler*>(&m_dnsIp[0][0]) : &m_hostname);
    // Colours and links are stored by now, so a screen that can't be drawn here shows them at its
    // next draw.
    if (!drawing) return;
    for (CTextDisplay& l : m_dnsLabel) l.draw();
    reDraw();
    // Cleared before the lock is given back, so that a later ChangeFormColor does not draw without
    // it.
    drawing = false;
    ScreensLock::give();
}

// The DNS block is registered with the host and domain names, so that it is
// drawn and reached as its layout, colours and links say (chosen).
void SystemRemoteInterfacesDhcpScreen::registerDisplays() {
    registerParentWindow();
    registerDisplay(&m_screenTitle);
    registerDisplay(&m_optionalTitle);
    registerDisplay(&m_hostname);
    registerDisplay(&m_domainname);
    registerDisplay(&m_dnsManualSetup);
    for (CTextDisplay& l : m_dnsLabel) registerDisplay(&l);
    for (auto& server : m_dnsIp)
        for (GuardedField& octet : server) registerDisplay(&octet);
    setDefaultFormObject();
}

void SystemRemoteInterfacesDhcpScreen::setDefaultFormObject() { pCurrentFormDisplay = &m_hostname; }

tSorrelEvent SystemRemoteInterfacesDhcpScreen::onEvent(tSorrelEvent e) {
    if (!tableFilled) {
        // The arrays hold the addresses of the handles, which are read through them once, at the
        // first event rather than at construction; dnsEntries then keeps the values read.
        const Is_IdStruct* const* ist[3][4] = {
            {&IST_LAN_DNS1_IP_addr1, &IST_LAN_DNS1_IP_addr2, &IST_LAN_DNS1_IP_addr3, &IST_LAN_DNS1_IP_addr4},
            {&IST_LAN_DNS2_IP_addr1, &IST_LAN_DNS2_IP_addr2, &IST_LAN_DNS2_IP_addr3, &IST_LAN_DNS2_IP_addr4},
            {&IST_LAN_DNS3_IP_addr1, &IST_LAN_DNS3_IP_addr2, &IST_LAN_DNS3_IP_addr3, &IST_LAN_DNS3_IP_addr4}};
        const Fp2_AFPtr* af[3][4] = {
            {&AFUN_LAN_DNS1_IP_addr1, &AFUN_LAN_DNS1_IP_addr2, &AFUN_LAN_DNS1_IP_addr3, &AFUN_LAN_DNS1_IP_addr4},
            {&AFUN_LAN_DNS2_IP_addr1, &AFUN_LAN_DNS2_IP_addr2, &AFUN_LAN_DNS2_IP_addr3, &AFUN_LAN_DNS2_IP_addr4},
            {&AFUN_LAN_DNS3_IP_addr1, &AFUN_LAN_DNS3_IP_addr2, &AFUN_LAN_DNS3_IP_addr3, &AFUN_LAN_DNS3_IP_addr4}};
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < 4; ++i) {
                // Stored row by row: the third server's fourth octet goes to 2 * 4 + 3 = 11, the
                // last of the 12 entries.
                dnsEntries[s * 4 + i] = DnsStruct_t{&m_dnsIp[s][i], *ist[s][i], *af[s][i]};
            }
        tableFilled = true;
    }
    for (const DnsStruct_t& entry : dnsEntries)
        if (focusedAmong({entry.form})) {
            return numericEntry(entry.ist, nullptr, 0, MENU_enterCancelTerminationMenu, entry.afun, {});
        }
    if (focusedAmong({&m_hostname})) {
        return numericEntry(IST_lanHostNameStr, nullptr, 0, MENU_EditLanName, AFUN_lanHostNameStr, {});
    }
    if (focusedAmong({&m_domainname})) {
        return numericEntry(IST_lanDomainNameStr, nullptr, 0, MENU_EditLanName, AFUN_lanDomainNameStr, {});
    }
    // Reached when the focus is on none of the text fields, for instance on the check box; the
    // event goes back unchanged.
    return e;
}

void SystemRemoteInterfacesAutoIpScreen::draw() {
    ScreensLock held;
    CVellochBaseFormWindow::draw();
}

void SystemRemoteInterfacesDhcpScreen::draw() {
    // Held over both calls, so that no other task draws between the two.
    ScreensLock held;
    showSkWindow();
    CVellochBaseFormWindow::draw();
}
