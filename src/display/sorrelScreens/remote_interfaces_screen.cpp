/*
 * Supplies the layout, window and focus helpers of the remote-interface screens, and the summary
 * screen built on them. The summary binds its displays to the collection's members, positions and
 * registers them, and draws three frames around them. Showing and hiding run under the screens
 * lock and keep the shown flag in step with the window. A key passed on from the GPIB address
 * becomes a numeric entry, while synchronizing presets the collection and redraws.
 */
#include "src/display/sorrelScreens/remote_interfaces_screen.h"

#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/display/display.h"
#include "src/qzl/qzl_manager.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {
constexpr FontId USB_ADDRESS_FONT = 13;
}  // namespace

// ---- the base ------------------------------------------------------------------------------

ASystemRemoteInterfacesScreen::ASystemRemoteInterfacesScreen() { bindHandles(); }

// The collection is not used here; the summary screen's constructor binds it through setpData.
ASystemRemoteInterfacesScreen::ASystemRemoteInterfacesScreen(SystemRemoteInterfacesParameters*) { bindHandles(); }

void ASystemRemoteInterfacesScreen::TextualDisplayLayout(CTextDisplay& text, const char* s, DcUnits x, DcUnits y) {
    text.setText(s);
    text.setFont(2);
    text.setPos(x, y);
    text.setBackground(textBackground);
    text.setTextColor(PEN_BLACK);
    text.setParentAnchor(LEFT_TOP);
    text.setObjAnchor(LEFT_TOP);
}

void ASystemRemoteInterfacesScreen::TextualObjDisplayLayout(CTextualObjDisplay& d, DcUnits labelX, DcUnits valueX,
                                                            DcUnits y) {
    d.label.setPos(labelX, y);
    d.label.setAnchors(LEFT_TOP, LEFT_TOP);
    d.label.setFont(2);
    d.label.setTextColor(PEN_BLACK);
    d.label.setBackground(textBackground);
    d.value.setPos(valueX, y);
    d.value.setAnchors(LEFT_TOP, LEFT_TOP);
    d.value.setTextColor(PEN_BLACK);
    d.value.setFont(2);
}

void ASystemRemoteInterfacesScreen::CheckBoxFormDisplayLayout(CCheckBoxFormDisplay* box, DcUnits labelX, DcUnits boxX,
                                                              DcUnits y) {
    box->label.setPos(labelX, y);
    box->label.setAnchors(LEFT_TOP, LEFT_TOP);
    box->label.setFont(2);
    box->label.setTextColor(PEN_BLACK);
    box->label.setBackground(textBackground);
    // The box sits one unit higher than its label, so a row at y 62 has its box at 61.
    box->checkBox.setPos(boxX, DcUnits(y - 1));
}

// The arguments after the field run left, up, down, right, as the name's last letters say;
// swapping two compiles without complaint because all have the same type.
void ASystemRemoteInterfacesScreen::SetNavLUDR(CFormKeyHandler* field, CFormKeyHandler* left, CFormKeyHandler* up,
                                               CFormKeyHandler* down, CFormKeyHandler* right) {
    field->setLeftDisplay(left);
    field->setUpDisplay(up);
    field->setDownDisplay(down);
    field->setRightDisplay(right);
}

void ASystemRemoteInterfacesScreen::showSkWindow() {
    if (m_skWindow != 0) widgetDisplay().show(m_skWindow);
}

// The flag is set last here and cleared first in hideWindow, so these two methods leave it true
// only from the end of showing to the start of hiding.
void ASystemRemoteInterfacesScreen::showOver() {
    ScreensLock held;
    display_hideMeasurementWindows(getParentWindow());
    if (m_parentWindow != 0) widgetDisplay().show(m_parentWindow);
    showOn(true);
    shown.store(true);
}

void ASystemRemoteInterfacesScreen::hideWindow(bool formScreen) {
    ScreensLock held;
    shown.store(false);
    if (m_parentWindow != 0) widgetDisplay().hide(m_parentWindow);
    // The field is told it loses focus while the pointer still names it; clearing the pointer
    // afterwards makes focusedAmong answer false for a hidden screen.
    if (CFormKeyHandler* f = pCurrentFormDisplay; formScreen && f != nullptr) f->onLoseFocus();
    pCurrentFormDisplay = nullptr;
    close();
}

