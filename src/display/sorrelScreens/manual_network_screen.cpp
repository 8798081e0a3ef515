#include "src/display/sorrelScreens/manual_network_screen.h"

#include "sorrel/display/display_globals.h"
#include "sorrel/display/screens_lock.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"

namespace {

// The rows' y and the octets' x.
constexpr DcUnits kRowY[SystemRemoteInterfacesManualScreen::kRows] = {31, 51, 101, 126, 146, 166};
constexpr DcUnits kOctetX[4] = {111, 139, 167, 195};

// The state variables and active functions of the octets, row by row.
struct Octet {
    const Is_IdStruct* const* ist;
    const Fp2_AFPtr* afun;
};
const Octet kOctets[SystemRemoteInterfacesManualScreen::kRows][4] = {
    {{&IST_pavo_SystemHardkey_comms_lanIP1Address, &AFUN_pavo_SystemHardkey_comms_lanIP1Address},
     {&IST_pavo_SystemHardkey_comms_lanIP2Address, &AFUN_pavo_SystemHardkey_comms_lanIP2Address},
     {&IST_pavo_SystemHardkey_comms_lanIP3Address, &AFUN_pavo_SystemHardkey_comms_lanIP3Address},
     {&IST_pavo_SystemHardkey_comms_lanIP4Address, &AFUN_pavo_SystemHardkey_comms_lanIP4Address}},
    {{&IST_pavo_SystemHardkey_comms_subnetMaskIP1Address, &AFUN_pavo_SystemHardkey_comms_subnetMaskIP1Address},
     {&IST_pavo_SystemHardkey_comms_subnetMaskIP2Address, &AFUN_pavo_SystemHardkey_comms_subnetMaskIP2Address},
     {&IST_pavo_SystemHardkey_comms_subnetMaskIP3Address, &AFUN_pavo_SystemHardkey_comms_subnetMaskIP3Address},
     {&IST_pavo_SystemHardkey_comms_subnetMaskIP4Address, &AFUN_pavo_SystemHardkey_comms_subnetMaskIP4Address}},
    {{&IST_pavo_SystemHardkey_comms_defaultGatewayIP1Address,
      &AFUN_pavo_SystemHardkey_comms_defaultGatewayIP1Address},
     {&IST_pavo_SystemHardkey_comms_defaultGatewayIP2Address,
      &AFUN_pavo_SystemHardkey_comms_defaultGatewayIP2Address},
     {&IST_pavo_SystemHardkey_comms_defaultGatewayIP3Address,
      &AFUN_pavo_SystemHardkey_comms_defaultGatewayIP3Address},
     {&IST_pavo_SystemHardkey_comms_defaultGatewayIP4Address,
      &AFUN_pavo_SystemHardkey_comms_defaultGatewayIP4Address}},
    {{&IST_LAN_DNS1_IP_addr1, &AFUN_LAN_DNS1_IP_addr1},
     {&IST_LAN_DNS1_IP_addr2, &AFUN_LAN_DNS1_IP_addr2},
     {&IST_LAN_DNS1_IP_addr3, &AFUN_LAN_DNS1_IP_addr3},
     {&IST_LAN_DNS1_IP_addr4, &AFUN_LAN_DNS1_IP_addr4}},
    {{&IST_LAN_DNS2_IP_addr1, &AFUN_LAN_DNS2_IP_addr1},
     {&IST_LAN_DNS2_IP_addr2, &AFUN_LAN_DNS2_IP_addr2},
     {&IST_LAN_DNS2_IP_addr3, &AFUN_LAN_DNS2_IP_addr3},
     {&IST_LAN_DNS2_IP_addr4, &AFUN_LAN_DNS2_IP_addr4}},
    {{&IST_LAN_DNS3_IP_addr1, &AFUN_LAN_DNS3_IP_addr1},
     {&IST_LAN_DNS3_IP_addr2, &AFUN_LAN_DNS3_IP_addr2},
     {&IST_LAN_DNS3_IP_addr3, &AFUN_LAN_DNS3_IP_addr3},
     {&IST_LAN_DNS3_IP_addr4, &AFUN_LAN_DNS3_IP_addr4}},
};

}  // namespace

SystemRemoteInterfacesManualScreen::SystemRemoteInterfacesManualScreen(SystemRemoteInterfacesParameters* p)
    : ASystemRemoteInterfacesScreen(p) {
    setpData(p);
}

