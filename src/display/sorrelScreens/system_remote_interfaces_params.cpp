#include "src/display/sorrelScreens/system_remote_interfaces_params.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kernel.h"
#include "sorrel/display/screens_lock.h"
#include "src/lan/lan_manager.h"
#include "src/qzl/qzl_manager.h"
#include "src/qzl/qzl_remote.h"
#include "src/utils/logging.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/istate_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "src/vrex_tabs/semeval_table.h"

SystemRemoteInterfacesParameters* systemComms = nullptr;

void systemComms_create() {
    if (systemComms != nullptr || qzlManager == nullptr) return;
    systemComms = new SystemRemoteInterfacesParameters;
    systemComms->open();
}

namespace {

using Params = SystemRemoteInterfacesParameters;

// Half a second in the kernel's ticks: the pause of a lease-renewal fault and
// each step of the identify blink, with the screens lock let go meanwhile.
void halfSecond() {
    ScreensLockReleased waiting;
    taskDelay(std::max(1, sysClkRateGet() / 2));
}

std::string dotted(uint32_t a) { return LanManager::IpAddrIntToString(a); }

// The state variables, function codes and active functions of the octets,
// row by row.
struct OctetRow {
    Qzl_IstCell ist[4];
    Qzl_FcodCell fcod[4];
    Qzl_AfunCell afun[4];
};
const OctetRow kIpRow{{&IST_pavo_SystemHardkey_comms_lanIP1Address, &IST_pavo_SystemHardkey_comms_lanIP2Address,
                       &IST_pavo_SystemHardkey_comms_lanIP3Address, &IST_pavo_SystemHardkey_comms_lanIP4Address},
                      {&FCOD_pavo_SystemHardkey_comms_lanIP1Address, &FCOD_pavo_SystemHardkey_comms_lanIP2Address,
                       &FCOD_pavo_SystemHardkey_comms_lanIP3Address, &FCOD_pavo_SystemHardkey_comms_lanIP4Address},
                      {&AFUN_pavo_SystemHardkey_comms_lanIP1Address, &AFUN_pavo_SystemHardkey_comms_lanIP2Address,
                       &AFUN_pavo_SystemHardkey_comms_lanIP3Address, &AFUN_pavo_SystemHardkey_comms_lanIP4Address}};
const OctetRow kMaskRow{
    {&IST_pavo_SystemHardkey_comms_subnetMaskIP1Address, &IST_pavo_SystemHardkey_comms_subnetMaskIP2Address,
     &IST_pavo_SystemHardkey_comms_subnetMaskIP3Address, &IST_pavo_SystemHardkey_comms_subnetMaskIP4Address},
    {&FCOD_pavo_SystemHardkey_comms_subnetMaskIP1Address, &FCOD_pavo_SystemHardkey_comms_subnetMaskIP2Address,
     &FCOD_pavo_SystemHardkey_comms_subnetMaskIP3Address, &FCOD_pavo_SystemHardkey_comms_subnetMaskIP4Address},
    {&AFUN_pavo_SystemHardkey_comms_subnetMaskIP1Address, &AFUN_pavo_SystemHardkey_comms_subnetMaskIP2Address,
     &AFUN_pavo_SystemHardkey_comms_subnetMaskIP3Address, &AFUN_pavo_SystemHardkey_comms_subnetMaskIP4Address}};
const OctetRow kGatewayRow{
    {&IST_pavo_SystemHardkey_comms_defaultGatewayIP1Address, &IST_pavo_SystemHardkey_comms_defaultGatewayIP2Address,
     &IST_pavo_SystemHardkey_comms_defaultGatewayIP3Address, &IST_pavo_SystemHardkey_comms_defaultGatewayIP4Address},
    {&FCOD_pavo_SystemHardkey_comms_defaultGatewayIP1Address, &FCOD_pavo_SystemHardkey_comms_defaultGatewayIP2Address,
     &FCOD_pavo_SystemHardkey_comms_defaultGatewayIP3Address, &FCOD_pavo_SystemHardkey_comms_defaultGatewayIP4Address},
    {&AFUN_pavo_SystemHardkey_comms_defaultGatewayIP1Address, &AFUN_pavo_SystemHardkey_comms_defaultGatewayIP2Address,
     &AFUN_pavo_SystemHardkey_comms_defaultGatewayIP3Address,
     &AFUN_pavo_SystemHardkey_comms_defaultGatewayIP4Address}};
const OctetRow kDnsRows[3] = {
    {{&IST_LAN_DNS1_IP_addr1, &IST_LAN_DNS1_IP_addr2, &IST_LAN_DNS1_IP_addr3, &IST_LAN_DNS1_IP_addr4},
     {&FCOD_LAN_DNS1_IP_addr1, &FCOD_LAN_DNS1_IP_addr2, &FCOD_LAN_DNS1_IP_addr3, &FCOD_LAN_DNS1_IP_addr4},
     {&AFUN_LAN_DNS1_IP_addr1, &AFUN_LAN_DNS1_IP_addr2, &AFUN_LAN_DNS1_IP_addr3, &AFUN_LAN_DNS1_IP_addr4}},
    {{&IST_LAN_DNS2_IP_addr1, &IST_LAN_DNS2_IP_addr2, &IST_LAN_DNS2_IP_addr3, &IST_LAN_DNS2_IP_addr4},
     {&FCOD_LAN_DNS2_IP_addr1, &FCOD_LAN_DNS2_IP_addr2, &FCOD_LAN_DNS2_IP_addr3, &FCOD_LAN_DNS2_IP_addr4},
     {&AFUN_LAN_DNS2_IP_addr1, &AFUN_LAN_DNS2_IP_addr2, &AFUN_LAN_DNS2_IP_addr3, &AFUN_LAN_DNS2_IP_addr4}},
    {{&IST_LAN_DNS3_IP_addr1, &IST_LAN_DNS3_IP_addr2, &IST_LAN_DNS3_IP_addr3, &IST_LAN_DNS3_IP_addr4},
     {&FCOD_LAN_DNS3_IP_addr1, &FCOD_LAN_DNS3_IP_addr2, &FCOD_LAN_DNS3_IP_addr3, &FCOD_LAN_DNS3_IP_addr4},
     {&AFUN_LAN_DNS3_IP_addr1, &AFUN_LAN_DNS3_IP_addr2, &AFUN_LAN_DNS3_IP_addr3, &AFUN_LAN_DNS3_IP_addr4}}};
// The octets' names by position.
const Mcat_MessageNode* octetName(int i) {
    const Mcat_MessageNode* const names[4] = {
        MESS_pavo_SystemHardkey_comms_lanIP1Address_Name, MESS_pavo_SystemHardkey_comms_lanIP2Address_Name,
        MESS_pavo_SystemHardkey_comms_lanIP3Address_Name, MESS_pavo_SystemHardkey_comms_lanIP4Address_Name};
    return names[i];
}

// The four octets into the objects, first octet from bits 31-24.
void splitInto(CQzlInt32Obj (&octets)[4], uint32_t address) {
    for (int i = 0; i < 4; ++i) octets[i].set(long((address >> (24 - 8 * i)) & 0xff));
}

// The text a state variable of the object keeps of a name (the variable may
// hold fewer characters than the LAN manager; its size counts the
// terminator): what an echo of that name reads back.
std::string keptOf(CQzlStringObj& object, const char* name) {
    Qzl_IstCell ist = object.getIstate();
    const std::size_t size = ist != nullptr && *ist != nullptr ? std::size_t((*ist)->size) : 0;
    return std::string(name != nullptr ? name : "").substr(0, size > 0 ? size - 1 : 0);
}

}  // namespace

