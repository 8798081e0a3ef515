// "Network - AutoIP" and "Network - DHCP": the settings that apply while the
// meter takes its LAN address itself.  The Auto-IP screen edits the host
// name; the DHCP screen the host and domain names and a DNS block (a
// manual-setup check box and three servers as octets) whose colours and
// links follow the manual-setup choice, which the collection reports to it.
#pragma once

#include "src/display/sorrelScreens/remote_interfaces_screen.h"

class SystemRemoteInterfacesAutoIpScreen : public ASystemRemoteInterfacesScreen, public IRemoteInterfacesAutoIpScreen {
public:
    SystemRemoteInterfacesAutoIpScreen() = default;
    explicit SystemRemoteInterfacesAutoIpScreen(SystemRemoteInterfacesParameters* parameters);
    ~SystemRemoteInterfacesAutoIpScreen() override = default;

    virtual void setpData(SystemRemoteInterfacesParameters* parameters);
    virtual void setpData() {}

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    void draw() override;
    void synchronizeParameters() override { draw(); }
    void showScreen() override { showOver(); }
    void hideScreen() override { hideWindow(true); }
    // No field of the screen is a numeric one for the front panel.
    bool numericFieldFocused() override { return false; }
    void synchronizeScreen() override { synchronizeParameters(); }

    CTextDisplay m_screenTitle;
    GuardedField m_hostname;
    Item outlineItem = 0, sepItem = 0;   // never drawn
};

class SystemRemoteInterfacesDhcpScreen : public ASystemRemoteInterfacesScreen,
                                         public IRemoteInterfacesDhcpScreen,
                                         public SystemRemoteInterfacesParameters::DnsManualSetupListener {
public:
    SystemRemoteInterfacesDhcpScreen() = default;
    explicit SystemRemoteInterfacesDhcpScreen(SystemRemoteInterfacesParameters* parameters);
    ~SystemRemoteInterfacesDhcpScreen() override;

    virtual void setpData(SystemRemoteInterfacesParameters* parameters);
    virtual void setpData() {}

    void layout() override;
    void registerDisplays() override;
    void setDefaultFormObject() override;
    tSorrelEvent onEvent(tSorrelEvent e) override;
    void draw() override;
    void synchronizeParameters() override { draw(); }
    void showScreen() override { showOver(); }
    void hideScreen() override { hideWindow(true); }
    // No field of the screen is a numeric one for the front panel.
    bool numericFieldFocused() override { return false; }
    void synchronizeScreen() override { synchronizeParameters(); }
    // The DNS block's colours and links for the manual-setup choice, then
    // the window redrawn (when no other task holds the screens lock: the
    // choice's coupling may run inside the state's lock).
    void updateDnsManualSetup(bool manual) override;
    // A field's text and background pens, the field then drawn.
    void ChangeFormContextColor(CTextualObjFormDisplay* field, bool enabled);
    void ChangeFormColor(CTextualObjFormDisplay* field, PenId text, PenId background);

    CTextDisplay m_screenTitle, m_optionalTitle;
    GuardedField m_hostname, m_domainname;
    CTextualObjFormDisplay m_defaultGateway[4];   // never bound, laid out or registered
    GuardedBox m_dnsManualSetup;
    CTextDisplay m_dnsLabel[3];
    GuardedField m_dnsIp[3][4];
    Item outlineItem = 0;   // never drawn

private:
    DnsStruct_t dnsEntries[12];
    bool tableFilled = false;
    bool drawing = false;   // updateDnsManualSetup holds the screens lock and draws
};