void SystemRemoteInterfacesManualScreen::setpData(SystemRemoteInterfacesParameters* p) {
    m_parameters = p;
    if (p == nullptr) return;
    CQzlInt32Obj(*const rows[kRows])[4] = {&p->m_manIpAddress,   &p->m_manSubnetMask,   &p->m_manDefaultGateway,
                                           &p->m_dnsIpAddress[0], &p->m_dnsIpAddress[1], &p->m_dnsIpAddress[2]};
    for (int r = 0; r < kRows; ++r)
        for (int i = 0; i < 4; ++i) m_fields[r][i].setpData(&(*rows[r])[i]);
}

void SystemRemoteInterfacesManualScreen::layout() {
    TextualDisplayLayout(m_screenTitle, "Network - Manual", 70, 6);
    for (int r = 0; r < kRows; ++r) {
        if (r == 2) TextualDisplayLayout(m_optionalTitle, "The following settings are optional:", 15, 81);
        if (r >= 3) TextualDisplayLayout(m_dnsLabel[r - 3], r == 3 ? "1" : r == 4 ? "2" : "3", 98, kRowY[r]);
        for (int i = 0; i < 4; ++i) {
            TextualObjDisplayLayout(m_fields[r][i], 15, kOctetX[i], kRowY[r]);
            m_fields[r][i].setW(25);
        }
    }
    // Every arrow wraps: right and left within a row, down and up through
    // the six rows.
    for (int r = 0; r < kRows; ++r)
        for (int i = 0; i < 4; ++i)
            SetNavLUDR(&m_fields[r][i], &m_fields[r][(i + 3) % 4], &m_fields[(r + kRows - 1) % kRows][i],
                       &m_fields[(r + 1) % kRows][i], &m_fields[r][(i + 1) % 4]);
}

void SystemRemoteInterfacesManualScreen::registerDisplays() {
    registerParentWindow();
    registerDisplay(&m_screenTitle);
    for (int r = 0; r < 2; ++r)
        for (GuardedField& f : m_fields[r]) registerDisplay(&f);
    registerDisplay(&m_optionalTitle);
    for (GuardedField& f : m_fields[2]) registerDisplay(&f);
    for (CTextDisplay& l : m_dnsLabel) registerDisplay(&l);
    for (int r = 3; r < kRows; ++r)
        for (GuardedField& f : m_fields[r]) registerDisplay(&f);
    setDefaultFormObject();
}

void SystemRemoteInterfacesManualScreen::setDefaultFormObject() { pCurrentFormDisplay = &m_fields[0][0]; }

void SystemRemoteInterfacesManualScreen::fillTables() {
    for (int r = 0; r < kRows; ++r)
        for (int i = 0; i < 4; ++i) {
            DnsStruct_t& e = r >= 3 ? dnsEntries[(r - 3) * 4 + i] : ipEntries[r * 4 + i];
            e = DnsStruct_t{};
            e.form = &m_fields[r][i];
            e.ist = *kOctets[r][i].ist;
            e.afun = *kOctets[r][i].afun;
        }
    tablesFilled = true;
}

// A key handed on by an octet opens that octet's numeric entry, whatever
// the key (the digit then goes to the entry).
tSorrelEvent SystemRemoteInterfacesManualScreen::onEvent(tSorrelEvent e) {
    if (!tablesFilled) fillTables();
    for (const DnsStruct_t* table : {dnsEntries, ipEntries})
        for (int k = 0; k < 12; ++k)
            if (focusedAmong({table[k].form})) {
                return numericEntry(table[k].ist, nullptr, 0, MENU_enterCancelTerminationMenu, table[k].afun, {});
            }
    return e;
}

void SystemRemoteInterfacesManualScreen::draw() {
    static const DcUnits outline[] = {10, 77, 10, 187, 226, 187, 226, 77, 10, 77};
    ScreensLock held;
    showSkWindow();
    drawLinesOnce(outlineItem, outline, 5);
    CVellochBaseFormWindow::draw();
}

bool SystemRemoteInterfacesManualScreen::numericFieldFocused() {
    if (!isCurrent()) return false;
    for (auto& row : m_fields)
        for (GuardedField& f : row)
            if (focusedAmong({&f})) return true;
    return false;
}

void SystemRemoteInterfacesManualScreen::synchronizeParameters() {
    ScreensLock held;
    CVellochBaseFormWindow::draw();
}