// ---- the texts ----------------------------------------------------------------------------

Params::ARawString::ARawString(const char* name, const char* label, std::size_t size)
    : m_str(std::max<std::size_t>(size, 1), '\0'), m_name(name), m_label(label), m_size(std::max<std::size_t>(size, 1)) {
    reset();
}

void Params::ARawString::store(const char* text) {
    std::lock_guard<std::mutex> hold(m_lock);
    const std::size_t n = text != nullptr ? std::min(std::strlen(text), m_size - 1) : 0;
    if (n > 0) std::memcpy(m_str.data(), text, n);
    m_str[n] = '\0';
    m_state = STATE_ok;
}

void Params::ARawString::SetString(const char* text) {
    store(text);
    notify();
}

std::string Params::ARawString::text() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_str.data();
}

const char* Params::ARawString::getString() {
    thread_local std::string shown;
    shown = text();
    return shown.c_str();
}

void Params::ARawString::setState(tState s) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_state = s;
}

tState Params::ARawString::getState() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_state;
}

Params::IpString::IpString(const char* name, const char* label) : ARawString(name, label, 16) { reset(); }

void Params::IpString::reset() {
    ARawString::reset();
    store(std::string(15, ' ').c_str());
    setState(STATE_na);
}

void Params::IpString::SetIpAddr(unsigned a, unsigned b, unsigned c, unsigned d) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a & 0xff, b & 0xff, c & 0xff, d & 0xff);
    SetString(text);
}