// Compares by identity. With no focused field the answer is false, even if the list holds a null
// pointer.
bool ASystemRemoteInterfacesScreen::focusedAmong(std::initializer_list<const CFormKeyHandler*> fields) {
    const CFormKeyHandler* f = pCurrentFormDisplay;
    for (const CFormKeyHandler* field : fields)
        if (f != nullptr && f == field) return true;
    return false;
}

// The item doubles as the drawn-already mark: non-zero means the lines exist and nothing is added.
// Without a window it stays 0, so a later draw tries again. The count is in points, half the
// number of values in pairs.
void ASystemRemoteInterfacesScreen::drawLinesOnce(Item& item, const DcUnits* pairs, int16_t count) {
    if (item != 0 || m_parentWindow == 0) return;
    item = widgetDisplay().drawLines(m_parentWindow, pairs, count);
    widgetDisplay().pen(item, PEN_GREY);
}

// ---- the summary -----------------------------------------------------------------------------

SystemRemoteInterfacesScreen::SystemRemoteInterfacesScreen() = default;

SystemRemoteInterfacesScreen::SystemRemoteInterfacesScreen(SystemRemoteInterfacesParameters* parameters) {
    bindHandles();
    setpData(parameters);
}

SystemRemoteInterfacesScreen::~SystemRemoteInterfacesScreen() = default;

// The displays keep pointing at members of the collection, which therefore has to outlive the
// screen's use of them. A null collection is stored but leaves earlier bindings as they were.
void SystemRemoteInterfacesScreen::setpData(SystemRemoteInterfacesParameters* p) {
    m_parameters = p;
    if (p == nullptr) return;
    m_gpibAddress.setpData(&p->m_gpibAddress);
    m_usbAddrStr.setpData(&p->m_usbAddrStr);
    m_dhcpCheck.setpData(&p->m_dhcpCheck, &p->m_dhcpCheck);
    m_autoIpCheck.setpData(&p->m_autoIpCheck, &p->m_autoIpCheck);
    m_manualCheck.setpData(&p->m_manualCheck, &p->m_manualCheck);
    m_macAddressStr.setpData(&p->m_macAddressStr);
    m_ipAddressStr.setpData(&p->m_ipAddressStr);
    m_subnetMaskStr.setpData(&p->m_subnetMaskStr);
    m_defaultGatewayStr.setpData(&p->m_defaultGatewayStr);
    m_hostName.setpData(&p->m_hostName);
    m_domainName.setpData(&p->m_domainName);
    m_dns1IpAddressStr.setpData(&p->m_dns1IpStr);
    m_dns2IpAddressStr.setpData(&p->m_dns2IpStr);
    m_dns3IpAddressStr.setpData(&p->m_dns3IpStr);
    m_dnsIpAddressStrLine1.setpData(&p->m_dnsIpStrLine1);
    m_dnsIpAddressStrLine2.setpData(&p->m_dnsIpStrLine2);
    m_lanStatusStr.setpData(&p->m_lanStatusStr);
    m_networkStatusStr.setpData(&p->m_networkStatusStr);
}

void SystemRemoteInterfacesScreen::layout() {
    TextualDisplayLayout(m_screenTitle, "Remote Interfaces", 70, 2);
    TextualDisplayLayout(m_gpibBoxTitle, "GPIB (IEEE-488)", 9, 15);
    TextualObjDisplayLayout(m_gpibAddress, 10, 68, 28);
    TextualDisplayLayout(m_usbBoxTitle, "USB address", 105, 15);
    // The helper puts font 2 on the value, so the smaller font must be set after this call or it
    // would be overwritten.
    TextualObjDisplayLayout(m_usbAddrStr, 100, 100, 28);
    // The address in the small font (chosen): in font 2 it runs past the
    // USB box's right edge.
    m_usbAddrStr.value.setFont(USB_ADDRESS_FONT);
    TextualDisplayLayout(m_networkBoxTitle, "Network", 10, 49);
    CheckBoxFormDisplayLayout(&m_dhcpCheck, 10, 45, 62);
    CheckBoxFormDisplayLayout(&m_autoIpCheck, 80, 120, 62);
    CheckBoxFormDisplayLayout(&m_manualCheck, 160, 205, 62);
    CTextualObjDisplay* const rows[] = {&m_macAddressStr, &m_ipAddressStr,         &m_subnetMaskStr,
                                        &m_defaultGatewayStr, &m_hostName,         &m_domainName,
                                        &m_dnsIpAddressStrLine1, &m_dnsIpAddressStrLine2, &m_lanStatusStr,
                                        &m_networkStatusStr};
    // Ten rows, 13 units apart: the first at 79, the second DNS line at 79 + 7 * 13 = 170, the
    // last at 196, above the network frame's bottom edge at 207. The loop puts each value at x
    // 100, so a row's own column has to be set after it.
    DcUnits y = 79;
    for (CTextualObjDisplay* row : rows) {
        TextualObjDisplayLayout(*row, 8, 100, y);
        y = DcUnits(y + 13);
    }
    // The second DNS line has no label: its servers start in the label
    // column (chosen), where two of the longest fit inside the frame.
    m_dnsIpAddressStrLine2.value.setX(8);
    // Up and down move between the address and the check boxes, entering them at DHCP. Left and
    // right on the address name the address itself, so focus stays there.
    SetNavLUDR(&m_gpibAddress, &m_gpibAddress, &m_dhcpCheck, &m_dhcpCheck, &m_gpibAddress);
    SetNavLUDR(&m_dhcpCheck, &m_autoIpCheck, &m_gpibAddress, &m_gpibAddress, &m_autoIpCheck);
    SetNavLUDR(&m_autoIpCheck, &m_dhcpCheck, &m_gpibAddress, &m_gpibAddress, &m_manualCheck);
    SetNavLUDR(&m_manualCheck, &m_autoIpCheck, &m_gpibAddress, &m_gpibAddress, &m_dhcpCheck);
}

