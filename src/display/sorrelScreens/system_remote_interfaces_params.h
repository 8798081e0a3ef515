// The parameters behind the remote-interface screens: the GPIB address, the
// LAN's addressing choices, manual address, mask, gateway and DNS servers as
// octets, host and domain name, the LAN's current state as texts (address,
// mask, gateway, DNS servers, names, MAC address, network and LAN status)
// and the USB device port's data.  The value objects are bound to their state
// variables in open; a change of one, from the front panel or from a remote
// command alike (the state vector's coupling reaches it in the task that made
// the change), goes to the LAN manager or the framework manager.  As an
// observer of the LAN manager the collection turns LAN events into the status
// texts, in the LAN manager's notifying task.
//
// When the collection opens (once, at the front panel's start) the DHCP and
// Auto-IP boxes and the manual octets take the LAN manager's stored settings
// without writing them back, so a LAN reset made before a reboot shows in
// the state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sorrel/basic/base_obj.h"
#include "sorrel/basic/qzl_scalars.h"
#include "src/common/lan_subject.h"
#include "src/display/sorrelScreens/qzl_param_collection.h"

struct USB_Info;

class SystemRemoteInterfacesParameters : public LanObserver, public CQzlParamCollection {
public:
    // A read-only text the screens show: its name, label and fixed capacity.
    // The text is written and read under a lock of its own, since the LAN
    // manager's task writes texts that the display and front-panel tasks
    // read.
    class ARawString : public CBaseObj {
    public:
        ARawString(const char* name, const char* label, std::size_t size);
        ~ARawString() override = default;

        // Copies at most size - 1 characters, state STATE_ok, then notifies.
        virtual void SetString(const char* text);
        // The text as it stands (a copy made under the lock).
        std::string text() const;

        // The text, in a buffer of the calling task's own that lasts until
        // that task's next getString of any raw string.
        const char* getString() override;
        const char* getName() override { return m_name.c_str(); }
        const char* getLabel() override { return m_label.c_str(); }
        void setState(tState s) override;
        tState getState() override;
        void setEnabled(bool) override {}
        bool getEnabled() override { return true; }
        void reset() override { setState(STATE_na); }
        void activate() override {}
        void deactivate() override {}

    protected:
        // Stores without notifying.
        void store(const char* text);

    private:
        mutable std::mutex m_lock;   // m_str and m_state
        std::vector<char> m_str;     // m_size bytes, always terminated
        const std::string m_name;
        const std::string m_label;
        const std::size_t m_size;    // capacity, the terminator included
        tState m_state = STATE_na;
    };

    // A dotted address: 15 blanks until it is set.
    class IpString : public ARawString {
    public:
        IpString(const char* name, const char* label);
        void reset() override;
        void SetIpAddr(unsigned a, unsigned b, unsigned c, unsigned d);
        // The four octets of a 32-bit address, the first in bits 31-24.
        void SetIpAddr(uint32_t address);
    };

    // A text handed to a board-level setter on SetString ().
    class kmcbParmString : public ARawString {
    public:
        kmcbParmString(const char* name, const char* label, std::size_t size, void (*setter)(const char*));
        void SetString();
        using ARawString::SetString;

    private:
        void (*m_setter)(const char*);
    };

    // A text taken from a board-level getter on SetString ().
    class kmcbResString : public ARawString {
    public:
        kmcbResString(const char* name, const char* label, std::size_t size, const char* (*getter)());
        void SetString();
        using ARawString::SetString;

    private:
        const char* (*m_getter)();
    };

    // The screen told when the manual DNS setup changes (the DHCP screen's).
    class DnsManualSetupListener {
    public:
        virtual void updateDnsManualSetup(bool manual) = 0;

    protected:
        ~DnsManualSetupListener() = default;
    };

    SystemRemoteInterfacesParameters();
    ~SystemRemoteInterfacesParameters() override;

    // Binds the objects, fills the texts and starts observing the objects
    // and the LAN manager.
    void open() override;
    // An observed object changed: its value goes to the LAN manager or the
    // framework manager.
    void update(ISubject* subject) override;
    // A LAN event: the texts and the status lines.
    void Update(LanSubject* subject) override;

    // The addressing choices, manual octets and USB states reloaded.
    void Preset();
    // The addressing choices, manual octets and host name from the LAN
    // manager, written back to nothing.
    void PresetIpValues();
    // The USB connection state items from the USB device port.
    void PresetUsbValues();
    // The default host name made, stored in the state and the LAN manager.
    void PresetHostname();
    bool DnsManualSetupIsSet();
    void RestartNetwork();
    // The status lines for a LAN event (also DHCP_failed).
    void UpdateStatus(uint32_t event);
    // The USB identification texts and connection states.
    void FormatUsbInfoStr();