void Params::IpString::SetIpAddr(uint32_t address) {
    SetIpAddr(address >> 24, address >> 16, address >> 8, address);
}

Params::kmcbParmString::kmcbParmString(const char* name, const char* label, std::size_t size,
                                       void (*setter)(const char*))
    : ARawString(name, label, size), m_setter(setter) {}

void Params::kmcbParmString::SetString() {
    if (m_setter != nullptr) m_setter(text().c_str());
    setState(STATE_ok);
    notify();
}

Params::kmcbResString::kmcbResString(const char* name, const char* label, std::size_t size, const char* (*getter)())
    : ARawString(name, label, size), m_getter(getter) {}

void Params::kmcbResString::SetString() { ARawString::SetString(m_getter != nullptr ? m_getter() : ""); }

// ---- making and opening ---------------------------------------------------------------------

Params::SystemRemoteInterfacesParameters() {
    if (lanManager != nullptr) {
        std::string mac;
        lanManager->GetCurMACAddress(mac);
        m_macAddressStr.SetString(mac.c_str());
    }
    SetUsbString();
    DHCP_failed = false;
}

Params::~SystemRemoteInterfacesParameters() {
    if (attached && lanManager != nullptr) lanManager->Detach(this);
    leaveCoupling();
    stopWatching();
}

void Params::open() {
    CQzlParamCollection::open();
    m_gpibAddress.setQzlHandles(getQzlHandles());
    m_gpibAddress.setIstate(&IST_qvibAddress);
    m_gpibAddress.setFcode(&FCOD_QVIB_address);
    m_gpibAddress.setNameMess(MESS_AFUN_QVIB_addr);
    m_gpibAddress.setLabelMess(MESS_GPIB_addr);
    m_gpibAddress.setAfun(&AFUN_getAddress);
    SetupLanConfigControls();
    SetupUsbStatusValues();
    SetupLanManualConfigValues();
    FormatIpAddressStr();
    FormatSubnetMaskStr();
    FormatDefaultGatewayStr();
    FormatDnsServersStr();
    FormatUsbInfoStr();
    CheckDefaultHostname();
    UpdateHostname();
    UpdateDomainName();
    watch(&m_gpibAddress);
    PresetIpValues();
    if (lanManager != nullptr && !attached)
        attached = lanManager->Attach(LanSubject::EVENT_MASK, this);
}

void Params::bindBox(CQzlBooleanObj& box, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell format,
                     const Mcat_MessageNode* label) {
    box.setQzlHandles(getQzlHandles());
    box.setIstate(ist);
    box.setFcode(fcode);
    box.setFormatAfun(format);
    box.setLabelMess(label);
}

void Params::bindOctet(CQzlInt32Obj& octet, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af,
                       const Mcat_MessageNode* name, const Mcat_MessageNode* label) {
    octet.setQzlHandles(getQzlHandles());
    octet.setIstate(ist);
    octet.setFcode(fcode);
    octet.setAfun(af);
    octet.setNameMess(name);
    octet.setLabelMess(label);
}

void Params::bindText(CQzlStringObj& text, Qzl_IstCell ist, Qzl_FcodCell fcode, Qzl_AfunCell af,
                      const Mcat_MessageNode* name, bool edit) {
    text.setQzlHandles(getQzlHandles());
    text.setIstate(ist);
    text.setFcode(fcode);
    if (edit) text.setAfun(af);
    else text.setFormatAfun(af);
    text.setNameMess(name);
    text.setLabelMess(name);
}