void SystemRemoteInterfacesScreen::registerDisplays() {
    registerParentWindow();
    registerDisplay(&m_screenTitle);
    registerDisplay(&m_gpibBoxTitle);
    registerDisplay(&m_gpibAddress);
    registerDisplay(&m_usbBoxTitle);
    registerDisplay(&m_usbAddrStr);
    registerDisplay(&m_networkBoxTitle);
    registerDisplay(&m_dhcpCheck);
    registerDisplay(&m_autoIpCheck);
    registerDisplay(&m_manualCheck);
    // These are the same ten rows that layout positions; a row added to one list has to be added
    // to the other.
    for (CTextualObjDisplay* row : {&m_macAddressStr, &m_ipAddressStr, &m_subnetMaskStr, &m_defaultGatewayStr,
                                    &m_hostName, &m_domainName, &m_dnsIpAddressStrLine1, &m_dnsIpAddressStrLine2,
                                    &m_lanStatusStr, &m_networkStatusStr})
        registerDisplay(row);
    setDefaultFormObject();
}

void SystemRemoteInterfacesScreen::setDefaultFormObject() { pCurrentFormDisplay = &m_gpibAddress; }

// A key handed on by a field: on the GPIB address it opens the address's
// numeric entry, whatever the key (the digit then goes to the entry).
tSorrelEvent SystemRemoteInterfacesScreen::onEvent(tSorrelEvent e) {
    // With another field focused the event goes back unchanged, for the caller to deal with.
    if (!focusedAmong({&m_gpibAddress})) return e;
    return numericEntry(IST_qvibAddress, nullptr, 0, MENU_enterCancelTerminationMenu, AFUN_getAddress, {});
}

void SystemRemoteInterfacesScreen::draw() {
    // Each frame is an open line with a gap in its top edge for the title. Here the top edge at y
    // 20 is left out from x 7 to 91, and the title starts at x 9.
    static const DcUnits gpibBox[] = {7, 20, 3, 20, 3, 45, 92, 45, 92, 20, 91, 20};
    static const DcUnits usbBox[] = {101, 20, 96, 20, 96, 45, 232, 45, 232, 20, 182, 20};
    static const DcUnits networkBox[] = {8, 54, 3, 54, 3, 207, 232, 207, 232, 54, 55, 54};
    static const DcUnits networkSep[] = {3, 77, 232, 77};
    // Held across the frames and the base draw, so other users of this lock cannot come in between
    // them.
    ScreensLock held;
    showSkWindow();
    drawLinesOnce(gpibBoxItem, gpibBox, 6);
    drawLinesOnce(usbBoxItem, usbBox, 6);
    drawLinesOnce(networkBoxItem, networkBox, 6);
    drawLinesOnce(networkBoxSepItem, networkSep, 2);
    CVellochBaseFormWindow::draw();
}

void SystemRemoteInterfacesScreen::synchronizeParameters() {
    // Runs before the lock is taken; only the redraw is covered by it.
    if (m_parameters != nullptr) m_parameters->Preset();
    ScreensLock held;
    // The base draw is called directly, so synchronizing neither shows the softkey window nor goes
    // through the frame lines again.
    CVellochBaseFormWindow::draw();
}