    void setDnsManualSetupListener(DnsManualSetupListener* l) { dnsListener = l; }
    bool dhcpFailed() const { return DHCP_failed; }

    CQzlInt32Obj m_gpibAddress;
    // The whole address (chosen): "11390::27426::" and a serial number of up
    // to 32 characters, which 24 characters cut.
    ARawString m_usbAddrStr{"USB address", "", 48};
    CQzlBooleanObj m_dhcpCheck;
    CQzlBooleanObj m_autoIpCheck;
    CQzlBooleanObj m_manualCheck;
    ARawString m_hostName{"Host name", "Host name", 24};
    ARawString m_domainName{"Domain name", "Domain name", 24};
    ARawString m_macAddressStr{"MAC address", "MAC address", 18};
    IpString m_ipAddressStr{"IP address", "IP address"};
    IpString m_subnetMaskStr{"Subnet mask", "Subnet mask"};
    IpString m_defaultGatewayStr{"Default gateway", "Default gateway"};
    IpString m_dns1IpStr{"1", "1"};
    IpString m_dns2IpStr{"2", "2"};
    IpString m_dns3IpStr{"3", "3"};
    // The first line takes the servers that fit in 25 characters, the
    // second (drawn from the label column, chosen) the two at most left.
    static constexpr size_t DNS_FIRST_LINE = 25;
    ARawString m_dnsIpStrLine1{"DNS servers", "DNS server(s)", DNS_FIRST_LINE + 1};
    ARawString m_dnsIpStrLine2{"DNS servers", "", 34};
    ARawString m_networkStatusStr{"Network status", "Status:", 24};
    ARawString m_lanStatusStr{"Lan status", "Lan:", 24};
    // Octets 1 to 4 of the manual address, mask and gateway.
    CQzlInt32Obj m_manIpAddress[4];
    CQzlInt32Obj m_manSubnetMask[4];
    CQzlInt32Obj m_manDefaultGateway[4];
    CQzlBooleanObj m_dnsManualSetup;
    // Octets 1 to 4 of DNS servers 1 to 3.
    CQzlInt32Obj m_dnsIpAddress[3][4];
    CQzlStringObj m_manHostname;
    CQzlStringObj m_manDomainName;
    ARawString m_deviceSerialNo{"USB Device serial number", "Serial number", 24};
    ARawString m_productId{"USB Product ID", "Product ID", 24};
    ARawString m_vendorId{"USB Vendor ID", "Vendor ID", 24};
    ARawString m_manufacturerId{"USB Manufacturer", "Manufacturer", 24};
    CQzlStringObj m_ConnectionSpeed;
    CQzlStringObj m_ConnectionStatus;
    CQzlStringObj m_ConnectionActivityStatus;

private:
    void SetupLanConfigControls();
    void SetupUsbStatusValues();
    void SetupLanManualConfigValues();
    void FormatIpAddressStr();
    void FormatSubnetMaskStr();
    void FormatDefaultGatewayStr();
    void FormatDnsServersStr();
    void FormatHostNameStr();
    void FormatDomainNameStr();
    void UpdateIpAddress();
    void UpdateSubnetMask();
    void UpdateDefaultGateway();
    void UpdateDnsServers();
    void UpdateHostname();
    void UpdateDomainName();
    void UpdateOptions();
    void SetUsbString();
    void SetNetBiosAndDynamicDNS();
    void CheckDefaultHostname();
    void HandleNetworkStateChange();
    void ClearNetworkFields();
    // The USB state items from the record, their objects unobserved meanwhile.
    void writeUsbStates(const USB_Info& info);
    bool usbInfo(USB_Info* info);
    // The octets' combined value when the subject is one of them (-1 when not).
    static int64_t octetsOf(CQzlInt32Obj (&octets)[4], ISubject* subject);
    void watchOctets(CQzlInt32Obj (&octets)[4], bool on);
    // The stored address into the octets without writing it back.
    void quietSplit(CQzlInt32Obj (&octets)[4], uint32_t address);
    void bindBox(CQzlBooleanObj& box, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell format,
                 const Mcat_MessageNode* label);
    void bindOctet(CQzlInt32Obj& octet, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af,
                   const Mcat_MessageNode* name, const Mcat_MessageNode* label);
    void bindText(CQzlStringObj& text, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af,
                  const Mcat_MessageNode* name, bool edit);

    // Set by a failed DHCP lease renewal, cleared by a network start or
    // restart; written and read in the LAN manager's notifying task only.
    bool DHCP_failed = false;
    bool attached = false;                           // to the LAN manager
    DnsManualSetupListener* dnsListener = nullptr;   // not owned
};

// The one collection, made and opened by systemComms_create; null before.
extern SystemRemoteInterfacesParameters* systemComms;
// Makes and opens systemComms (the front panel's parameters call it once, in
// task FPAN, at its start).
void systemComms_create();