void Params::SetupLanConfigControls() {
    bindBox(m_dhcpCheck, &IST_pavo_SystemHardkey_comms_dhcp, &FCOD_pavo_SystemHardkey_comms_dhcp,
            &AFUN_pavo_SystemHardkey_comms_dhcp, MESS_AFUN_LAN_DHCP_sel);
    bindBox(m_autoIpCheck, &IST_pavo_SystemHardkey_comms_aip, &FCOD_pavo_SystemHardkey_comms_aip,
            &AFUN_pavo_SystemHardkey_comms_aip, MESS_AFUN_LAN_AutoIP_sel);
    bindBox(m_manualCheck, &IST_pavo_SystemHardkey_comms_manual, &FCOD_pavo_SystemHardkey_comms_manual,
            &AFUN_pavo_SystemHardkey_comms_manual, MESS_AFUN_LAN_Manual_sel);
    watch(&m_manualCheck);
}

void Params::SetupUsbStatusValues() {
    bindText(m_ConnectionSpeed, &IST_usbConnectionSpeedStr, &FCOD_usbConnectionSpeedStr, &AFUN_usbConnectionSpeedStr,
             MESS_USB_ConnectionSpeed, false);
    bindText(m_ConnectionStatus, &IST_usbConnectionStatusStr, &FCOD_usbConnectionStatusStr,
             &AFUN_usbConnectionStatusStr, MESS_USB_ConnectionStatus, false);
    bindText(m_ConnectionActivityStatus, &IST_usbConnectionActivityStatusStr, &FCOD_usbConnectionActivityStatusStr,
             &AFUN_usbConnectionActivityStatusStr, MESS_USB_ConnectionActivityStatus, false);
    watch(&m_ConnectionSpeed);
    watch(&m_ConnectionStatus);
    watch(&m_ConnectionActivityStatus);
}

void Params::SetupLanManualConfigValues() {
    const Mcat_MessageNode* const firstLabels[3] = {MESS_AFUN_LAN_IP_addr, MESS_AFUN_LAN_subnet_mask,
                                                    MESS_AFUN_LAN_def_gateway};
    const OctetRow* const rows[3] = {&kIpRow, &kMaskRow, &kGatewayRow};
    CQzlInt32Obj(*const objects[3])[4] = {&m_manIpAddress, &m_manSubnetMask, &m_manDefaultGateway};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 4; ++i)
            bindOctet((*objects[r])[i], rows[r]->ist[i], rows[r]->fcod[i], rows[r]->afun[i], octetName(i),
                      i == 0 ? firstLabels[r] : MESS_stringNull);
    bindBox(m_dnsManualSetup, &IST_LAN_DNS_ManualSetup, &FCOD_LAN_DNS_ManualSetup, &AFUN_LAN_DNS_ManualSetup,
            MESS_LAN_DNS_ManualSetup);
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 4; ++i)
            bindOctet(m_dnsIpAddress[s][i], kDnsRows[s].ist[i], kDnsRows[s].fcod[i], kDnsRows[s].afun[i],
                      octetName(i), s == 0 && i == 0 ? MESS_LAN_DNS1_label : MESS_stringNull);
    bindText(m_manHostname, &IST_lanHostNameStr, &FCOD_lanHostNameStr, &AFUN_lanHostNameStr, MESS_LAN_Hostname, true);
    bindText(m_manDomainName, &IST_lanDomainNameStr, &FCOD_lanDomainNameStr, &AFUN_lanDomainNameStr,
             MESS_LAN_DomainName, true);
    watch(&m_dnsManualSetup);
    for (auto& server : m_dnsIpAddress) watchOctets(server, true);
    watch(&m_manHostname);
    watch(&m_manDomainName);
}

void Params::watchOctets(CQzlInt32Obj (&octets)[4], bool on) {
    for (CQzlInt32Obj& o : octets) {
        if (on) watch(&o);
        else dontWatch(&o);
    }
}

// ---- current values into texts ---------------------------------------------------------------

