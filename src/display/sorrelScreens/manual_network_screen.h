// "Network - Manual": the fixed LAN configuration entered octet by octet,
// six rows of four numeric fields (IP address, subnet mask, default gateway,
// DNS servers 1 to 3) whose arrows wrap around the grid.  A digit on an
// octet opens that octet's numeric entry; the collection joins the four
// octets of the row and hands the address to the LAN manager.
#pragma once

#include "src/display/sorrelScreens/remote_interfaces_screen.h"

class SystemRemoteInterfacesManualScreen : public ASystemRemoteInterfacesScreen, public IRemoteInterfacesManualScreen {
public:
    static constexpr int kRows = 6;   // IP, mask, gateway, DNS 1 to 3

    SystemRemoteInterfacesManualScreen() = default;
    explicit SystemRemoteInterfacesManualScreen(SystemRemoteInterfacesParameters* parameters);
    ~SystemRemoteInterfacesManualScreen() override = default;

    virtual void setpData(SystemRemoteInterfacesParameters* parameters);
    virtual void setpData() {}

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    void draw() override;
    void synchronizeParameters() override;
    void showScreen() override { showOver(); }
    void hideScreen() override { hideWindow(true); }
    // Every field of the screen is an octet.
    bool numericFieldFocused() override;
    void synchronizeScreen() override { synchronizeParameters(); }

    // The field of a row (0 IP ... 5 DNS 3) and octet (0 to 3).
    GuardedField& field(int row, int octet) { return m_fields[row][octet]; }

    GuardedField m_fields[kRows][4];
    CTextDisplay m_screenTitle, m_optionalTitle, m_dnsLabel[3];
    Item outlineItem = 0;
    Item sepItem = 0;   // never drawn

private:
    void fillTables();

    DnsStruct_t dnsEntries[12];
    DnsStruct_t ipEntries[12];
    bool tablesFilled = false;
};