void Params::FormatIpAddressStr() {
    if (lanManager != nullptr) m_ipAddressStr.SetIpAddr(lanManager->GetCurIPAddress());
}
void Params::FormatSubnetMaskStr() {
    if (lanManager != nullptr) m_subnetMaskStr.SetIpAddr(lanManager->GetCurSubnetMask());
}
void Params::FormatDefaultGatewayStr() {
    if (lanManager != nullptr) m_defaultGatewayStr.SetIpAddr(lanManager->GetCurDefaultGateway());
}

void Params::FormatDnsServersStr() {
    if (lanManager == nullptr) return;
    const std::string servers[3] = {dotted(lanManager->GetCurDNSServer()), dotted(lanManager->GetCurDNSServer2()),
                                    dotted(lanManager->GetCurDNSServer3())};
    m_dns1IpStr.SetString(servers[0].c_str());
    m_dns2IpStr.SetString(servers[1].c_str());
    m_dns3IpStr.SetString(servers[2].c_str());
    // Two blanks between servers and a line broken only between two
    // (chosen): the first line holds the servers that fit in its 25
    // characters, the second the rest.
    std::string line1 = servers[0], line2;
    for (int i = 1; i < 3; ++i) {
        std::string& line = line2.empty() && line1.size() + 2 + servers[i].size() <= DNS_FIRST_LINE ? line1 : line2;
        line += (line.empty() ? "" : "  ") + servers[i];
    }
    m_dnsIpStrLine1.SetString(line1.c_str());
    m_dnsIpStrLine2.SetString(line2.c_str());
}

void Params::FormatHostNameStr() {
    if (lanManager != nullptr) m_hostName.SetString(lanManager->GetCurHostname().c_str());
}
void Params::FormatDomainNameStr() {
    if (lanManager != nullptr) m_domainName.SetString(lanManager->GetCurDomainName().c_str());
}

bool Params::usbInfo(USB_Info* info) {
    auto* usb = qzlManager != nullptr ? static_cast<QzlUsbRemote*>(qzlManager->GetUsbRemoteHandle()) : nullptr;
    return usb != nullptr && usb->GetInfo(info);
}

void Params::writeUsbStates(const USB_Info& info) {
    Is_Handle is = istate();
    dontWatch(&m_ConnectionSpeed);
    dontWatch(&m_ConnectionStatus);
    dontWatch(&m_ConnectionActivityStatus);
    if (is != nullptr) {
        is->safeWriteAtomic(is, IST_usbConnectionStatusStr, info.connectionStatusString, 0, QZL_TYPE_STRING);
        is->safeWriteAtomic(is, IST_usbConnectionSpeedStr, info.speedStatusString, 0, QZL_TYPE_STRING);
        is->safeWriteAtomic(is, IST_usbConnectionActivityStatusStr, info.connectionActivityStatusString, 0,
                            QZL_TYPE_STRING);
    }
    watch(&m_ConnectionSpeed);
    watch(&m_ConnectionStatus);
    watch(&m_ConnectionActivityStatus);
}

void Params::FormatUsbInfoStr() {
    USB_Info info{};
    if (!usbInfo(&info)) return;
    char id[8];
    m_deviceSerialNo.SetString(info.serialNumber);
    m_manufacturerId.SetString(info.manufacturer);
    std::snprintf(id, sizeof id, "0x%04x", unsigned(uint16_t(info.productID)));
    m_productId.SetString(id);
    std::snprintf(id, sizeof id, "0x%04x", unsigned(uint16_t(info.vendorID)));
    m_vendorId.SetString(id);
    writeUsbStates(info);
}

void Params::SetUsbString() {
    USB_Info info{};
    if (!usbInfo(&info)) return;
    char text[64];
    std::snprintf(text, sizeof text, "%d::%d::%s", int(info.vendorID), int(info.productID), info.serialNumber);
    m_usbAddrStr.SetString(text);
}

void Params::PresetUsbValues() {
    USB_Info info{};
    if (usbInfo(&info)) writeUsbStates(info);
}

// ---- stored values into the value objects ------------------------------------------------------

void Params::quietSplit(CQzlInt32Obj (&octets)[4], uint32_t address) {
    watchOctets(octets, false);
    splitInto(octets, address);
    watchOctets(octets, true);
}
void Params::UpdateIpAddress() {
    if (lanManager != nullptr) quietSplit(m_manIpAddress, lanManager->GetNvIPAddress());
}
void Params::UpdateSubnetMask() {
    if (lanManager != nullptr) quietSplit(m_manSubnetMask, lanManager->GetNvSubnetMask());
}
void Params::UpdateDefaultGateway() {
    if (lanManager != nullptr) quietSplit(m_manDefaultGateway, lanManager->GetNvDefaultGateway());
}
void Params::UpdateDnsServers() {
    if (lanManager == nullptr) return;
    quietSplit(m_dnsIpAddress[0], lanManager->GetNvDNSServer());
    quietSplit(m_dnsIpAddress[1], lanManager->GetNvDNSServer2());
    quietSplit(m_dnsIpAddress[2], lanManager->GetNvDNSServer3());
}
// The names as the state keeps them (the stored ones may be longer).
void Params::UpdateHostname() {
    if (lanManager != nullptr) m_manHostname.set(keptOf(m_manHostname, lanManager->GetNvHostname()).c_str());
}
void Params::UpdateDomainName() {
    if (lanManager != nullptr) m_manDomainName.set(keptOf(m_manDomainName, lanManager->GetNvDomainName()).c_str());
}
void Params::UpdateOptions() {
    if (lanManager == nullptr) return;
    m_dhcpCheck.set(lanManager->GetCurDHCPState());
    m_autoIpCheck.set(lanManager->GetCurAutoIPState());
    m_manualCheck.set(lanManager->GetCurStaticState());
}

void Params::SetNetBiosAndDynamicDNS() {
    if (lanManager == nullptr) return;
    lanManager->SetDynamicDNSState(true);
    lanManager->SetNetBIOSState(true);
}

void Params::Preset() {
    PresetIpValues();
    PresetUsbValues();
}

void Params::PresetIpValues() {
    CQzlInt32Obj(*const octets[3])[4] = {&m_manIpAddress, &m_manSubnetMask, &m_manDefaultGateway};
    dontWatch(&m_dhcpCheck);
    dontWatch(&m_autoIpCheck);
    dontWatch(&m_manualCheck);
    for (auto* row : octets) watchOctets(*row, false);
    if (lanManager != nullptr) {
        m_dhcpCheck.set(lanManager->GetCurDHCPState());
        m_autoIpCheck.set(lanManager->GetCurAutoIPState());
        // The Manual box, as the other two, shows the LAN manager's setting
        // (which the console prints), not a state a preset or a recall left.
        m_manualCheck.set(lanManager->GetCurStaticState());
        splitInto(m_manIpAddress, lanManager->GetNvIPAddress());
        splitInto(m_manSubnetMask, lanManager->GetNvSubnetMask());
        splitInto(m_manDefaultGateway, lanManager->GetNvDefaultGateway());
        // Both names as stored: an empty domain name reads "" here as it
        // does from the LAN manager, not the state's blank.
        Is_Handle is = istate();
        const std::string name = lanManager->GetNvHostname();
        const std::string domain = keptOf(m_manDomainName, lanManager->GetNvDomainName());
        if (is != nullptr) {
            is->safeWriteAtomic(is, IST_lanHostNameStr, name.c_str(), 0, QZL_TYPE_STRING);
            is->safeWriteAtomic(is, IST_lanDomainNameStr, domain.c_str(), 0, QZL_TYPE_STRING);
        }
    }
    SetNetBiosAndDynamicDNS();
    watch(&m_dhcpCheck);
    watch(&m_autoIpCheck);
    watch(&m_manualCheck);
    for (auto* row : octets) watchOctets(*row, true);
}

// The one default host name of the LAN manager ("C-", the model's first six
// characters, "-", the serial number's last five, anything but a letter or
// digit as "0"), stored in the state and the LAN manager.
void Params::PresetHostname() {
    if (lanManager == nullptr) return;
    char name[32] = {};
    lanManager->GetNvDefaultHostname(name);
    Is_Handle is = istate();
    if (is != nullptr) is->safeWriteAtomic(is, IST_lanHostNameStr, name, 0, QZL_TYPE_STRING);
    lanManager->SetHostname(name);
    UpdateHostname();
    FormatHostNameStr();
}

void Params::CheckDefaultHostname() {
    if (lanManager == nullptr) return;
    const char* stored = lanManager->GetNvHostname();
    if (stored == nullptr || stored[0] == '\0') PresetHostname();
}

bool Params::DnsManualSetupIsSet() { return m_dnsManualSetup.get(); }

void Params::RestartNetwork() {
    if (lanManager != nullptr) lanManager->RestartNetwork();
}

// ---- changes of the value objects ----------------------------------------------------------------

int64_t Params::octetsOf(CQzlInt32Obj (&octets)[4], ISubject* subject) {
    bool mine = false;
    for (CQzlInt32Obj& o : octets) mine = mine || subject == static_cast<ISubject*>(&o);
    if (!mine) return -1;
    uint32_t address = 0;
    for (CQzlInt32Obj& o : octets) address = address << 8 | (uint32_t(o.get()) & 0xff);
    return address;
}

void Params::update(ISubject* subject) {
    if (subject == static_cast<ISubject*>(&m_gpibAddress)) {
        if (qzlManager != nullptr) qzlManager->SetGpibAddress(Qzl_Int32(m_gpibAddress.get()));
        return;
    }
    if (lanManager == nullptr) return;
    int64_t a;
    if ((a = octetsOf(m_manIpAddress, subject)) >= 0) lanManager->SetIPAddress(uint32_t(a));
    else if ((a = octetsOf(m_manSubnetMask, subject)) >= 0) lanManager->SetSubnetMask(uint32_t(a));
    else if ((a = octetsOf(m_manDefaultGateway, subject)) >= 0) lanManager->SetDefaultGateway(uint32_t(a));
    else if ((a = octetsOf(m_dnsIpAddress[0], subject)) >= 0) lanManager->SetDNSServer(uint32_t(a));
    else if ((a = octetsOf(m_dnsIpAddress[1], subject)) >= 0) lanManager->SetDNSServer2(uint32_t(a));
    else if ((a = octetsOf(m_dnsIpAddress[2], subject)) >= 0) lanManager->SetDNSServer3(uint32_t(a));
    else if (subject == static_cast<ISubject*>(&m_dhcpCheck)) {
        SetNetBiosAndDynamicDNS();
        const bool on = m_dhcpCheck.get();
        lanManager->SetDHCPState(on);
        if (on) lanManager->SetAutoIPState(true);
    } else if (subject == static_cast<ISubject*>(&m_autoIpCheck)) {
        SetNetBiosAndDynamicDNS();
        lanManager->SetAutoIPState(m_autoIpCheck.get() || m_dhcpCheck.get());
    } else if (subject == static_cast<ISubject*>(&m_manualCheck)) {
        lanManager->SetStaticState(m_manualCheck.get());
    } else if (subject == static_cast<ISubject*>(&m_manHostname)) {
        // The state keeps fewer characters than the LAN manager: the echo of
        // a stored name leaves the stored name whole.
        const std::string text = m_manHostname.get();
        if (text != keptOf(m_manHostname, lanManager->GetNvHostname())) lanManager->SetHostname(text.c_str());
        UpdateHostname();
    } else if (subject == static_cast<ISubject*>(&m_manDomainName)) {
        const std::string text = m_manDomainName.get();
        if (text != keptOf(m_manDomainName, lanManager->GetNvDomainName())) lanManager->SetDomainName(text.c_str());
        UpdateDomainName();
    } else if (subject == static_cast<ISubject*>(&m_dnsManualSetup)) {
        if (dnsListener != nullptr) dnsListener->updateDnsManualSetup(DnsManualSetupIsSet());
    }
}

// ---- LAN events ------------------------------------------------------------------------------------

// The texts change while a screen may be drawing them: the screens lock is
// held over the event (taken before the state's, as the value objects take
// it), and let go over its pauses.
void Params::Update(LanSubject* subject) {
    ScreensLock held;
    const uint32_t event = subject != nullptr ? subject->GetEvent() : 0;
    vantor1_printf(logLevelInfo, "SystemRemoteInterfacesParameters::Update() called, event=%d\n", int(event));
    switch (event) {
    case LanSubject::EVENT_NETWORK_INITIALISED:
    case LanSubject::EVENT_NETWORK_RESTARTING:
    case LanSubject::EVENT_NETWORK_RESTARTED: HandleNetworkStateChange(); break;
    case LanSubject::EVENT_NETWORK_DISCONNECTED:
    case LanSubject::EVENT_NETWORK_RECONNECTED:
    case LanSubject::EVENT_NETWORK_INITIALISATION_FAILED:
    case LanSubject::EVENT_DHCP_LEASE_RENEW_FAILED:
    case LanSubject::EVENT_AUTO_IP_ADDRESS_CONFLICT:
    case LanSubject::EVENT_LAN_IDENTIFY_START:
    case LanSubject::EVENT_LAN_IDENTIFY_END:
    case LanSubject::EVENT_LAN_FAULT:
    case LanSubject::EVENT_LAN_NO_FAULT:
    case LanSubject::EVENT_LAN_FAULT_DHCP:
    case LanSubject::EVENT_LAN_FAULT_IP: break;
    default:
        vantor1_printf(logLevelFault, "ERROR: SystemCommsParamCollection::Update() for event=%d not handled\n",
                       int(event));
    }
    UpdateStatus(event);
}

void Params::HandleNetworkStateChange() {
    FormatIpAddressStr();
    FormatSubnetMaskStr();
    FormatDefaultGatewayStr();
    FormatDnsServersStr();
    FormatHostNameStr();
    FormatDomainNameStr();
    UpdateIpAddress();
    UpdateSubnetMask();
    UpdateDefaultGateway();
    UpdateDnsServers();
    UpdateHostname();
    UpdateDomainName();
    UpdateOptions();
}

void Params::ClearNetworkFields() { m_ipAddressStr.SetString("0.0.0.0"); }

void Params::UpdateStatus(uint32_t event) {
    ARawString& status = m_networkStatusStr;
    ARawString& lan = m_lanStatusStr;
    switch (event) {
    case LanSubject::EVENT_NETWORK_INITIALISED:
        status.SetString("Initialized");
        DHCP_failed = false;
        break;
    case LanSubject::EVENT_NETWORK_RESTARTING:
        status.SetString("Restarting");
        lan.SetString(" ");
        DHCP_failed = false;
        break;
    case LanSubject::EVENT_NETWORK_RESTARTED:
        status.SetString("Running");
        DHCP_failed = false;
        break;
    case LanSubject::EVENT_NETWORK_DISCONNECTED: status.SetString("Disconnected"); break;
    case LanSubject::EVENT_NETWORK_RECONNECTED: status.SetString("Reconnected"); break;
    case LanSubject::EVENT_NETWORK_INITIALISATION_FAILED: status.SetString("Initialization failed"); break;
    case LanSubject::EVENT_DHCP_LEASE_RENEW_FAILED:
        lan.SetString("Fault (DHCP Failed)");
        status.SetString("DHCP lease renew failed");
        halfSecond();
        DHCP_failed = true;
        break;
    case LanSubject::EVENT_AUTO_IP_ADDRESS_CONFLICT:
        lan.SetString("Fault");
        status.SetString("IP address conflict");
        break;
    case LanSubject::EVENT_LAN_IDENTIFY_START:
        for (int i = 0; i < 4; ++i) {
            status.SetString(std::string(18, ' ').c_str());
            halfSecond();
            status.SetString("LAN identify start");
            halfSecond();
        }
        break;
    case LanSubject::EVENT_LAN_IDENTIFY_END: status.SetString("LAN identify end"); break;
    case LanSubject::EVENT_LAN_FAULT: lan.SetString("Fault"); break;
    case LanSubject::EVENT_LAN_NO_FAULT: lan.SetString("No Fault"); break;
    case LanSubject::EVENT_LAN_FAULT_DHCP: lan.SetString(DHCP_failed ? "Fault (DHCP Failed)" : "DHCP Not Available"); break;
    case LanSubject::EVENT_LAN_FAULT_IP:
        lan.SetString("Fault (IP Conflict)");
        ClearNetworkFields();
        break;
    default: status.SetString(""); break;
    }
}
